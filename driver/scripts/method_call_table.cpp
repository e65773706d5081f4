#include "driver/scripts/method_call_table.h"

#include <array>
#include <map>

namespace Plix10::FiscalPrinter::Tasks {
namespace {

constexpr std::array<MethodCallRow, kMethodCallCount> kRows = {{
#define PLIX_METHOD_CALL(suffix) {&::libplix_##suffix, "libplix_" #suffix},
#include "driver/scripts/method_call_table.inc"
#undef PLIX_METHOD_CALL
}};

}  // namespace

std::span<const MethodCallRow> methodCallRows() { return kRows; }

MethodCallEntry findMethodCall(std::string_view name) {
  // Filled once, on first use, under the static's own guard: two threads
  // making their first call at once both see the whole map.
  static const std::map<std::string_view, MethodCallEntry> byName = [] {
    std::map<std::string_view, MethodCallEntry> map;
    for (const MethodCallRow& row : kRows) map.emplace(row.name, row.entry);
    return map;
  }();
  const auto found = byName.find(name);
  return found == byName.end() ? nullptr : found->second;
}

}  // namespace Plix10::FiscalPrinter::Tasks
