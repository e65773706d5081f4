/*
 * Turns a pattern document into lists of settings, registers and tags, and answers lookups and
 * JSON listings from them. Both loaders parse the text and pass the result to unmarshal, which
 * empties the lists before filling them again; an exception on the way becomes a false result. A
 * load that fails before unmarshal leaves the earlier content in place, while one that fails
 * inside it leaves what was read up to then. Pointers from getSettigs point into these lists, so
 * the next load ends their life.
 */
#include "driver/protocol5/settings/pattern_parameters.h"

#include <fstream>
#include <sstream>

#include "driver/params/json_reader.h"
#include "driver/params/json_utils.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

using Utils::Encodings;

// Missing and JSON null both count as absent.
bool present(const Json::Value& object, const char* key) { return !object[key].isNull(); }
// The JSON library throws when an array or an object is asked for as a string, which makes the
// whole load fail and not just this record.
std::wstring patternValueText(const Json::Value& value) { return Encodings::utf8_to_wstr(value.asString()); }
std::string patternUtf8Of(const std::wstring& text) { return Encodings::wstr_to_utf8(text); }

// A missing key or value counts as 0 and a missing description as empty text. The value is read as
// unsigned and then cast, so 4294967295 is stored as -1, whereas a literal -1 makes the library
// throw. An empty list still adds its parameter, which is why the form then shows an empty
// "values" array.
void readValues(const Json::Value& list, PatternSettings& setting) {
  auto values = std::make_unique<varParamValues>();
  for (const auto& element : list) {
    const uint32_t key = present(element, "key") ? element["key"].asUInt() : 0;
    const uint32_t value = present(element, "value") ? element["value"].asUInt() : 0;
    const std::wstring description = present(element, "description") ? patternValueText(element["description"]) : L"";
    values->addValue(key, static_cast<int32_t>(value), description);
  }
  setting.setVarParam(std::move(values));
}

// The variable parameters always come in this order, whatever the
// document's member order.
void readVar(const Json::Value& var, PatternSettings& setting) {
  // Only members that are present become parameters, so later code can tell a limit of 0 from no
  // limit at all.
  if (present(var, "maxLength")) setting.setVarParam(std::make_unique<varParamMaxLength>(var["maxLength"].asUInt()));
  if (present(var, "max")) setting.setVarParam(std::make_unique<varParamMax>(var["max"].asUInt()));
  if (present(var, "min")) setting.setVarParam(std::make_unique<varParamMin>(var["min"].asUInt()));
  if (present(var, "decPlaces")) setting.setVarParam(std::make_unique<varParamDecPlaces>(var["decPlaces"].asUInt()));
  if (present(var, "mask")) setting.setVarParam(std::make_unique<varParamMask>(patternValueText(var["mask"])));
  if (present(var, "values")) readValues(var["values"], setting);
}

}  // namespace

PatternParameters::~PatternParameters() { clear(); }

// Empties the three lists only; the date and the id keep their values until unmarshal overwrites
// them.
void PatternParameters::clear() {
  settings_.clear();
  registers_.clear();
  tags_.clear();
}

void PatternParameters::unmarshal(const Json::Value& document) {
  clear();
  dateTime_ = present(document, "dateTime") ? patternValueText(document["dateTime"]) : std::wstring();
  id_ = present(document, "id") ? document["id"].asUInt() : 0;

  // A record stops at its first missing required member but stays listed.
  for (const auto& element : document["settings"]) {
    // The record joins the list before anything is read, so list positions match the document's
    // even for incomplete records. One without "number", for example, keeps its name and
    // description and nothing after them.
    auto& setting = *settings_.emplace_back(std::make_unique<PatternSettings>());
    if (!present(element, "name")) continue;
    setting.name_ = patternValueText(element["name"]);
    if (present(element, "description")) setting.description_ = patternValueText(element["description"]);
    if (!present(element, "number")) continue;
    setting.number_ = element["number"].asUInt();
    if (!present(element, "address")) continue;
    setting.address_ = element["address"].asUInt();
    if (!present(element, "group")) continue;
    setting.groupNum_ = element["group"].asUInt();
    if (!present(element, "param")) continue;
    const Json::Value& param = element["param"];
    // A missing type or editor kind becomes the unknown value and reading goes on, unlike a
    // missing required member, which ends the record.
    setting.type_ = present(param, "type") ? ppTypes::strToType(param["type"].asString()) : PP_UNKNOWN;
    setting.typeUI_ = present(param, "ui") ? ppTypes::strToTypeUI(param["ui"].asString()) : UI_UNKNOWN;
    if (present(param, "bits")) {
      for (const auto& bit : param["bits"]) setting.bits_.push_back(bit.asUInt());
    }
    if (present(param, "var")) readVar(param["var"], setting);
  }

  // Here the address is read before the number, so a register without an address can't be found by
  // its number from the document.
  for (const auto& element : document["registers"]) {
    auto& reg = *registers_.emplace_back(std::make_unique<PatternRegister>());
    if (!present(element, "name")) continue;
    reg.name_ = patternValueText(element["name"]);
    if (present(element, "description")) reg.description_ = patternValueText(element["description"]);
    if (!present(element, "address")) continue;
    reg.address_ = element["address"].asUInt();
    if (!present(element, "number")) continue;
    reg.number_ = element["number"].asUInt();
    if (!present(element, "type")) continue;
    reg.type_ = ppTypes::strToRegType(element["type"].asString());
    const Json::Value& subAddresses = element["UISubAddress"];
    // Sub-addresses are optional, and anything but an array is passed over, leaving the register
    // complete without them.
    if (!subAddresses.isArray()) continue;
    for (const auto& slot : subAddresses) {
      if (!present(slot, "number")) continue;
      const uint32_t number = slot["number"].asUInt();
      // A register has three slots; a fourth would be written past them.
      if (number >= PatternRegister::kSubAddressSlots) continue;
      // The slot's own "number" picks the place, not its position in the array; if two slots have
      // the same number, the later one wins.
      reg.subAddress_[number] = present(slot, "type") ? ppTypes::strToSubAddr(slot["type"].asString()) : 0;
    }
  }

  for (const auto& element : document["tags"]) {
    auto& tag = *tags_.emplace_back(std::make_unique<PatternTag>());
    if (!present(element, "name")) continue;
    tag.name_ = patternValueText(element["name"]);
    if (present(element, "description")) tag.description_ = patternValueText(element["description"]);
    if (present(element, "number")) tag.number_ = element["number"].asUInt();
  }
}

// Stricter than loading from a string: a text that doesn't parse is refused before unmarshal, so
// the earlier pattern survives.
bool PatternParameters::loadFromFile(const std::wstring& path) {
  try {
    // Binary mode hands the bytes to the parser as they are, without newline translation.
    std::ifstream file(patternUtf8Of(path), std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    Json::Value document;
    if (!Utils::JsonUtils::parseJson(text.str(), document)) return false;
    unmarshal(document);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The reader's result isn't looked at, so a broken text still replaces the earlier pattern and
// returns true. False comes only from an exception.
bool PatternParameters::loadFromString(const std::wstring& text) {
  try {
    Json::Value document;
    // A text the reader gives up on still leaves what it built so far.
    Utils::JsonUtils::readJson(patternUtf8Of(text), document);
    unmarshal(document);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Fills the caller's object by assignment, and leaves it untouched when the index is past the end.
bool PatternParameters::getRegister(size_t index, PatternRegister& out) const {
  if (index >= registers_.size()) return false;
  out = *registers_[index];
  return true;
}

bool PatternParameters::getTag(size_t index, PatternTag& out) const {
  if (index >= tags_.size()) return false;
  out = *tags_[index];
  return true;
}

// Takes the first match in document order when several registers have the same number.
bool PatternParameters::getRegisterByNumber(uint32_t number, PatternRegister& out) const {
  for (const auto& reg : registers_) {
    if (reg->number_ == number) {
      out = *reg;
      return true;
    }
  }
  return false;
}

// The pattern keeps ownership. Null marks the end, so a caller can count up from 0 until it gets
// it.
const PatternSettings* PatternParameters::getSettigs(size_t index) const {
  return index < settings_.size() ? settings_[index].get() : nullptr;
}

// A pattern that lists no tags sets no limit, so every number passes. Once it lists one tag, say
// 5, only 5 passes.
bool PatternParameters::hasTag(uint32_t number) const {
  if (tags_.empty()) return true;
  for (const auto& tag : tags_) {
    if (tag->number_ == number) return true;
  }
  return false;
}

namespace {

// The queries' texts share one shape: name and number, with the
// description and the type's text where the form asks for them.
template <class Record, class Describe>
std::wstring listText(const std::vector<std::unique_ptr<Record>>& records, Describe&& describe) {
  // Made as an array from the start, so a pattern without records gives an empty array and not
  // null.
  Json::Value array(Json::arrayValue);
  for (const auto& record : records) {
    Json::Value object;
    object["name"] = patternUtf8Of(record->getName());
    object["number"] = record->getNumber();
    // The callback adds its members after name and number, but the library keeps an object's
    // members sorted by key, so this order doesn't show in the text.
    describe(*record, object);
    array.append(object);
  }
  return Utils::JsonUtils::jsonToStringFast(array);
}

}  // namespace

std::wstring PatternParameters::registersAsStr() const {
  return listText(registers_,
                  [](const PatternRegister& reg, Json::Value& object) { object["type"] = reg.typeAsString(); });
}

std::wstring PatternParameters::registersDescriptionAsStr() const {
  return listText(registers_, [](const PatternRegister& reg, Json::Value& object) {
    object["description"] = patternUtf8Of(reg.getDescription());
    object["type"] = reg.typeAsString();
  });
}

// Tags have no type, so the callback adds the description alone.
std::wstring PatternParameters::tagsDescriptionAsStr() const {
  return listText(tags_, [](const PatternTag& tag, Json::Value& object) {
    object["description"] = patternUtf8Of(tag.getDescription());
  });
}

std::wstring PatternParameters::settingsDescriptionAsStr() const {
  return listText(settings_, [](const PatternSettings& setting, Json::Value& object) {
    object["description"] = patternUtf8Of(setting.getDescription());
    object["type"] = setting.typeAsString();
  });
}

}  // namespace Plix10::FiscalPrinter::Quen
