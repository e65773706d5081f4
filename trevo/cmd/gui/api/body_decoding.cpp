/*
 * Turns a request body into a JSON object and then copies text members out of it. The content type
 * is checked before parsing, and the object check lets readText look members up by name.
 */
#include "trevo/cmd/gui/api/body_decoding.h"

#include <algorithm>
#include <cctype>

#include "services/platform/json_reader.h"

namespace Trevo::Gui {
using Plix10::Services::newError;
using Plix10::Services::Result;

namespace {

// Drops parameters, outer blanks and letter case: " Application/JSON ; charset=utf-8" gives
// "application/json", and blanks alone give an empty type, which is refused.
std::string mediaType(const std::string& contentType) {
  std::string type = contentType.substr(0, contentType.find(';'));
  const auto first = type.find_first_not_of(" \t");
  const auto last = type.find_last_not_of(" \t");
  type = first == std::string::npos ? std::string() : type.substr(first, last - first + 1);
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  return type;
}

}  // namespace

Result<Json::Value> decodeBody(const std::string& contentType, const std::string& body) {
  const std::string type = mediaType(contentType);
  if (type != "application/json" && type != "text/javascript")
    return newError("render: unable to automatically decode the request content type");
  auto parsed = Plix10::Services::parseJsonStrict(body);
  if (!parsed) return parsed.error();
  // A body of plain null counts as a record with no members.
  if (parsed->isNull()) return Json::Value(Json::objectValue);
  if (!parsed->isObject())
    return newError("json: cannot unmarshal " + std::string(parsed->isArray() ? "array" : "value") +
                    " into a request record");
  return parsed;
}

Plix10::Services::Error readText(const Json::Value& record, const char* name, std::string& into) {
  // The const lookup gives null for an absent member and adds nothing to the record. The target is
  // then left untouched, so callers pass an empty string.
  const Json::Value& value = record[name];
  if (value.isNull()) return nullptr;
  if (!value.isString()) return newError(std::string("json: cannot unmarshal into field ") + name + " of type string");
  into = value.asString();
  return nullptr;
}

}  // namespace Trevo::Gui
