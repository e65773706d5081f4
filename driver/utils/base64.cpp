/*
 * Converts bytes to base64 text and back. Encoding turns 3 bytes into 4 characters of 6 bits each
 * and pads the last group; decoding looks each character up in a table built at compile time,
 * collects four values into 24 bits and handles an incomplete last group after the loop.
 */
#include "driver/utils/base64.h"

#include <array>

namespace {

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both markers are negative, so they cannot collide with the values 0 to 63.
constexpr int8_t kSkip = -2;
constexpr int8_t kStop = -1;

// The value of each character: 0-63 in the alphabet, kSkip for white space,
// kStop for everything else ("=" included).
constexpr std::array<int8_t, 256> makeDecodeTable() {
  std::array<int8_t, 256> table{};
  // Zero is the value of "A", so unlisted characters must be marked explicitly.
  for (auto& v : table) v = kStop;
  constexpr const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  for (char c : {'\r', '\n', ' ', '\t'}) table[static_cast<unsigned char>(c)] = kSkip;
  return table;
}

constexpr auto kDecode = makeDecodeTable();

}  // namespace

std::string base64_encode(const unsigned char* data, size_t length) {
  std::string out;
  // Exact size with padding: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46, written "TWFu".
    const uint32_t group = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
    out.push_back(kAlphabet[group >> 18]);
    out.push_back(kAlphabet[(group >> 12) & 0x3F]);
    out.push_back(kAlphabet[(group >> 6) & 0x3F]);
    out.push_back(kAlphabet[group & 0x3F]);
  }
  if (length - i == 1) {
    // The single byte leaves four zero bits in the second character: "M" gives 19 and 16, so
    // "TQ==".
    const uint32_t group = data[i] << 16;
    out.push_back(kAlphabet[group >> 18]);
    out.push_back(kAlphabet[(group >> 12) & 0x3F]);
    out.append("==");
  } else if (length - i == 2) {
    const uint32_t group = data[i] << 16 | data[i + 1] << 8;
    out.push_back(kAlphabet[group >> 18]);
    out.push_back(kAlphabet[(group >> 12) & 0x3F]);
    out.push_back(kAlphabet[(group >> 6) & 0x3F]);
    out.push_back('=');
  }
  return out;
}

std::vector<uint8_t> base64_decode(const std::string& text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t group = 0;
  int count = 0;
  for (char c : text) {
    // The cast keeps bytes above 127 from becoming negative indexes.
    const int8_t value = kDecode[static_cast<unsigned char>(c)];
    if (value == kSkip) continue;  // base64 files and mails come wrapped in lines
    if (value == kStop) break;
    group = group << 6 | static_cast<uint32_t>(value);
    if (++count == 4) {
      // Each cast keeps the low 8 bits, so the higher ones need no mask.
      out.push_back(static_cast<uint8_t>(group >> 16));
      out.push_back(static_cast<uint8_t>(group >> 8));
      out.push_back(static_cast<uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  if (count == 2) {
    // Two characters carry 12 bits, the low 4 of them filler: "TQ" is 0x4D0 and gives 0x4D.
    out.push_back(static_cast<uint8_t>(group >> 4));
  } else if (count == 3) {
    // Three characters carry 18 bits, the low 2 of them filler: "TWE" gives 0x4D and 0x61.
    out.push_back(static_cast<uint8_t>(group >> 10));
    out.push_back(static_cast<uint8_t>(group >> 2));
  }
  return out;
}
