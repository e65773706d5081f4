#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/frame/host_terminals.h"
#include "driver/frame/operation_test_support.h"
#include "driver/params/property.h"
#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "tools/p5sim/result_codes.h"
#include "tools/p5sim/sim_serial_port.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

std::vector<int> serviceOperationPauses;
void recordServiceOperationPause(int milliseconds) { serviceOperationPauses.push_back(milliseconds); }

class ServiceOperationsTest : public Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    serviceOperationPauses.clear();
    start(kSomeRealModel);
    device->setSleep(recordServiceOperationPause);
    layer.clearCommands();
  }
  ~ServiceOperationsTest() override {
    in.reset();
    out.reset();
  }
  template <class Value, class... Args>
  void add(Args&&... args) {
    in.append(std::make_unique<Value>(std::forward<Args>(args)...));
  }
  std::vector<std::vector<P5Sim::Bytes>> initialisations() { return model.state().startup.initialisations; }
  static std::string text(const P5Sim::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

  Utils::Properties in, out, user;
};

TEST_F(ServiceOperationsTest, PowerOffAndMgmSendTheirCommands) {
  device->poweroff(in, out, user);
  ASSERT_EQ(model.state().startup.powerOffs.size(), 1u);
  EXPECT_EQ(model.state().startup.powerOffs[0], std::vector<P5Sim::Bytes>{P5Sim::bytesOf("0")});
  device->initMGM(in, out, user);
  EXPECT_EQ(model.state().startup.mgmInits, 1);
  layer.refuse(kFiscal, "\x72\x88", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  EXPECT_NE(errorOf([&] { device->initMGM(in, out, user); }), 0);
}

TEST_F(ServiceOperationsTest, InitDeviceRefusesBadInputBeforeSending) {
  EXPECT_EQ(errorOf([&] { device->initDevice(in, out, user); }), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  add<Utils::StringProperty>(LIBPLIX_PARAM_SERIAL_NUMBER, L"0010610000999");
  add<Utils::StringProperty>(LIBPLIX_PARAM_MAC_ADDRESS, L"00:11:22:33:44");
  EXPECT_EQ(errorOf([&] { device->initDevice(in, out, user); }), LIBPLIX_ERROR_INVALID_MAC_ADDRESS);
  add<Utils::StringProperty>(LIBPLIX_PARAM_MAC_ADDRESS, L"00:11:22:33:44:GG");
  EXPECT_EQ(errorOf([&] { device->initDevice(in, out, user); }), LIBPLIX_ERROR_INVALID_MAC_ADDRESS);
  add<Utils::StringProperty>(LIBPLIX_PARAM_MAC_ADDRESS, L"");
  add<Utils::DateTimeProperty>(LIBPLIX_PARAM_DATE_TIME, std::numeric_limits<time_t>::max());
  EXPECT_EQ(errorOf([&] { device->initDevice(in, out, user); }), LIBPLIX_ERROR_INVALID_DATE_TIME);
  EXPECT_TRUE(initialisations().empty());
  EXPECT_TRUE(layer.codes(P5Sim::kSystemChannel).empty());
}

TEST_F(ServiceOperationsTest, InitDeviceSendsItsFieldsAndDoesNotWaitForAStandAloneRegister) {
  struct Case {
    const wchar_t* mac;
    int fullReset;  // -1: absent
    const char* macField;
    const char* flags;
  };
  const Case cases[] = {
      {L"", -1, "", "0"},
      {L"00:1a:2B:3c:4D:5e", 1, "\x00\x1A\x2B\x3C\x4D\x5E", "1"},
      {nullptr, 0, "", "0"},
  };
  for (const Case& c : cases) {
    in.reset();
    add<Utils::StringProperty>(LIBPLIX_PARAM_SERIAL_NUMBER, L"0010610000999");
    add<Utils::DateTimeProperty>(LIBPLIX_PARAM_DATE_TIME, 1768473000);  // 15.01.26 10:30:00
    if (c.mac) add<Utils::StringProperty>(LIBPLIX_PARAM_MAC_ADDRESS, c.mac);
    if (c.fullReset >= 0) add<Utils::BoolProperty>(LIBPLIX_PARAM_FULL_RESET, c.fullReset == 1);
    model.with([](P5Sim::RegisterState& s) { s.startup.initialisations.clear(); });
    layer.clearCommands();
    device->initDevice(in, out, user);
    const auto sent = initialisations();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 4u);
    EXPECT_EQ(text(sent[0][0]), "0010610000999");
    EXPECT_EQ(text(sent[0][1]), "150126103000");
    EXPECT_EQ(text(sent[0][2]), std::string(c.macField, c.mac && *c.mac ? 6 : 0));
    EXPECT_EQ(text(sent[0][3]), c.flags);
    // A stand-alone register is not waited for.
    EXPECT_TRUE(serviceOperationPauses.empty());
    EXPECT_TRUE(layer.codes(kFiscal).empty());
  }
}

TEST_F(ServiceOperationsTest, WriteDateTimeSendsTheLastOne) {
  EXPECT_EQ(errorOf([&] { device->writeDateTime(in, out, user); }), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  add<Utils::DateTimeProperty>(LIBPLIX_PARAM_DATE_TIME, 1700000000);
  add<Utils::DateTimeProperty>(LIBPLIX_PARAM_DATE_TIME, 1768473000);
  device->writeDateTime(in, out, user);
  EXPECT_EQ(model.state().startup.clockSets, std::vector<std::string>{"150126103000"});
  add<Utils::DateTimeProperty>(LIBPLIX_PARAM_DATE_TIME, std::numeric_limits<time_t>::max());
  EXPECT_EQ(errorOf([&] { device->writeDateTime(in, out, user); }), LIBPLIX_ERROR_INVALID_DATE_TIME);
  EXPECT_EQ(model.state().startup.clockSets.size(), 1u);
}

// Initialisation takes the register far longer than an ordinary command:
// the driver waits its own two minutes (scaled down here, as the link's
// other answer times are) instead of asking after the usual time whether
// the command still runs.
TEST_F(ServiceOperationsTest, InitDeviceWaitsTheRegistersTwoMinutes) {
  // The register's own time is no wait of the driver's: tests keep it.
  EXPECT_EQ(StartupTimings().initDeviceTimeout, 120000);
  EXPECT_EQ(StartupTimings::scaled(100).initDeviceTimeout, 120000);
  Quen50Timings timings = Quen50Timings::scaled(50);  // an ordinary command: 100 ms
  timings.commandTimeoutDivisor = 10;                 // initialisation: 12 s
  device->transport()->setTimings(timings);
  add<Utils::StringProperty>(LIBPLIX_PARAM_SERIAL_NUMBER, L"0010610000999");

  reg.addFault({P5Sim::FaultKind::DelayAnswer, P5Sim::kSystemChannel, 1000});
  reg.clearReceived();
  device->initDevice(in, out, user);
  EXPECT_EQ(initialisations().size(), 1u);
  constexpr int kTaskStatusChannel = 0xC2;
  for (const P5Sim::Frame& frame : reg.received()) EXPECT_NE(frame.destination, kTaskStatusChannel);

  // A register that never answers fails the operation once that time is up.
  timings.commandTimeoutDivisor = 1000;
  device->transport()->setTimings(timings);
  layer.onCommand(P5Sim::kSystemChannel, "\x2B\x80", [](const P5Sim::Command&) {
    P5Sim::Reply lost = P5Sim::Reply::ok();
    lost.silent = true;
    return lost;
  });
  EXPECT_NE(errorOf([&] { device->initDevice(in, out, user); }), 0);
}

TEST_F(ServiceOperationsTest, CertificationIsNeverAskedOutsideCertificationMode) {
  EXPECT_FALSE(device->isCertification());
  EXPECT_TRUE(layer.codes(kFiscal).empty());
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

// The printer inside a host terminal restarts after initialisation and may
// come back at another rate: the device finds it.
class HostTerminalInitTest : public Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    serviceOperationPauses.clear();
    setHostTerminalNames({{{"term-a"}, {"term-b"}, {"term-c"}, {"term-d"}, {"term-e"}, {"term-f"}}});
    platform.fake->properties["ro.product.device"] = "term-f";
  }
  void TearDown() override {
    if (device) device->close();
    device.reset();
    resetHostTerminalNames();
    Rig::TearDown();
  }
  void startSerial(int baudRate) {
    Settings settings;
    settings.BaudRate = baudRate;
    device = std::make_unique<Quen50FiscalPrinter>(nullptr, settings, MarkingTable());
    auto port = std::make_unique<P5Sim::SimSerialPort>(reg, events);
    port->open();
    serial = port.get();
    device->transport()->setTimings(Quen50Timings::scaled(50));
    device->setStartupTimings(StartupTimings::scaled(100));
    device->setSleep(recordServiceOperationPause);
    model.with([](P5Sim::RegisterState& s) { s.startup.deviceCode = 94; });
    device->init(94, port.release(), nullptr, nullptr);
    events.clear();
    layer.clearCommands();
  }
  // The register restarts after the command and listens at another rate.
  void comesBackAt(int rate) {
    layer.onCommand(P5Sim::kSystemChannel, "\x2B\x80", [this, rate](const P5Sim::Command&) {
      serial->answerOnlyAt(rate);
      return P5Sim::Reply::ok();
    });
  }
  void initDevice(bool waitForReboot = true) {
    // Owned: a failing initialisation must not leak the input.
    ::Plix10::FiscalPrinter::Testing::OwnedProperties in;
    Utils::Properties out, user;
    in.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_SERIAL_NUMBER, L"0010610000999"));
    if (!waitForReboot) in.append(std::make_unique<Utils::BoolProperty>(LIBPLIX_PARAM_WAIT_FOR_REBOOT, false));
    device->initDevice(in, out, user);
  }

  std::vector<std::string> events;
  P5Sim::SimSerialPort* serial = nullptr;
};

TEST_F(HostTerminalInitTest, ReconnectsThroughTheRatesAndKeepsTheOneThatAnswers) {
  // The process-wide list is built by the first reconnection: 9600 first,
  // then the usual fast rates.
  startSerial(9600);
  comesBackAt(57600);
  initDevice();
  EXPECT_EQ(serviceOperationPauses.front(), 30);  // the scaled 3 s before the first attempt
  // Each rate is tried on a closed port (the link may reopen it on its own
  // between two of them).
  std::vector<std::string> rates;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].rfind("rate ", 0) != 0) continue;
    rates.push_back(events[i]);
    ASSERT_GT(i, 0u);
    EXPECT_EQ(events[i - 1], "close");
    ASSERT_LT(i + 1, events.size());
    EXPECT_EQ(events[i + 1], "open");
  }
  EXPECT_EQ(rates, (std::vector<std::string>{"rate 9600", "rate 115200", "rate 57600"}));
  EXPECT_EQ(device->settings().BaudRate, 57600);
  // The final serial read.
  EXPECT_EQ(layer.codes(kFiscal).back(), "21");

  // Without waiting for the restart nothing is reopened.
  events.clear();
  initDevice(false);
  EXPECT_TRUE(events.empty());
}

// The register restarts after the command: its line goes dead, and it
// answers again only after a while, as the same model or as another.
TEST_F(HostTerminalInitTest, ReconnectsToARegisterThatRestarts) {
  for (std::optional<int> codeAfterRestart : {std::optional<int>(), std::optional<int>(93)}) {
    startSerial(115200);
    model.with([&](P5Sim::RegisterState& s) {
      s.startup.restarts = 0;
      s.startup.restartDelayMs = 300;
      s.startup.codeAfterRestart = codeAfterRestart;
    });
    StartupTimings timings = StartupTimings::scaled(100);
    timings.reconnectWindow = 60000;  // generous: the search ends once the register answers
    device->setStartupTimings(timings);
    initDevice();
    EXPECT_EQ(model.state().startup.restarts, 1);
    EXPECT_EQ(layer.codes(kFiscal).back(), "21");  // the final serial read, answered
    device->close();
  }
}

TEST_F(HostTerminalInitTest, ARegisterThatNeverComesBackFailsTheOperation) {
  startSerial(115200);
  comesBackAt(1200);
  device->setStartupTimings([] {
    StartupTimings t = StartupTimings::scaled(100);
    t.reconnectWindow = 1;
    return t;
  }());
  EXPECT_EQ(errorOf([&] { initDevice(); }), LIBPLIX_ERROR_NO_CONNECTION);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
