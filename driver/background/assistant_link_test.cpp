// The assistant link of a handle opened through the C interface on the
// simulated register, driven by a fake assistant program on a loopback port of its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "driver/background/assistant_routine.h"
#include "driver/background/background_services.h"
#include "driver/background/fake_assistant_test_util.h"
#include "driver/capi/libplix10.h"
#include "driver/frame/fiscal_printer.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/logging/logger.h"
#include "driver/params/json_reader.h"
#include "driver/platform/host_platform.h"
#include "driver/ports/port_factory.h"
#include "driver/ports/posix_tcp_port.h"
#include "driver/protocol5/link/quen_protocol_detector.h"
#include "driver/utils/time_utils.h"
#include "tests/p5/model_register_fixture.h"

namespace Plix10::FiscalPrinter::Assistant {
namespace {

using namespace std::chrono_literals;
using Testing::FakeAssistant;

constexpr int kTestStepMs = 50;

// The monotonic clock moved by the test, for the ping watch.
std::atomic<uint32_t> fakeTick{1000};
uint32_t readFakeTick() { return fakeTick.load(); }

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds deadline = 20s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

Json::Value parsed(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(Utils::JsonUtils::parseJson(text, value)) << text;
  return value;
}

class AssistantLinkTest : public P5Test::ModelRegisterTest {
 protected:
  static void SetUpTestSuite() {
    Quen::registerQuenProtocolDetector();
    Background::bindBackgroundServices();
  }
  void SetUp() override {
    unsetenv("VKD10_AO_CONFIG");
    // Monitoring stays off: these tests are about the link.
    setenv("VKD10_AO_CONFIG", "1", 1);
    AssistantRoutine::setStepForTesting(kTestStepMs);
    ASSERT_TRUE(agent.listening()) << "the fake assistant cannot listen";
    P5Test::ModelRegisterTest::SetUp();
    configure(500);
    ASSERT_TRUE(agent.accept());
  }
  void TearDown() override {
    P5Test::ModelRegisterTest::TearDown();
    if (heldPort_ >= 0) ::close(heldPort_);
    AssistantRoutine::setStepForTesting(0);
    Utils::TimeUtils::setTickSource(nullptr);
  }

  FiscalPrinterHandle& object() { return *static_cast<FiscalPrinterHandle*>(handle); }
  Json::Value ask(const std::string& request) { return parsed(agent.ask(request)); }
  int statusQuery() {
    libplix_set_param_int(handle, LIBPLIX_PARAM_DATA_TYPE, LIBPLIX_DT_STATUS);
    libplix_query_data(handle);
    return libplix_error_code(handle);
  }

  // Stops the register and keeps its port bound without a listen: the
  // handle's connections are then refused, where a port merely released
  // could be given to another test program's register meanwhile.
  void stopTheRegister() {
    server.stop();
    heldPort_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::bind(heldPort_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0)
        << "the register's port was taken as soon as it stopped";
  }

  FakeAssistant agent;
  int heldPort_ = -1;
};

TEST_F(AssistantLinkTest, ProtocolVersionAnswerIsStyledWithSortedKeys) {
  EXPECT_EQ(agent.ask(R"({"Request":"GetProtocolVer"})"),
            "{\n   \"ProrocolVer\" : \"1.0\",\n   \"Result\" : 0,\n   \"ResultDescription\" : \"Ok\"\n}\n");
}

TEST_F(AssistantLinkTest, RequestsAreFramedByTheirBraces) {
  // Split over writes: answered once the braces balance.
  ASSERT_TRUE(agent.send(R"({"Request":)"));
  ASSERT_TRUE(agent.send(R"("GetProtocolVer"})"));
  EXPECT_EQ(parsed(agent.answer())["Result"].asInt(), 0);
  // Two in one write: the first is answered, the second discarded.
  const std::string both = agent.ask(R"({"Request":"GetProtocolVer"}{"Request":"Nope"})");
  EXPECT_EQ(parsed(both)["ProrocolVer"].asString(), "1.0");
  // A closing brace first drops the bytes of that read, the request behind
  // it included (20 steps of silence), and the link goes on.
  ASSERT_TRUE(agent.send(R"(}{{"Request":"Ping","Status":"Work"})"));
  EXPECT_EQ(agent.answer(20 * std::chrono::milliseconds(kTestStepMs)), "");
  EXPECT_EQ(ask(R"({"Request":"GetProtocolVer"})")["ProrocolVer"].asString(), "1.0");
  // A message with an unbalanced brace does not hold up the link.
  EXPECT_EQ(ask(R"({"Request":"Nope","Message":"{"})")["Result"].asInt(), 6);
  EXPECT_EQ(ask(R"({"Request":"GetProtocolVer"})")["Result"].asInt(), 0);
}

TEST_F(AssistantLinkTest, ErrorAnswers) {
  const Json::Value unknown = ask(R"({"Request":"Nope"})");
  EXPECT_EQ(unknown["Method"].asString(), "Nope");
  EXPECT_EQ(unknown["Result"].asInt(), 6);
  EXPECT_EQ(unknown["ResultDescription"].asString(), "Unknown method");

  const Json::Value typeError = ask(R"({"Request":{"x":1}})");
  EXPECT_EQ(typeError["Result"].asInt(), 7);
  EXPECT_EQ(typeError["ResultDescription"].asString(), "JSON parsing error");
  EXPECT_FALSE(typeError["JsonError"].asString().empty());

  EXPECT_EQ(agent.ask("[1, 2"), "null\n");  // brace-free text is whole; not JSON

  const Json::Value ping = ask(R"({"Request":"Ping"})");
  EXPECT_EQ(ping["Result"].asInt(), 9);
  EXPECT_EQ(ping["ResultDescription"].asString(), "Unknown state");
  EXPECT_EQ(ask(R"({"Request":"UnlockDevice"})")["Result"].asInt(), 4);
}

TEST_F(AssistantLinkTest, DriverStatusEnvironmentAndSettings) {
  const Json::Value status = ask(R"({"Request":"GetDriverStatus"})");
  EXPECT_EQ(status["ProcessId"].asUInt(), static_cast<unsigned>(getpid()));
  EXPECT_TRUE(status.isMember("DriverVer"));
  EXPECT_TRUE(status.isMember("DriverPath"));
  EXPECT_TRUE(status.isMember("LogDirectory"));
  EXPECT_TRUE(status.isMember("LogConfigDirectory"));

  setenv("VKD10_STAT_DEBUG", "on", 1);
  const Json::Value environment = ask(R"({"Request":"GetEnvironmentVariables"})")["EnvironmentVariables"];
  unsetenv("VKD10_STAT_DEBUG");
  EXPECT_EQ(environment.getMemberNames(), (std::vector<std::string>{"VKD10_HOME", "VKD10_LOG_CONFIG_FILE",
                                                                    "VKD10_SCRIPTS_PATH", "VKD10_STAT_DEBUG"}));
  EXPECT_EQ(environment["VKD10_STAT_DEBUG"].asString(), "on");

  const Json::Value settings = ask(R"({"Request":"GetDriverSettings"})")["DriverSettings"];
  EXPECT_EQ(settings["IPPort"].asInt(), port);
  EXPECT_TRUE(settings.isMember("AccessPassword"));  // the assistant needs them
}

TEST_F(AssistantLinkTest, LogLeavesThePasswordsOut) {
  ASSERT_EQ(libplix_set_settings(
                handle, (L"{\"Model\":500,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" + std::to_wstring(port) +
                         L",\"AccessPassword\":\"s3cr3tA\","
                         L"\"UserPassword\":\"s3cr3tU\"}")
                            .c_str()),
            0);
  std::mutex mutex;
  std::vector<std::wstring> lines;
  Logger::instance().setLineObserver([&](const Logger::Line& line) {
    if (line.category != "Assistant") return;
    std::lock_guard lock(mutex);
    lines.push_back(line.message);
  });
  const Json::Value settings = ask(R"({"Request":"GetDriverSettings"})")["DriverSettings"];
  Logger::instance().setLineObserver(nullptr);
  EXPECT_EQ(settings["AccessPassword"].asString(), "s3cr3tA");
  bool settingsLogged = false;
  for (const std::wstring& line : lines) {
    EXPECT_EQ(line.find(L"s3cr3t"), std::wstring::npos) << line;
    settingsLogged = settingsLogged || line.rfind(L"< DriverSettings = ", 0) == 0;
    EXPECT_EQ(line.find(L'\n'), std::wstring::npos);
  }
  EXPECT_TRUE(settingsLogged);
}

TEST_F(AssistantLinkTest, DeniedCallsFailWithOneUntilUnlocked) {
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(ask(R"({"Request":"LockDevice"})")["Result"].asInt(), 5);  // no MethodCalls
  EXPECT_FALSE(object().isLockDriver());

  const Json::Value locked = ask(R"({"Request":"LockDevice","MethodCalls":"deny"})");
  EXPECT_EQ(locked["Result"].asInt(), 0);
  EXPECT_TRUE(locked["DriverSettings"].isObject());
  EXPECT_EQ(statusQuery(), LIBPLIX_ERROR_CONNECTION_DISABLED);
  EXPECT_EQ(ask(R"({"Request":"Ping","Status":"Work"})")["Status"].asString(), "Locked");

  EXPECT_EQ(ask(R"({"Request":"UnlockDevice"})")["Result"].asInt(), 0);
  EXPECT_EQ(statusQuery(), 0);
  EXPECT_EQ(ask(R"({"Request":"Ping","Status":"Work"})")["Status"].asString(), "Unlocked");
}

TEST_F(AssistantLinkTest, WaitModeHoldsCallsUntilUnlocked) {
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  ASSERT_EQ(ask(R"({"Request":"LockDevice","MethodCalls":"wait"})")["Result"].asInt(), 0);
  std::atomic<bool> done{false};
  auto call = std::async(std::launch::async, [&] {
    const int code = statusQuery();
    done = true;
    return code;
  });
  // Whatever has happened so far, the call cannot have passed the lock.
  EXPECT_EQ(ask(R"({"Request":"Ping","Status":"Work"})")["Status"].asString(), "Locked");
  EXPECT_FALSE(done.load());
  EXPECT_EQ(ask(R"({"Request":"UnlockDevice"})")["Result"].asInt(), 0);
  ASSERT_EQ(call.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(call.get(), 0);
}

TEST_F(AssistantLinkTest, LockChecksTheCacheAndTheRegister) {
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  // An open receipt in the cache refuses the lock whatever is required.
  object().impl()->assistantCache().setReceiptOpened(true);
  EXPECT_EQ(ask(R"({"Request":"LockDevice","MethodCalls":"deny"})")["Result"].asInt(), 3);
  object().impl()->assistantCache().setReceiptOpened(false);
  EXPECT_FALSE(object().isLockDriver());

  // An open shift on the register refuses only a lock that requires it closed.
  model.with([](P5Sim::RegisterState& s) {
    s.status.shiftOpen = true;
    s.fiscalStorage.shift.open = true;
  });
  const Json::Value refused = ask(R"({"Request":"LockDevice","MethodCalls":"deny","RequireClosedSession":true})");
  EXPECT_EQ(refused["Result"].asInt(), 2);
  EXPECT_EQ(refused["ResultDescription"].asString(), "Session is opened");
  EXPECT_FALSE(object().isLockDriver());
  EXPECT_EQ(ask(R"({"Request":"LockDevice","MethodCalls":"deny"})")["Result"].asInt(), 0);
  EXPECT_TRUE(object().isLockDriver());
  EXPECT_EQ(ask(R"({"Request":"UnlockDevice"})")["Result"].asInt(), 0);
}

// An unreachable register is not an open shift or receipt of the agent's.
TEST_F(AssistantLinkTest, UnreachableRegisterIsEcrNotAvailable) {
  stopTheRegister();
  for (const char* request : {R"({"Request":"LockDevice","MethodCalls":"deny","RequireClosedSession":true})",
                              R"({"Request":"LockDevice","MethodCalls":"wait"})"}) {
    const Json::Value answer = ask(request);
    EXPECT_EQ(answer["Result"].asInt(), 1) << request;
    EXPECT_EQ(answer["ResultDescription"].asString(), "ECR is not available") << request;
  }
  EXPECT_FALSE(object().isLockDriver());
}

TEST_F(AssistantLinkTest, LostConnectionGivesTheLockBack) {
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  ASSERT_EQ(ask(R"({"Request":"LockDevice","MethodCalls":"deny"})")["Result"].asInt(), 0);
  agent.dropConnection();
  EXPECT_TRUE(eventually([&] { return !object().isLockDriver(); }));
  EXPECT_EQ(statusQuery(), 0);
  ASSERT_TRUE(agent.accept());  // the next step connects again
  EXPECT_EQ(ask(R"({"Request":"GetProtocolVer"})")["Result"].asInt(), 0);
}

TEST_F(AssistantLinkTest, PingWatchUnlocksOrLocksAgainDenyingCalls) {
  Utils::TimeUtils::setTickSource(&readFakeTick);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  ASSERT_EQ(ask(R"({"Request":"LockDevice","MethodCalls":"wait"})")["Result"].asInt(), 0);
  fakeTick += 4999;
  EXPECT_EQ(ask(R"({"Request":"GetProtocolVer"})")["Result"].asInt(), 0);
  EXPECT_TRUE(object().isLockDriver());
  fakeTick += 1;  // 5000 ms without a "Work" ping
  EXPECT_TRUE(eventually([&] { return !object().isLockDriver(); }));
  EXPECT_EQ(statusQuery(), 0);

  // With the register gone, the watch takes the lock again, denying calls.
  ASSERT_EQ(ask(R"({"Request":"LockDevice","MethodCalls":"wait"})")["Result"].asInt(), 0);
  stopTheRegister();
  fakeTick += 6000;
  EXPECT_TRUE(eventually([&] { return statusQuery() == LIBPLIX_ERROR_CONNECTION_DISABLED; }));
  EXPECT_TRUE(object().isLockDriver());
}

TEST_F(AssistantLinkTest, QrCodeIsPrintedOnlyWithoutTheLock) {
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  layer.clearCommands();
  const Json::Value printed = ask(R"({"Request":"PrintQRCode","Message":"https://x/{"})");
  EXPECT_EQ(printed["Result"].asInt(), 10);
  EXPECT_EQ(printed["ResultDescription"].asString(), "Qr code print command is accepted");
  EXPECT_FALSE(layer.codes(P5Sim::kFiscalChannel).empty());

  for (const char* mode : {"deny", "wait"}) {
    ASSERT_EQ(ask(std::string(R"({"Request":"LockDevice","MethodCalls":")") + mode + "\"}")["Result"].asInt(), 0);
    layer.clearCommands();
    EXPECT_EQ(ask(R"({"Request":"PrintQRCode","Message":"x"})")["Result"].asInt(), 10) << mode;
    EXPECT_TRUE(layer.codes(P5Sim::kFiscalChannel).empty()) << mode;
    ASSERT_EQ(ask(R"({"Request":"UnlockDevice"})")["Result"].asInt(), 0);
  }
}

TEST_F(AssistantLinkTest, DeviceStatusNeedsAConnectedRegister) {
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  object().impl()->assistantCache().setSerialNumber(L"00106300000001");
  object().impl()->assistantCache().setRealModel(57);
  Json::Value status = ask(R"({"Request":"GetDeviceStatusVariables"})");
  EXPECT_EQ(status["Result"].asInt(), 0);
  EXPECT_EQ(status["SerialNumber"].asString(), "00106300000001");
  EXPECT_EQ(status["Model"].asInt(), 57);
  for (const char* member : {"FnSerialNumber", "UIN", "MAC", "Firmware", "FatalErrorFlag", "IsSessionOpened",
                             "IsReceiptOpened", "IsFiscal", "IsFnFiscal"}) {
    EXPECT_TRUE(status.isMember(member)) << member;
  }
  ASSERT_EQ(libplix_close(handle), 0);
  status = ask(R"({"Request":"GetDeviceStatusVariables"})");
  EXPECT_EQ(status.getMemberNames(), (std::vector<std::string>{"Result", "ResultDescription"}));
  EXPECT_EQ(status["Result"].asInt(), 1);
}

// What the assistant sees is what start-up read from the register itself:
// nobody fills the cache by hand here.
TEST_F(AssistantLinkTest, DeviceStatusAnswersTheIdentityReadAtOpen) {
  model.with([](P5Sim::RegisterState& s) {
    s.identity.serialNumber = P5Sim::bytesOf("00106900000777");
    s.startup.uin = P5Sim::bytesOf("UIN-7777");
  });
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  const Json::Value status = ask(R"({"Request":"GetDeviceStatusVariables"})");
  EXPECT_EQ(status["Result"].asInt(), 0);
  EXPECT_EQ(status["SerialNumber"].asString(), "00106900000777");
  EXPECT_EQ(status["Model"].asInt(), 69);  // the register's own code, found by the automatic model
  EXPECT_EQ(status["UIN"].asString(), "UIN-7777");
  EXPECT_EQ(status["MAC"].asString(), "00:1A:2B:3C:4D:5E");
  EXPECT_EQ(status["FnSerialNumber"].asString(), "9999078900012345");
  EXPECT_EQ(status["Firmware"].asString(), "5.8.2");
}

TEST_F(AssistantLinkTest, DestroyingTheHandleEndsTheLinkPromptlyAndUnlocks) {
  ASSERT_EQ(ask(R"({"Request":"LockDevice","MethodCalls":"deny"})")["Result"].asInt(), 0);
  auto destroyed = std::async(std::launch::async, [&] { libplix_destroy(&handle); });
  ASSERT_EQ(destroyed.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(agent.closedByLink());
}

// A program of another user on the port gets nothing: the link behaves as
// if nothing listened.
class StrangerPlatform : public Utils::LinuxHostPlatform {
 public:
  std::optional<unsigned> loopbackServerOwner(int, int) override { return processUser() + 4242; }
};

TEST(AssistantLinkPeer, ProgramOfAnotherUserIsNotTalkedTo) {
  unsetenv("VKD10_AO_CONFIG");
  setenv("VKD10_AO_CONFIG", "1", 1);
  AssistantRoutine::setStepForTesting(kTestStepMs);
  Quen::registerQuenProtocolDetector();
  Background::bindBackgroundServices();
  Utils::setHostPlatform(std::make_shared<StrangerPlatform>());
  FakeAssistant agent;
  ASSERT_TRUE(agent.listening());
  libplix_handle handle = nullptr;
  ASSERT_EQ(libplix_create(&handle), 0);
  ASSERT_TRUE(agent.accept());
  agent.send(R"({"Request":"GetDriverSettings"})");
  EXPECT_TRUE(agent.closedByLink());
  libplix_destroy(&handle);
  Utils::setHostPlatform(nullptr);
  AssistantRoutine::setStepForTesting(0);
}

TEST(AssistantLinkSwitch, OwnHandleAndBitTwoMakeNoLink) {
  Quen::registerQuenProtocolDetector();
  libplix_handle handle = nullptr;
  setenv("VKD10_AO_CONFIG", "3", 1);
  ASSERT_EQ(libplix_create(&handle), 0);
  struct Case {
    const char* config;
    bool own;
    bool runs;
  } cases[] = {{"2", false, false}, {"3", false, false}, {"6", false, false},
               {"1", true, false},  {"1", false, true},  {"", false, true}};
  for (const Case& c : cases) {
    setenv("VKD10_AO_CONFIG", c.config, 1);
    AssistantRoutine link(*static_cast<FiscalPrinterHandle*>(handle), c.own);
    EXPECT_EQ(link.isRunning(), c.runs) << c.config << " own " << c.own;
  }
  setenv("VKD10_AO_CONFIG", "3", 1);
  libplix_destroy(&handle);
}

// A handle may go at any moment of its link's step: while the link connects
// to nothing, connects to a program that does not answer, or reads. The link
// only wakes its thread and closes the port after that thread has ended, so
// that the race checker finds no descriptor closed under the thread's waits.
TEST(AssistantLinkStop, ALinkStoppedAtAnyMomentOfItsStepLeavesItsPortToItsThread) {
  Quen::registerQuenProtocolDetector();
  setenv("VKD10_AO_CONFIG", "3", 1);
  libplix_handle handle = nullptr;
  ASSERT_EQ(libplix_create(&handle), 0);
  setenv("VKD10_AO_CONFIG", "1", 1);
  AssistantRoutine::setStepForTesting(1);
  FiscalPrinterHandle& object = *static_cast<FiscalPrinterHandle*>(handle);
  for (const bool programListens : {false, true}) {
    std::optional<FakeAssistant> agent;
    if (programListens) {
      agent.emplace();
      ASSERT_TRUE(agent->listening()) << "the fake assistant cannot listen";
    }
    for (int round = 0; round < 100; ++round) {
      AssistantRoutine link(object, false);
      ASSERT_TRUE(link.isRunning());
      if (round % 2) std::this_thread::yield();  // now and then a step further
    }
    EXPECT_FALSE(object.isLockDriver()) << programListens;
  }
  AssistantRoutine::setStepForTesting(0);
  setenv("VKD10_AO_CONFIG", "3", 1);
  libplix_destroy(&handle);
}

// The link's TCP port with reads that wait far longer than the link's own
// 300 ms, so that a read in progress ends at once only when the stop wakes it.
class LongReadPort : public Ports::PosixTcpPort {
 public:
  static constexpr int kReadTimeoutMs = 20000;

  explicit LongReadPort(const std::string& tag) : PosixTcpPort(tag) {}
  void setWaitTimeouts(int, int interval, int multiplier) override {
    PosixTcpPort::setWaitTimeouts(kReadTimeoutMs, interval, multiplier);
  }
  int read(unsigned char* buffer, int size) override {
    ++readsBegun;
    const int count = PosixTcpPort::read(buffer, size);
    lastRead = count;
    ++readsEnded;
    return count;
  }
  static inline std::atomic<int> readsBegun{0};
  static inline std::atomic<int> readsEnded{0};
  static inline std::atomic<int> lastRead{0};
};

struct LongReadPorts : Ports::PosixPortFactory {
  Ports::TcpPort* createTcpPort(bool fast, const std::string& tag) override {
    return fast ? PosixPortFactory::createTcpPort(fast, tag) : new LongReadPort(tag);
  }
};

TEST(AssistantLinkStop, TheStopCutsAReadInProgressShort) {
  Quen::registerQuenProtocolDetector();
  setenv("VKD10_AO_CONFIG", "3", 1);
  libplix_handle handle = nullptr;
  ASSERT_EQ(libplix_create(&handle), 0);
  FakeAssistant agent;  // accepts and never asks
  ASSERT_TRUE(agent.listening()) << "port 6400 is taken";
  Ports::setPortFactory(std::make_unique<LongReadPorts>());
  setenv("VKD10_AO_CONFIG", "1", 1);
  LongReadPort::readsBegun = 0;
  LongReadPort::readsEnded = 0;
  {
    AssistantRoutine link(*static_cast<FiscalPrinterHandle*>(handle), false);
    ASSERT_TRUE(link.isRunning());
    ASSERT_TRUE(agent.accept());
    const auto deadline = std::chrono::steady_clock::now() + FakeAssistant::kDeadline;
    while (LongReadPort::readsBegun == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_EQ(LongReadPort::readsBegun, 1);
  }
  // The read that ran when the link went ended by the wake, not by its time.
  EXPECT_EQ(LongReadPort::readsEnded, 1);
  EXPECT_EQ(LongReadPort::lastRead, -1);
  Ports::setPortFactory(nullptr);
  setenv("VKD10_AO_CONFIG", "3", 1);
  libplix_destroy(&handle);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Assistant
