/*
 * Tests the agent client against a real gRPC server on the loopback interface, while the
 * monitoring's timers run on a fake clock. The unary tests check the answers, the coded errors and
 * what reaches the log. The monitoring tests move the clock in steps of 10 s and count sleeps,
 * because a task that has asked for its next sleep has finished its previous round. Agent restarts
 * go to a runner that records the commands and reports success, so no service is touched.
 */
#include "nox/noxu/client/grpc/agent/agent_client.h"

#include <thread>

#include <gtest/gtest.h>

#include "nox/commonerrors/predefined_errors.h"
#include "nox/noxu/client/grpc/agent/agent_server_for_tests.h"
#include "nox/noxu/client/grpc/agent/grpc_status_error.h"
#include "nox/noxu/client/grpc/agent/parse_error.h"
#include "nox/noxu/helpers/wait_for_tests.h"
#include "services/testkit/scripted_server.h"

namespace Nox::Noxu::Agent {
namespace {

using Nox::Noxu::Testing::waitFor;
using namespace std::chrono_literals;
using namespace Plix10::Services;
using Nox::CommonErrors::findCustomError;
using Testing::AgentServer;

// True if at least one line contains the text. It does not wait, so the line must already have
// been written.
bool logged(const Logging::MemoryWriter& lines, const std::string& text) {
  for (const auto& line : lines.lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Records each command with the fake time it ran at.
class TimedRunner : public CommandRunner {
 public:
  explicit TimedRunner(std::shared_ptr<TimeSource> time) : time_(std::move(time)) {}
  Result<CommandOutcome> run(const Context&, const Command& command) override {
    // The watchdog's thread adds commands while the test's thread may read them. The reader gets a
    // copy made under the same lock.
    std::lock_guard lock(mutex_);
    commands_.push_back({command, time_->now()});
    return CommandOutcome{};
  }
  std::vector<std::pair<Command, TimeSource::TimePoint>> commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }

 private:
  std::shared_ptr<TimeSource> time_;
  mutable std::mutex mutex_;
  std::vector<std::pair<Command, TimeSource::TimePoint>> commands_;
};

class AgentClientTest : public ::testing::Test {
 protected:
  // The address must be one that setupConnection accepts. The monitoring keeps its default
  // settings, and the tests below count on them: a ping every 10 s and a watchdog check every 30
  // s.
  std::unique_ptr<Client> client(const std::string& address) {
    return std::make_unique<Client>(*setupConnection(address), log, MonitoringSettings{},
                                    MonitoringSeams{time, runner});
  }
  // Advances the fake clock and waits until the sleeps asked for reach want.
  void advance(std::chrono::seconds by, size_t wantSleeps) {
    time->advance(by);
    // sleeps() lists the sleeps asked for so far, so its size only grows and the wanted number is
    // a running total. Without this wait the next advance could come before a task sleeps again,
    // and its tick would shift.
    ASSERT_TRUE(waitFor([&] { return time->sleeps().size() >= wantSleeps; }))
        << "sleeps " << time->sleeps().size() << " want " << wantSleeps;
  }
  std::chrono::seconds sinceStart(TimeSource::TimePoint at) const {
    return std::chrono::duration_cast<std::chrono::seconds>(at - start);
  }

  AgentServer agent;
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>(FakeTime::TimePoint(1798761600s), true);
  // Needs time, so it must stay declared after it. The same holds for the runner below.
  const TimeSource::TimePoint start = time->now();
  std::shared_ptr<TimedRunner> runner = std::make_shared<TimedRunner>(time);
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  Logging::Logger log{{Logging::withStandardError(lines), Logging::withLogLevel(0)}};
};

TEST_F(AgentClientTest, InfoAndSettingsWithTheirLogLines) {
  auto link = client(agent.address());
  auto info = link->GetInfo(Context());
  ASSERT_TRUE(info.ok()) << errorText(info.error());
  EXPECT_EQ(info->version(), "1.4.2");
  EXPECT_TRUE(logged(*lines, "Информация из Агента получена: "));
  // The log writer escapes the quotes of the message, so the line holds a backslash before each
  // quote.
  EXPECT_TRUE(logged(*lines, "version: \\\"1.4.2\\\""));

  auto settings = link->GetOTAConnectionSettings(Context());
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings->password(), "agent-secret-token");
  EXPECT_TRUE(logged(*lines, "настройки получены: {address: ssl://broker.example port: 8883"));
  // The mask must be there and the password itself must not: the first check alone would pass if
  // both were written.
  EXPECT_TRUE(logged(*lines, "password: ******"));
  EXPECT_FALSE(logged(*lines, "agent-secret-token"));
}

TEST_F(AgentClientTest, FailuresBecomeCodedErrors) {
  struct Case {
    std::optional<AgentServer::Failure> failure;
    int wantCode;
    const char* wantMessage;
  };
  // The first failure carries a coded error as its detail, which must come through with its own
  // code and message. The second has no detail and the third has one that cannot be read as a
  // coded error; both fall back to 1001.
  const Case kCases[] = {
      {AgentServer::Failure{grpc::StatusCode::UNKNOWN, "нет",
                            R"({"code":9,"message":"неожиданный статус ответа от сервера","param":""})"},
       9, "неожиданный статус ответа от сервера"},
      {AgentServer::Failure{grpc::StatusCode::DEADLINE_EXCEEDED, "таймаут шины", ""}, 1001, nullptr},
      {AgentServer::Failure{grpc::StatusCode::UNKNOWN, "x", "not a coded error"}, 1001, nullptr},
  };
  auto link = client(agent.address());
  for (const auto& c : kCases) {
    // The server takes the new failure while it is running, so one client serves all cases.
    agent.failInfo(c.failure);
    auto info = link->GetInfo(Context());
    ASSERT_FALSE(info.ok());
    const auto coded = findCustomError(info.error());
    ASSERT_TRUE(coded);
    EXPECT_EQ(coded->Code, c.wantCode);
    if (c.wantMessage) {
      EXPECT_EQ(coded->Message, c.wantMessage);
    }
  }
  // This comes from the second case: the log names the gRPC code although the caller saw only
  // 1001. The server sends that status itself, so the test does not wait for the client's own
  // deadline.
  EXPECT_TRUE(logged(*lines, "Не удалось получить информацию об Агенте: rpc error: code = DeadlineExceeded"));

  // No agent at all: unavailable, without details.
  auto missing = client("127.0.0.1:" + std::to_string(Plix10::Services::Testing::closedPort()));
  auto settings = missing->GetOTAConnectionSettings(Context());
  ASSERT_FALSE(settings.ok());
  EXPECT_EQ(findCustomError(settings.error())->Code, 1001);
  EXPECT_TRUE(logged(*lines, "не удалось получить настройки OTA: rpc error: code = Unavailable"));
}

TEST(SetupConnection, RefusesAddressesThatNameNoAgent) {
  struct Case {
    const char* address;
    bool ok;
  };
  // Covers the limits of the port: 1 is accepted, 0 and 65536 are not. "h:-1" fails because a sign
  // is not a digit. The accepted addresses need no listener, since making a channel does not
  // connect.
  const Case kCases[] = {
      {"127.0.0.1:5051", true}, {"agent.local:1", true}, {"127.0.0.1:0", false}, {"127.0.0.1:65536", false},
      {":5051", false},         {"127.0.0.1", false},    {"h:-1", false}};
  for (const auto& c : kCases) EXPECT_EQ(setupConnection(c.address).ok(), c.ok) << c.address;
}

TEST(ParseError, NonStatusFailureIsUnknownWithItsText) {
  // An error that is not a gRPC status gets 1002 with its text as the parameter, while a status
  // without details gets 1001.
  const auto coded = parseError(newError("соединение не создано"));
  EXPECT_EQ(coded->Code, 1002);
  EXPECT_EQ(coded->prm(), "соединение не создано");
  // The shared value stays without a parameter.
  EXPECT_EQ(CommonErrors::ErrUnknown()->prm(), "");
  EXPECT_EQ(parseError(statusError(grpc::Status(grpc::StatusCode::UNAVAILABLE, "down")))->Code, 1001);
}

TEST_F(AgentClientTest, PingsEveryIntervalAndNeverRestartsAnAnsweringAgent) {
  auto link = client(agent.address());
  ASSERT_FALSE(link->StartMonitoring());
  // Both tasks are running by now, so starting either again is refused and the running one goes
  // on.
  EXPECT_EQ(errorText(link->monitoring().StartPing()), "ping уже запущен");
  EXPECT_EQ(errorText(link->monitoring().StartWatchdog()), "watchdog уже запущен");
  // One sleeper is the ping task and the other the watchdog. Both must wait on the clock before it
  // is first moved.
  ASSERT_TRUE(time->waitForSleepers(2));
  size_t sleeps = 2;
  for (int tick = 1; tick <= 18; ++tick) {  // three minutes
    // The ping task sleeps again after each tick, and on every third tick the watchdog does too.
    // The total after 18 ticks is 2 + 12 + 12 = 26.
    sleeps += tick % 3 == 0 ? 2 : 1;        // the watchdog checks every third tick
    advance(10s, sleeps);
    // The count is exact because the ping task asks for its next sleep only after it has handled
    // the pong. The 180 s covered here are longer than the silence that leads to a restart in the
    // next test.
    ASSERT_EQ(agent.pings.load(), tick);
    EXPECT_EQ(sinceStart(link->monitoring().lastPongTime()), std::chrono::seconds(10 * tick));
  }
  link->StopMonitoring();
  EXPECT_TRUE(runner->commands().empty());
  // A single stream means that the ping was never restarted.
  EXPECT_EQ(agent.pingStreams.load(), 1);
}

TEST_F(AgentClientTest, SilentAgentIsRestartedAndThePingStartsAgain) {
  agent.answerPings = false;
  auto link = client(agent.address());
  ASSERT_FALSE(link->StartMonitoring());
  ASSERT_TRUE(time->waitForSleepers(2));
  // The first ping goes out and is never answered: the ping task waits
  // for its answer, only the watchdog sleeps on.
  time->advance(10s);
  ASSERT_TRUE(waitFor([&] { return agent.pings.load() == 1; }));
  // The total is still 2 after the first ping, since the ping task is blocked reading and no
  // longer sleeps. The checks at 30, 60, 90 and 120 s bring it to 6, and the pause after the
  // restart at 150 s makes it 7.
  size_t sleeps = 2;
  for (int second = 20; second <= 150; second += 10) {
    if (second % 30 == 0) ++sleeps;  // the watchdog's check (at 150 its pause after the restart)
    advance(10s, sleeps);
  }
  // The watchdog has begun its pause by now, so both commands have already been recorded.
  const auto commands = runner->commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].first.arguments, (std::vector<std::string>{"stop", "nox-agent"}));
  EXPECT_EQ(commands[1].first.arguments, (std::vector<std::string>{"start", "nox-agent"}));
  // At 120 s the silence is not yet longer than the limit, so the restart falls to the next check,
  // at 150 s.
  EXPECT_GT(sinceStart(commands[0].second), 120s);
  EXPECT_LE(sinceStart(commands[0].second), 150s);
  EXPECT_TRUE(logged(*lines, "Не получен pong в течение 2m30s, перезапускаем агента"));

  // After the pause the ping stream opens again and the next ping goes out.
  advance(5s, sleeps + 2);
  // The new ping task and the watchdog both sleep again by now, so this advance reaches the new
  // stream's first tick.
  time->advance(10s);
  ASSERT_TRUE(waitFor([&] { return agent.pingStreams.load() == 2 && agent.pings.load() == 2; }));
  // The agent is still silent, so the ping task is blocked in a read. Stopping has to cancel the
  // call to get its thread back.
  link->StopMonitoring();
}

}  // namespace
}  // namespace Nox::Noxu::Agent
