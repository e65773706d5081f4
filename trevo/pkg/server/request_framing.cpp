#include "trevo/pkg/server/request_framing.h"

#include <strings.h>

#include <cstddef>
#include <vector>

namespace Trevo::Server {

namespace {

// Lengths past this are no body any route takes; they also stay far from
// overflow.
constexpr size_t kMostLengthDigits = 18;

bool isTokenChar(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Visible characters, blanks and bytes past ASCII; no control character,
// a carriage return or a zero byte above all.
bool isValueChar(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7f); }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The elements of a comma-separated list; empty ones do not count.
void addElements(std::string_view value, std::vector<std::string_view>& into) {
  for (;;) {
    const size_t comma = value.find(',');
    const std::string_view element = trimmed(value.substr(0, comma));
    if (!element.empty()) into.push_back(element);
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

// "49": the number, or -1 for anything but digits within their bound.
long long lengthValue(std::string_view text) {
  if (text.empty() || text.size() > kMostLengthDigits) return -1;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

struct Fields {
  std::vector<std::string_view> lengths;
  std::vector<std::string_view> codings;
  bool hasLength = false;
  bool hasCodings = false;
  size_t hosts = 0;
};

// One field line without its CRLF into fields; false when it breaks the
// grammar: name, colon, value, with no blank before the colon.
bool readFieldLine(std::string_view line, Fields& fields) {
  const size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  const std::string_view name = line.substr(0, colon);
  for (char c : name)
    if (!isTokenChar(static_cast<unsigned char>(c))) return false;
  const std::string_view value = trimmed(line.substr(colon + 1));
  for (char c : value)
    if (!isValueChar(static_cast<unsigned char>(c))) return false;
  if (sameName(name, "Content-Length")) {
    fields.hasLength = true;
    addElements(value, fields.lengths);
  } else if (sameName(name, "Transfer-Encoding")) {
    fields.hasCodings = true;
    addElements(value, fields.codings);
  } else if (sameName(name, "Host")) {
    ++fields.hosts;
  }
  return true;
}

// The field lines after the request line, up to the empty one; false when
// one of them is unsound or the head does not end.
bool readFields(std::string_view head, Fields& fields) {
  const size_t requestLineEnd = head.find('\n');
  if (requestLineEnd == std::string_view::npos) return false;
  head.remove_prefix(requestLineEnd + 1);
  for (;;) {
    const size_t end = head.find('\n');
    if (end == std::string_view::npos || end == 0 || head[end - 1] != '\r') return false;
    const std::string_view line = head.substr(0, end - 1);
    head.remove_prefix(end + 1);
    if (line.empty()) return true;
    // A line that begins with a blank continues the one before it (or
    // follows the request line): folding that the service does not take.
    if (isBlank(line.front()) || !readFieldLine(line, fields)) return false;
  }
}

}  // namespace

RequestFraming readRequestFraming(std::string_view head, std::string_view version) {
  RequestFraming framing;
  Fields fields;
  const bool oneDotZero = version == "HTTP/1.0";
  if (!readFields(head, fields) || fields.hosts > 1 || (fields.hosts == 0 && !oneDotZero)) {
    framing.invalid = true;
    return framing;
  }
  if (fields.hasCodings) {
    // Chunks, applied once and last, are the one coding the service reads.
    framing.chunked = fields.codings.size() == 1 && sameName(fields.codings.front(), "chunked");
    framing.invalid = !framing.chunked;
    framing.closeAfterAnswer = fields.hasLength || oneDotZero;
    return framing;
  }
  if (fields.hasLength) {
    framing.invalid = fields.lengths.empty();
    for (std::string_view text : fields.lengths) {
      const long long value = lengthValue(text);
      if (value < 0 || (framing.length >= 0 && value != framing.length)) framing.invalid = true;
      framing.length = value;
    }
    if (framing.invalid) framing.length = -1;
  }
  return framing;
}

}  // namespace Trevo::Server
