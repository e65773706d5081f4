/*
 * Converts between YAML text and the settings record through yaml-cpp. Decoding checks the shape
 * from the outside in, first the root, then the records, then the fields, and turns the library's
 * exceptions into error results. Absent or null keys keep the record's initial values, and unknown
 * keys are ignored. Encoding leaves out a section whose fields are empty or zero, which decoding
 * reads back as the same values.
 */
#include "nox/noxu/config/yaml_codec.h"

#include <charconv>
#include <regex>

#include <yaml-cpp/yaml.h>

#include "services/platform/go_format.h"

namespace Nox::Noxu::Config {

using Plix10::Services::Error;
using Plix10::Services::newError;

namespace {

// A plain (unquoted) scalar that YAML reads as an integer.
bool plainInteger(const YAML::Node& node) {
  // Compiled once, on first use. Matches 300, -5, 1_000 and 0x1F, but not 5m.
  static const std::regex kInteger("[-+]?(0|[1-9][0-9_]*|0x[0-9a-fA-F_]+|0o[0-7_]+)");
  // yaml-cpp tags plain scalars "?" and quoted ones "!", so a quoted "300" does not count as an
  // integer here.
  return node.Tag() == "?" && std::regex_match(node.Scalar(), kInteger);
}

Error typeError(const std::string& key, const YAML::Node& node, const char* type) {
  std::string shown = node.IsScalar() ? "`" + node.Scalar() + "`" : node.IsSequence() ? "!!seq" : "!!map";
  // Mark() counts lines from zero, hence the added one.
  return newError("yaml: line " + std::to_string(node.Mark().line + 1) + ": cannot unmarshal " + shown + " into " +
                  type + " (" + key + ")");
}

Error readText(const YAML::Node& map, const char* key, std::string& out) {
  const auto node = map[key];
  // Looking up a key on a const node does not insert it; a missing key gives an undefined node,
  // which tests false.
  if (!node || node.IsNull()) return {};
  if (!node.IsScalar()) return typeError(key, node, "string");
  out = node.Scalar();
  return {};
}

Error readInteger(const YAML::Node& map, const char* key, int64_t& out) {
  const auto node = map[key];
  if (!node || node.IsNull()) return {};
  if (!node.IsScalar()) return typeError(key, node, "int");
  const std::string& text = node.Scalar();
  int64_t value = 0;
  const auto [end, failure] =
      std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), text.data() + text.size(), value);
  // Rejects trailing characters, overflow and quoted numbers; port: "5051" carries the tag "!".
  if (failure != std::errc() || end != text.data() + text.size() || node.Tag() == "!")
    return typeError(key, node, "int");
  out = value;
  return {};
}

Error readBoolean(const YAML::Node& map, const char* key, bool& out) {
  const auto node = map[key];
  if (!node || node.IsNull()) return {};
  // Quoted text, lists and maps become an empty string here, which matches neither set of words
  // and ends in the type error.
  const std::string text = node.IsScalar() && node.Tag() == "?" ? node.Scalar() : std::string();
  if (text == "true" || text == "True" || text == "TRUE")
    out = true;
  else if (text == "false" || text == "False" || text == "FALSE")
    out = false;
  else
    return typeError(key, node, "bool");
  return {};
}

Error readDuration(const YAML::Node& map, const char* key, std::chrono::nanoseconds& out) {
  const auto node = map[key];
  if (!node || node.IsNull()) return {};
  // A bare 300 names no unit, so it is a type error, while 90s goes on to parseDuration().
  if (!node.IsScalar() || plainInteger(node)) return typeError(key, node, "time.Duration");
  auto parsed = Plix10::Services::parseDuration(node.Scalar());
  if (!parsed.ok()) return parsed.error();
  out = *parsed;
  return {};
}

// A record's node: absent and null are an empty record; anything but a map
// does not decode.
Plix10::Services::Result<YAML::Node> record(const YAML::Node& parent, const char* key) {
  const auto node = parent[key];
  // The empty map lets the field readers run as usual and find nothing.
  if (!node || node.IsNull()) return YAML::Node(YAML::NodeType::Map);
  if (!node.IsMap()) return typeError(key, node, "struct");
  return node;
}

Error decodeInto(const YAML::Node& root, Settings& settings) {
  if (!root.IsMap()) return typeError("config", root, "struct");
  auto top = record(root, "settings");
  if (!top.ok()) return top.error();
  auto logs = record(*top, "logs");
  auto common = record(*top, "common");
  auto agent = record(*top, "agent");
  auto ota = record(*top, "ota");
  // The records must have decoded before the list below dereferences them.
  for (const auto* part : {&logs, &common, &agent, &ota})
    if (!part->ok()) return part->error();
  // The readers all run while the list is built, so settings may be partly filled when an error is
  // returned; decodeSettings() then discards it.
  for (auto error :
       {readText(*logs, "dir", settings.Logs.Dir), readText(*logs, "log_level", settings.Logs.LogLevel),
        readInteger(*logs, "log_depth_in_days", settings.Logs.LogMaxSize),
        readInteger(*logs, "log_depth_in_mb", settings.Logs.LogMaxAge),
        readBoolean(*common, "autoUpdate", settings.Common.AutoUpdate), readText(*agent, "host", settings.Agent.Host),
        readInteger(*agent, "port", settings.Agent.Port), readText(*ota, "url", settings.OTA.URL),
        readDuration(*ota, "pollingInterval", settings.OTA.PollingInterval)})
    if (error) return error;
  return {};
}

}  // namespace

Plix10::Services::Result<Settings> decodeSettings(const std::string& text) {
  try {
    const YAML::Node root = YAML::Load(text);
    // Text holding comments alone parses to a null root. It counts as undecodable, so Load() sets
    // the file aside, unlike a blank one.
    if (!root || root.IsNull()) return newError("EOF");
    Settings settings;
    if (auto error = decodeInto(root, settings)) return error;
    return settings;
  } catch (const YAML::Exception& failure) {
    return newError(std::string("yaml: ") + failure.what());
  }
}

std::string encodeSettings(const Settings& settings) {
  YAML::Emitter out;
  out << YAML::BeginMap << YAML::Key << "settings" << YAML::Value << YAML::BeginMap;
  const auto& logs = settings.Logs;
  if (!logs.Dir.empty() || !logs.LogLevel.empty() || logs.LogMaxSize != 0 || logs.LogMaxAge != 0) {
    out << YAML::Key << "logs" << YAML::Value << YAML::BeginMap;
    out << YAML::Key << "dir" << YAML::Value << YAML::DoubleQuoted << logs.Dir;
    out << YAML::Key << "log_level" << YAML::Value << logs.LogLevel;
    out << YAML::Key << "log_depth_in_days" << YAML::Value << logs.LogMaxSize;
    out << YAML::Key << "log_depth_in_mb" << YAML::Value << logs.LogMaxAge;
    out << YAML::EndMap;
  }
  // AppDir is not written but still counts here: once init() has set it, an autoUpdate of false is
  // written out too.
  if (settings.Common.AutoUpdate || !settings.Common.AppDir.empty()) {
    out << YAML::Key << "common" << YAML::Value << YAML::BeginMap;
    out << YAML::Key << "autoUpdate" << YAML::Value << settings.Common.AutoUpdate;
    out << YAML::EndMap;
  }
  if (!settings.Agent.Host.empty() || settings.Agent.Port != 0) {
    out << YAML::Key << "agent" << YAML::Value << YAML::BeginMap;
    out << YAML::Key << "host" << YAML::Value << YAML::DoubleQuoted << settings.Agent.Host;
    out << YAML::Key << "port" << YAML::Value << settings.Agent.Port;
    out << YAML::EndMap;
  }
  if (!settings.OTA.URL.empty() || settings.OTA.PollingInterval.count() != 0) {
    out << YAML::Key << "ota" << YAML::Value << YAML::BeginMap;
    out << YAML::Key << "url" << YAML::Value << settings.OTA.URL;
    // Written with units, as in 5m0s, which is the form readDuration() accepts.
    out << YAML::Key << "pollingInterval" << YAML::Value
        << Plix10::Services::formatDuration(settings.OTA.PollingInterval);
    out << YAML::EndMap;
  }
  out << YAML::EndMap << YAML::EndMap;
  // The emitter owns its buffer and adds no final newline, so the text is copied out and ended
  // here.
  return std::string(out.c_str()) + "\n";
}

}  // namespace Nox::Noxu::Config
