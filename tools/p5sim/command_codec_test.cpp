/*
 * Checks the codec in both directions: splitting, numeric parsing, command decoding and escaping
 * against literal bytes, then a full round trip. Split results are compared as bracketed text
 * built by joined(). The codec is called directly, without a register.
 */
#include "tools/p5sim/command_codec.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "driver/utils/cmd_buf_test_bytes.h"

namespace P5Sim {
namespace {

using Plix10::Utils::TestBytes::hex;

// No fields give an empty string while one empty field gives [], so the two results cannot be
// confused.
std::string joined(const std::vector<Bytes>& fields) {
  std::string out;
  for (const Bytes& field : fields) out += "[" + std::string(field.begin(), field.end()) + "]";
  return out;
}

TEST(CommandCodecTest, SplitsFieldsAsTheDriverSplitsAnswers) {
  struct Case {
    const char* data;
    const char* want;
  };
  // In a~;b; the first separator is escaped and the second is real, hence the single field a;b.
  const Case kCases[] = {
      {"", ""},           {"a;;", "[a][]"}, {"a;b", "[a][b]"}, {";", "[]"},    {"x~y;", "[x~y]"},
      {"a~;b;", "[a;b]"}, {"~~;", "[~]"},   {"ab~", "[ab]"},   {"a;~", "[a]"},
  };
  for (const auto& c : kCases) {
    const std::string data = c.data;
    EXPECT_EQ(joined(splitFields(Bytes(data.begin(), data.end()))), c.want) << c.data;
  }
}

TEST(CommandCodecTest, NumericFieldsArePlainDigitsOnly) {
  struct Case {
    const char* field;
    std::optional<int> want;
  };
  // 1000000000 would fit a 32-bit int but has ten digits, so the length check refuses it; leading
  // zeros count as digits too.
  const Case kCases[] = {
      {"0", 0},
      {"1", 1},
      {"007", 7},
      {"999999999", 999999999},
      {"1000000000", std::nullopt},
      {"", std::nullopt},
      {"1\n", std::nullopt},
      {" 1", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {"1.0", std::nullopt},
      {"1a", std::nullopt},
  };
  for (const auto& c : kCases) {
    Command command;
    command.fields = {bytesOf(c.field)};
    EXPECT_EQ(command.number(0), c.want) << c.field;
  }
  EXPECT_EQ(Command{}.number(0), std::nullopt);  // a field the command does not have
}

TEST(CommandCodecTest, DecodesTheCodeAndTheUnescapedFields) {
  Command command;
  // After the code, 0; is the first field; then ~; and ~~ unescape to ; and ~ before the last
  // separator closes the second.
  ASSERT_TRUE(decodeCommand(bytesOf("aA0;~;\x7E~;"), command));
  EXPECT_EQ(command.code, "aA");
  EXPECT_EQ(joined(command.fields), "[0][;~]");
  ASSERT_TRUE(decodeCommand(bytesOf("01"), command));
  EXPECT_EQ(command.code, "01");
  EXPECT_TRUE(command.fields.empty());
  EXPECT_EQ(command.text(5), "");
  EXPECT_FALSE(decodeCommand(bytesOf("0"), command));
}

TEST(CommandCodecTest, EscapesSeparatorAndEscapeAndClosesEveryField) {
  EXPECT_EQ(hex(encodeCommand("B1", {bytesOf("a;b"), {}})), "42 31 61 7E 3B 62 3B 3B");
  EXPECT_EQ(hex(encodeFields({bytesOf("~")})), "7E 7E 3B");
  EXPECT_EQ(hex(encodeCommand("01", {})), "30 31");
  // Whatever is encoded decodes to the same fields, binary bytes included.
  const std::vector<Bytes> fields{{0x00, 0x3B, 0x7E, 0x7E, 0xFF}, {}, bytesOf(";")};
  Command back;
  ASSERT_TRUE(decodeCommand(encodeCommand("aA", fields), back));
  EXPECT_EQ(back.fields, fields);
}

}  // namespace
}  // namespace P5Sim
