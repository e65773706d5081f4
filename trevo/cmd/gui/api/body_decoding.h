// Request bodies of the web-GUI API are decoded by their own content type:
// JSON for "application/json" and "text/javascript"; anything else, XML
// included, is refused.
#pragma once

#include <string>

#include <json/value.h>

#include "services/platform/error.h"

namespace Trevo::Gui {

// The body as a JSON object. An unknown or missing content type fails with
// the decoder's own text.
Plix10::Services::Result<Json::Value> decodeBody(const std::string& contentType, const std::string& body);

// A text member of a decoded request; absent or null is empty, another kind
// is an error.
Plix10::Services::Error readText(const Json::Value& record, const char* name, std::string& into);

}  // namespace Trevo::Gui
