/*
 * Encodes known images with a fixed key and decodes them again, expecting the same bytes back.
 * Damaged, foreign or oversized files must give false, an empty output and one matching log line.
 * The two helpers build the key and the image from indices alone, so separate calls agree and a
 * test can ask for the key again when decoding.
 */
#include "driver/protocol5/startup/firmware_image_codec.h"

#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "driver/logging/log_capture_test_util.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

UpdaterKey testKey() {
  UpdaterKey key;
  for (size_t i = 0; i < key.key.size(); ++i) key.key[i] = static_cast<uint8_t>(0xA0 + i);
  for (size_t i = 0; i < key.iv.size(); ++i) key.iv[i] = static_cast<uint8_t>(i * 3);
  return key;
}

// Runs of 64 equal bytes cycle through the values 0 to 6, so the pattern repeats after 448 bytes
// and compresses well.
std::vector<uint8_t> repetitive(size_t size) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>((i / 64) % 7);
  return image;
}

TEST(FirmwareImageCodecTest, DecodesWhatWasEncodedEvenWhenItInflatesManyTimes) {
  // Compresses to a small fraction: the output grows well past the input.
  const std::vector<uint8_t> image = repetitive(300000);
  const std::vector<uint8_t> file = encodeFirmwareImage(image, testKey());
  ASSERT_EQ(file.size() % 16, 0u);
  // For 300000 bytes the file must stay under 37500, which proves that decoding has to grow its
  // output.
  ASSERT_LT(file.size() * 8, image.size());
  std::vector<uint8_t> decoded;
  ASSERT_TRUE(decodeFirmwareImage(file, testKey(), decoded));
  EXPECT_EQ(decoded, image);
}

TEST(FirmwareImageCodecTest, AnImageThatDoesNotDecodeWholeIsNeverHandedOut) {
  const std::vector<uint8_t> image = repetitive(5000);
  const std::vector<uint8_t> file = encodeFirmwareImage(image, testKey());
  UpdaterKey otherKey = testKey();
  // One changed bit is enough to make it a different key.
  otherKey.key[0] ^= 1;
  std::vector<uint8_t> flipped = file;
  flipped[flipped.size() / 2] ^= 0x40;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    UpdaterKey key;
    size_t cap;
    const wchar_t* line;
  };
  const Case cases[] = {
      {"empty file", {}, testKey(), kMaxFirmwareImageBytes, L"Z_DATA_ERROR error"},
      {"17 bytes", std::vector<uint8_t>(17, 1), testKey(), kMaxFirmwareImageBytes, L"Z_DATA_ERROR error"},
      {"cut by a block", std::vector<uint8_t>(file.begin(), file.end() - 16), testKey(), kMaxFirmwareImageBytes,
       L"Z_DATA_ERROR error"},
      {"another key", file, otherKey, kMaxFirmwareImageBytes, L"Z_DATA_ERROR error"},
      {"a changed byte", flipped, testKey(), kMaxFirmwareImageBytes, L"Z_DATA_ERROR error"},
      {"more than the cap", file, testKey(), 4096, L"больше 4096 байт"},
  };
  for (const Case& c : cases) {
    LogTest::LogCapture log;
    // Starts filled, so the emptiness check shows that a failed decode clears what the caller had
    // there.
    std::vector<uint8_t> decoded{1, 2, 3};
    EXPECT_FALSE(decodeFirmwareImage(c.file, c.key, decoded, c.cap)) << c.what;
    EXPECT_TRUE(decoded.empty()) << c.what;
    EXPECT_EQ(log.count(c.line), 1) << c.what;
  }
  // Exactly the cap is still an image.
  std::vector<uint8_t> decoded;
  // The cap is inclusive: 5000 bytes pass a cap of 5000, while 4096 refused the same file above.
  EXPECT_TRUE(decodeFirmwareImage(file, testKey(), decoded, image.size()));
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
