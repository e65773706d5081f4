/*
 * Throws the faults for refused parameter values and types, and turns type information into
 * readable names.
 */
#include "services/plix/param_value.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "services/platform/error.h"

namespace Plix10::Services::Plix {

void invalidParameterValue(const std::string& value) { throw Fault("Invalid parameter value " + value); }

void invalidParameterType(const std::string& typeName) { throw Fault("Invalid parameter type " + typeName); }

std::string demangledTypeName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates its result with malloc, hence free; the returned string copies the
  // text first.
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && name ? name.get() : type.name();
}

}  // namespace Plix10::Services::Plix
