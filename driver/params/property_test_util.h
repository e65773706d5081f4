// Helpers of the parameter-value tests.
#pragma once

#include <string>
#include <vector>

#include "driver/utils/cmd_buf.h"
#include "driver/utils/cmd_buf_test_bytes.h"

namespace Plix10::Utils::TestUtil {

// "02 93 1C"
using TestBytes::hex;

// Expects two hex digits and one separator per byte: "02 93 1C" is read at offsets 0, 3 and 6.
// Empty text gives no bytes.
inline std::vector<uint8_t> bytesOf(const std::string& hexText) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hexText.size() + 1; i += 3) bytes.push_back(std::stoi(hexText.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace Plix10::Utils::TestUtil
