/*
 * Checks the base64 functions against fixed pairs in each direction, then against each other. The
 * decode cases also fix how lenient the decoder is: missing padding and white space are accepted,
 * while a foreign character ends the data without an error.
 */
#include "driver/utils/base64.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/utils/cmd_buf_test_bytes.h"

namespace {

using Plix10::Utils::TestBytes::hex;

std::string encode(const std::string& bytes) {
  // Passing the size explicitly keeps NUL bytes in the input.
  return base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(Base64Test, Encode) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  const Case kCases[] = {
      {"", ""},
      {"M", "TQ=="},
      {"Ma", "TWE="},
      {"Man", "TWFu"},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFB\xFF\xBF", 3), "+/+/"},
      {std::string("\0\0\0\0", 4), "AAAAAA=="},
  };
  for (const auto& c : kCases) EXPECT_EQ(encode(c.bytes), c.text) << c.bytes;
}

TEST(Base64Test, Decode) {
  struct Case {
    const char* text;
    const char* bytes;
  };
  const Case kCases[] = {
      {"", ""},
      {"TWFu", "4D 61 6E"},
      {"TWE=", "4D 61"},
      {"TWE", "4D 61"},
      {"TW", "4D"},
      {"TQ==", "4D"},
      {"T", ""},
      {"TWFu!TWFu", "4D 61 6E"},  // an invalid character ends the data
      {"TWFu=TWFu", "4D 61 6E"},  // so does the first "="
      {"TWFu-_", "4D 61 6E"},     // the URL-safe alphabet is not this one
      {"+/+/", "FB FF BF"},
      // Wrapped text: CR, LF, spaces and tabs between characters are skipped.
      {"TW\r\nFu", "4D 61 6E"},
      {"TWFu\nTWFu\n", "4D 61 6E 4D 61 6E"},
      {" T W\tE = ", "4D 61"},
      {"TWFu\n!TWFu", "4D 61 6E"},
  };
  // The bytes are compared as hex text, so a mismatch prints readably.
  for (const auto& c : kCases) EXPECT_EQ(hex(base64_decode(c.text)), c.bytes) << c.text;
}

TEST(Base64Test, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Divided by 3, these lengths leave 2, 0 and 1, so each form of the final group is decoded.
  for (size_t n : {size_t{254}, size_t{255}, size_t{256}}) {
    const std::string bytes = all.substr(0, n);
    const std::vector<uint8_t> back = base64_decode(encode(bytes));
    EXPECT_EQ(std::string(back.begin(), back.end()), bytes) << n;
  }
  // Wrapped at 76 columns as mail and PEM files carry it.
  std::string text = encode(all), wrapped;
  // The 256 bytes make 344 characters: four full lines and one of 40, each followed by CR LF. As
  // 76 is a multiple of 4, these breaks fall between groups; the table in Decode has breaks inside
  // a group.
  for (size_t i = 0; i < text.size(); i += 76) wrapped += text.substr(i, 76) + "\r\n";
  const std::vector<uint8_t> back = base64_decode(wrapped);
  EXPECT_EQ(std::string(back.begin(), back.end()), all);
}

}  // namespace
