#include "tools/p5sim/register.h"

#include <string>

#include <gtest/gtest.h>

#include "driver/utils/cmd_buf_test_bytes.h"

namespace P5Sim {
namespace {

using Plix10::Utils::TestBytes::hex;

Bytes drain(Register& reg) {
  Bytes out(4096);
  const int n = reg.take(out.data(), static_cast<int>(out.size()), 200, false);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

TEST(RegisterTest, AcknowledgesAndAnswersAFiscalCommandWithExactBytes) {
  Register reg;
  reg.setHandler(0xC3, [](const Bytes&) { return Answer{0x3030, {0x31}}; });
  // Host frame id 0x20, channel 0xC3, ack requested, packet: app id 0, flags 0x40, "01".
  const Bytes frame{0x24, 0x40, 0x0D, 0x00, 0x20, 0x01, 0xC3, 0x44, 0x00, 0x40, 0x30, 0x31, 0x16};
  reg.feed(frame.data(), frame.size());
  ASSERT_EQ(reg.received().size(), 1u);
  EXPECT_TRUE(reg.received()[0].sumOk);
  EXPECT_EQ(hex(reg.received()[0].data), "00 40 30 31");
  // Acknowledgement (flags 0x42, the host's id), then the answer 00 "00" "1" under device id 0x18.
  EXPECT_EQ(hex(drain(reg)),
            "24 40 09 00 20 C3 01 42 6F "
            "24 40 0D 00 18 C3 01 40 00 30 30 31 FA");
}

// A command that restarts the register: its answer goes out, then the line
// drops, and the register hears nothing on a new connection until it is back.
TEST(RegisterTest, RestartAnswersThenDropsAndStaysDeafForItsDelay) {
  const Bytes frame = Register::encodeFrame(0x20, 1, 0xC5, 0x40, {0x00, 0x40, 0x30});
  for (int delayMs : {0, 60000}) {
    Register reg;
    reg.setHandler(0xC5, [delayMs](const Bytes&) {
      Answer answer{0x3030, {}};
      answer.restartAfterMs = delayMs;
      return answer;
    });
    reg.feed(frame.data(), frame.size());
    EXPECT_EQ(hex(drain(reg)), hex(Register::encodeFrame(0x18, 0xC5, 1, 0x40, {0x00, 0x30, 0x30}))) << delayMs;
    uint8_t byte = 0;
    EXPECT_EQ(reg.take(&byte, 1, 0, true), -1) << delayMs;
    EXPECT_TRUE(reg.dropped()) << delayMs;

    reg.reconnect();
    reg.feed(frame.data(), frame.size());
    EXPECT_EQ(reg.received().size(), delayMs == 0 ? 2u : 1u) << delayMs;
  }
}

TEST(RegisterTest, BadSumIsRefusedWithTheDamagedFrameCode) {
  Register reg;
  const Bytes frame{0x24, 0x40, 0x0B, 0x00, 0x21, 0x01, 0xC3, 0x40, 0x00, 0x40, 0x00};
  reg.feed(frame.data(), frame.size());
  EXPECT_EQ(hex(drain(reg)), "24 40 0D 00 21 C3 01 41 00 34 41 00 " + std::string("E8"));
}

TEST(RegisterTest, StuffedBytesArriveUnstuffed) {
  Register reg;
  const Bytes wire = Register::encodeFrame(0x20, 1, 0x77, 0x40, {0x24, 0x26, 0x01});
  EXPECT_EQ(hex(wire), "24 40 0C 00 20 01 77 40 26 24 26 26 01 6F");
  reg.feed(wire.data(), wire.size());
  ASSERT_EQ(reg.received().size(), 1u);
  EXPECT_EQ(hex(reg.received()[0].data), "24 26 01");
}

TEST(RegisterTest, MeetsTheDriverProbeAsConfigured) {
  // The probe frame ("test" on channel 0xF7) and the six bytes after it.
  const Bytes probe{0x24, 0x40, 0x0D, 0x00, 0x20, 0x01, 0xF7, 0x40, 0x74, 0x65,
                    0x73, 0x74, 0x65, 0xFE, 0x01, 0x00, 0x00, 0xC4, 0x02};
  struct Case {
    ProbeReply reply;
    const char* want;
  };
  const Case cases[] = {
      {ProbeReply::Frame, "24 40 0D 00 18 F7 01 40 74 65 73 74 5D"},
      {ProbeReply::Silent, ""},
      {ProbeReply::WrongByte, "15"},
  };
  for (const auto& c : cases) {
    Register reg;
    reg.setProbeReply(c.reply);
    reg.feed(probe.data(), probe.size());
    ASSERT_EQ(reg.received().size(), 1u);
    EXPECT_TRUE(reg.received()[0].sumOk);
    EXPECT_EQ(hex(reg.rawInput()), hex(probe));
    EXPECT_EQ(hex(drain(reg)), c.want) << static_cast<int>(c.reply);
  }
}

TEST(RegisterTest, RepeatRequestFaultPassesOverCommandsAndOnlyCommandsCount) {
  Register reg;
  reg.setHandler(0xC3, [](const Bytes&) { return Answer{0x3030, {}}; });
  reg.addFault({FaultKind::TransportError, 0xC3, 0x4137, 0, FaultTarget::RepeatRequest});
  auto send = [&](int frameId, const Bytes& packet) {
    const Bytes frame = Register::encodeFrame(frameId, 1, 0xC3, 0x40, packet);
    reg.feed(frame.data(), frame.size());
    return hex(drain(reg));
  };
  // The command is answered although a fault waits; the repeat request
  // meets it, and the next one replays the answer.
  EXPECT_EQ(send(0x20, {0x00, 0x40, 'b', 'A'}), "24 40 0C 00 18 C3 01 40 00 30 30 C8");
  EXPECT_EQ(send(0x21, {0x01, 0x42}), "24 40 0D 00 21 C3 01 41 00 37 41 00 EB");
  EXPECT_EQ(send(0x21, {0x01, 0x42}), "24 40 0C 00 19 C3 01 40 00 30 30 C9");
  EXPECT_EQ(reg.executions(0xC3, {'b', 'A'}), 1);
  send(0x22, {0x02, 0x40, 'b', 'A'});
  EXPECT_EQ(reg.executions(0xC3, {'b', 'A'}), 2);
  EXPECT_EQ(reg.executions(0xC5, {'b', 'A'}), 0);
}

// The two ways a link fails at one command: the command lost before the
// register ran it, or its answer lost after. A fault aimed at the third
// command lets task-status requests and the first two commands pass.
TEST(RegisterTest, LinkCutsAtTheChosenCommandBeforeOrAfterItRuns) {
  for (const FaultKind kind : {FaultKind::CloseConnection, FaultKind::CloseBeforeAnswer}) {
    Register reg;
    reg.setHandler(0xC3, [](const Bytes&) { return Answer{0x3030, {}}; });
    reg.addFault({kind, -1, 0, 0, FaultTarget::Command, 2});
    auto send = [&](int frameId, int channel, const Bytes& packet) {
      const Bytes frame = Register::encodeFrame(frameId, 1, channel, 0x40, packet);
      reg.feed(frame.data(), frame.size());
      return drain(reg).size();
    };
    EXPECT_GT(send(0x20, 0xC3, {0x00, 0x40, 'b', 'A'}), 0u);
    EXPECT_GT(send(0x21, 0xC2, {0x01, 0x40, 0xA9, 0xAB}), 0u);
    EXPECT_GT(send(0x22, 0xC3, {0x02, 0x40, 'b', 'B'}), 0u);
    EXPECT_FALSE(reg.dropped());
    EXPECT_EQ(send(0x23, 0xC3, {0x03, 0x40, 'b', '2'}), 0u);
    EXPECT_TRUE(reg.dropped());
    const bool ran = kind == FaultKind::CloseBeforeAnswer;
    EXPECT_EQ(reg.executions(0xC3, {'b', '2'}), ran ? 1 : 0);
    // A repeat request on the new connection replays the answer of the
    // command that ran, or else the one before it (application id 2).
    reg.reconnect();
    const Bytes repeat = Register::encodeFrame(0x24, 1, 0xC3, 0x40, {0x03, 0x42});
    reg.feed(repeat.data(), repeat.size());
    const Bytes replayed = drain(reg);
    ASSERT_GT(replayed.size(), 8u);
    EXPECT_EQ(replayed[8], ran ? 0x03 : 0x02);
  }
}

}  // namespace
}  // namespace P5Sim
