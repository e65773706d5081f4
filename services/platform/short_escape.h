// The two-character escapes that JSON strings and Go's quoted texts share.
#pragma once

#include <string_view>

namespace Plix10::Services {

// \" \\ \n \r \t for those bytes; empty for any other byte, which each
// writer escapes by its own rule.
inline std::string_view shortEscape(char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return {};
  }
}

}  // namespace Plix10::Services
