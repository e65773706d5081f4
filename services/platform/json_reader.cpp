/*
 * Parses a whole text in two passes: a byte scan for faults jsoncpp would accept, then jsoncpp's
 * own reader in strict mode with some settings changed. The scan runs first, so its fault is the
 * one reported even when jsoncpp would find another earlier in the text. Both passes report a
 * fault as an error that begins "invalid JSON: ". The kind names serve the next step, where a
 * caller finds a parsed value of the wrong type.
 */
#include "services/platform/json_reader.h"

#include <memory>
#include <optional>

#include <json/reader.h>

namespace Plix10::Services {
namespace {

bool isJsonDigit(char c) { return c >= '0' && c <= '9'; }

// What jsoncpp lets through and Go's decoder refuses: numbers with leading
// zeros and raw control characters inside strings. The byte offset of the
// first such fault, if any.
std::optional<size_t> goRefusal(std::string_view text) {
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // The byte after a backslash is skipped unseen, so that an escaped quote does not end the
      // string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      else if (static_cast<unsigned char>(c) < 0x20)
        return i;
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    // A digit starts a number unless it continues one: after a digit, a point, an exponent letter,
    // a plus, or a minus that itself follows an exponent letter. So the 0 in "1e-07" passes, while
    // the 0 in "-01" is a start and offset 2 is returned.
    const bool numberStart =
        isJsonDigit(c) && (i == 0 || !(isJsonDigit(text[i - 1]) || text[i - 1] == '.' || text[i - 1] == 'e' ||
                                       text[i - 1] == 'E' || text[i - 1] == '+' ||
                                       (text[i - 1] == '-' && i >= 2 && (text[i - 2] == 'e' || text[i - 2] == 'E'))));
    if (numberStart && c == '0' && i + 1 < text.size() && isJsonDigit(text[i + 1])) return i + 1;
  }
  return std::nullopt;
}

}  // namespace

Result<Json::Value> parseJsonStrict(std::string_view text) {
  Json::CharReaderBuilder builder;
  // Fills in the reader's settings as a group, so the changes below have to come after it.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  // Go accepts any value at the top and keeps the last of repeated names.
  builder["strictRoot"] = false;
  builder["rejectDupKeys"] = false;
  builder["stackLimit"] = 1000;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (const auto offset = goRefusal(text))
    return newError("invalid JSON: invalid character at offset " + std::to_string(*offset));
  Json::Value root;
  std::string errors;
  bool parsed = false;
  // jsoncpp throws, rather than returning false, when nesting passes stackLimit; the catch turns
  // that into an ordinary error.
  try {
    parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  } catch (const std::exception& e) {
    errors = e.what();
  }
  if (!parsed) {
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' ')) errors.pop_back();
    return newError("invalid JSON: " + (errors.empty() ? std::string("unreadable input") : errors));
  }
  return root;
}

const char* jsonValueKind(const Json::Value& value) {
  switch (value.type()) {
    case Json::stringValue:
      return "string";
    case Json::booleanValue:
      return "bool";
    case Json::arrayValue:
      return "array";
    case Json::objectValue:
      return "object";
    case Json::nullValue:
      return "null";
    // The signed, unsigned and real types of jsoncpp are all one kind in JSON.
    default:
      return "number";
  }
}

Error jsonUnmarshalError(const Json::Value& value, const std::string& target) {
  return newError(std::string("json: cannot unmarshal ") + jsonValueKind(value) + " into " + target);
}

}  // namespace Plix10::Services
