#include "driver/protocol5/startup/http_answer.h"

#include <cstring>

namespace Plix10::FiscalPrinter::Quen {

namespace {

using State = HttpAnswerHead::State;

bool isTokenChar(char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// A line ends with CR LF or a bare LF; a CR without LF is broken.
// Returns false while the line is not complete; `end` is past its ending.
bool nextLine(std::string_view text, size_t from, std::string_view& line, size_t& end, bool& broken) {
  for (size_t at = from; at < text.size(); ++at) {
    if (text[at] == '\n') {
      line = text.substr(from, at - from);
      end = at + 1;
      return true;
    }
    if (text[at] == '\r') {
      if (at + 1 == text.size()) return false;
      if (text[at + 1] != '\n') {
        broken = true;
        return false;
      }
      line = text.substr(from, at - from);
      end = at + 2;
      return true;
    }
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 && c != '\t') {
      broken = true;
      return false;
    }
  }
  return false;
}

bool parseStatusLine(std::string_view line, HttpAnswerHead& head) {
  // "HTTP/1.x 200 reason"; the reason may be empty.
  if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || line[8] != ' ') return false;
  if (line[7] < '0' || line[7] > '9') return false;
  int status = 0;
  for (size_t at = 9; at < 12; ++at) {
    if (line[at] < '0' || line[at] > '9') return false;
    status = status * 10 + (line[at] - '0');
  }
  if (line.size() > 12 && line[12] != ' ') return false;
  head.minorVersion = line[7] - '0';
  head.status = status;
  return true;
}

bool isHeaderLine(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (size_t at = 0; at < colon; ++at) {
    if (!isTokenChar(line[at])) return false;
  }
  return true;
}

}  // namespace

HttpAnswerHead parseHttpAnswerHead(std::string_view answer, size_t maxHeaders) {
  HttpAnswerHead head;
  std::string_view line;
  size_t end = 0;
  bool broken = false;
  if (!nextLine(answer, 0, line, end, broken)) {
    head.state = broken ? State::Malformed : State::Incomplete;
    // A status line still coming may already be known to be wrong.
    if (!broken && answer.size() >= 5 && answer.substr(0, 5) != "HTTP/") head.state = State::Malformed;
    return head;
  }
  if (!parseStatusLine(line, head)) {
    head.status = 0;
    head.state = State::Malformed;
    return head;
  }
  for (size_t from = end;;) {
    if (!nextLine(answer, from, line, end, broken)) {
      head.state = broken ? State::Malformed : State::Incomplete;
      return head;
    }
    if (line.empty()) {
      head.state = State::Complete;
      head.length = end;
      return head;
    }
    // A folded continuation line belongs to the header before it.
    const bool continuation = line[0] == ' ' || line[0] == '\t';
    if (continuation ? head.headerCount == 0 : !isHeaderLine(line)) {
      head.state = State::Malformed;
      return head;
    }
    // Counted only once it fits: a refused head reports at most the bound.
    if (!continuation) {
      if (head.headerCount == maxHeaders) {
        head.state = State::Malformed;
        return head;
      }
      ++head.headerCount;
    }
    from = end;
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
