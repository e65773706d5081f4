// Test helpers: buffers written as hex text ("B3 04 0C 00") and compared as
// hex text, so a failing byte-exact check prints both sides readably.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "driver/utils/cmd_buf.h"

namespace Plix10::Utils::TestBytes {

// Parses pairs of hex digits; spaces are ignored.
inline CmdBuf bytes(const std::string& hexText) {
  CmdBuf result;
  std::string digits;
  for (char c : hexText) {
    if (c != ' ') digits.push_back(c);
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    result.push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  }
  return result;
}

inline std::string hex(const uint8_t* data, size_t size) {
  std::string text;
  char item[4];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(item, sizeof(item), i == 0 ? "%02X" : " %02X", data[i]);
    text += item;
  }
  return text;
}

inline std::string hex(const CmdBuf& buffer) { return hex(buffer.constData(), buffer.size()); }
inline std::string hex(const std::vector<uint8_t>& bytes) { return hex(bytes.data(), bytes.size()); }

// At most the first `count` bytes, for a stream whose head is what matters.
inline std::string hex(const std::vector<uint8_t>& bytes, size_t count) {
  return hex(bytes.data(), count < bytes.size() ? count : bytes.size());
}

// A byte string (encoded text, file contents) rather than readable text.
inline std::string hex(const std::string& bytes) {
  return hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// "30" repeated `count` times, for long runs of fill bytes in expectations.
inline std::string repeat(const std::string& hexByte, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += hexByte + " ";
  return text;
}

}  // namespace Plix10::Utils::TestBytes

// Compares a buffer with bytes written as hex; prints both as hex.
#define EXPECT_BYTES(actual, expectedHex)            \
  EXPECT_EQ(::Plix10::Utils::TestBytes::hex(actual), \
            ::Plix10::Utils::TestBytes::hex(::Plix10::Utils::TestBytes::bytes(expectedHex)))
