#include "services/platform/service_host.h"

#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "services/testkit/test_folder.h"

namespace Plix10::Services {
namespace {

class TestService : public Service {
 public:
  Error start() override {
    std::lock_guard lock(mutex);
    started = true;
    changed.notify_all();
    return {};
  }
  Error stop() override {
    stopped = true;
    return {};
  }
  bool waitStarted() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return started; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  std::atomic<bool> stopped{false};
};

ServiceDefinition definition() {
  return {"noxu", "Nox Updater", "Nox update service", "/opt/nox/noxu", {"--config", "/etc/nox/a b.yaml", "50%"}, true};
}

TEST(ServiceHost, RunsInTheForegroundUntilSigterm) {
  auto runner = std::make_shared<RecordingCommandRunner>();
  ServiceHost host(definition(), runner, Testing::freshTestFolder("host-run"));
  TestService service;
  Error result = newError("not run");
  std::thread running([&] { result = host.run(service); });
  ASSERT_TRUE(service.waitStarted());
  EXPECT_FALSE(service.stopped);
  // The handler is in place before start() is called.
  ::kill(::getpid(), SIGTERM);
  running.join();
  EXPECT_FALSE(result) << errorText(result);
  EXPECT_TRUE(service.stopped);
}

TEST(ServiceHost, StartFailureIsReturnedWithoutWaiting) {
  class Failing : public Service {
   public:
    Error start() override { return newError("no port"); }
    Error stop() override { return {}; }
  } failing;
  ServiceHost host(definition(), std::make_shared<RecordingCommandRunner>(), Testing::freshTestFolder("host-fail"));
  EXPECT_EQ(errorText(host.run(failing)), "no port");
}

TEST(ServiceHost, InteractiveOverride) {
  ServiceHost host(definition(), std::make_shared<RecordingCommandRunner>(),
                   Testing::freshTestFolder("host-interactive"));
  host.overrideInteractive(false);
  EXPECT_FALSE(host.interactive());
  host.overrideInteractive(true);
  EXPECT_TRUE(host.interactive());
}

TEST(ServiceHost, ControlCommandsWriteTheUnitAndCallSystemctl) {
  const auto folder = Testing::freshTestFolder("host-control");
  auto runner = std::make_shared<RecordingCommandRunner>();
  ServiceHost host(definition(), runner, folder);

  ASSERT_FALSE(host.control("install"));
  std::ifstream file(folder / "noxu.service");
  std::stringstream unit;
  unit << file.rdbuf();
  EXPECT_EQ(unit.str(),
            "[Unit]\n"
            "Description=Nox update service\n"
            "After=network-online.target\n"
            "Wants=network-online.target\n"
            "\n"
            "[Service]\n"
            "ExecStart=/opt/nox/noxu --config \"/etc/nox/a b.yaml\" 50%%\n"
            "Restart=on-failure\n"
            "RestartSec=5\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n");
  // A second install leaves the unit as it is.
  EXPECT_EQ(errorText(host.control("install")), "Init already exists: " + (folder / "noxu.service").string());

  ASSERT_FALSE(host.control("start"));
  ASSERT_FALSE(host.control("restart"));
  ASSERT_FALSE(host.control("stop"));
  ASSERT_FALSE(host.control("uninstall"));
  EXPECT_FALSE(std::filesystem::exists(folder / "noxu.service"));
  EXPECT_EQ(errorText(host.control("pause")), "Unknown action pause");

  std::vector<std::vector<std::string>> calls;
  for (const auto& command : runner->commands()) {
    EXPECT_EQ(command.program, "/usr/bin/systemctl");
    calls.push_back(command.arguments);
  }
  EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"daemon-reload"},
                                                          {"enable", "noxu.service"},
                                                          {"start", "noxu.service"},
                                                          {"restart", "noxu.service"},
                                                          {"stop", "noxu.service"},
                                                          {"disable", "noxu.service"},
                                                          {"daemon-reload"}}));
}

TEST(ServiceHost, SystemctlFailureCarriesItsMessage) {
  auto runner = std::make_shared<RecordingCommandRunner>();
  runner->answer(CommandOutcome{5, "", "Unit noxu.service not loaded.\n"});
  ServiceHost host(definition(), runner, Testing::freshTestFolder("host-failure"));
  EXPECT_EQ(errorText(host.control("start")), "exit status 5: Unit noxu.service not loaded.");
}

}  // namespace
}  // namespace Plix10::Services
