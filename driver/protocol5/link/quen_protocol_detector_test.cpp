/*
 * Runs the detector's open and close against a simulated register on a loopback TCP port, and
 * checks the bytes sent, the error codes, the log lines and the device object left behind. The
 * fixture starts the server and fills the settings; tests then alter the probe reply, a channel
 * handler or the port kind before they call open. A device factory is process-wide state, so the
 * fixture takes it back after each test. The model table at the end is checked without a register.
 */
#include "driver/protocol5/link/quen_protocol_detector.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "driver/frame/fiscal_printer_handle.h"
#include "driver/logging/logger.h"
#include "driver/params/properties.h"
#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/link/quen_model_descriptions.h"
#include "driver/utils/exception.h"
#include "tools/p5sim/startup_commands.h"
#include "tools/p5sim/tcp_server.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using LinkTest::hex;

// Spelled out here instead of being built from kProbeFrame, so that a change to that constant
// fails the tests. The link frame takes 13 bytes (74 65 73 74 is "test") and the last six are the
// extra wake bytes, 19 in all.
const char* const kProbeHex = "24 40 0D 00 20 01 F7 40 74 65 73 74 65 FE 01 00 00 C4 02";

// Returns 0 when nothing is thrown. The description is written only on a throw, so a caller can
// preset it to tell an empty text from an untouched one; exceptions of other types pass through
// and fail the test.
int errorCodeOf(const std::function<void()>& call, std::wstring* description = nullptr) {
  try {
    call();
  } catch (const Utils::Exception& e) {
    if (description) *description = e.description();
    return e.code();
  }
  return 0;
}

// The "FiscalPrinter" lines written while alive.
class FiscalPrinterLines {
 public:
  FiscalPrinterLines() {
    // Lines may be logged from another thread while a test reads them, so the observer and lines()
    // share the mutex, and lines() hands out a copy.
    Logger::instance().setLineObserver([this](const Logger::Line& line) {
      if (line.category != "FiscalPrinter") return;
      std::lock_guard<std::mutex> guard(mutex_);
      lines_.push_back(line);
    });
  }
  // The observer holds `this`, so it must be removed before the members it writes to are
  // destroyed.
  ~FiscalPrinterLines() { Logger::instance().setLineObserver({}); }
  std::vector<Logger::Line> lines() {
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<Logger::Line> lines_;
};

// A register on a TCP port of 127.0.0.1, and settings that point at it.
class DetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int channel : {0xC3, 0xC5, 0xC9})
      reg.setHandler(channel, [](const P5Sim::Bytes& command) { return P5Sim::echoWithModel(command); });
    // Port 0 lets the system choose a free port; start returns the one it got, and the settings
    // must carry that one.
    const int port = server.start(0);
    ASSERT_GT(port, 0);
    settings.Port = kPortTcpIp;
    settings.IPAddress = L"127.0.0.1";
    settings.IPPort = port;
  }
  // The factories set below capture locals of their test by reference, so one left in place would
  // reach into a finished test.
  void TearDown() override { QuenProtocolDetector::setDeviceFactory(nullptr); }

  P5Sim::Register reg;
  // Declared after the register it refers to, so that it is destroyed first.
  P5Sim::TcpServer server{reg};
  Settings settings;
};

TEST_F(DetectorTest, ProbesWithTheExactBytesAndStartsTheDevice) {
  QuenProtocolDetector detector(nullptr, settings);
  FiscalPrinter* before = detector.fiscalPrinter();
  ASSERT_NE(dynamic_cast<Quen50FiscalPrinter*>(before), nullptr);
  EXPECT_FALSE(detector.isOpened());
  EXPECT_TRUE(reg.rawInput().empty());  // the constructor sends nothing

  {
    FiscalPrinterLines log;
    detector.open();
    bool named = false;
    for (const auto& line : log.lines()) {
      named |= line.level == Logger::Info &&
               line.message == L"Интерфейс TCP/IP: 127.0.0.1:" + std::to_wstring(settings.IPPort);
    }
    EXPECT_TRUE(named);
  }
  EXPECT_TRUE(detector.isOpened());
  const P5Sim::Bytes sent = reg.rawInput();
  // The start-up frames follow the probe on the same connection, so only the first 19 bytes are
  // compared.
  ASSERT_GE(sent.size(), 19u);
  EXPECT_EQ(hex(P5Sim::Bytes(sent.begin(), sent.begin() + 19)), kProbeHex);

  auto* device = dynamic_cast<Quen50FiscalPrinter*>(detector.fiscalPrinter());
  ASSERT_NE(device, nullptr);
  EXPECT_NE(device, before);  // every open makes a new device object
  EXPECT_EQ(device->getPortType(), 2);
  EXPECT_TRUE(device->isTaskStatusSupported());
  // The simulator echoes the command behind two bytes "00": the query 01; comes back as 0001;.
  EXPECT_EQ(hex(device->fiscal()->query({'0', '1', ';'}, 2000, 0)), "30 30 30 31 3B");

  detector.close();
  EXPECT_FALSE(detector.isOpened());
}

// Silence is tried three times, with one Info line for each try, numbered from 0, and a single
// Error line at the end. The thrown code is 2 with an empty description.
TEST_F(DetectorTest, SilentRegisterIsNoConnectionAfterThreeProbes) {
  reg.setProbeReply(P5Sim::ProbeReply::Silent);
  QuenProtocolDetector detector(nullptr, settings);
  FiscalPrinterLines log;
  // Preset so that the empty text below proves the exception carried one, and not that the
  // description was never written.
  std::wstring description = L"unset";
  EXPECT_EQ(errorCodeOf([&] { detector.open(); }, &description), 2);
  EXPECT_EQ(description, L"");
  EXPECT_FALSE(detector.isOpened());
  std::string three;
  for (int i = 0; i < 3; ++i) three += std::string(i ? " " : "") + kProbeHex;
  // The whole input is compared, not a prefix: after three unanswered probes no start-up frame may
  // follow.
  EXPECT_EQ(hex(reg.rawInput()), three);

  std::vector<std::wstring> tries;
  int errors = 0;
  for (const auto& line : log.lines()) {
    // The Info lines of the tries and the closing Error line share this phrase, so the level tells
    // them apart.
    if (line.message.find(L"Не получен ответ на пробную посылку") == std::wstring::npos) continue;
    if (line.level == Logger::Info) tries.push_back(line.message);
    if (line.level == Logger::Error) ++errors;
  }
  ASSERT_EQ(tries.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tries[static_cast<size_t>(i)],
              L"Не получен ответ на пробную посылку, прочитано 0 байт... Попытка " + std::to_wstring(i));
  }
  EXPECT_EQ(errors, 1);
}

TEST_F(DetectorTest, AnswerThatStartsNoFrameIsNotSupported) {
  reg.setProbeReply(P5Sim::ProbeReply::WrongByte, 0x06);
  QuenProtocolDetector detector(nullptr, settings);
  FiscalPrinter* before = detector.fiscalPrinter();
  // One byte did arrive, so this is code 11 and not the 2 of a silent line, and the probe is not
  // repeated.
  EXPECT_EQ(errorCodeOf([&] { detector.open(); }), 11);
  EXPECT_FALSE(detector.isOpened());
  // Only one probe: the register did answer.
  EXPECT_EQ(hex(reg.rawInput()), kProbeHex);
  // The failure comes before a new device is made, so the constructor's object is still the one
  // handed out.
  EXPECT_EQ(detector.fiscalPrinter(), before);
}

TEST_F(DetectorTest, PortKindsWithoutAPortAreRefusedBeforeAnythingOpens) {
  for (int port : {4, -1}) {
    settings.Port = port;
    // The constructor accepts these port kinds; the refusal comes from open, as code 9 with a
    // text.
    QuenProtocolDetector detector(nullptr, settings);
    std::wstring description;
    EXPECT_EQ(errorCodeOf([&] { detector.open(); }, &description), 9) << port;
    EXPECT_EQ(description, L"Способ связи с ККТ не поддерживается") << port;
  }
  EXPECT_TRUE(reg.rawInput().empty());
}

// A device that records its starts; the register's "22" tells it which
// model it really is.
class RecordingDevice : public Quen50FiscalPrinter {
 public:
  // The list belongs to the test and is held by reference, because open makes a new device object
  // and a list inside the device would be lost with the old one.
  RecordingDevice(void* handle, const Settings& settings, const MarkingTable& table, std::vector<int>& starts)
      : Quen50FiscalPrinter(handle, settings, table), starts_(starts) {}
  void init(int model, Ports::AbstractPort* port, const KKTParameter* parameters,
            const unsigned char* pattern) override {
    // Recorded before the base class runs, so a start that throws is counted too.
    starts_.push_back(model);
    Quen50FiscalPrinter::init(model, port, parameters, pattern);
  }

 private:
  std::vector<int>& starts_;
};

TEST_F(DetectorTest, StartUpThatNamesAnotherModelStartsTheSameDeviceAgain) {
  reg.setHandler(0xC3, [](const P5Sim::Bytes& command) { return P5Sim::echoWithModel(command, 67); });
  std::vector<int> starts;
  QuenProtocolDetector::setDeviceFactory([&](void* handle, const Settings& s, const MarkingTable& table) {
    return new RecordingDevice(handle, s, table, starts);
  });
  QuenProtocolDetector detector(nullptr, settings);
  // The constructor has already made a device through the factory; from here the list holds only
  // what open starts.
  starts.clear();
  detector.open();
  // The device starts as 500, the register names 67, and init runs a second time with 67.
  EXPECT_EQ(starts, (std::vector<int>{500, 67}));
  EXPECT_TRUE(detector.isOpened());
  EXPECT_EQ(detector.fiscalPrinter()->getDeviceModel(), 67);
}

TEST_F(DetectorTest, StartUpThatNamesModelZeroIsUnsupportedModel) {
  // A device code the driver does not know.
  reg.setHandler(0xC3, [](const P5Sim::Bytes& command) { return P5Sim::echoWithModel(command, 58); });
  std::vector<int> starts;
  QuenProtocolDetector::setDeviceFactory([&](void* handle, const Settings& s, const MarkingTable& table) {
    return new RecordingDevice(handle, s, table, starts);
  });
  QuenProtocolDetector detector(nullptr, settings);
  EXPECT_EQ(errorCodeOf([&] { detector.open(); }), 269);
  EXPECT_FALSE(detector.isOpened());
  // The list was not cleared after construction, so the single entry shows both that the
  // constructor starts nothing and that the failed start is not repeated.
  EXPECT_EQ(starts.size(), 1u);
}

TEST_F(DetectorTest, ReopenKeepsTheCheckedMarkingCodes) {
  QuenProtocolDetector detector(nullptr, settings);
  detector.open();
  // Codes checked on this register, whose serial number start-up read.
  MarkingTable table;
  table.updateSerialNumber(detector.fiscalPrinter()->getSerialNumber());
  MarkingCode code;
  code.code = Utils::CmdBuf::fromString(std::string("0104604060006000"));
  table.append(code);
  table.accept(15);
  detector.fiscalPrinter()->setMarkingTable(table);
  detector.close();
  detector.open();
  // The second open made a new device object, so a count of 1 means the table was carried over
  // from the old one.
  EXPECT_EQ(detector.fiscalPrinter()->markingTable().count(), 1);
}

TEST_F(DetectorTest, HandleOpensTheRegisterThroughTheModelTable) {
  // Must come before reset, which needs the model table's binding to arrive at this detector.
  registerQuenProtocolDetector();
  FiscalPrinterHandle handle(false);
  handle.reset(settings);
  ASSERT_NE(dynamic_cast<QuenProtocolDetector*>(handle.detector()), nullptr);
  handle.open();
  EXPECT_TRUE(handle.isOpened());
  EXPECT_TRUE(handle.detector()->isOpened());
  Utils::Properties in, out, user;
  // The call reaches the protocol-5 device object, which asks the register.
  EXPECT_NE(errorCodeOf([&] { handle.impl()->continuePrint(in, out, user); }), 11);
  handle.close();
  EXPECT_FALSE(handle.detector()->isOpened());

  reg.setProbeReply(P5Sim::ProbeReply::Silent);
  // The handle is used again after a close; the detector's code 2 comes through it unchanged.
  EXPECT_EQ(errorCodeOf([&] { handle.open(); }), 2);
  EXPECT_FALSE(handle.isOpened());
}

TEST(ModelDescriptionsTest, RowsAndLookup) {
  const auto rows = modelDescriptions();
  // A row added to or removed from the table has to change this count as well.
  EXPECT_EQ(rows.size(), 33u);
  EXPECT_EQ(rows.front().model, 0);
  std::set<int> models;
  for (const auto& row : rows) models.insert(row.model);
  EXPECT_EQ(models.size(), rows.size());  // no model twice
  for (int model : {48, 57, 72, 75, 86, 99}) EXPECT_TRUE(models.count(model)) << model;
  const FiscalPrinterDescription automatic = describeModel(500);
  EXPECT_EQ(automatic.parameters, nullptr);
  EXPECT_EQ(automatic.pattern, nullptr);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
