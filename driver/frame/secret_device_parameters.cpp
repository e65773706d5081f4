#include "driver/frame/secret_device_parameters.h"

#include <json/value.h>

#include <cmath>
#include <cwctype>
#include <limits>
#include <optional>
#include <string>

#include "driver/params/json_reader.h"
#include "driver/params/param_ids.h"
#include "driver/params/property.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter {
namespace {

// A whole number as JSON gives it: a number or, for a key given as text
// (which the task's check refuses, though its value is in the text all the
// same), decimal digits.
std::optional<int> wholeNumber(const Json::Value& key) {
  double number = 0;
  if (key.isNumeric()) {
    number = key.asDouble();
  } else if (key.isString()) {
    const std::string text = key.asString();
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return {};
    number = std::stod(text);
  } else {
    return {};
  }
  if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())) return {};
  if (number != std::floor(number)) return {};
  return static_cast<int>(number);
}

bool isSecretKey(const Json::Value& key, const std::function<bool(int)>& isSecret) {
  const std::optional<int> number = wholeNumber(key);
  return number && isSecret(*number);
}

class Masking {
 public:
  Masking(const std::function<bool(int)>& isSecret, bool withoutNumber, SecretSettingsFound& found)
      : isSecret_(isSecret), withoutNumber_(withoutNumber), found_(found) {}

  // Empties the values in place; whether any was emptied.
  bool maskValues(Json::Value& node) {
    bool masked = false;
    if (node.isArray()) {
      for (Json::Value& element : node) masked = maskValues(element) || masked;
      return masked;
    }
    if (node.isString()) return maskNestedText(node);
    if (!node.isObject()) return false;
    for (const std::string& name : node.getMemberNames()) {
      Json::Value& member = node[name];
      if (name == "deviceParameters" && member.isArray()) masked = maskDeviceParameters(member) || masked;
      if (name == "params" && member.isArray()) masked = maskMethodParams(member) || masked;
      masked = maskValues(member) || masked;
    }
    return masked;
  }

 private:
  static bool hasId(const Json::Value& element, int id) {
    if (!element.isObject() || !element.isMember("id")) return false;
    const std::optional<int> number = wholeNumber(element["id"]);
    return number && *number == id;
  }

  bool maskDeviceParameters(Json::Value& list) {
    bool masked = false;
    for (Json::Value& element : list) {
      if (!element.isObject() || !element.isMember("value") || !isSecretKey(element["key"], isSecret_)) continue;
      element["value"] = "";
      masked = true;
    }
    return masked;
  }

  // A method call's parameters, or its answer's: the setting value goes
  // when the setting number beside it is secret.
  bool maskMethodParams(Json::Value& list) {
    bool named = false;
    bool secret = false;
    for (const Json::Value& element : list) {
      if (!hasId(element, Params::LIBPLIX_PARAM_SETTING_ID)) continue;
      named = true;
      // A number that cannot be read is no reason to show the value.
      if (!wholeNumber(element["value"]) || isSecretKey(element["value"], isSecret_)) secret = true;
    }
    if (named && secret) found_.methodCallNamesSecret = true;
    if (!(named ? secret : withoutNumber_)) return false;
    bool masked = false;
    for (Json::Value& element : list) {
      if (!hasId(element, Params::LIBPLIX_PARAM_SETTING_VALUE) || !element.isMember("value")) continue;
      element["value"] = "";
      masked = true;
    }
    return masked;
  }

  // A string that is a JSON text of its own: the task text of a nested
  // call, or that call's answer.
  bool maskNestedText(Json::Value& node) {
    const std::string text = node.asString();
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || (text[first] != '{' && text[first] != '[')) return false;
    Json::Value nested;
    if (!Utils::JsonUtils::parseJson(text, nested)) return false;
    if (!maskValues(nested)) return false;
    node = Utils::Encodings::wstr_to_utf8(Utils::JsonProperty(0, nested).asString());
    return true;
  }

  const std::function<bool(int)>& isSecret_;
  bool withoutNumber_;
  SecretSettingsFound& found_;
};

}  // namespace

std::wstring maskSecretDeviceParameters(const std::wstring& json, const std::function<bool(int)>& isSecret,
                                        bool settingValuesWithoutNumber, SecretSettingsFound* found) {
  // Most texts are other tasks: they are not parsed again for the log. A
  // member name may be spelled with escapes, which the task reader decodes.
  if (json.find(L"deviceParameters") == std::wstring::npos && json.find(L"params") == std::wstring::npos &&
      json.find(L"\\u") == std::wstring::npos)
    return json;
  Json::Value root;
  if (!Utils::JsonUtils::parseJson(Utils::Encodings::wstr_to_utf8(json), root)) return json;
  SecretSettingsFound ignored;
  Masking masking(isSecret, settingValuesWithoutNumber, found ? *found : ignored);
  if (!masking.maskValues(root)) return json;
  return Utils::JsonProperty(0, root).asString();
}

}  // namespace Plix10::FiscalPrinter
