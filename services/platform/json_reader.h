// Reading JSON from outside: strict as Go's decoder (no comments, no
// trailing text, no single quotes), refused whole with the position of the
// fault, never half-read.
#pragma once

#include <string>
#include <string_view>

#include <json/value.h>

#include "services/platform/error.h"

namespace Plix10::Services {

Result<Json::Value> parseJsonStrict(std::string_view text);

// The word Go's decoder uses for a JSON value in "json: cannot unmarshal
// <kind> into ..." ("string", "number", "bool", "array", "object").
const char* jsonValueKind(const Json::Value& value);
// "json: cannot unmarshal <kind> into <target>", as Go's decoder refuses a
// value of the wrong kind ("Go value of type int", "Go struct field X.y of
// type string").
Error jsonUnmarshalError(const Json::Value& value, const std::string& target);

}  // namespace Plix10::Services
