/*
 * Reads typed members out of JSON objects and turns JSON values into text. Each typed reader hands
 * its key and a converter to one of two templates: readWithDefault falls back to a given value,
 * readRequired insists on the member, and both turn the library's Json::LogicError into a driver
 * exception that carries the key. The writers let the library produce the text and pass it through
 * keepNonAsciiAsUtf8; two of them then widen it. The functions share no mutable state and need no
 * order of calls.
 */
#include "driver/params/json_utils.h"

#include <algorithm>
#include <sstream>

#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/string_utils.h"

namespace Plix10::Utils::JsonUtils {
namespace {

// The default goes through the same converter as a real member, so an unsuitable default fails
// just as an unsuitable member does.
template <typename Convert>
auto readWithDefault(const Json::Value& value, const std::wstring& key, const Json::Value& defaultValue,
                     Convert convert) {
  try {
    return convert(value.get(Encodings::wstr_to_utf8(key), defaultValue));
  } catch (const Json::LogicError&) {
    // The library reports both a failed conversion and a lookup in a value that is no object as
    // LogicError, so the two end here alike.
    throw InvalidJsonValueTypeException(key);
  }
}

template <typename Convert>
auto readRequired(const Json::Value& value, const std::wstring& key, Convert convert) {
  const std::string name = Encodings::wstr_to_utf8(key);
  try {
    // Needed because get alone cannot tell a missing member from one that holds null: a present
    // null passes this check and is converted, for example to false by asBool.
    if (!value.isMember(name)) throw JsonValueNotFoundException(key);
    return convert(value.get(name, Json::Value()));
  } catch (const Json::LogicError&) {
    // A member of the wrong kind counts as not given here.
    throw JsonValueNotFoundException(key);
  }
}

// Shared by both families of readers, so they convert alike. The library refuses text for a number
// and a negative for asUInt, but asString accepts a number.
const auto asInt = [](const Json::Value& v) { return v.asInt(); };
const auto asUInt = [](const Json::Value& v) { return v.asUInt(); };
const auto asBool = [](const Json::Value& v) { return v.asBool(); };
const auto asString = [](const Json::Value& v) { return Encodings::utf8_to_wstr(v.asString()); };
const auto asDouble = [](const Json::Value& v) { return v.asDouble(); };

// The value 0 to 15 in either letter case, or -1, which no digit can give.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of "\uXXXX" starting at `pos` (the backslash), or -1.
long escapedUnit(const std::string& text, size_t pos) {
  // The length check comes first, so callers may pass a position at or past the end; an escape
  // that ends exactly with the text still counts.
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
  long unit = 0;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    int digit = hexDigit(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// Expects at most 0x10FFFF, the most a surrogate pair can give. For 0x416 the two-byte branch
// yields 0xC0 | 0x10 = 0xD0 and 0x80 | 0x16 = 0x96.
void appendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string keepNonAsciiAsUtf8(const std::string& written) {
  // The library's writers escape every non-ASCII character as \uXXXX; the
  // driver's texts keep them as they are, and only quote, backslash and
  // control characters stay escaped.
  std::string out;
  // Enough for the whole result, as the text never grows: six characters become at most three
  // bytes, and a pair of twelve becomes four.
  out.reserve(written.size());
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] != '\\' || i + 1 >= written.size()) {
      out += written[i];
      continue;
    }
    long unit = escapedUnit(written, i);
    if (unit < 0x80) {  // another escape (or a control character): keep both characters
      out += written[i];
      out += written[++i];
      continue;
    }
    unsigned long cp = static_cast<unsigned long>(unit);
    size_t length = 6;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // At the end of the text this gives -1, which fails the range check below.
      long low = escapedUnit(written, i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<unsigned long>(low) - 0xDC00);
        length = 12;
      }
    }
    appendUtf8(out, cp);
    // One less than the escape's length, because the loop adds the last step.
    i += length - 1;
  }
  return out;
}

int parseInt(const Json::Value& value, const std::wstring& key, int defaultValue) {
  return readWithDefault(value, key, Json::Value(defaultValue), asInt);
}
// The default is a signed int, so a negative one is refused with InvalidJsonValueTypeException
// once it is used, instead of wrapping to a large number.
unsigned int parseUInt(const Json::Value& value, const std::wstring& key, int defaultValue) {
  return readWithDefault(value, key, Json::Value(defaultValue), asUInt);
}
bool parseBoolean(const Json::Value& value, const std::wstring& key, bool defaultValue) {
  return readWithDefault(value, key, Json::Value(defaultValue), asBool);
}
std::wstring parseString(const Json::Value& value, const std::wstring& key, const std::wstring& defaultValue) {
  return readWithDefault(value, key, Json::Value(Encodings::wstr_to_utf8(defaultValue)), asString);
}
double parseDouble(const Json::Value& value, const std::wstring& key, double defaultValue) {
  return readWithDefault(value, key, Json::Value(defaultValue), asDouble);
}

int parseInt(const Json::Value& value, const std::wstring& key) { return readRequired(value, key, asInt); }
unsigned int parseUInt(const Json::Value& value, const std::wstring& key) { return readRequired(value, key, asUInt); }
bool parseBoolean(const Json::Value& value, const std::wstring& key) { return readRequired(value, key, asBool); }
std::wstring parseString(const Json::Value& value, const std::wstring& key) {
  return readRequired(value, key, asString);
}
double parseDouble(const Json::Value& value, const std::wstring& key) { return readRequired(value, key, asDouble); }

// Only an empty key is special; an empty path still gets the dot, so "" and "b" give ".b".
std::wstring makePath(const std::wstring& path, const std::wstring& key) {
  if (key.empty()) return path;
  return path + L"." + key;
}

std::wstring jsonToStringStyled(const Json::Value& value) {
  // Without this check the library would write the word null.
  if (value.isNull()) return std::wstring();
  Json::StyledWriter writer;
  return Encodings::utf8_to_wstr(keepNonAsciiAsUtf8(writer.write(value)));
}

std::wstring jsonToStringFast(const Json::Value& value) {
  if (value.isNull()) return std::wstring();
  Json::FastWriter writer;
  std::string text = keepNonAsciiAsUtf8(writer.write(value));
  // Line feeds inside strings are written escaped, so every raw one is the
  // writer's own.
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return Encodings::utf8_to_wstr(text);
}

std::string jsonToCStringFast(const Json::Value& value) {
  if (value.isNull()) return std::string();
  Json::FastWriter writer;
  return keepNonAsciiAsUtf8(writer.write(value));
}

// Has no shortcut for null, unlike the other writers, so a null value is written out as the
// library's null text.
std::string jsonToCStringStyled(const Json::Value& value, const std::string& indentation) {
  std::ostringstream out;
  Json::StyledStreamWriter writer(indentation);
  writer.write(out, value);
  return keepNonAsciiAsUtf8(out.str());
}

}  // namespace Plix10::Utils::JsonUtils
