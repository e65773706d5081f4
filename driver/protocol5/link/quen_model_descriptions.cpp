#include "driver/protocol5/link/quen_model_descriptions.h"

#include <map>

#include "driver/protocol5/settings/model_tables.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
// The models the detector knows. The first pair is the model's settings
// table and settings form from the catalogue; the second pair is not used by
// the protocol-5 device and stays empty.
constexpr FiscalPrinterDescription kRows[] = {
    {0, nullptr, nullptr, nullptr, nullptr},
    // A table and a pattern of their own.
    {48, nullptr, nullptr, kModelParameters48, kModelSettingsForm48},
    {50, nullptr, nullptr, kModelParameters50, kModelSettingsForm50},
    {66, nullptr, nullptr, kModelParameters66, kModelSettingsForm66},
    {70, nullptr, nullptr, kModelParameters70, kModelSettingsForm70},
    {87, nullptr, nullptr, kModelParameters87, kModelSettingsForm87},
    {89, nullptr, nullptr, kModelParameters89, kModelSettingsForm89},
    {90, nullptr, nullptr, kModelParameters90, kModelSettingsForm90},
    {91, nullptr, nullptr, kModelParameters91, kModelSettingsForm91},
    {93, nullptr, nullptr, kModelParameters93, kModelSettingsForm93},
    {94, nullptr, nullptr, kModelParameters94, kModelSettingsForm94},
    {95, nullptr, nullptr, kModelParameters95, kModelSettingsForm95},
    {96, nullptr, nullptr, kModelParameters96, kModelSettingsForm96},
    {97, nullptr, nullptr, kModelParameters97, kModelSettingsForm97},
    {98, nullptr, nullptr, kModelParameters98, kModelSettingsForm98},
    {99, nullptr, nullptr, kModelParameters99, kModelSettingsForm99},
    // Both pairs.
    {57, nullptr, nullptr, kModelParameters57, kModelSettingsForm57},
    {61, nullptr, nullptr, kModelParameters61, kModelSettingsForm61},
    {62, nullptr, nullptr, kModelParameters62, kModelSettingsForm62},
    {63, nullptr, nullptr, kModelParameters63, kModelSettingsForm63},
    {64, nullptr, nullptr, kModelParameters64, kModelSettingsForm64},
    {67, nullptr, nullptr, kModelParameters67, kModelSettingsForm67},
    {69, nullptr, nullptr, kModelParameters69, kModelSettingsForm69},
    {76, nullptr, nullptr, kModelParameters76, kModelSettingsForm76},
    {77, nullptr, nullptr, kModelParameters77, kModelSettingsForm77},
    {78, nullptr, nullptr, kModelParameters78, kModelSettingsForm78},
    {80, nullptr, nullptr, kModelParameters80, kModelSettingsForm80},
    {81, nullptr, nullptr, kModelParameters81, kModelSettingsForm81},
    {82, nullptr, nullptr, kModelParameters82, kModelSettingsForm82},
    {84, nullptr, nullptr, kModelParameters84, kModelSettingsForm84},
    {86, nullptr, nullptr, kModelParameters86, kModelSettingsForm86},
    // Only the second pair: their start-up gets neither table nor pattern.
    {72, nullptr, nullptr, nullptr, nullptr},
    {75, nullptr, nullptr, nullptr, nullptr},
};

const std::map<int, FiscalPrinterDescription>& byModel() {
  // Built once, on first use, under the run time's initialisation guard.
  static const std::map<int, FiscalPrinterDescription> map = [] {
    std::map<int, FiscalPrinterDescription> rows;
    for (const auto& row : kRows) rows.emplace(row.model, row);
    return rows;
  }();
  return map;
}
}  // namespace

std::span<const FiscalPrinterDescription> modelDescriptions() { return kRows; }

FiscalPrinterDescription describeModel(int model) {
  const auto& rows = byModel();
  const auto found = rows.find(model);
  return found == rows.end() ? FiscalPrinterDescription{model, nullptr, nullptr, nullptr, nullptr} : found->second;
}

}  // namespace Plix10::FiscalPrinter::Quen
