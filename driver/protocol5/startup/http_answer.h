// Reads the head of an HTTP/1.x answer from the update server: the status
// line and up to 100 header lines. It reports whether the header block is
// complete (and how long it is), still incomplete, or broken; the body is
// what follows a complete block. Transfer encodings are not interpreted.
#pragma once

#include <cstddef>
#include <string_view>

namespace Plix10::FiscalPrinter::Quen {

struct HttpAnswerHead {
  enum class State { Complete, Incomplete, Malformed };
  State state = State::Incomplete;
  // Parsed from the status line; 0 while there is none.
  int status = 0;
  int minorVersion = -1;
  // Bytes of the status line, the headers and the empty line that ends them.
  size_t length = 0;
  size_t headerCount = 0;
};

inline constexpr size_t kMaxHttpHeaders = 100;

HttpAnswerHead parseHttpAnswerHead(std::string_view answer, size_t maxHeaders = kMaxHttpHeaders);

}  // namespace Plix10::FiscalPrinter::Quen
