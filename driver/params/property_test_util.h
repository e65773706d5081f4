// Helpers of the parameter-value tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "driver/utils/cmd_buf.h"

namespace Plix10::Utils::TestUtil {

// "02 93 1C"
inline std::string hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char cell[4];
  for (uint8_t b : bytes) {
    std::snprintf(cell, sizeof cell, "%02X", b);
    if (!text.empty()) text += ' ';
    text += cell;
  }
  return text;
}
inline std::string hex(const CmdBuf& bytes) { return hex(bytes.buffer()); }

inline std::vector<uint8_t> bytesOf(const std::string& hexText) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hexText.size() + 1; i += 3) bytes.push_back(std::stoi(hexText.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace Plix10::Utils::TestUtil
