/*
 * Checks the two parts of the service that depend on other processes: the notice to the sibling
 * services and the bounded shutdown. Scripted servers play the agent and the update service, and
 * the GUI service runs inside the test process. The folder provider and the lock folder are
 * process-wide, so the fixture sets them before each test and resets them after it.
 */
#include "trevo/cmd/gui/gui_service.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "services/testkit/scripted_server.h"
#include "services/testkit/test_folder.h"
#include "trevo/pkg/settings/config_lock.h"
#include "trevo/pkg/settings/settings_file.h"
#include "trevo/pkg/shell/folders.h"

namespace Trevo::Gui {
namespace {

namespace fs = std::filesystem;
using Plix10::Services::Context;
using Plix10::Services::errorText;
using Plix10::Services::Testing::closedPort;
using Plix10::Services::Testing::ScriptedServer;

class GuiServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder =
        Plix10::Services::Testing::freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    Shell::setFolderProvider(std::make_shared<Plix10::Services::FixedFolders>(folder));
    Settings::setConfigLockFolder(folder / "locks");
    settings = Settings::defaultSettings();
    settings.agent.restPort = agent.port();
    settings.updater.restPort = updater.port();
    // Port 0 lets the system choose a free one, which the test then reads from port().
    settings.gui.restPort = 0;
    // Written after the lock folder has been redirected, so that saving does not use the usual
    // one.
    ASSERT_EQ(Settings::SetSettings((folder / "config.yaml").string(), settings), nullptr);
  }
  void TearDown() override {
    Settings::setConfigLockFolder(std::nullopt);
    Shell::setFolderProvider(nullptr);
  }
  GuiFolders folders() const {
    return {folder / "data", folder / "logs", folder / "static", (folder / "config.yaml").string()};
  }

  fs::path folder;
  Settings::Settings settings;
  ScriptedServer agent, updater;
};

TEST_F(GuiServiceTest, TheNotifierTellsBothSiblingsAndAnswersTheUpdateServicesErrorFirst) {
  // Covers the four outcomes; in the last row both siblings fail and the update service's text is
  // expected.
  struct Case {
    int updaterStatus, agentStatus;
    std::string error;  // empty: no error
  } cases[] = {
      {200, 200, ""},
      {200, 400, "ошибка Agent Service - a"},
      {400, 200, "ошибка Updater Service - u"},
      {400, 400, "ошибка Updater Service - u"},
  };
  for (const auto& c : cases) {
    updater.script("POST", "/api/v1/settings_changed", {{c.updaterStatus, {}, R"({"error_text":"u"})"}});
    agent.script("POST", "/api/v1/settings_changed", {{c.agentStatus, {}, R"({"error_text":"a"})"}});
    // The servers keep their requests across the rows, so each row checks for one more than
    // before.
    const size_t agentBefore = agent.requests().size();
    const size_t updaterBefore = updater.requests().size();
    const auto error = siblingNotifier()(settings, Context());
    EXPECT_EQ(agent.requests().size(), agentBefore + 1);
    EXPECT_EQ(updater.requests().size(), updaterBefore + 1);
    EXPECT_EQ(error ? errorText(error) : "", c.error);
  }
  // The agent is told even when the update service is down.
  auto down = settings;
  // Nothing listens there, so the call fails without an answer, unlike the 400 replies above.
  down.updater.restPort = closedPort();
  const size_t agentBefore = agent.requests().size();
  EXPECT_NE(siblingNotifier()(down, Context()), nullptr);
  EXPECT_EQ(agent.requests().size(), agentBefore + 1);
}

TEST_F(GuiServiceTest, ShutdownDoesNotWaitForeverForAnOpenRequest) {
  // A versions request held at the agent stays open through the stop.
  agent.script("GET", "/api/v1/service_info", {{200, {}, "{}", "application/json", true}});
  GuiService service(folders());
  ASSERT_EQ(service.start(), nullptr);
  int port = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The port stays 0 until run has published the server; the deadline keeps a failed start from
  // hanging the test.
  while ((port = service.port()) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(port, 0);
  // Sent from another thread, because the call blocks until the agent's held answer is released.
  auto open =
      std::async(std::launch::async, [port] { return httplib::Client("127.0.0.1", port).Get("/api/v1/versions"); });
  // Makes sure the request is really open inside the GUI service before the shutdown begins.
  ASSERT_TRUE(agent.waitForRequests(1));

  EXPECT_EQ(service.stop(), nullptr);
  service.shutdown();  // returns while the request is still held
  // Lets the held answer go after shutdown has returned, so that the client thread can finish and
  // the wait below ends.
  agent.release();
  open.wait();
}

}  // namespace
}  // namespace Trevo::Gui
