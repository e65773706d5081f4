// Hexadecimal text from parameters, narrow and wide, with and without
// separators. The first byte chooses the separators.
#include <cstdint>
#include <string>
#include <vector>

#include "driver/utils/hex_text.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Plix10::Utils::StringUtils;
  if (size == 0) return 0;
  static const char* const kSeparators[] = {"", " ", " ,;", "\t\r\n "};
  const std::string separators = kSeparators[data[0] % 4];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  bool ok = false;
  const std::vector<uint8_t> bytes = stringToArray(text, separators, &ok);
  if (!ok && !bytes.empty()) Plix10::Fuzz::fail("a refused text gives no bytes");
  // What was read is written back to text that reads the same.
  const std::string written = arrayToCString(bytes.data(), static_cast<uint32_t>(bytes.size()), " ");
  bool again = false;
  if (stringToArray(written, " ", &again) != bytes || !again)
    Plix10::Fuzz::fail("bytes written as hex read back the same");

  // The wide reader takes each byte as one character and must agree.
  const std::wstring wide(text.begin(), text.end());
  const std::wstring wideSeparators(separators.begin(), separators.end());
  bool wideOk = false;
  if (stringToArray(wide, wideSeparators, &wideOk) != bytes || wideOk != ok)
    Plix10::Fuzz::fail("the wide reader agrees with the narrow one");
  return 0;
}
