/*
 * Drives the protocol-5 transports over a real link whose far end is a simulated register. A test
 * calls make() first, queues faults or canned answers on the register, then calls query() and
 * checks three things: the bytes or exception that come back, the packets the register received,
 * and how often the port was opened. The expected packet counts pin down the retry limits, so a
 * change to a limit shows up here as a count. The last test needs no link and compares the dump
 * title with the C library's formatter.
 */
#include <cwchar>
#include <memory>

#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/link/packet_dump_title.h"
#include "driver/protocol5/link/quen50_channel_transports.h"
#include "driver/protocol5/link/quen50_simple_transports.h"
#include "driver/protocol5/link/transport_errors.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using Bytes = std::vector<unsigned char>;
using LinkTest::hex;
using P5Sim::Fault;
using P5Sim::FaultKind;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class TransportsTest : public LinkTest::LinkFixture {
 protected:
  // Has to run before anything touches trApp or fiscal, which are null until then. The link is
  // activated before the transports are built on it. taskStatus goes to the transport and to the
  // register alike, so both ends agree on whether the 0xC2 channel can be polled.
  void make(bool integrity = true, bool taskStatus = true, bool autoReconnect = true) {
    attach(integrity);
    link.activate();
    trApp = std::make_unique<Quen50TrAppTransport>(&link);
    Settings settings;
    settings.AutoReconnect = autoReconnect;
    fiscal = std::make_unique<Quen50FiscalTransport>(&link, trApp.get(), settings, taskStatus, 256);
    reg.setTaskStatusSupported(taskStatus);
    // Commands of two or more bytes starting with 'E' are refused with code 0x3432 and no data.
    // Any other command succeeds with 0x3030 and is echoed, so "01" comes back as 30 30 30 31: two
    // code bytes, then the command.
    reg.setHandler(0xC3, [](const P5Sim::Bytes& command) {
      if (command.size() >= 2 && command[0] == 'E') return P5Sim::Answer{0x3432, {}};
      return P5Sim::Answer{0x3030, command};
    });
  }
  // Application packets the register received on a channel, as hex.
  std::vector<std::string> packets(int channel) {
    // Each entry starts with the application id and the flags byte. "00 40 30 31" is id 00, flags
    // 40 and the command "01"; flags 41 mark a send without answer and 42 a repeat request.
    std::vector<std::string> out;
    for (const auto& f : reg.received()) {
      if (f.destination == channel) out.push_back(hex(f.data));
    }
    return out;
  }

  // Members are destroyed in reverse order, so fiscal, which was given a plain pointer to trApp,
  // goes first. Keep this order of declaration.
  std::unique_ptr<Quen50TrAppTransport> trApp;
  std::unique_ptr<Quen50FiscalTransport> fiscal;
};

TEST_F(TransportsTest, AnswerCarriesResultCodeAndData) {
  for (bool integrity : {true, false}) {
    SCOPED_TRACE(integrity);
    make(integrity);
    EXPECT_EQ(hex(fiscal->query(text("01"), 0, 0)), "30 30 30 31");
    EXPECT_EQ(fiscal->lastError(), 0x3030);
    EXPECT_EQ(packets(0xC3).back(), "00 40 30 31");
    // Called by hand so that the second pass attaches to a clean fixture. GoogleTest calls
    // TearDown once more after the body, so it has to stand being run twice.
    TearDown();
  }
}

// The result code travels low byte first: 0x3432 is 32 34 on the line. By default it becomes an
// exception; with kAnyResult the same two bytes are returned and the caller has to look at them.
TEST_F(TransportsTest, RefusalsRaiseProtocolExceptionUnlessAnyResultIsAsked) {
  make();
  try {
    fiscal->query(text("E1"), 0, 0);
    FAIL();
  } catch (const ProtocolException& e) {
    EXPECT_EQ(e.errorCode(), 0x3432);
    EXPECT_STREQ(e.what(), "Ошибка ФР - 3432h");
  }
  EXPECT_EQ(hex(fiscal->query(text("E1"), 0, ExchangeFlag::kAnyResult)), "32 34");
}

TEST_F(TransportsTest, NoAnswerFlagReturnsAtOnceAndOversizedPacketsAreNotSent) {
  make();
  EXPECT_TRUE(fiscal->query(text("01"), 0, ExchangeFlag::kNoAnswer).empty());
  EXPECT_EQ(packets(0xC3).back(), "00 41 30 31");
  // With the id and flags in front, 255 bytes of command make a packet of 257, over the 256 that
  // make() passes in. The count below stays at 1, which shows that the packet is refused before it
  // reaches the line.
  EXPECT_THROW(fiscal->query(Bytes(255, '0'), 0, 0), PacketOverflowException);
  EXPECT_EQ(packets(0xC3).size(), 1u);
}

TEST_F(TransportsTest, LostAnswerIsFetchedWithARepeatRequest) {
  // Without task status a silent register is not polled first; the transport goes straight to the
  // repeat request.
  make(true, false);
  reg.addFault({FaultKind::DropAnswer, 0xC3});
  EXPECT_EQ(hex(fiscal->query(text("bA"), 0, 0)), "30 30 62 41");
  // The command once, then a repeat request of its own id (01, flags 0x42).
  const auto sent = packets(0xC3);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], "01 42");
}

TEST_F(TransportsTest, DamagedAnswerIsFetchedAgain) {
  make();
  reg.addFault({FaultKind::CorruptAnswer, 0xC3});
  EXPECT_EQ(hex(fiscal->query(text("bA"), 0, 0)), "30 30 62 41");
  // Task status is on here, yet a damaged answer ends in the same repeat request as a lost one.
  // The command itself, which must not run twice, is not sent again.
  EXPECT_EQ(packets(0xC3).back(), "01 42");
}

TEST_F(TransportsTest, RunningCommandIsPolledOnTheTaskStatusChannel) {
  make();
  reg.setBusyPolls(3);
  EXPECT_EQ(hex(fiscal->query(text("bA"), 0, 0)), "30 30 62 41");
  EXPECT_EQ(packets(0xC2).size(), 3u);
  // The polled channel is named in decimal text at the end of the packet: 31 39 35 is "195", which
  // is 0xC3.
  EXPECT_EQ(packets(0xC2)[0], "00 40 A9 AB 31 39 35");
}

// The number 2147483650 is 0x80000002, so a sum kept in 32 bits would have bit value 2 set and
// look like a running task. The transport would then go on polling; instead it asks once and
// fetches the answer with a repeat request.
TEST_F(TransportsTest, TaskStatusNumberTooLongToReadIsNotRunning) {
  make();
  reg.addFault({FaultKind::DropAnswer, 0xC3});
  // Summed into 32 bits this number wraps to one with bit value 2 set.
  reg.setNextIdleStatus("2147483650;");
  EXPECT_EQ(hex(fiscal->query(text("bA"), 0, 0)), "30 30 62 41");
  EXPECT_EQ(packets(0xC2).size(), 1u);  // asked once, then the answer again
  EXPECT_EQ(packets(0xC3).back(), "01 42");
}

TEST_F(TransportsTest, SilentTaskStatusEndsInNoAnswerAfterOneReopen) {
  make();
  reg.addFault({FaultKind::DropAnswer, 0xC3});
  // One fault is used up per request, so eight cover exactly the requests expected here. A ninth
  // request would be answered, and the test would fail.
  for (int i = 0; i < 8; ++i) reg.addFault({FaultKind::DropAnswer, 0xC2});
  const int opensBefore = simPort->opens();
  EXPECT_THROW(fiscal->query(text("bA"), 0, 0), NoAnswerException);
  EXPECT_EQ(packets(0xC2).size(), 8u);  // 6, a reopen, 2 more
  EXPECT_EQ(simPort->opens(), opensBefore + 1);
}

// Both halves meet the same fault and differ only in the command. "bA" is one that isNoRepeat()
// reports, so the transport gives up rather than risk running it twice; "01" may be sent again and
// succeeds.
TEST_F(TransportsTest, DeviceRestartIsResentOnlyForRepeatableCommands) {
  make();
  reg.addFault({FaultKind::TransportError, 0xC3, 0x4138, 0x20});
  EXPECT_THROW(fiscal->query(text("bA"), 0, 0), NoAnswerException);
  reg.addFault({FaultKind::TransportError, 0xC3, 0x4138, 0x20});
  EXPECT_EQ(hex(fiscal->query(text("01"), 0, 0)), "30 30 30 31");
}

TEST_F(TransportsTest, StaleDuplicateAnswerIsAnOrderFailure) {
  make();
  reg.addFault({FaultKind::DuplicateAnswer, 0xC3});
  fiscal->query(text("bA"), 0, 0);
  // The duplicate of the last answer arrives first: a command that must not
  // be repeated gives up, a repeatable one is sent again.
  EXPECT_THROW(fiscal->query(text("bB"), 0, 0), NoAnswerException);
  reg.addFault({FaultKind::DuplicateAnswer, 0xC3});
  fiscal->query(text("01"), 0, 0);
  // The echo has to end in 32. Had the stale duplicate been accepted, it would end in 31, the echo
  // of the command before.
  EXPECT_EQ(hex(fiscal->query(text("02"), 0, 0)), "30 30 30 32");
}

// The connection drops after the command has gone out. With AutoReconnect off there is no reopen,
// and the link must end up closed so that later callers do not take it for a working one.
TEST_F(TransportsTest, LostConnectionWithoutAutoReconnectClosesTheLink) {
  make(true, true, false);
  reg.addFault({FaultKind::CloseConnection, 0xC3});
  EXPECT_THROW(fiscal->query(text("bA"), 0, 0), ConnectionLostException);
  EXPECT_FALSE(link.isOpened());
}

// The letter's case counts: "A1" may be repeated and "a1" may not. So does the second character
// within one letter or digit, as with "C3" and "C1" or "U2" and "U3".
TEST_F(TransportsTest, FiscalCommandsThatMayBeRepeated) {
  make();
  for (const char* code : {"01", "1x", "2A", "3b", "qq", "A1", "C3", "P2", "QE", "S4", "U2"}) {
    EXPECT_FALSE(fiscal->isNoRepeat(text(code))) << code;
  }
  for (const char* code : {"bA", "b1", "C1", "S2", "a1", "4x", "U3"})
    EXPECT_TRUE(fiscal->isNoRepeat(text(code))) << code;
  // The system channel treats even "01", repeatable on the fiscal channel, as a command that is
  // not to be sent twice.
  Quen50SystemTransport system(&link, trApp.get(), Settings(), true, 256);
  EXPECT_TRUE(system.isNoRepeat(text("01")));
}

TEST_F(TransportsTest, TaskStatusTransportIdsCodesAndDamage) {
  make();
  // The answer is the text "2048;", already without its id and result code.
  EXPECT_EQ(hex(trApp->query({0xA9, 0xA9, '1', '9', '5'}, 0, 0)), "32 30 34 38 3B");
  EXPECT_EQ(packets(0xC2).back(), "00 40 A9 A9 31 39 35");
  // A damaged answer is asked again, never taken as an empty one.
  reg.addFault({FaultKind::CorruptAnswer, 0xC2});
  EXPECT_EQ(hex(trApp->query({0xA9, 0xA9, '1', '9', '5'}, 0, 0)), "32 30 34 38 3B");
  reg.setTaskStatusSupported(false);
  EXPECT_THROW(trApp->query({0xA9, 0xAB}, 0, 0), InvalidReceiverException);
  // Each send takes the next id, retries included: 0 for the first query, 1 and 2 for the damaged
  // one and its second asking, 3 for the refused one. That leaves 4 for this request.
  EXPECT_EQ(trApp->sendThreadStatusRequest(0xC3), 4);
  EXPECT_EQ(packets(0xC2).back(), "04 40 A9 AB 31 39 35");
}

// These two channels carry no result code, so the echo comes back exactly as it was sent. That is
// also why a damaged answer has to throw: an empty result would be indistinguishable from success.
TEST_F(TransportsTest, BootAndRawChannels) {
  make();
  Quen50BootTransport boot(&link);
  EXPECT_EQ(hex(boot.query({0x01}, 0, 0)), "01");
  EXPECT_EQ(packets(0xE0).back(), "20 40 01");
  Quen50SimpleTransport raw(&link, 0x55, Settings());
  EXPECT_EQ(hex(raw.query({0x09, 0x24}, 0, 0)), "09 24");
  // A damaged raw answer is no answer, not an empty success.
  reg.addFault({FaultKind::CorruptAnswer, 0x55});
  EXPECT_THROW(raw.query({0x09}, 100, 0), NoAnswerException);
  for (int i = 0; i < 6; ++i) reg.addFault({FaultKind::TransportError, 0x55, 0x4136, 0});
  try {
    raw.query({1, 2, 3}, 0, 0);
    FAIL();
  } catch (const PacketOverflowException& e) {
    // The number in the message is the length of the command, here the three bytes 1, 2 and 3.
    EXPECT_STREQ(e.what(), "Размер пакета превышен (3)");
  }
}

TEST_F(TransportsTest, TaskStatusIdsCountFromZeroAndWrap) {
  make();
  Quen50TrAppTransport fresh(&link);
  // The counter starts at 255 and steps before use, so the first id is 0. The loop then uses up 1
  // to 254, which leaves 255 as the last id before the wrap. The counter belongs to the object:
  // trApp below still starts from 00.
  EXPECT_EQ(fresh.nextID(), 0);
  for (int id = 1; id < 255; ++id) fresh.nextID();
  EXPECT_EQ(fresh.nextID(), 255);
  EXPECT_EQ(fresh.nextID(), 0);
  EXPECT_TRUE(trApp->query({0xA9, 0xAB}, 0, ExchangeFlag::kNoAnswer).empty());
  EXPECT_EQ(packets(0xC2).back(), "00 41 A9 AB");
}

TEST_F(TransportsTest, TaskStatusResultCodes) {
  make();
  link.deactivate(false);  // the frames put on the line wait for the request
  // The register's own answer is dropped; the one waiting on the line is read.
  auto answerWith = [&](int appId, const Bytes& answer) {
    // The drop fault and the raw frame go together: without the fault the register's own answer
    // would also be on the line. appId has to be the id that the next query will use, which is why
    // the calls below count 0, 1, 2, 3.
    reg.addFault({FaultKind::DropAnswer, 0xC2});
    Bytes data(answer.size() + 1);
    data[0] = static_cast<unsigned char>(appId);
    std::copy(answer.begin(), answer.end(), data.begin() + 1);
    reg.sendRaw(P5Sim::Register::encodeFrame(0x18, 0xC2, 1, 0x40, data));
  };
  answerWith(0, {0x00, 0x00, '7'});
  EXPECT_EQ(hex(trApp->query({0xA9, 0xAB}, 0, 0)), "37");
  EXPECT_EQ(trApp->lastError(), 0);
  answerWith(1, {0x31, 0x34, '7'});
  try {
    trApp->query({0xA9, 0xAB}, 0, 0);
    FAIL();
  } catch (const ProtocolException& e) {
    EXPECT_EQ(e.errorCode(), 0x3431);
  }
  answerWith(2, {0x31, 0x34, '7'});
  // Unlike the fiscal channel, the code is not part of the returned bytes even with kAnyResult. It
  // can be read from lastError(), where 31 34 gives 0x3431.
  EXPECT_EQ(hex(trApp->query({0xA9, 0xAB}, 0, ExchangeFlag::kAnyResult)), "37");
  EXPECT_EQ(trApp->lastError(), 0x3431);
  // The code here is 0x4331. It is reported as an invalid receiver and not as a ProtocolException,
  // so callers can tell a missing channel from a refused request.
  answerWith(3, {0x31, 0x43});
  EXPECT_THROW(trApp->query({0xA9, 0xAB}, 0, 0), InvalidReceiverException);
}

TEST_F(TransportsTest, TaskStatusAnswerWithAnotherId) {
  make();
  link.deactivate(false);  // the frames put on the line wait for the request
  // Received id + 1 is the frame id of the send (0x20): the same id again.
  reg.addFault({FaultKind::DropAnswer, 0xC2});
  reg.sendRaw(P5Sim::Register::encodeFrame(0x18, 0xC2, 1, 0x40, {0x1F, 0x30, 0x30}));
  EXPECT_EQ(hex(trApp->query({0xA9, 0xA9, '1', '9', '5'}, 0, 0)), "32 30 34 38 3B");
  // Both packets carry id 00: 0x1F + 1 equals the frame id 0x20, so the request goes out again
  // without taking a new id. In the second case 0x05 + 1 is 6, which does not match.
  EXPECT_EQ(packets(0xC2), (std::vector<std::string>{"00 40 A9 A9 31 39 35", "00 40 A9 A9 31 39 35"}));
  // Any other id: no answer, and the link is to be set up again.
  reg.addFault({FaultKind::DropAnswer, 0xC2});
  reg.sendRaw(P5Sim::Register::encodeFrame(0x19, 0xC2, 1, 0x40, {0x05, 0x30, 0x30}));
  EXPECT_THROW(trApp->query({0xA9, 0xAB}, 0, 0), NoAnswerException);
}

TEST_F(TransportsTest, BootLoaderPacketsAlwaysCarryId20) {
  make();
  Quen50BootTransport boot(&link);
  reg.addFault({FaultKind::TransportError, 0xE0, 0x4137, 0});
  EXPECT_EQ(hex(boot.query({0x01}, 0, 0)), "01");
  // The refused packet is sent again unchanged, since this channel has one fixed id and does not
  // count.
  EXPECT_EQ(packets(0xE0), (std::vector<std::string>{"20 40 01", "20 40 01"}));
  EXPECT_EQ(hex(boot.query({0x02}, 0, 0)), "02");
  EXPECT_EQ(packets(0xE0).back(), "20 40 02");
}

TEST_F(TransportsTest, RawChannelPortFailure) {
  make();
  Settings on;
  on.AutoReconnect = true;
  Quen50SimpleTransport raw(&link, 0x55, on);
  reg.addFault({FaultKind::CloseConnection, 0x55});
  const int opensBefore = simPort->opens();
  EXPECT_EQ(hex(raw.query({0x09}, 0, 0)), "09");
  EXPECT_EQ(simPort->opens(), opensBefore + 1);  // reopened once, sent again

  Settings off;
  off.AutoReconnect = false;
  // Both transports share one link, so the strict one comes last: its failure leaves the link
  // closed.
  Quen50SimpleTransport strict(&link, 0x55, off);
  reg.addFault({FaultKind::CloseConnection, 0x55});
  EXPECT_THROW(strict.query({0x09}, 0, 0), ConnectionLostException);
  EXPECT_FALSE(link.isOpened());
}

TEST_F(TransportsTest, SixthSendOfOnePacketIsNoAnswer) {
  make();
  // Every send under a new frame id is refused as out of order after a
  // restart; "01" may be sent again, five times at most.
  for (int i = 0; i < 6; ++i) reg.addFault({FaultKind::TransportError, 0xC3, 0x4138, 0x20});
  EXPECT_THROW(fiscal->query(text("01"), 0, 0), NoAnswerException);
  // Six faults are queued but only five are met, because the transport gives up before a sixth
  // send.
  EXPECT_EQ(packets(0xC3).size(), 5u);
}

TEST_F(TransportsTest, SixthRepeatRequestIsNoAnswer) {
  make(true, false);
  for (int i = 0; i < 6; ++i) reg.addFault({FaultKind::DropAnswer, 0xC3});
  EXPECT_THROW(fiscal->query(text("01"), 0, 0), NoAnswerException);
  const auto sent = packets(0xC3);
  ASSERT_EQ(sent.size(), 6u);  // the command and five repeat requests
  // Skips the two digits of the id and the space. What remains is the flags byte alone, since a
  // repeat request carries no command.
  EXPECT_EQ(sent[5].substr(3), "42");
}

// The silence that costs eight requests and a reopen with AutoReconnect on ends here after the
// first one.
TEST_F(TransportsTest, SilentTaskStatusWithoutAutoReconnectEndsAtOnce) {
  make(true, true, false);
  reg.addFault({FaultKind::DropAnswer, 0xC3});
  reg.addFault({FaultKind::DropAnswer, 0xC2});
  EXPECT_THROW(fiscal->query(text("bA"), 0, 0), NoAnswerException);
  EXPECT_EQ(packets(0xC2).size(), 1u);
}

TEST_F(TransportsTest, LostConnectionBeforeSendingWithoutAutoReconnect) {
  make(true, true, false);
  reg.addFault({FaultKind::CloseConnection});
  link.send(0x30, {0x01}, -1);
  // The loss is noticed in the background, so the test waits for it. Querying earlier would test a
  // connection lost during the exchange instead of before it.
  ASSERT_TRUE(LinkTest::eventually([&] { return link.isDisconnected(); }));
  EXPECT_THROW(fiscal->query(text("01"), 0, 0), ConnectionLostException);
  EXPECT_FALSE(link.isOpened());
}

TEST_F(TransportsTest, SystemChannelNeverSendsTwiceAfterAnOrderFailure) {
  make();
  Settings settings;
  Quen50SystemTransport system(&link, trApp.get(), settings, true, 256);
  reg.setHandler(0xC5, [](const P5Sim::Bytes& command) { return P5Sim::Answer{0x3030, command}; });
  reg.addFault({FaultKind::TransportError, 0xC5, 0x4138, 0x20});
  EXPECT_THROW(system.query(text("01"), 0, 0), NoAnswerException);
  EXPECT_EQ(packets(0xC5).size(), 1u);
}

TEST_F(TransportsTest, ApplicationIdsWrapAndIdsResetOnRequest) {
  make();
  for (int i = 0; i < 256; ++i) fiscal->query(text("01"), 0, ExchangeFlag::kNoAnswer);
  EXPECT_EQ(packets(0xC3).front().substr(0, 2), "00");
  EXPECT_EQ(packets(0xC3).back().substr(0, 2), "FF");
  // This is the 257th send, so its id has wrapped to 00 by itself. The flag takes effect after the
  // exchange and shows in the next line, where the link's frame ids start from 0x20 again.
  fiscal->query(text("01"), 0, ExchangeFlag::kResetIdsAfter);
  EXPECT_EQ(packets(0xC3).back().substr(0, 2), "00");
  EXPECT_EQ(link.send(0x30, {}, -1), 0x20);
}

// The title as the C library's formatter writes it, which the log has always shown.
std::wstring packetTitleByFormat(const wchar_t* direction, const wchar_t* channel, int value) {
  wchar_t title[64];
  swprintf(title, 64, L"%ls%ls (%02X)", direction, channel, value);
  return title;
}

// Small values are padded to two digits and larger ones take as many as they need. Negative values
// print as their 32-bit pattern, so -256 reads FFFFFF00.
TEST(PacketDumpTitleTest, WritesTheValueAsTwoDigitHexAtLeast) {
  const struct {
    const wchar_t* direction;
    const wchar_t* channel;
    int value;
    const wchar_t* title;
  } kCases[] = {
      {L"send ", L"fiscal", 0x00, L"send fiscal (00)"},
      {L"recv ", L"system", 0x0A, L"recv system (0A)"},
      {L"recv ", L"tr", 0xD4, L"recv tr (D4)"},
      {L"send ", L"minipos", 0xFF, L"send minipos (FF)"},
      {L"send ", L"fiscal", 0x100, L"send fiscal (100)"},
      {L"send ", L"fiscal", 0x7FFFFFFF, L"send fiscal (7FFFFFFF)"},
      {L"recv ", L"fiscal", -1, L"recv fiscal (FFFFFFFF)"},
      {L"recv ", L"fiscal", -256, L"recv fiscal (FFFFFF00)"},
  };
  for (const auto& c : kCases) {
    // The literal fixes the expected text, and the second check ties it to what the formatter
    // really writes on this platform.
    EXPECT_EQ(packetDumpTitle(c.direction, c.channel, c.value), c.title) << c.value;
    EXPECT_EQ(packetDumpTitle(c.direction, c.channel, c.value), packetTitleByFormat(c.direction, c.channel, c.value))
        << c.value;
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
