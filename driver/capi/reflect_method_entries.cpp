// The reflection table with its functions. The rows take the addresses of
// the exported entry points; the C interface layer defines
// PLIX10_CAPI_ENTRY_POINTS for itself and its users.
#include "driver/capi/reflect_methods.h"

#ifdef PLIX10_CAPI_ENTRY_POINTS

#include <array>
#include <map>

namespace Plix10::Utils::Reflect {
namespace {

constexpr std::array<Method, kMethodCount> kMethods = {{
#define PLIX_REFLECT_METHOD(suffix) {&::libplix_##suffix, "libplix_" #suffix},
#include "driver/capi/reflect_methods.inc"
#undef PLIX_REFLECT_METHOD
}};

}  // namespace

std::span<const Method> methods() { return kMethods; }

const Method* findMethod(std::string_view name) {
  // Built once on first use; the table never changes, so readers need no lock.
  static const std::map<std::string_view, const Method*> byName = [] {
    std::map<std::string_view, const Method*> map;
    for (const Method& m : kMethods) map.emplace(m.name, &m);
    return map;
  }();
  const auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second;
}

}  // namespace Plix10::Utils::Reflect

#endif  // PLIX10_CAPI_ENTRY_POINTS
