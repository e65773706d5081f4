/*
 * Turns text variables into typed settings. The ".env" file is first merged into the process
 * environment, so one lookup function then serves both sources, and a test can pass its own. The
 * setters share a contract: an unset variable or a bad value leaves the field alone, and a bad
 * value also returns an error naming the variable. Changes go to a copy of the settings, which the
 * caller gets only when every value parsed.
 */
#include "nox/noxu/config/environment.h"

#include <charconv>
#include <cstdlib>
#include <fstream>

#include "services/platform/go_format.h"

namespace Nox::Noxu::Config {

using Plix10::Services::Error;
using Plix10::Services::newError;

namespace {

// Strips \r as well, so files with CRLF line ends work. Text of blanks alone gives an empty
// string.
std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The value part of a line: quoted values keep their inner text (double
// quotes know \n and \"), bare values end at an inline comment.
std::string dotEnvValue(std::string value) {
  value = trim(value);
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') return value.substr(1, value.size() - 2);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    std::string inner;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
      // A backslash right before the closing quote stays literal: in the four characters "a\" it
      // sits at i = 2, and 2 + 2 < 4 fails. Elsewhere, an escape other than \n and \r just loses
      // its backslash.
      if (value[i] == '\\' && i + 2 < value.size()) {
        const char next = value[++i];
        inner += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
      } else {
        inner += value[i];
      }
    }
    return inner;
  }
  // The # needs a space before it: info # x becomes info, while a#b stays whole.
  if (const auto comment = value.find(" #"); comment != std::string::npos) value = trim(value.substr(0, comment));
  return value;
}

Error badValue(const char* name, const std::string& value, const std::string& why) {
  return newError(std::string(name) + "=" + Plix10::Services::goQuote(value) + ": " + why);
}

// Set but empty counts as a value: an empty NOXU_LOG_DIR clears the folder, which
// checkMandatoryParameters() then fills.
Error setText(const EnvironmentLookup& lookup, const char* name, std::string& field) {
  if (auto value = lookup(name)) field = *value;
  return {};
}

Error setInteger(const EnvironmentLookup& lookup, const char* name, int64_t& field) {
  const auto value = lookup(name);
  if (!value) return {};
  int64_t parsed = 0;
  // from_chars() does not accept a leading plus, so it is stepped over.
  const char* begin = value->data() + (value->starts_with('+') ? 1 : 0);
  const auto [end, failure] = std::from_chars(begin, value->data() + value->size(), parsed);
  // The whole text must be consumed: 0x10 stops at the x after reading 0 and is rejected, as are
  // empty text and numbers beyond 64 bits.
  if (value->empty() || failure != std::errc() || end != value->data() + value->size())
    return badValue(name, *value, "invalid syntax");
  field = parsed;
  return {};
}

Error setBoolean(const EnvironmentLookup& lookup, const char* name, bool& field) {
  const auto value = lookup(name);
  if (!value) return {};
  const auto parsed = parseBoolText(*value);
  if (!parsed) return badValue(name, *value, "invalid syntax");
  field = *parsed;
  return {};
}

Error setDuration(const EnvironmentLookup& lookup, const char* name, std::chrono::nanoseconds& field) {
  const auto value = lookup(name);
  if (!value) return {};
  auto parsed = Plix10::Services::parseDuration(*value);
  if (!parsed.ok()) return badValue(name, *value, Plix10::Services::errorText(parsed.error()));
  field = *parsed;
  return {};
}

}  // namespace

// Matching is exact, so "yes" or "tRUE" gives no value rather than false.
std::optional<bool> parseBoolText(const std::string& text) {
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"})
    if (text == yes) return true;
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"})
    if (text == no) return false;
  return std::nullopt;
}

// An existing variable is not overwritten, so the first of two lines with the same key wins. The
// change is process-wide and belongs before the start of threads that read the environment.
void loadDotEnv(const std::filesystem::path& path) {
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.starts_with("export ")) line = trim(line.substr(7));
    // Splits at the first equals sign, so KEY=a=b gives the value a=b.
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = trim(line.substr(0, equals));
    if (key.empty() || key.find_first_of(" \t") != std::string::npos) continue;
    ::setenv(key.c_str(), dotEnvValue(line.substr(equals + 1)).c_str(), 0);
  }
}

EnvironmentLookup processEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

Plix10::Services::Result<Settings> applyEnvironment(const Settings& settings, const EnvironmentLookup& lookup) {
  Settings copy = settings;
  // The braced list is built before the loop body runs, so the setters all execute, and the first
  // error in list order is returned. The partly changed copy is dropped with it.
  for (auto error :
       {setText(lookup, "NOXU_LOG_DIR", copy.Logs.Dir), setText(lookup, "NOXU_LOG_LEVEL", copy.Logs.LogLevel),
        setInteger(lookup, "NOXU_LOG_DEPTH_IN_DAYS", copy.Logs.LogMaxSize),
        setInteger(lookup, "NOXU_LOG_DEPTH_IN_MB", copy.Logs.LogMaxAge),
        setBoolean(lookup, "NOXU_AUTO_UPDATE", copy.Common.AutoUpdate),
        setText(lookup, "NOXU_AGENT_HOST", copy.Agent.Host), setInteger(lookup, "NOXU_AGENT_PORT", copy.Agent.Port),
        setText(lookup, "NOXU_OTA_URL", copy.OTA.URL),
        setDuration(lookup, "NOXU_OTA_POLLING_INTERVAL", copy.OTA.PollingInterval)})
    if (error) return error;
  return copy;
}

}  // namespace Nox::Noxu::Config
