#include "driver/protocol5/link/quen_model_descriptions.h"

#include <map>

namespace Plix10::FiscalPrinter::Quen {

namespace {
// The models the detector knows. The settings tables and patterns are
// filled in by the device-settings layer's data; until it joins the build
// every row carries none, which the start-up accepts as "no table".
constexpr FiscalPrinterDescription kRows[] = {
    {0, nullptr, nullptr, nullptr, nullptr},
    // A table and a pattern of their own.
    {48, nullptr, nullptr, nullptr, nullptr}, {50, nullptr, nullptr, nullptr, nullptr},
    {66, nullptr, nullptr, nullptr, nullptr}, {70, nullptr, nullptr, nullptr, nullptr},
    {87, nullptr, nullptr, nullptr, nullptr}, {89, nullptr, nullptr, nullptr, nullptr},
    {90, nullptr, nullptr, nullptr, nullptr}, {91, nullptr, nullptr, nullptr, nullptr},
    {93, nullptr, nullptr, nullptr, nullptr}, {94, nullptr, nullptr, nullptr, nullptr},
    {95, nullptr, nullptr, nullptr, nullptr}, {96, nullptr, nullptr, nullptr, nullptr},
    {97, nullptr, nullptr, nullptr, nullptr}, {98, nullptr, nullptr, nullptr, nullptr},
    {99, nullptr, nullptr, nullptr, nullptr},
    // Both pairs.
    {57, nullptr, nullptr, nullptr, nullptr}, {61, nullptr, nullptr, nullptr, nullptr},
    {62, nullptr, nullptr, nullptr, nullptr}, {63, nullptr, nullptr, nullptr, nullptr},
    {64, nullptr, nullptr, nullptr, nullptr}, {67, nullptr, nullptr, nullptr, nullptr},
    {69, nullptr, nullptr, nullptr, nullptr}, {76, nullptr, nullptr, nullptr, nullptr},
    {77, nullptr, nullptr, nullptr, nullptr}, {78, nullptr, nullptr, nullptr, nullptr},
    {80, nullptr, nullptr, nullptr, nullptr}, {81, nullptr, nullptr, nullptr, nullptr},
    {82, nullptr, nullptr, nullptr, nullptr}, {84, nullptr, nullptr, nullptr, nullptr},
    {86, nullptr, nullptr, nullptr, nullptr},
    // Only the second pair: their start-up gets neither table nor pattern.
    {72, nullptr, nullptr, nullptr, nullptr}, {75, nullptr, nullptr, nullptr, nullptr},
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
