/*
 * Works out what a setting looks like for one model: the values it offers, the range they span and
 * the kind of control that shows it. valuesFor() filters the values through ModelRule, and
 * rangeFor() builds on the filtered list, so a value withheld from a model can also narrow its
 * range. The kind of control comes from the setting alone and is the same for every model.
 */
#include "tools/p5catalogue/settings_catalogue.h"

#include <algorithm>

namespace P5Catalogue {

bool ModelRule::includes(int model) const {
  const bool listed = std::find(models.begin(), models.end(), model) != models.end();
  switch (kind) {
    case Kind::All:
      return true;
    case Kind::Only:
      return listed;
    case Kind::AllBut:
      return !listed;
  }
  return false;
}

ModelRule all() { return {}; }
ModelRule only(std::vector<int> models) { return {ModelRule::Kind::Only, std::move(models)}; }
ModelRule allBut(std::vector<int> models) { return {ModelRule::Kind::AllBut, std::move(models)}; }

const std::vector<int>& modelCodes() {
  static const std::vector<int> codes = {48, 50, 57, 61, 62, 63, 64, 66, 67, 69, 70, 76, 77, 78, 80,
                                         81, 82, 84, 86, 87, 89, 90, 91, 93, 94, 95, 96, 97, 98, 99};
  return codes;
}

std::string uiTypeOf(const CatalogueSetting& setting) {
  // A mark in the catalogue outranks whatever the type and the values would suggest.
  if (setting.mark == Mark::Bool) return "bool";
  if (setting.mark == Mark::List) return "list";
  switch (setting.type) {
    case 4:
    case 10:
    case 15:
    case 18:
    case 23:
      return "string";
    case 22:
      return "color";
    default:
      break;
  }
  if (setting.values.empty()) return "int";
  // One bit with two values is a switch: type 3 with bits 4 to 4 gives "bool", with bits 4 to 5 it
  // gives "list".
  const bool oneBit = setting.type == 3 && setting.firstBit == setting.lastBit;
  return oneBit && setting.values.size() == 2 ? "bool" : "list";
}

std::vector<CatalogueValue> valuesFor(const CatalogueSetting& setting, int model) {
  std::vector<CatalogueValue> offered;
  for (const auto& value : setting.values) {
    if (value.models.includes(model)) offered.push_back(value);
  }
  return offered;
}

Range rangeFor(const CatalogueSetting& setting, int model) {
  const auto offered = valuesFor(setting, model);
  // Without values on offer, the setting's own limits hold.
  if (offered.empty()) return {setting.minValue, setting.maxValue};
  // Starting from the first key makes the order of the values irrelevant: keys 2, 0, 5 give 0 to
  // 5.
  Range range{offered.front().key, offered.front().key};
  for (const auto& value : offered) {
    range.min = std::min<int64_t>(range.min, value.key);
    range.max = std::max<int64_t>(range.max, value.key);
  }
  return range;
}

}  // namespace P5Catalogue
