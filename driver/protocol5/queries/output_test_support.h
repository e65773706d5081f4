// Output lists as tests compare them: one line per value, in order, with
// the parameter id, its kind and its text ("65599 int 7").
#pragma once

#include <string>
#include <vector>

#include "driver/params/array_property.h"
#include "driver/params/properties.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {

inline std::string kindOf(const Utils::Property& value) {
  switch (value.type()) {
    case Utils::Property::TypeInteger:
      return "int";
    case Utils::Property::TypeDouble:
      return "double";
    case Utils::Property::TypeBool:
      return "bool";
    case Utils::Property::TypeString:
      return "string";
    case Utils::Property::TypeDateTime:
      return "datetime";
    case Utils::Property::TypeArray:
      return value.subType() == 4 ? "mac" : "bytes";
    default:
      return "?";
  }
}

inline std::vector<std::string> describe(const Utils::Properties& out) {
  std::vector<std::string> lines;
  for (const Utils::Property* value : out) {
    lines.push_back(std::to_string(value->id()) + " " + kindOf(*value) + " " +
                    Utils::Encodings::wstr_to_utf8(value->asString()));
  }
  return lines;
}

}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
