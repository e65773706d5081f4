// The wake-up of the built-in registers of host terminals, over a serial
// line that answers only at chosen speeds. The line is the simulated
// register behind a serial port of the test's port factory.
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "driver/frame/host_terminals.h"
#include "driver/platform/host_platform.h"
#include "driver/ports/port_factory.h"
#include "driver/ports/serial_port.h"
#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/link/quen_protocol_detector.h"
#include "driver/utils/exception.h"
#include "tools/p5sim/startup_commands.h"
#include "tools/p5sim/tcp_server.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

struct Line {
  P5Sim::Register reg;
  std::set<int> answeringSpeeds;
  std::mutex mutex;
  std::vector<std::pair<int, size_t>> writes;  // speed and size of each write
  int opens = 0;
  // What was done to the port, in order: "open", "write", "read", "purge", "close".
  std::vector<std::string> events;
};

class SimSerialPort : public Ports::SerialPort {
 public:
  explicit SimSerialPort(Line& line) : line_(line) {}
  int subtype() const override { return 0; }
  void open() override {
    std::lock_guard<std::mutex> guard(line_.mutex);
    ++line_.opens;
    line_.events.push_back("open");
    line_.reg.reconnect();
    opened_ = true;
  }
  void close() override {
    note("close");
    opened_ = false;
  }
  bool isOpened() const override { return opened_; }
  int write(const unsigned char* data, int size) override {
    if (!opened_) return -1;
    {
      std::lock_guard<std::mutex> guard(line_.mutex);
      line_.events.push_back("write");
      line_.writes.emplace_back(baudRate(), static_cast<size_t>(size));
      heard_ = line_.answeringSpeeds.count(baudRate()) > 0;
    }
    // At a wrong speed the register hears noise and says nothing.
    if (heard_) line_.reg.feed(data, static_cast<size_t>(size));
    return size;
  }
  int read(unsigned char* buffer, int size) override {
    if (!opened_) return -1;
    note("read");
    if (!heard_) return 0;
    return line_.reg.take(buffer, size, timeout(), returnIfNoData());
  }
  void purge(bool) override { note("purge"); }
  bool isWithIntegrityControl() const override { return false; }
  void applyWaitTimeouts() override {}

 private:
  void note(const char* event) {
    std::lock_guard<std::mutex> guard(line_.mutex);
    line_.events.push_back(event);
  }

  Line& line_;
  std::atomic<bool> opened_{false};
  std::atomic<bool> heard_{false};
};

// The line of the running test. The factory is installed once for the whole
// program (the port layer keeps every factory it was given) and otherwise
// makes the ordinary ports.
std::atomic<Line*> currentLine{nullptr};

class SimSerialFactory : public Ports::PosixPortFactory {
 public:
  Ports::SerialPort* createSerialPort() override { return new SimSerialPort(*currentLine.load()); }
};

class WakeUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The start-up of a terminal's model asks the register its serial number.
    line.reg.setHandler(0xC3, [](const P5Sim::Bytes& command) { return P5Sim::echoWithModel(command); });
    Ports::setPortFactory(std::make_unique<SimSerialFactory>());
    currentLine = &line;
    HostTerminalNames names;
    names[static_cast<size_t>(HostTerminal::KavroA)] = {"terminal-a"};
    names[static_cast<size_t>(HostTerminal::KavroB)] = {"terminal-b"};
    names[static_cast<size_t>(HostTerminal::KavroC)] = {"terminal-c"};
    setHostTerminalNames(names);
  }
  void TearDown() override {
    Ports::setPortFactory(nullptr);
    currentLine = nullptr;
    resetHostTerminalNames();
    Utils::setHostPlatform(std::make_shared<Utils::LinuxHostPlatform>());
  }
  void onTerminal(const std::string& device) {
    Utils::setHostPlatform(
        std::make_shared<Utils::LinuxHostPlatform>([device](const std::string& name) -> std::optional<std::string> {
          if (name == "ro.product.device") return device;
          return std::nullopt;
        }));
  }
  Settings serialAt(int baudRate) {
    Settings settings;
    settings.Port = kPortCom;
    settings.ComFile = L"/dev/ttyMT1";
    settings.BaudRate = baudRate;
    return settings;
  }
  // The speed and size of each write before the device's own frames.
  std::vector<std::pair<int, size_t>> knocks() {
    std::lock_guard<std::mutex> guard(line.mutex);
    std::vector<std::pair<int, size_t>> result;
    for (const auto& write : line.writes) {
      if (write.second != 19 && write.second != 31) break;
      result.push_back(write);
    }
    return result;
  }
  int codeOfOpen(QuenProtocolDetector& detector) {
    try {
      detector.open();
    } catch (const Utils::Exception& e) {
      return e.code();
    }
    return 0;
  }

  Line line;
};

using Knocks = std::vector<std::pair<int, size_t>>;

TEST_F(WakeUpTest, TerminalBTriesItsSpeedsThenProbesAtTheOneThatAnswered) {
  onTerminal("terminal-b");
  line.answeringSpeeds = {57600};
  QuenProtocolDetector detector(nullptr, serialAt(9600));
  EXPECT_EQ(codeOfOpen(detector), 0);
  EXPECT_TRUE(detector.isOpened());
  EXPECT_EQ(knocks(), (Knocks{{9600, 19}, {115200, 19}, {57600, 19}, {57600, 19}}));
}

TEST_F(WakeUpTest, TerminalCWithoutAnyAnswerIsNoConnection) {
  onTerminal("terminal-c");
  QuenProtocolDetector detector(nullptr, serialAt(57600));
  EXPECT_EQ(codeOfOpen(detector), 2);
  EXPECT_EQ(knocks(), (Knocks{{57600, 19}, {115200, 19}}));
}

TEST_F(WakeUpTest, TerminalAAnswerSkipsTheProbe) {
  onTerminal("terminal-a");
  line.answeringSpeeds = {57600};
  QuenProtocolDetector detector(nullptr, serialAt(4800));
  LinkTest::LogLines log;
  EXPECT_EQ(codeOfOpen(detector), 0);
  EXPECT_EQ(knocks(), (Knocks{{4800, 31}, {115200, 31}, {57600, 31}}));
  EXPECT_EQ(log.find("FiscalPrinter", L"Попытка включить устройство"),
            (std::vector<std::wstring>{L"600|Попытка включить устройство на скорости 4800, прочитано 0 байт... ",
                                       L"600|Попытка включить устройство на скорости 115200, прочитано 0 байт... ",
                                       L"600|Попытка включить устройство на скорости 57600, прочитано 1 байт... "}));
  EXPECT_TRUE(log.has("FiscalPrinter", Logger::Info, L"Интерфейс COM: /dev/ttyMT1, 4800 бод"));
  EXPECT_EQ(log.find("FiscalPrinter", L"Переоткрытие COM-порта после пробной посылки и очистки буфера...").size(), 1u);
  // The frame that woke it, byte for byte.
  const P5Sim::Bytes sent = line.reg.rawInput();
  ASSERT_GE(sent.size(), 31u);
  EXPECT_EQ(LinkTest::hex(P5Sim::Bytes(sent.begin(), sent.begin() + 31)),
            "24 40 0D 00 20 01 F7 40 74 65 73 74 65 FE 07 00 33 C1 01 15 00 00 CE 01 86 FE 01 00 00 C4 02");
}

// The terminal A's speeds: the configured one, then 115200, 57600 and 4800
// unless it is one of them.
TEST_F(WakeUpTest, TerminalATriesEachOfItsSpeedsOnce) {
  struct Case {
    int configured;
    std::set<int> answering;
    int code;
    Knocks knocks;
  };
  const Case kCases[] = {
      {9600, {4800}, 0, {{9600, 31}, {115200, 31}, {57600, 31}, {4800, 31}}},
      {9600, {}, 2, {{9600, 31}, {115200, 31}, {57600, 31}, {4800, 31}}},
      {115200, {}, 2, {{115200, 31}, {57600, 31}, {4800, 31}}},
      {57600, {57600}, 0, {{57600, 31}}},
  };
  onTerminal("terminal-a");
  for (const Case& c : kCases) {
    {
      std::lock_guard<std::mutex> guard(line.mutex);
      line.writes.clear();
      line.answeringSpeeds = c.answering;
    }
    QuenProtocolDetector detector(nullptr, serialAt(c.configured));
    EXPECT_EQ(codeOfOpen(detector), c.code) << c.configured;
    EXPECT_EQ(knocks(), c.knocks) << c.configured;
  }
}

TEST_F(WakeUpTest, PlainTerminalOverComProbesAndReopensThePort) {
  line.answeringSpeeds = {115200};
  QuenProtocolDetector detector(nullptr, serialAt(115200));
  EXPECT_EQ(codeOfOpen(detector), 0);
  EXPECT_EQ(knocks(), (Knocks{{115200, 19}}));
  // Opened for the probe, then purged of what followed the answer's first
  // byte, closed and opened again before the device starts.
  EXPECT_EQ(line.opens, 2);
  std::vector<std::string> events;
  {
    std::lock_guard<std::mutex> guard(line.mutex);
    events = line.events;
  }
  ASSERT_GE(events.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 6),
            (std::vector<std::string>{"open", "write", "read", "purge", "close", "open"}));
}

TEST_F(WakeUpTest, TerminalOverTcpGetsThePlainProbeOnly) {
  onTerminal("terminal-a");
  P5Sim::Register reg;
  reg.setHandler(0xC3, [](const P5Sim::Bytes& command) { return P5Sim::Answer{0x3030, command}; });
  P5Sim::TcpServer server(reg);
  Settings settings;
  settings.Port = kPortTcpIp;
  settings.IPAddress = L"127.0.0.1";
  settings.IPPort = server.start(0);
  ASSERT_GT(settings.IPPort, 0);
  QuenProtocolDetector detector(nullptr, settings);
  EXPECT_EQ(codeOfOpen(detector), 0);
  const P5Sim::Bytes sent = reg.rawInput();
  ASSERT_GE(sent.size(), 19u);
  EXPECT_EQ(LinkTest::hex(P5Sim::Bytes(sent.begin(), sent.begin() + 19)),
            "24 40 0D 00 20 01 F7 40 74 65 73 74 65 FE 01 00 00 C4 02");
  EXPECT_TRUE(knocks().empty());
  detector.close();
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
