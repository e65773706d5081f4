/*
 * Checks encoding and decoding against fixed pairs, then the exact error text and position for
 * malformed input.
 */
#include "services/platform/base64.h"

#include <gtest/gtest.h>

namespace Plix10::Services {
namespace {

TEST(Base64, RoundTripsEveryTailLength) {
  struct Case {
    const char* plain;
    const char* encoded;
  };
  const Case kCases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}};
  for (const auto& c : kCases) {
    EXPECT_EQ(base64Encode(c.plain), c.encoded) << c.plain;
    auto decoded = base64Decode(c.encoded);
    ASSERT_TRUE(decoded.ok()) << c.encoded;
    EXPECT_EQ(*decoded, c.plain);
  }
  // All 256 byte values, zero and those above 127 included; 256 is 85 groups of three plus one
  // byte, so padding is exercised too.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(*base64Decode(base64Encode(all)), all);
}

TEST(Base64, RefusesWhatGoRefusesWithTheBytePosition) {
  struct Case {
    const char* text;
    const char* error;
  };
  // "Zg=" lacks its second '=', so the position is the text's length, 3; "Zm9vZ" ends inside a
  // group, so it is that group's start, 4.
  const Case kCases[] = {
      {"Zm9v!", "illegal base64 data at input byte 4"},    {"Zg=", "illegal base64 data at input byte 3"},
      {"Zg==Zg==", "illegal base64 data at input byte 4"}, {"Zm9vZ", "illegal base64 data at input byte 4"},
      {"Zm9vZg", "illegal base64 data at input byte 4"},   {"=", "illegal base64 data at input byte 0"},
  };
  for (const auto& c : kCases) {
    auto decoded = base64Decode(c.text);
    ASSERT_FALSE(decoded.ok()) << c.text;
    EXPECT_EQ(errorText(decoded.error()), c.error) << c.text;
  }
}

}  // namespace
}  // namespace Plix10::Services
