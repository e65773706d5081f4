// The functions a "methodCall" JSON task may call by name. The list decides
// what a JSON task may do with the register beyond its scripts; it differs
// from the reflection table on purpose (no open, close or settings calls).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "driver/capi/libplix10.h"

namespace Plix10::FiscalPrinter::Tasks {

using MethodCallEntry = int (*)(libplix_handle);

struct MethodCallRow {
  MethodCallEntry entry;
  const char* name;
};

inline constexpr std::size_t kMethodCallCount = 101;

// The rows in table order.
std::span<const MethodCallRow> methodCallRows();
// The function named exactly `name` (whole text, case-sensitive), or null.
MethodCallEntry findMethodCall(std::string_view name);

}  // namespace Plix10::FiscalPrinter::Tasks
