#include "driver/frame/secret_device_parameters.h"

#include <json/value.h>

#include <cmath>
#include <limits>
#include <string>

#include "driver/params/json_reader.h"
#include "driver/params/property.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter {
namespace {

// A key given as text is refused by the task's check, but its value is in
// the text all the same.
bool isSecretKey(const Json::Value& key, const std::function<bool(int)>& isSecret) {
  double number = 0;
  if (key.isNumeric()) {
    number = key.asDouble();
  } else if (key.isString()) {
    const std::string text = key.asString();
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    number = std::stod(text);
  } else {
    return false;
  }
  if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())) return false;
  if (number != std::floor(number)) return false;
  return isSecret(static_cast<int>(number));
}

// Empties the values in place; whether any was emptied.
bool maskValues(Json::Value& node, const std::function<bool(int)>& isSecret) {
  bool masked = false;
  if (node.isArray()) {
    for (Json::Value& element : node) masked = maskValues(element, isSecret) || masked;
    return masked;
  }
  if (!node.isObject()) return false;
  for (const std::string& name : node.getMemberNames()) {
    Json::Value& member = node[name];
    if (name == "deviceParameters" && member.isArray()) {
      for (Json::Value& element : member) {
        if (!element.isObject() || !element.isMember("value") || !isSecretKey(element["key"], isSecret)) continue;
        element["value"] = "";
        masked = true;
      }
    }
    masked = maskValues(member, isSecret) || masked;
  }
  return masked;
}

}  // namespace

std::wstring maskSecretDeviceParameters(const std::wstring& json, const std::function<bool(int)>& isSecret) {
  // Most texts are other tasks: they are not parsed again for the log. A
  // member name may be spelled with escapes, which the task reader decodes.
  if (json.find(L"deviceParameters") == std::wstring::npos && json.find(L"\\u") == std::wstring::npos) return json;
  Json::Value root;
  if (!Utils::JsonUtils::parseJson(Utils::Encodings::wstr_to_utf8(json), root)) return json;
  if (!maskValues(root, isSecret)) return json;
  return Utils::JsonProperty(0, root).asString();
}

}  // namespace Plix10::FiscalPrinter
