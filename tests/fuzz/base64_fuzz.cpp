// Base64 text from files and parameters.
#include <cstdint>
#include <string>
#include <vector>

#include "driver/utils/base64.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<uint8_t> decoded = base64_decode(text);
  // Whatever the text gave, the bytes survive a trip through the encoder.
  const std::string encoded = base64_encode(decoded.data(), decoded.size());
  if (encoded.size() % 4 != 0 || base64_decode(encoded) != decoded)
    Plix10::Fuzz::fail("decoded bytes survive the encoder");
  // And the input itself, taken as bytes, does too.
  if (base64_decode(base64_encode(data, size)) != std::vector<uint8_t>(data, data + size))
    Plix10::Fuzz::fail("the input bytes survive the encoder");
  return 0;
}
