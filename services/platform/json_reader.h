// Reading JSON from outside: strict as Go's decoder (no comments, no
// trailing text, no single quotes), refused whole with the position of the
// fault, never half-read.
#pragma once

#include "services/platform/error.h"

#include <json/value.h>

#include <string_view>

namespace Plix10::Services {

Result<Json::Value> parseJsonStrict(std::string_view text);

}  // namespace Plix10::Services
