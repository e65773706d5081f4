/*
 * Expands the row list into a compile-time array of names alone, so listing them and testing a
 * name by linear search need no address of an exported function.
 */
#include "driver/capi/reflect_methods.h"

#include <algorithm>
#include <array>

namespace Plix10::Utils::Reflect {
namespace {

constexpr std::array<std::string_view, kMethodCount> kNames = {
#define PLIX_REFLECT_METHOD(suffix) std::string_view("libplix_" #suffix),
#include "driver/capi/reflect_methods.inc"
#undef PLIX_REFLECT_METHOD
};

}  // namespace

std::span<const std::string_view> methodNames() { return kNames; }

bool isReflectionMethod(std::string_view name) { return std::find(kNames.begin(), kNames.end(), name) != kNames.end(); }

}  // namespace Plix10::Utils::Reflect
