// Puts the pattern's settings into the settings form. Members are read
// with the JSON library's inserting access on purpose: front ends have
// always received the null members that leaves behind, and the form's text
// is compared as it is.
#include <cstring>
#include <string>

#include "driver/params/json_reader.h"
#include "driver/params/json_utils.h"
#include "driver/protocol5/settings/pattern_parameters.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// "3 Оплаты" belongs to group 3.
std::string firstWord(const Json::Value& title) {
  if (!title.isConvertibleTo(Json::stringValue)) return std::string();
  const std::string text = title.asString();
  return text.substr(0, text.find(' '));
}

bool hasNumber(Json::Value& parameter, int64_t number) {
  if (!parameter.isObject()) return false;
  const Json::Value& value = parameter["number"];
  return value.isIntegral() && value.asInt64() == number;
}

// Removes the first parameter of that number; whether it found one.
bool removeParameter(Json::Value& parameters, int64_t number) {
  if (!parameters.isArray()) return false;
  for (Json::ArrayIndex i = 0; i < parameters.size(); ++i) {
    if (hasNumber(parameters[i], number)) {
      Json::Value removed;
      parameters.removeIndex(i, &removed);
      return true;
    }
  }
  return false;
}

void placeSetting(Json::Value& sections, const PatternSettings& setting) {
  const std::string group = std::to_string(setting.getGroupNum());
  Json::Value* target = nullptr;
  bool removed = false;
  for (Json::ArrayIndex i = 0; i < sections.size() && !(target && removed); ++i) {
    Json::Value& section = sections[i];
    if (!section.isObject() || section["section"].isNull()) continue;
    if (!target && firstWord(section["section"]) == group && !section["parameters"].isNull()) target = &section;
    if (!removed) removed = removeParameter(section["parameters"], setting.getNumber());
  }
  if (target && (*target)["parameters"].isArray()) (*target)["parameters"].append(setting.toGUISection());
}

// Once a pattern is there, the register's own settings (address kind
// "user") show only as the pattern describes them.
void dropUserSettings(Json::Value& sections, const std::map<int, const KKTParameter*>& parameters) {
  for (Json::ArrayIndex i = 0; i < sections.size(); ++i) {
    Json::Value& section = sections[i];
    if (!section.isObject() || section["section"].isNull()) continue;
    Json::Value& list = section["parameters"];
    if (!list.isArray()) continue;
    for (Json::ArrayIndex j = list.size(); j-- > 0;) {
      Json::Value& parameter = list[j];
      if (!parameter.isObject()) continue;
      if (parameter["fromPattern"].isBool() && parameter["fromPattern"].asBool()) continue;
      const Json::Value& number = parameter["number"];
      if (!number.isIntegral()) continue;
      const auto found = parameters.find(static_cast<int>(number.asInt64()));
      if (found == parameters.end() || !found->second || !found->second->address) continue;
      const std::string address = found->second->address;
      if (address.substr(0, address.find(':')) == "user") {
        Json::Value removed;
        list.removeIndex(j, &removed);
      }
    }
  }
}

}  // namespace

std::vector<unsigned char> PatternParameters::mergeGUISettings(
    const unsigned char* form, const std::map<int, const KKTParameter*>& parameters) const {
  const char* text = form ? reinterpret_cast<const char*>(form) : "";
  const size_t length = std::strlen(text);
  if (settings_.empty()) return std::vector<unsigned char>(text, text + length + 1);

  Json::Value sections;
  // The form is ours or the model's; a fault in it leaves what was read.
  Utils::JsonUtils::readJson(std::string_view(text, length), sections);
  if (sections.isArray()) {
    for (const auto& setting : settings_) placeSetting(sections, *setting);
    dropUserSettings(sections, parameters);
  }
  const std::string merged = Utils::JsonUtils::jsonToCStringFast(sections);
  std::vector<unsigned char> result(merged.begin(), merged.end());
  result.push_back(0);
  return result;
}

}  // namespace Plix10::FiscalPrinter::Quen
