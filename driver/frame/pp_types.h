// Vocabulary of the device settings patterns: the texts that the pattern
// converters map to and from their enumerations. A list index is the
// enumeration value.
#pragma once

#include <string>
#include <vector>

namespace Plix10::FiscalPrinter::ppTypes {

extern const std::vector<std::string> group_str;          // parameter groups, 29 texts
extern const std::vector<std::string> type_str;           // value types
extern const std::vector<std::string> UI_type_str;        // editor kinds
extern const std::vector<std::string> reg_type_str;       // register value types
extern const std::vector<std::string> settings_type_str;  // setting types
extern const std::vector<std::string> UI_sub_addr_str;    // sub-address kinds

}  // namespace Plix10::FiscalPrinter::ppTypes
