// The firmware the register is loaded with, from outside: a cached file from
// the update server decodes whole within its cap or not at all, the boot
// loader's information block from the register plans only writes that stay
// inside its area, and every image made by the encoder decodes back.
#include <cstdint>
#include <vector>

#include "driver/protocol5/startup/boot_loader_block.h"
#include "driver/protocol5/startup/firmware_image_codec.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Plix10::FiscalPrinter::Quen;
  constexpr size_t kCap = 1u << 20;
  const std::vector<uint8_t> input(data, data + size);
  UpdaterKey key;
  for (size_t i = 0; i < key.key.size(); ++i) key.key[i] = static_cast<uint8_t>(i * 7 + 1);
  for (size_t i = 0; i < key.iv.size(); ++i) key.iv[i] = static_cast<uint8_t>(i * 13 + 5);

  std::vector<uint8_t> image;
  const bool decoded = decodeFirmwareImage(input, key, image, kCap);
  if (!decoded && !image.empty()) Plix10::Fuzz::fail("a file that does not decode leaves no image");
  if (image.size() > kCap) Plix10::Fuzz::fail("no image is longer than the cap");

  if (size <= kCap) {
    std::vector<uint8_t> back;
    if (!decodeFirmwareImage(encodeFirmwareImage(input, key), key, back, kCap) || back != input) {
      Plix10::Fuzz::fail("an encoded image decodes to itself");
    }
  }

  const auto block = parseBootLoaderBlock(input);
  if (!block) return 0;
  if (uint64_t{block->start} + block->length > (uint64_t{1} << 32)) Plix10::Fuzz::fail("the area fits 32 bits");
  const size_t imageSize = size * 3;
  const auto writes = planBootLoad(*block, imageSize);
  if (!writes) {
    if (imageSize <= block->length) Plix10::Fuzz::fail("an image that fits the area is planned");
    return 0;
  }
  size_t next = 0;
  for (const BootBlockWrite& write : *writes) {
    if (write.offset != next || write.size == 0 || write.size > kBootBlockSize)
      Plix10::Fuzz::fail("blocks follow one another");
    if (uint64_t{write.address} != uint64_t{block->start} + write.offset)
      Plix10::Fuzz::fail("addresses follow the image");
    next += write.size;
  }
  if (next != imageSize) Plix10::Fuzz::fail("the plan covers the image");
  return 0;
}
