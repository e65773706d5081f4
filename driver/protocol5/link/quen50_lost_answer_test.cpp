// A fiscal command whose answer was lost is recovered with a repeat request.
// Whatever the register does to that repeat request, or to the command
// itself, the command must run on the register at most once: a second run
// prints a second receipt.
#include <memory>
#include <string>

#include "driver/ports/tcp_port.h"
#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/link/quen50_channel_transports.h"
#include "driver/protocol5/link/quen50_simple_transports.h"
#include "driver/protocol5/link/transport_errors.h"
#include "tools/p5sim/tcp_server.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using LinkTest::hex;
using P5Sim::Fault;
using P5Sim::FaultKind;
using P5Sim::FaultTarget;

const Bytes kCommand{'b', 'A'};  // a command that must not run twice
constexpr int kLostAnswerFiscalChannel = Quen50FiscalTransport::SYSTEM_ID;

// TCP carries no acknowledgements; a serial-like line asks for one per frame.
enum class Line { Tcp, AckLine };

// The fiscal transport and the simulated register over one kind of line.
class Rig {
 public:
  explicit Rig(Line line) {
    reg.setHandler(kLostAnswerFiscalChannel, [](const P5Sim::Bytes& command) {
      return P5Sim::Answer{0x3030, command};
    });
    link.setTimings(Quen50Timings::scaled(50));
    if (line == Line::Tcp) {
      std::unique_ptr<Ports::TcpPort> tcp(Ports::TcpPort::create(true, "TCP"));
      tcp->setHost(L"127.0.0.1");
      tcp->setPort(server.start(0));
      link.setPort(tcp.release());
    } else {
      link.setPort(std::make_unique<P5Sim::SimPort>(reg, false).release());
    }
    link.port()->open();
    link.activate();
  }
  ~Rig() { link.deactivate(false); }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  bool opened() const { return link.port() && link.port()->isOpened(); }
  int executions() const { return reg.executions(kLostAnswerFiscalChannel, kCommand); }
  // `fault` meets `times` frames in a row. One aimed at repeat requests
  // needs a lost answer first: the command's own answer is dropped.
  void refuse(Fault fault, int times) {
    if (fault.target == FaultTarget::RepeatRequest) reg.addFault({FaultKind::DropAnswer, kLostAnswerFiscalChannel});
    fault.channel = kLostAnswerFiscalChannel;
    for (int i = 0; i < times; ++i) reg.addFault(fault);
  }
  std::vector<P5Sim::Frame> fiscalFrames() const {
    std::vector<P5Sim::Frame> frames;
    for (const auto& frame : reg.received()) {
      if (frame.destination == kLostAnswerFiscalChannel) frames.push_back(frame);
    }
    return frames;
  }

  P5Sim::Register reg;
  P5Sim::TcpServer server{reg};
  Quen50LowTransport link;
  Quen50TrAppTransport trApp{&link};
  Quen50FiscalTransport fiscal{&link, &trApp, Settings(), true, 256};
};

enum class Outcome { Answered, NoAnswer, InvalidReceiver, InvalidVersion };

Outcome queryCommand(Rig& rig, Bytes& answer) {
  try {
    answer = rig.fiscal.query(kCommand, 0, 0);
    return Outcome::Answered;
  } catch (const NoAnswerException&) {
    return Outcome::NoAnswer;
  } catch (const InvalidReceiverException&) {
    return Outcome::InvalidReceiver;
  } catch (const InvalidVersionException&) {
    return Outcome::InvalidVersion;
  }
}

struct FrameFault {
  const char* name;
  Fault fault;
  int times;
  Outcome outcome;
};

constexpr FaultKind kRefusal = FaultKind::TransportError;
constexpr FaultTarget kRepeat = FaultTarget::RepeatRequest;
constexpr FaultTarget kAny = FaultTarget::AnyFrame;

const FrameFault kFrameFaults[] = {
    {"repeat damaged", {kRefusal, -1, 0x4134, 0, kRepeat}, 1, Outcome::Answered},
    {"repeat damaged twice", {kRefusal, -1, 0x4134, 0, kRepeat}, 2, Outcome::Answered},
    {"repeat: physical buffer full", {kRefusal, -1, 0x4132, 0, kRepeat}, 1, Outcome::Answered},
    {"repeat: transport buffer full", {kRefusal, -1, 0x4133, 0, kRepeat}, 1, Outcome::Answered},
    {"repeat: receiver buffer full", {kRefusal, -1, 0x4136, 0, kRepeat}, 1, Outcome::Answered},
    {"repeat: receiver busy twice", {kRefusal, -1, 0x4137, 0, kRepeat}, 2, Outcome::Answered},
    {"repeat: order failure, resend", {kRefusal, -1, 0x4138, 0x30, kRepeat}, 1, Outcome::Answered},
    {"repeat: unknown refusal", {kRefusal, -1, 0x4139, 0, kRepeat}, 1, Outcome::Answered},
    {"repeat lost on the way", {FaultKind::DropFrame, -1, 0, 0, kRepeat}, 1, Outcome::Answered},
    // The register restarted: the command may not be sent anew.
    {"repeat: order failure after restart", {kRefusal, -1, 0x4138, 0x20, kRepeat}, 1, Outcome::NoAnswer},
    {"repeat: no such receiver", {kRefusal, -1, 0x4135, 0, kRepeat}, 1, Outcome::InvalidReceiver},
    {"repeat: unknown protocol version", {kRefusal, -1, 0x4131, 0, kRepeat}, 1, Outcome::InvalidVersion},
    // A refused command did not run; resending it is what runs it once.
    {"command damaged", {kRefusal, -1, 0x4134, 0, kAny}, 1, Outcome::Answered},
    {"command: receiver buffer full", {kRefusal, -1, 0x4136, 0, kAny}, 1, Outcome::Answered},
    {"command: receiver busy twice", {kRefusal, -1, 0x4137, 0, kAny}, 2, Outcome::Answered},
};

TEST(LostAnswerTest, RefusedFrameNeverRunsTheCommandTwice) {
  for (Line line : {Line::Tcp, Line::AckLine}) {
    for (const FrameFault& row : kFrameFaults) {
      SCOPED_TRACE(std::string(line == Line::Tcp ? "TCP, " : "line with acknowledgements, ") + row.name);
      Rig rig(line);
      ASSERT_TRUE(rig.opened());
      rig.refuse(row.fault, row.times);
      Bytes answer;
      EXPECT_EQ(queryCommand(rig, answer), row.outcome);
      EXPECT_EQ(rig.executions(), 1);
      if (row.outcome == Outcome::Answered) {
        EXPECT_EQ(hex(answer), "30 30 62 41");  // the command's own answer
      }
    }
  }
}

TEST(LostAnswerTest, RefusedRepeatRequestIsResentUnderItsOwnFrameId) {
  Rig rig(Line::Tcp);
  ASSERT_TRUE(rig.opened());
  rig.refuse({kRefusal, -1, 0x4137, 0, kRepeat}, 1);
  Bytes answer;
  ASSERT_EQ(queryCommand(rig, answer), Outcome::Answered);
  const auto frames = rig.fiscalFrames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(hex(frames[0].data), "00 40 62 41");
  EXPECT_EQ(hex(frames[1].data), "01 42");
  EXPECT_EQ(hex(frames[2].data), "01 42");
  EXPECT_NE(frames[1].id, frames[0].id);
  EXPECT_EQ(frames[2].id, frames[1].id);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
