/*
 * Pins the byte form in both directions with hex tables: one test compares encoded commands with
 * expected bytes, one compares decoded answers with a bracketed listing of their fields, and the
 * last feeds the encoder's output to the decoder.
 */
#include "driver/protocol5/link/quen50_command_codec.h"

#include <gtest/gtest.h>

#include "driver/utils/cmd_buf_test_bytes.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using Utils::TestBytes::bytes;
using Utils::TestBytes::hex;

// The brackets keep empty fields visible: no fields give an empty text, one empty field gives [].
std::string hexFields(const Fields& fields) {
  std::string text;
  for (const auto& field : fields) text += "[" + hex(field) + "]";
  return text;
}

TEST(CommandCodecTest, CommandsAreCodeCharactersThenEscapedTerminatedFields) {
  struct Case {
    const char* name;
    Fields fields;
    const char* wire;  // after the code characters "bA"
  };
  const Case cases[] = {
      {"no fields", {}, ""},
      {"separator inside, then empty", {bytes("61 3B 62"), bytes("")}, "61 7E 3B 62 3B 3B"},
      {"escape byte doubled", {bytes("7E")}, "7E 7E 3B"},
      {"only the empty field", {bytes("")}, "3B"},
      {"binary and high bytes unchanged", {bytes("00 FF 0D 0A 7D 3A")}, "00 FF 0D 0A 7D 3A 3B"},
      {"escape then separator", {bytes("7E 3B"), bytes("31")}, "7E 7E 7E 3B 3B 31 3B"},
  };
  for (const auto& c : cases) {
    // The joining space is added only when field bytes follow, so the case without fields expects
    // exactly "62 41".
    const std::string expected = std::string("62 41") + (*c.wire ? " " : "") + c.wire;
    EXPECT_EQ(hex(encodeCommand('b', 'A', c.fields)), expected) << c.name;
  }
}

TEST(CommandCodecTest, AnswerDataSplitsIntoFields) {
  struct Case {
    const char* name;
    const char* data;
    const char* fields;
  };
  const Case cases[] = {
      {"nothing after the result code", "", ""},
      {"field then empty field", "61 3B 3B", "[61][]"},
      {"last field without separator", "61 3B 62", "[61][62]"},
      {"lone separator", "3B", "[]"},
      {"escaped separator and escape", "61 7E 3B 7E 7E 62 3B", "[61 3B 7E 62]"},
      {"escape before an ordinary byte stays", "78 7E 79 3B", "[78 7E 79]"},
      {"escape as the very last byte is dropped", "78 7E", "[78]"},
      {"escape alone", "7E", ""},
      {"escape dropped after a separator", "61 3B 7E", "[61]"},
      {"escaped separator ends the data", "61 7E 3B", "[61 3B]"},
  };
  for (const auto& c : cases) EXPECT_EQ(hexFields(parseBuff(bytes(c.data))), c.fields) << c.name;
}

TEST(CommandCodecTest, EveryFieldSurvivesTheRoundTrip) {
  // The first field becomes 7E 3B 7E 3B 7E 7E 3B: its last separator follows a doubled escape and
  // is real, which the decoder sees only by pairing escapes from the left.
  const Fields fields{bytes("3B 3B 7E"), bytes(""), bytes("7E 31"), bytes("00 3B"), bytes("7E")};
  const Utils::CmdBuf command = encodeCommand('0', '1', fields);
  // The two code characters are cut off first, or they would be read as the start of the first
  // field.
  EXPECT_EQ(hexFields(parseBuff(command.mid(2, command.size() - 2))), hexFields(fields));
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
