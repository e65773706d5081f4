// What one pattern setting becomes for the driver: an object of the
// settings form and a device parameter descriptor.
#include <cstdlib>
#include <cstring>
#include <list>
#include <new>

#include "driver/frame/log_categories.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/settings/pattern_parameters.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr const char* TAG = LogCategories::FiscalPrinter;
// The descriptor's last list entry is kept for the end mark.
constexpr int kMaxDescriptorValues = KKTParameter::kMaxValues - 1;

std::string utf8(const std::wstring& text) { return Utils::Encodings::wstr_to_utf8(text); }

// The cast is unchecked: Param must be the class that belongs to kind, such as varParamMin with
// kMin. A missing parameter comes back as null.
template <class Param>
const Param* kindOf(const PatternSettings& setting, int kind) {
  return static_cast<const Param*>(setting.findVarParam(kind));
}

// Only key and description go to the form; the value is fetched because getValue returns both
// together. Without entries the result is an empty array, not null.
Json::Value listValues(const varParamValues& values) {
  Json::Value list(Json::arrayValue);
  std::list<uint32_t> keys;
  values.getKeys(keys);
  for (uint32_t key : keys) {
    int32_t value = 0;
    std::wstring description;
    values.getValue(key, value, description);
    Json::Value entry;
    entry["key"] = key;
    entry["description"] = utf8(description);
    list.append(entry);
  }
  return list;
}

// Key 0 is "no" and key 1 is "yes". The literals go into the JSON as they stand, without the
// conversion the pattern's own texts need.
Json::Value checkboxValues() {
  Json::Value list(Json::arrayValue);
  const char* texts[] = {"Нет", "Да"};
  for (int key = 0; key < 2; ++key) {
    Json::Value entry;
    entry["key"] = key;
    entry["description"] = texts[key];
    list.append(entry);
  }
  return list;
}

void fillValues(KKTParameter& descriptor, const varParamValues& values, uint32_t number) {
  std::list<uint32_t> keys;
  values.getKeys(keys);
  // One entry must stay free for the end mark. Were kMaxValues 4, five keys would be cut to three
  // and the mark would go to index 3.
  if (keys.size() > kMaxDescriptorValues) {
    Logger::instance().warn(TAG, L"Настройка %u шаблона: значений %u, используются первые %d", number,
                            static_cast<unsigned>(keys.size()), kMaxDescriptorValues);
    // Keys are ascending, so the cut drops the highest ones.
    keys.resize(kMaxDescriptorValues);
  }
  int i = 0;
  for (uint32_t key : keys) {
    int32_t value = 0;
    std::wstring description;
    values.getValue(key, value, description);
    // The copied description belongs to the descriptor from here on.
    descriptor.values[i++] = {static_cast<int32_t>(key), value, PatternSettings::wStrToChar(description)};
  }
  // Key -1 ends the list; with no keys it sits at index 0.
  descriptor.values[i] = {-1, 0, nullptr};
}

}  // namespace

// The pointer stays owned by the setting and is valid only as long as the setting lives.
const VarParam* PatternSettings::findVarParam(int kind) const {
  for (const auto& param : varParams_) {
    if (param->getName() == kind) return param.get();
  }
  return nullptr;
}

// The editor kind, not the value type, picks the extra members. An unknown kind yields just the
// four common ones, and a limit the pattern lacks is left out rather than set to zero.
Json::Value PatternSettings::toGUISection() const {
  Json::Value object;
  object["fromPattern"] = true;
  object["is_cliche"] = false;
  object["name"] = utf8(name_);
  object["number"] = number_;
  switch (typeUI_) {
    case UI_SPINBOX:
      object["type"] = "int";
      if (const auto* min = kindOf<varParamMin>(*this, VarParam::kMin)) object["min"] = min->getVal();
      if (const auto* max = kindOf<varParamMax>(*this, VarParam::kMax)) object["max"] = max->getVal();
      break;
    case UI_COLOR:
      object["type"] = "color";
      object["min"] = 0;
      // 16777215 is 0xFFFFFF, the largest 24-bit value.
      object["max"] = 16777215;
      break;
    case UI_LIST:
      object["type"] = "list";
      if (const auto* values = kindOf<varParamValues>(*this, VarParam::kValues)) object["values"] = listValues(*values);
      break;
    case UI_TEXT:
      object["type"] = "string";
      if (const auto* length = kindOf<varParamMaxLength>(*this, VarParam::kMaxLength))
        object["max_length"] = length->getVal();
      if (const auto* places = kindOf<varParamDecPlaces>(*this, VarParam::kDecPlaces)) {
        std::string pattern = "^[0-9]+\\.";
        // One digit class is added per decimal place: 2 gives ^[0-9]+\.[0-9][0-9]$, which takes
        // 12.50 but not 12.5.
        for (uint32_t i = 0; i < places->getVal(); ++i) pattern += "[0-9]";
        object["validator"] = pattern + "$";
      }
      break;
    case UI_CHECKBOX:
      object["type"] = "bool";
      object["values"] = checkboxValues();
      break;
    case UI_IP:
      object["type"] = "string";
      object["max_length"] = 15;
      object["validator"] = "IPv4";
      break;
    default:
      break;
  }
  return object;
}

// Pointers already in the descriptor are overwritten without being freed, and fields with no
// source here are not touched, hence the need for a fresh zero-filled one.
void PatternSettings::toKKTParam(KKTParameter& descriptor) const {
  for (int i = 0; i < kMaxDescriptorValues; ++i) descriptor.values[i] = {};
  descriptor.address = addrToChar();
  descriptor.number = static_cast<int32_t>(number_);
  descriptor.name = wStrToChar(name_);
  descriptor.hidden = false;
  // Indexed by ui_type, so the order must follow that enum. The range check below keeps the null
  // at 0 from being used.
  static constexpr const char* kUiTypes[] = {nullptr, "int", "color", "list", "string", "bool", "string"};
  if (typeUI_ > UI_UNKNOWN && typeUI_ <= UI_IP) descriptor.uiType = kUiTypes[typeUI_];

  // Maximum length and decimal places have no case here; they reach only the settings form.
  for (const auto& param : varParams_) {
    switch (param->getName()) {
      case VarParam::kMin:
        descriptor.minValue = static_cast<const varParamMin&>(*param).getVal();
        break;
      case VarParam::kMax:
        descriptor.maxValue = static_cast<const varParamMax&>(*param).getVal();
        break;
      case VarParam::kValues:
        fillValues(descriptor, static_cast<const varParamValues&>(*param), number_);
        break;
      default:
        break;
    }
  }

  // The descriptor numbers its types differently from pp_type: PP_DATE is 3 here but becomes 6,
  // while 3 is what PP_BIT becomes. An unknown type keeps the caller's zero, the same number as
  // PP_INT.
  switch (type_) {
    case PP_INT:
      descriptor.type = 0;
      break;
    case PP_STRING:
      descriptor.type = 4;
      break;
    case PP_DATE:
      descriptor.type = 6;
      break;
    case PP_COLOR:
      descriptor.type = 22;
      break;
    case PP_BIT:
      descriptor.type = 3;
      // Bits {4, 7} give first 4 and last 7, and a single bit gives both. The ends are taken in
      // stored order, without sorting.
      if (!bits_.empty()) {
        descriptor.firstBit = static_cast<int32_t>(bits_.front());
        descriptor.lastBit = static_cast<int32_t>(bits_.back());
      }
      break;
    default:
      break;
  }
}

// Address 12 gives "user:12", eight bytes with the final zero.
char* PatternSettings::addrToChar() const {
  const std::string text = "user:" + std::to_string(address_);
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

wchar_t* PatternSettings::wStrToChar(const std::wstring& text) {
  wchar_t* copy = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
  if (!copy) throw std::bad_alloc();
  // wmemcpy counts wide characters while malloc above counts bytes, so only the allocation
  // multiplies by sizeof. The extra one copies the end zero, and an empty text still gives a valid
  // string.
  std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace Plix10::FiscalPrinter::Quen
