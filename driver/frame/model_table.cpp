/*
 * Holds the fixed table of models and answers two kinds of question from it. The four list
 * functions pass a row test to mapping, which adds the enabled and visible conditions and builds
 * the JSON array; findEnabledModel looks up one model and ignores visibility. The table is
 * constant data with static storage, so the span and the row pointers handed out stay valid for
 * the whole run.
 */
#include "driver/frame/model_table.h"

#include <string>

#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter {

namespace {

constexpr DetectorKind P5 = DetectorKind::Protocol5;

// model, name, detector, quenOnly, for1C, visible, enabled, automatic
constexpr FiscalPrinterDescription kModels[] = {
    {500, L"Автоматическое определение", P5, true, true, true, true, true},
    {93, L"Quen 93", P5, true, true, true, true, false},
    {96, L"Quen 96", P5, true, true, true, true, false},
    {67, L"Quen 67", P5, true, true, true, true, false},
    {78, L"Quen 78", P5, true, true, true, true, false},
    {81, L"Quen 81", P5, true, true, true, true, false},
    {63, L"Quen 63", P5, true, true, true, true, false},
    {95, L"Quen 95", P5, true, true, true, true, false},
    {57, L"Quen 57", P5, true, true, true, true, false},
    {87, L"Quen 87", P5, true, true, true, true, false},
    {61, L"Quen 61", P5, true, true, true, true, false},
    {97, L"Quen 97", P5, true, true, true, true, false},
    {77, L"Quen 77", P5, true, false, true, true, false},
    {48, L"Quen 48", P5, true, false, true, true, false},
    {80, L"Quen 80", P5, true, true, true, true, false},
    {64, L"Quen 64", P5, true, true, false, true, false},
    {62, L"Quen 62", P5, true, true, true, true, false},
    {66, L"Quen 66", P5, true, true, true, true, false},
    {75, L"Quen 75", P5, true, true, false, true, false},
    {69, L"Quen 69", P5, true, true, true, true, false},
    {72, L"Quen 72", P5, true, true, false, true, false},
    {82, L"Quen 82", P5, true, true, true, true, false},
    {84, L"Quen 84", P5, true, true, true, true, false},
    {86, L"Kavro A", P5, true, true, true, true, false},
    {90, L"Kavro B", P5, true, false, true, true, false},
    {91, L"Kavro C", P5, true, false, true, true, false},
    {89, L"Kavro D", P5, true, false, true, true, false},
    {76, L"Quen 76", P5, true, true, true, true, false},
    {70, L"Quen 70", P5, true, false, true, true, false},
    {50, L"Quen 50", P5, true, false, true, true, false},
    {94, L"Quen 94", P5, true, false, true, true, false},
    {99, L"Quen 99", P5, true, false, false, true, false},
    {98, L"", P5, true, false, false, true, false},
    {99999, L"Драйвер ККТ на Android-терминале", DetectorKind::AndroidService, true, false, true, true, false},
};

// keep is the list's own condition, asked only of rows that are enabled and visible. Model 64 has
// for1C set but is not visible, so it is skipped before keep is called and the 1C list lacks it.
template <typename Keep>
Json::Value mapping(Keep keep) {
  // Typed as an array from the start, so a list with no matching rows is an empty array and not
  // null.
  Json::Value list(Json::arrayValue);
  for (const FiscalPrinterDescription& row : kModels) {
    if (!row.enabled || !row.visible || !keep(row)) continue;
    Json::Value element(Json::objectValue);
    element["key"] = std::to_string(row.model);
    element["description"] = Utils::Encodings::to_char(row.name, Utils::Encodings::Utf8);
    list.append(element);
  }
  return list;
}

}  // namespace

std::span<const FiscalPrinterDescription> modelTable() { return {kModels, std::size(kModels)}; }

// Takes the first enabled row with the number. visible is not tested: 99 is found here although no
// list shows it, while 501 gives null.
const FiscalPrinterDescription* findEnabledModel(int model) {
  for (const FiscalPrinterDescription& row : kModels)
    if (row.model == model && row.enabled) return &row;
  return nullptr;
}

Json::Value modelsMapping() {
  return mapping([](const FiscalPrinterDescription&) { return true; });
}
// Each row of the table has quenOnly set, so this list equals modelsMapping; a visible row without
// the flag would appear only there.
Json::Value quenOnlyModelsMapping() {
  return mapping([](const FiscalPrinterDescription& row) { return row.quenOnly; });
}
Json::Value modelsFor1CMapping() {
  return mapping([](const FiscalPrinterDescription& row) { return row.for1C; });
}
// Row 500 alone has automatic set, so the list has one element.
Json::Value autoModelsMapping() {
  return mapping([](const FiscalPrinterDescription& row) { return row.automatic; });
}

}  // namespace Plix10::FiscalPrinter
