// The description block of a firmware container: the input becomes the text
// of a well-formed block (sums right), followed by a configuration and a
// bootloader block so that the texts read from it are used. Blocks that
// reach the JSON reader this way are rare for the plain container target.
#include <cstdint>
#include <vector>

#include "driver/frame/container_versions.h"
#include "driver/utils/crc.h"
#include "driver/utils/exception.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr size_t kHeaderSize = 25;

void appendBlock(std::vector<uint8_t>& container, uint8_t type, uint32_t version, const uint8_t* body, size_t length) {
  std::vector<uint8_t> header(kHeaderSize, 0);
  header[0] = type;
  for (int i = 0; i < 4; ++i) {
    header[4 + i] = static_cast<uint8_t>(version >> (8 * i));
    header[14 + i] = static_cast<uint8_t>(length >> (8 * i));
  }
  const uint16_t headerSum = Plix10::Utils::crc16_ccitt(header.data(), 22, 0);
  header[22] = static_cast<uint8_t>(headerSum);
  header[23] = static_cast<uint8_t>(headerSum >> 8);
  container.insert(container.end(), header.begin(), header.end());
  container.insert(container.end(), body, body + length);
  const uint16_t bodySum = Plix10::Utils::crc16_ccitt(body, length, 0);
  container.push_back(static_cast<uint8_t>(bodySum));
  container.push_back(static_cast<uint8_t>(bodySum >> 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> container;
  appendBlock(container, 0, 0, data, size);
  appendBlock(container, 2, 0x05010203, nullptr, 0);
  appendBlock(container, 1, 0x05040506, nullptr, 0);
  appendBlock(container, 6, 7, nullptr, 0);
  try {
    Plix10::FiscalPrinter::readContainerVersions(Plix10::Utils::CmdBuf(container.data(), container.size()));
  } catch (const Plix10::Utils::Exception& e) {
    if (e.code() != 223) Plix10::Fuzz::fail("a broken container is error 223");
  }
  return 0;
}
