// Typed readers of one member of a JSON object and the three ways the driver
// writes JSON as text. Keys and texts are wide on the driver side and UTF-8
// inside the JSON library.
#pragma once

#include <string>

#include <json/json.h>

namespace Plix10::Utils::JsonUtils {

// With a default: a missing or null member gives the default; a member (or a
// default) that cannot be converted, or a value that is no object, throws
// InvalidJsonValueTypeException with the key.
int parseInt(const Json::Value& value, const std::wstring& key, int defaultValue);
unsigned int parseUInt(const Json::Value& value, const std::wstring& key, int defaultValue);
bool parseBoolean(const Json::Value& value, const std::wstring& key, bool defaultValue);
std::wstring parseString(const Json::Value& value, const std::wstring& key, const std::wstring& defaultValue);
double parseDouble(const Json::Value& value, const std::wstring& key, double defaultValue);

// Required: a missing member, and also one that cannot be converted, throws
// JsonValueNotFoundException with the key.
int parseInt(const Json::Value& value, const std::wstring& key);
unsigned int parseUInt(const Json::Value& value, const std::wstring& key);
bool parseBoolean(const Json::Value& value, const std::wstring& key);
std::wstring parseString(const Json::Value& value, const std::wstring& key);
double parseDouble(const Json::Value& value, const std::wstring& key);

// "path.key"; the path alone for an empty key.
std::wstring makePath(const std::wstring& path, const std::wstring& key);

// A null value gives the empty text in all three.
std::wstring jsonToStringStyled(const Json::Value& value);  // indented, ends with a line feed
std::wstring jsonToStringFast(const Json::Value& value);    // compact, no line feed at all
std::string jsonToCStringFast(const Json::Value& value);    // compact UTF-8, with the final line feed
// The indented layout as UTF-8 for files, one `indentation` per level, with
// the final line feed.
std::string jsonToCStringStyled(const Json::Value& value, const std::string& indentation);

// Undoes the library writers' \uXXXX escapes of non-ASCII characters, so a
// written text keeps them in UTF-8; other escapes stay.
std::string keepNonAsciiAsUtf8(const std::string& written);

}  // namespace Plix10::Utils::JsonUtils
