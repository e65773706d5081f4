/*
 * Converts bytes to padded base64 and back, using one alphabet and a reverse table built from it
 * at compile time, so the two directions cannot disagree. Encoding takes three bytes at a time and
 * pads what is left. Decoding first drops line ends while recording where each kept character
 * stood, then works in groups of four and reports errors at places in the original input.
 */
#include "services/platform/base64.h"

#include <array>

namespace Plix10::Services {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> decodeTable() {
  std::array<int8_t, 256> table{};
  // -1 marks bytes outside the alphabet; '=' is among them, so the decoder tests for it before the
  // lookup.
  for (auto& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}

constexpr auto kDecode = decodeTable();

Error illegalAt(size_t position) { return newError("illegal base64 data at input byte " + std::to_string(position)); }

}  // namespace

std::string base64Encode(const uint8_t* data, size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < size; i += 3) {
    const unsigned n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One or two bytes remain. For "f" (0x66) the top six bits give 25, 'Z', and the other two,
  // shifted up, give 32, 'g': "Zg==".
  if (i < size) {
    const unsigned n = (data[i] << 16) | (i + 1 < size ? data[i + 1] << 8 : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < size ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> base64Decode(std::string_view text) {
  // Positions in errors count the input as given, line ends included.
  std::string clean;
  std::vector<size_t> position;
  clean.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') continue;
    clean += text[i];
    position.push_back(i);
  }
  std::string out;
  out.reserve(clean.size() / 4 * 3);
  size_t i = 0;
  while (i < clean.size()) {
    int values[4];
    size_t have = 0;
    const size_t groupStart = i;
    for (; have < 4 && i < clean.size(); ++have, ++i) {
      const auto c = static_cast<uint8_t>(clean[i]);
      if (c == '=') break;
      if (kDecode[c] < 0) return illegalAt(position[i]);
      values[have] = kDecode[c];
    }
    if (have == 4) {
      out += static_cast<char>((values[0] << 2) | (values[1] >> 4));
      out += static_cast<char>(((values[1] & 15) << 4) | (values[2] >> 2));
      out += static_cast<char>(((values[2] & 3) << 6) | values[3]);
      continue;
    }
    // A short group must be completed by padding and end the text.
    if (i >= clean.size()) return illegalAt(position[groupStart]);
    // One character holds only six bits, too few for a byte; none at all means a group that starts
    // with '='.
    if (have < 2) return illegalAt(position[i]);
    const size_t padding = 4 - have;
    for (size_t p = 0; p < padding; ++p, ++i)
      if (i >= clean.size() || clean[i] != '=') return illegalAt(i < clean.size() ? position[i] : text.size());
    if (i < clean.size()) return illegalAt(position[i]);
    // Two characters yield one byte, three yield two: "Zg==" gives 25 << 2 | 32 >> 4 = 102, 'f'.
    out += static_cast<char>((values[0] << 2) | (values[1] >> 4));
    if (have == 3) out += static_cast<char>(((values[1] & 15) << 4) | (values[2] >> 2));
  }
  return out;
}

}  // namespace Plix10::Services
