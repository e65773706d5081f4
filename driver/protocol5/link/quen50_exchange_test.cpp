/*
 * Runs the command exchange against a simulated register and, where an exact exception is wanted,
 * against a transport that throws on demand. A test on the fixture installs its answers, calls
 * start(), which clears the commands recorded so far, then sends and compares fields, log lines or
 * error numbers. Faults are added after the start. The register's handler and the test share the
 * command list under a mutex. The last tests check that a lost link drops kept values and that an
 * update locks other threads out.
 */
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "driver/frame/operation_test_support.h"
#include "driver/platform/os_utils.h"
#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/link/transport_errors.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using LinkTest::hex;
using Utils::CmdBuf;

CmdBuf text(const std::string& s) { return CmdBuf::fromString(s); }

// Shows decoded fields, so a separator inside the brackets is data: "[;x]" is one field of two
// bytes.
std::string joined(const Fields& fields) {
  std::string out;
  for (const auto& field : fields) out += "[" + std::string(field.begin(), field.end()) + "]";
  return out;
}

class ExchangeTest : public ::testing::Test {
 protected:
  void start(bool autoReconnect = true) {
    Settings settings;
    settings.AutoReconnect = autoReconnect;
    device = std::make_unique<Quen50FiscalPrinter>(nullptr, settings, MarkingTable());
    auto port = std::make_unique<P5Sim::SimPort>(reg, true);
    port->open();
    // Both sets of timings must be in place before init, because the start-up they govern runs
    // inside it.
    device->transport()->setTimings(Quen50Timings::scaled(50));
    device->setStartupTimings(StartupTimings::scaled(100));
    // The automatic model stops after the link's start and the model round.
    try {
      device->init(500, port.release(), nullptr, nullptr);
    } catch (const Utils::NeedRecreateDriver&) {
    } catch (const Utils::Exception&) {
      // A register that refuses "22" stops the round; the link stands.
    }
    // Start-up sends commands through the same handler; clearing them here lets seen() show only
    // what the test itself sends.
    std::lock_guard<std::mutex> guard(mutex);
    commands.clear();
  }
  // Every command the register executes on `channel` is kept; the answer
  // is the one `answer` gives.
  void answerOn(int channel, std::function<P5Sim::Answer(const P5Sim::Bytes&)> answer) {
    // The handler outlives this call, so it holds its own copy of the answer function. It also
    // uses the fixture's list and mutex, which must exist as long as commands can arrive.
    reg.setHandler(channel, [this, answer](const P5Sim::Bytes& command) {
      std::lock_guard<std::mutex> guard(mutex);
      commands.push_back(hex(command));
      return answer(command);
    });
  }
  // Returns a copy made under the lock, so the caller can compare it while the register goes on
  // recording.
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> guard(mutex);
    return commands;
  }
  void TearDown() override {
    // Closes the link while the whole fixture is alive: the command list and the mutex are
    // destroyed before the device and the register, whose handler uses them.
    if (device) device->close();
  }

  P5Sim::Register reg;
  std::unique_ptr<Quen50FiscalPrinter> device;
  std::mutex mutex;
  std::vector<std::string> commands;
};

TEST_F(ExchangeTest, CommandGoesOutEncodedAndTheAnswerComesBackAsFields) {
  // Of the three semicolons the second is escaped, so the data splits into "12" and ";x".
  answerOn(0xC3, [](const P5Sim::Bytes&) { return P5Sim::Answer{0x3030, {'1', '2', ';', '~', ';', 'x', ';'}}; });
  start();
  // Capturing starts after start-up, whose exchanges would otherwise add lines to the exact lists
  // compared below.
  LinkTest::LogLines log;
  const Fields answer = device->queryFiscal('A', '1', {text("a;b"), text("")});
  EXPECT_EQ(seen(), std::vector<std::string>{"41 31 61 7E 3B 62 3B 3B"});
  EXPECT_EQ(joined(answer), "[12][;x]");
  // The log shows field values unescaped, each followed by a semicolon, so the one inside "a;b"
  // looks like a field end here.
  EXPECT_EQ(log.find("FiscalPrinter", L"output > "), std::vector<std::wstring>{L"600|output > A1a;b;;"});
  EXPECT_EQ(log.find("FiscalPrinter", L"input  < "), std::vector<std::wstring>{L"600|input  < 12;;x;"});
}

TEST_F(ExchangeTest, CommandLogHidesOrMeasuresFieldsAsAsked) {
  answerOn(0xC3, [](const P5Sim::Bytes&) { return P5Sim::Answer{0x3030, {'4', '2', ';'}}; });
  start();
  // The two switches act differently: hide replaces each value with dots, while the sensitive flag
  // shows its length in bytes. Request and answer are treated alike.
  struct Case {
    int flags;
    bool hide;
    const wchar_t* request;
    const wchar_t* answer;
  };
  const Case cases[] = {
      {0, false, L"600|output > B1Иванов;7701;", L"600|input  < 42;"},
      {0, true, L"600|output > B1...;...;", L"600|input  < ...;"},
      {ExchangeFlag::kSensitive, false, L"600|output > B1[6];[4];", L"600|input  < [2];"},
  };
  for (const auto& c : cases) {
    LinkTest::LogLines log;
    // One byte per letter, so the sensitive case measures this name as [6].
    const std::string name("\x88\xA2\xA0\xAD\xAE\xA2", 6);  // CP866
    device->queryFiscal('B', '1', {text(name), text("7701")}, -1, c.flags, c.hide);
    EXPECT_EQ(log.find("FiscalPrinter", L"output > "), std::vector<std::wstring>{c.request});
    EXPECT_EQ(log.find("FiscalPrinter", L"input  < "), std::vector<std::wstring>{c.answer});
  }
}

TEST_F(ExchangeTest, WithoutAnswerNothingIsReturnedOrLogged) {
  answerOn(0xC3, [](const P5Sim::Bytes&) { return P5Sim::Answer{0x3030, {'1', ';'}}; });
  start();
  LinkTest::LogLines log;
  EXPECT_TRUE(device->queryFiscal('6', '0', {}, -1, ExchangeFlag::kNoAnswer).empty());
  // The call does not wait for the register, which may not have executed the command yet, so the
  // list is polled instead of read at once.
  EXPECT_TRUE(LinkTest::eventually([&] { return seen().size() == 1; }));
  EXPECT_EQ(seen()[0], "36 30");
  EXPECT_TRUE(log.find("FiscalPrinter", L"input  < ").empty());
}

TEST_F(ExchangeTest, RefusalArrivesAsTheMappedDriverError) {
  // The result code travels low byte first: "SD" is 0x4453.
  answerOn(0xC3, [](const P5Sim::Bytes& command) {
    return P5Sim::Answer{static_cast<uint16_t>(command[0] == 'a' ? 0x4453 : 0x1234), {}};
  });
  start();
  try {
    device->queryFiscal('a', 'A', {text("1008")});
    FAIL() << "refusal passed";
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 148);
    // The register's own code stays available beside the driver's number.
    EXPECT_EQ(e.extendedCode(), 0x4453);
    EXPECT_EQ(e.description(), L"Превышение длины реквизита");
  }
  // The code 1234h has no text of its own, so it ends as the general error 15 with the code in the
  // description.
  EXPECT_DRIVER_ERROR(device->queryFiscal('x', 'x'), 15, L"Неизвестная ошибка (1234h)");
  // Ignoring device errors gives an empty answer instead.
  EXPECT_TRUE(device->queryFiscal('a', 'A', {}, -1, ExchangeFlag::kIgnoreDeviceErrors).empty());
}

TEST_F(ExchangeTest, RefusalWhoseCauseIsInTheStatusStillEndsAsADriverError) {
  // Every command on this channel is refused, so a question the driver asks there to find the
  // cause is refused too. The test requires only that this ends in a driver error, whichever one
  // it is.
  answerOn(0xC3, [](const P5Sim::Bytes&) { return P5Sim::Answer{0x6131, {}}; });
  start();
  EXPECT_THROW(device->queryFiscal('b', 'C'), Utils::Exception);
  EXPECT_TRUE(device->queryFiscal('b', 'C', {}, -1, ExchangeFlag::kIgnoreDeviceErrors).empty());
}

TEST_F(ExchangeTest, MiniPosAndTaskStatusChannelsUseTheSameForm) {
  answerOn(0xC9, [](const P5Sim::Bytes&) { return P5Sim::Answer{0x3030, {'o', 'k', ';'}}; });
  reg.setPacketSizeAnswer(0xC5, "333;");
  start();
  EXPECT_EQ(joined(device->queryMiniPos('G', '1', {text("x;")})), "[ok]");
  EXPECT_EQ(seen(), std::vector<std::string>{"47 31 78 7E 3B 3B"});
  // The task-status channel answers the packet-size question itself.
  EXPECT_EQ(joined(device->queryTrApp(0xA9, 0xA9, {text("197")})), "[333]");
}

// Raises a chosen exception inside the device's query, with neither a link nor a register behind
// it.
class ThrowingTransport : public Transport {
 public:
  explicit ThrowingTransport(std::function<void()> raise) : raise_(std::move(raise)) {}
  Bytes query(const Bytes&, int, int) override {
    raise_();
    return {};
  }
  int lastError() const override { return 0; }
  void reset() override {}

 private:
  std::function<void()> raise_;
};

TEST(ExchangeFailureTest, TransportFailuresBecomeDriverErrorsWithDefaultTexts) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    int error;
  };
  // Some failures share a number: 2 stands for no answer and for a port not reopened, 11 for a
  // missing receiver and for a wrong protocol version.
  const Case cases[] = {
      {"no answer", [] { throw NoAnswerException(); }, 2},
      {"port not reopened", [] { throw ReopenPortException(); }, 2},
      {"connection lost", [] { throw ConnectionLostException(); }, 241},
      {"no receiver", [] { throw InvalidReceiverException(); }, 11},
      {"protocol version", [] { throw InvalidVersionException(); }, 11},
      {"packet too long", [] { throw PacketOverflowException(600, 512); }, 27},
      {"device refusal", [] { throw ProtocolException(0x3131); }, 180},
  };
  // Never started: query takes its transport as an argument, so the device needs no port here.
  Quen50FiscalPrinter device(nullptr, Settings(), MarkingTable());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThrowingTransport transport(c.raise);
    EXPECT_DRIVER_ERROR(device.query(&transport, text("01"), -1, 0), c.error, L"");
  }
  // Anything else is not the exchange's to translate.
  ThrowingTransport odd([] { throw TransportException(TransportError::kUnknown); });
  EXPECT_THROW(device.query(&odd, text("01"), -1, 0), TransportException);
}

TEST_F(ExchangeTest, TooLongCommandLogsTheOverflowAndIsNotSent) {
  answerOn(0xC3, [](const P5Sim::Bytes&) { return P5Sim::Answer{0x3030, {}}; });
  // A register with small buffers: the driver keeps to the size it reports.
  reg.setPacketSizeAnswer(0xC3, "512;");
  // The size answer must be set before this call, because the channel transport receives its
  // packet size when it is made.
  start();
  LinkTest::LogLines log;
  // The codec makes 2 + 600 + 1 = 603 bytes of this command; the 605 in the log includes two more
  // that are added below the codec.
  EXPECT_DRIVER_ERROR(device->queryFiscal('b', 'A', {CmdBuf(std::vector<uint8_t>(600, '1'))}), 27, L"");
  const std::wstring error = std::to_wstring(static_cast<int>(Logger::Error));
  EXPECT_EQ(log.find("FiscalPrinter", L"Размер пакета превышен"),
            std::vector<std::wstring>{error + L"|Размер пакета превышен (605 > 512)"});
  EXPECT_TRUE(seen().empty());
}

TEST_F(ExchangeTest, LostConnectionWithoutReconnectIsError241) {
  answerOn(0xC3, [](const P5Sim::Bytes&) { return P5Sim::Answer{0x3030, {}}; });
  start(false);
  // Added only now, so that the query below meets the fault and start-up does not.
  reg.addFault({P5Sim::FaultKind::CloseConnection, 0xC3});
  EXPECT_DRIVER_ERROR(device->queryFiscal('b', 'A'), 241, L"");
}

// After a failed exchange the register may have been restarted or replaced,
// so what the device kept from it must be asked again, not trusted.
using ExchangeCacheTest = QueryTest::Rig;

// Reads three values, reads them again from what was kept, breaks the link, and then expects each
// to be fetched anew.
TEST_F(ExchangeCacheTest, TransportFailureForgetsTheKeptAttributes) {
  constexpr uint8_t kFnParameter = 0x44;
  struct Case {
    const char* name;
    bool autoReconnect;
    std::vector<P5Sim::Fault> faults;
    int error;
  };
  // Every send of the command refused as out of order: the register is silent.
  const std::vector<P5Sim::Fault> refusals(6, P5Sim::Fault{P5Sim::FaultKind::TransportError, 0xC3, 0x4138, 0x20});
  const Case cases[] = {
      {"no answer", true, refusals, 2},
      {"connection lost", false, {{P5Sim::FaultKind::CloseConnection, 0xC3}}, 241},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    settings.AutoReconnect = c.autoReconnect;
    start(QueryTest::kSomeRealModel, settings);
    device->getRegistrationParam(1037);
    device->getRegistrationParam(1048);
    const int ffd = device->ffdVersion();
    // Kept: asking again costs no exchange.
    device->getRegistrationParam(1037);
    device->getRegistrationParam(1048);
    EXPECT_EQ(device->ffdVersion(), ffd);
    // Baselines taken just before the failure. Afterwards each count must rise by exactly one; a
    // value still kept would leave its count unchanged.
    const size_t read31 = sent("31"), read34 = sent("34"), readTag = fnCalls(kFnParameter).size();

    for (const auto& fault : c.faults) reg.addFault(fault);
    // The status query is only the command that runs into the faults; its error number tells which
    // kind of failure the device saw.
    EXPECT_EQ(QueryTest::errorOf([this] { device->doGetStatusBytes(); }), c.error);
    // A link the failure left closed is opened by hand, because the reads below need the register.
    if (!device->transport()->isOpened()) device->transport()->open();

    device->getRegistrationParam(1037);
    device->getRegistrationParam(1048);
    EXPECT_EQ(device->ffdVersion(), ffd);
    EXPECT_EQ(sent("31"), read31 + 1);
    EXPECT_EQ(sent("34"), read34 + 1);
    EXPECT_EQ(fnCalls(kFnParameter).size(), readTag + 1);
    device->close();
  }
}

TEST_F(ExchangeTest, WhileAnUpdateRunsOnlyTheUpdaterTalksToTheRegister) {
  answerOn(0xC3, [](const P5Sim::Bytes&) { return P5Sim::Answer{0x3030, {'5', ';'}}; });
  start();
  Fields updaterAnswer;
  std::thread updater([&] {
    // Set from inside the thread, because query compares this id with that of the thread calling
    // it.
    device->setUpdateTID(Utils::OSUtils::getCurrentTID());
    updaterAnswer = device->queryFiscal('0', '1');
  });
  // Joining first makes it safe to read the updater's answer from this thread.
  updater.join();
  EXPECT_EQ(joined(updaterAnswer), "[5]");
  // The updater thread has ended, but its id is still set, so this thread stays locked out until
  // the id goes back to 0.
  EXPECT_DRIVER_ERROR(device->queryFiscal('0', '1'), 226, L"");
  // The check sits in the query all channels share, so the system channel is refused in the same
  // way.
  EXPECT_DRIVER_ERROR(device->querySystem('2', '1'), 226, L"");
  EXPECT_EQ(seen().size(), 1u);  // the updater's command only
  device->setUpdateTID(0);
  EXPECT_EQ(joined(device->queryFiscal('0', '1')), "[5]");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
