// The reflection method table: the C functions that a serialised remote
// request may run by name. Everything else a request names is an unknown
// method, so this list decides what a driver on another machine can do with
// the register attached here.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "driver/capi/libplix10.h"

namespace Plix10::Utils::Reflect {

// An entry point of the table: takes the handle, returns 0 or -1; its inputs
// and outputs are the handle's parameters.
using MethodEntry = int (*)(libplix_handle);

// One row: the function and its exported name, character for character.
struct Method {
  MethodEntry entry;
  const char* name;
};

inline constexpr std::size_t kMethodCount = 111;

// The names of the table, in table order.
std::span<const std::string_view> methodNames();

// Whether a request may run `name`: byte-wise equal to a row's name, whole
// text, case-sensitive.
bool isReflectionMethod(std::string_view name);

#ifdef PLIX10_CAPI_ENTRY_POINTS
// The rows with their functions, in table order (reflect_method_entries.cpp).
std::span<const Method> methods();
// The row named exactly `name`, or null.
const Method* findMethod(std::string_view name);
#endif

}  // namespace Plix10::Utils::Reflect
