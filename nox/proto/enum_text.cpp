/*
 * Asks the descriptor for the number's entry and, when there is none, formats the number itself.
 */
#include "nox/proto/enum_text.h"

#include <google/protobuf/descriptor.h>

namespace Nox::Proto {

std::string enumText(const google::protobuf::EnumDescriptor* descriptor, int value) {
  if (const auto* known = descriptor->FindValueByNumber(value)) return known->name();
  return std::to_string(value);
}

}  // namespace Nox::Proto
