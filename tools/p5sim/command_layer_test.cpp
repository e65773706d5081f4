/*
 * Drives the command layer through a Register, mostly with exchange(), which gives back the result
 * code and the answer data. The tests cover the record kept per channel, the order in which rows
 * and the model answer, a callback that edits the table, and the two fallback refusals. The
 * fixture builds a new register and layer for each test, so rows and recorded commands do not
 * carry over.
 */
#include "tools/p5sim/command_layer.h"

#include <string>

#include <gtest/gtest.h>

#include "driver/utils/cmd_buf_test_bytes.h"
#include "tools/p5sim/test_client.h"

namespace P5Sim {
namespace {

using Plix10::Utils::TestBytes::hex;
using Testing::exchange;
using Testing::text;

class CommandLayerTest : public ::testing::Test {
 protected:
  // Declared before the layer so that it is destroyed after it: the layer's destructor still calls
  // into the register.
  Register reg;
  CommandLayer layer{reg};
};

TEST_F(CommandLayerTest, RecordsDecodedCommandsInOrderPerChannel) {
  // The second field holds both special bytes and a control byte; the empty third one must survive
  // as a field of its own.
  exchange(reg, kFiscalChannel, encodeCommand("aA", {bytesOf("0"), {0x3B, 0x7E, 0x01}, {}}));
  exchange(reg, kSystemChannel, "!a", {bytesOf("v")});
  exchange(reg, kFiscalChannel, "01");
  exchange(reg, kMiniPosChannel, "P1");

  const std::vector<Command> fiscal = layer.commands(kFiscalChannel);
  ASSERT_EQ(fiscal.size(), 2u);
  EXPECT_EQ(fiscal[0].code, "aA");
  ASSERT_EQ(fiscal[0].fields.size(), 3u);
  EXPECT_EQ(hex(fiscal[0].fields[1]), "3B 7E 01");
  EXPECT_TRUE(fiscal[0].fields[2].empty());
  EXPECT_EQ(fiscal[1].code, "01");
  EXPECT_EQ(layer.codes(kSystemChannel), std::vector<std::string>{"!a"});
  EXPECT_EQ(layer.codes(kMiniPosChannel), std::vector<std::string>{"P1"});
  layer.clearCommands();
  EXPECT_TRUE(layer.commands(kFiscalChannel).empty());
}

TEST_F(CommandLayerTest, AnswersCountedRowsFirstThenTheStandingRowThenTheModel) {
  layer.setModel([](int channel, const Command& command) -> std::optional<Reply> {
    if (channel == kFiscalChannel && command.code == "01") return Reply::ok({bytesOf("model")});
    return std::nullopt;
  });
  layer.answer(kFiscalChannel, "01", {bytesOf("once")}, Times::once());
  // '1' and '6' are 0x31 and 0x36, low byte first, which makes the code 0x3631 expected below.
  layer.refuse(kFiscalChannel, "01", WireCode{'1', '6'}, Times::n(2));
  const std::string kRefused = "refused 3631";
  // Sends the same command each time and folds the code or the data into one string, so the
  // expectations read as a sequence.
  auto next = [&] {
    const Testing::Exchanged got = exchange(reg, kFiscalChannel, "01");
    if (got.code != ResultCode::kSuccess) {
      char code[16];
      std::snprintf(code, sizeof(code), "refused %04X", got.code);
      return std::string(code);
    }
    return text(got.data);
  };
  EXPECT_EQ(next(), "once;");
  EXPECT_EQ(next(), kRefused);
  EXPECT_EQ(next(), kRefused);
  EXPECT_EQ(next(), "model;");
  // The table is asked before the model, so this row hides the model until clear() drops it.
  layer.answer(kFiscalChannel, "01", {bytesOf("always")});
  EXPECT_EQ(next(), "always;");
  EXPECT_EQ(next(), "always;");
  // A counted row added later still goes before the standing one.
  layer.refuse(kFiscalChannel, "01", WireCode::of(0x3631), Times::once());
  EXPECT_EQ(next(), kRefused);
  EXPECT_EQ(next(), "always;");
  layer.clear(kFiscalChannel, "01");
  EXPECT_EQ(next(), "model;");
  // Rows are per channel: the system channel has none and no model answer.
  EXPECT_EQ(exchange(reg, kSystemChannel, "01").code, ResultCode::kNotSupported);
}

TEST_F(CommandLayerTest, CallbackSeesTheDecodedCommandAndMayChangeTheTable) {
  layer.onCommand(
      kFiscalChannel, "Q2",
      [this](const Command& command) {
        // The running row has already left the queue, so this refusal is the next to answer. The
        // call does not deadlock because handle() released the mutex before running the callback.
        layer.refuse(kFiscalChannel, "Q2", WireCode::of(0x3380), Times::once());
        return Reply::ok({command.field(1), command.field(0)});
      },
      Times::once());
  const Testing::Exchanged first = exchange(reg, kFiscalChannel, "Q2", {bytesOf("1002"), {0x00, 0x3B, 0x7E}});
  EXPECT_EQ(first.code, ResultCode::kSuccess);
  // Escaped on the way back, split into the same two fields.
  EXPECT_EQ(hex(first.data), "00 7E 3B 7E 7E 3B 31 30 30 32 3B");
  ASSERT_EQ(first.fields.size(), 2u);
  EXPECT_EQ(text(first.fields[1]), "1002");
  EXPECT_EQ(exchange(reg, kFiscalChannel, "Q2", {bytesOf("1002")}).code, 0x3380);
}

TEST_F(CommandLayerTest, RefusesWhatNobodyKnowsWithTheNotSupportedCode) {
  // The wire bytes of the refusal: low byte first.
  layer.setModel([](int, const Command&) { return std::nullopt; });
  const Bytes frame = Register::encodeFrame(0x20, 1, kFiscalChannel, 0x40, {0x00, 0x40, 'z', 'Z', ';'});
  reg.feed(frame.data(), frame.size());
  Bytes out(256);
  const int n = reg.take(out.data(), static_cast<int>(out.size()), 2000, false);
  ASSERT_GT(n, 0);
  out.resize(static_cast<size_t>(n));
  Bytes data;
  ASSERT_TRUE(Testing::frameData(out, data));
  EXPECT_EQ(hex(data), "00 33 42");
  // A command shorter than its code is a length error, and still recorded.
  EXPECT_EQ(exchange(reg, kFiscalChannel, Bytes{'0'}).code, ResultCode::kInvalidLength);
  // The first entry came from the hand-built frame; the second was too short to decode, so its raw
  // byte was recorded as the code.
  EXPECT_EQ(layer.codes(kFiscalChannel), (std::vector<std::string>{"zZ", "0"}));
}

}  // namespace
}  // namespace P5Sim
