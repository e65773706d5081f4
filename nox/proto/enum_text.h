// The text of a value of an open enumeration: its name, or its decimal
// number when the schema does not list it (the value still travels as is).
#pragma once

#include <string>

#include <google/protobuf/generated_enum_reflection.h>

namespace Nox::Proto {

std::string enumText(const google::protobuf::EnumDescriptor* descriptor, int value);

template <class Enum>
std::string enumText(Enum value) {
  return enumText(google::protobuf::GetEnumDescriptor<Enum>(), static_cast<int>(value));
}

}  // namespace Nox::Proto
