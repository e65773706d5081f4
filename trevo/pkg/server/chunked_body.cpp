#include "trevo/pkg/server/chunked_body.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace Trevo::Server {

namespace {

// No chunk head or trailer line of a sane peer comes near this.
constexpr size_t kLongestLine = 4096;
// Sizes past this are no body any route takes; they also stay far from
// overflow.
constexpr size_t kMostSizeDigits = 15;

// A line up to and without its CRLF; a line feed without a carriage
// return before it is malformed.
ChunkedRead readLine(httplib::Stream& stream, std::string& line) {
  line.clear();
  for (;;) {
    char byte;
    if (stream.read(&byte, 1) != 1) return ChunkedRead::Cut;
    if (byte == '\n') {
      if (line.empty() || line.back() != '\r') return ChunkedRead::Malformed;
      line.pop_back();
      return ChunkedRead::Whole;
    }
    if (line.size() == kLongestLine) return ChunkedRead::Malformed;
    line.push_back(byte);
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "1a", "1a;name=value", "1a ; name": the size, or false.
bool chunkSize(const std::string& line, uint64_t& size) {
  size_t digits = 0;
  size = 0;
  while (digits < line.size() && hexValue(line[digits]) >= 0) {
    if (digits == kMostSizeDigits) return false;
    size = size * 16 + static_cast<uint64_t>(hexValue(line[digits]));
    ++digits;
  }
  if (digits == 0) return false;
  const size_t extension = line.find_first_not_of(" \t", digits);
  return extension == std::string::npos ? digits == line.size() : line[extension] == ';';
}

ChunkedRead readData(httplib::Stream& stream, uint64_t size, const BodyReceiver& receiver) {
  char buffer[4096];
  while (size > 0) {
    const ssize_t got = stream.read(buffer, static_cast<size_t>(std::min<uint64_t>(size, sizeof buffer)));
    if (got <= 0) return ChunkedRead::Cut;
    if (!receiver(buffer, static_cast<size_t>(got))) return ChunkedRead::Refused;
    size -= static_cast<uint64_t>(got);
  }
  char end[2];
  for (char& byte : end)
    if (stream.read(&byte, 1) != 1) return ChunkedRead::Cut;
  return end[0] == '\r' && end[1] == '\n' ? ChunkedRead::Whole : ChunkedRead::Malformed;
}

}  // namespace

ChunkedRead readChunkedBody(httplib::Stream& stream, const BodyReceiver& receiver) {
  std::string line;
  for (;;) {
    if (const ChunkedRead read = readLine(stream, line); read != ChunkedRead::Whole) return read;
    uint64_t size = 0;
    if (!chunkSize(line, size)) return ChunkedRead::Malformed;
    if (size == 0) break;
    if (const ChunkedRead read = readData(stream, size, receiver); read != ChunkedRead::Whole) return read;
  }
  // Trailer lines, left unread, up to the empty line.
  do {
    if (const ChunkedRead read = readLine(stream, line); read != ChunkedRead::Whole) return read;
  } while (!line.empty());
  return ChunkedRead::Whole;
}

}  // namespace Trevo::Server
