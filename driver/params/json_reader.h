// The one way the driver reads JSON text that comes from outside (settings,
// cache files, device descriptions, tasks). The JSON library throws instead
// of failing on text nested deeper than its own stack limit; this reader
// bounds the nesting first and catches whatever the library still throws, so
// a caller only ever sees a status.
#pragma once

#include <string>
#include <string_view>

#include <json/value.h>

namespace Plix10::Utils::JsonUtils {

// Deepest nesting of arrays and objects that is read. Real documents stay
// within a dozen levels; the library itself gives up (by throwing) near 1000.
inline constexpr int kMaxJsonDepth = 128;

enum class JsonReadStatus {
  Parsed,
  Malformed,  // not JSON; `root` keeps what the library built before it stopped
  TooDeep,    // nested deeper than kMaxJsonDepth; `root` is null
};

// Parses the UTF-8 text with the library's default, tolerant rules (comments
// allowed and dropped, text after the root value ignored). Never throws.
// `errors`, when given, receives the library's message on failure.
JsonReadStatus readJson(std::string_view text, Json::Value& root, std::string* errors = nullptr);

// Whether readJson parsed the text.
bool parseJson(std::string_view text, Json::Value& root, std::string* errors = nullptr);

// Whether readJson takes all of the text into the value it gives: no
// byte-order mark, comment, member given twice (of which it keeps the last)
// or text after the root value is passed over. False for a text it refuses.
bool readsWhole(std::string_view text);

}  // namespace Plix10::Utils::JsonUtils
