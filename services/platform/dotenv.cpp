/*
 * Turns .env text into name and value pairs and puts them into the process environment. The parser
 * peels off one line at a time, splits it at its first separator and hands the right side to the
 * quote handling; the first bad line ends it with an error that carries the line number. Loading
 * parses the whole text before it touches the environment, so a refused line leaves no variable
 * set.
 */
#include "services/platform/dotenv.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Plix10::Services {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool validName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-')) return false;
  return true;
}

Result<std::string> unquoted(std::string_view value, size_t lineNumber) {
  if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
    const char quote = value.front();
    std::string out;
    size_t i = 1;
    for (; i < value.size() && value[i] != quote; ++i) {
      // Stepping over the character behind the backslash keeps an escaped quote from ending the
      // loop; a backslash that ends the text is copied, and the value then counts as unterminated.
      if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) {
        const char next = value[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
        continue;
      }
      out += value[i];
    }
    if (i >= value.size()) return newError("unterminated quoted value on line " + std::to_string(lineNumber));
    return out;
  }
  // An unquoted value ends at a comment that a blank introduces.
  if (const auto comment = value.find(" #"); comment != std::string_view::npos) value = value.substr(0, comment);
  return std::string(trim(value));
}

}  // namespace

Result<std::vector<std::pair<std::string, std::string>>> parseDotEnv(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> assignments;
  size_t lineNumber = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    if (line.starts_with("export ")) line = trim(line.substr(7));
    // The earlier of the two separators wins: A=b:c splits at the equals sign and keeps the colon
    // in its value.
    const auto separator = line.find_first_of("=:");
    if (separator == std::string_view::npos)
      return newError("unexpected character in variable name on line " + std::to_string(lineNumber));
    const auto name = trim(line.substr(0, separator));
    if (!validName(name))
      return newError("unexpected character in variable name on line " + std::to_string(lineNumber));
    auto value = unquoted(trim(line.substr(separator + 1)), lineNumber);
    if (!value) return value.error();
    assignments.emplace_back(std::string(name), std::move(*value));
  }
  return assignments;
}

Error loadDotEnv(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return newError("open " + path.string() + ": no such file or directory");
  std::stringstream text;
  text << file.rdbuf();
  auto assignments = parseDotEnv(text.str());
  if (!assignments) return assignments.error();
  // A name that is set but empty counts as held, and of two assignments to one name the first
  // stays, because the second finds it set.
  for (const auto& [name, value] : *assignments)
    if (!std::getenv(name.c_str())) ::setenv(name.c_str(), value.c_str(), 0);
  return {};
}

}  // namespace Plix10::Services
