/*
 * Checks the digest text against known MD5 results, the raw digest against that text, and the word
 * conversions at an odd address and at the signed limits.
 */
#include "driver/utils/md5.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace Plix10::Utils {
namespace {

std::string md5Of(const std::string& text) {
  return md5string(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(Md5Test, KnownDigests) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case kCases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      // 55, 56 and 64 bytes: the lengths at which padding spills into a new block.
      {std::string(55, 'a'), "EF1772B6DFF9A122358552954AD0DF65"},
      {std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"},
      {std::string(64, 'a'), "014842D480B571495A4A0363793F7367"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& c : kCases) EXPECT_EQ(md5Of(c.text), c.digest) << c.text.size() << " bytes";
}

TEST(Md5Test, RawDigestIsTheBytesOfTheText) {
  uint8_t digest[16];
  md5(reinterpret_cast<const uint8_t*>("abc"), 3, digest);
  // The text for "abc" starts with 90 and ends with 72, so the first and last raw bytes must be
  // those.
  EXPECT_EQ(digest[0], 0x90);
  EXPECT_EQ(digest[15], 0x72);
}

TEST(Md5Test, LittleEndianWords) {
  // The 0xAA and 0xBB guards would change if to_bytes wrote outside its four bytes.
  uint8_t out[6] = {0xAA, 0, 0, 0, 0, 0xBB};
  to_bytes(0x01020304u, out + 1);
  const uint8_t expected[6] = {0xAA, 0x04, 0x03, 0x02, 0x01, 0xBB};
  EXPECT_EQ(0, memcmp(out, expected, 6));
  EXPECT_EQ(to_int32(out + 1), 0x01020304);  // odd address

  const uint8_t allSet[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(to_int32(allSet), -1);
  // With the least significant byte first, 0x80 lands in the sign bit: 0x80000000.
  const uint8_t lowest[4] = {0x00, 0x00, 0x00, 0x80};
  EXPECT_EQ(to_int32(lowest), INT32_MIN);
}

}  // namespace
}  // namespace Plix10::Utils
