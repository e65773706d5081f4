/*
 * Runs notifySettingsChange against two scripted servers in the siblings' place, over the four
 * mixes of success and failure. Each case checks the answered error, that either server got
 * exactly one request, and that the settings also went out through the process-wide broadcast.
 */
#include "trevo/cmd/updater/service/settings_notifier.h"

#include <gtest/gtest.h>

#include "services/platform/time_source.h"
#include "services/testkit/scripted_server.h"
#include "trevo/pkg/settings/settings_broadcast.h"

namespace Trevo::Updater {
namespace {

using Plix10::Services::Context;
using Plix10::Services::errorText;
using Plix10::Services::Testing::CannedAnswer;
using Plix10::Services::Testing::ScriptedServer;

TEST(SettingsNotifier, BothSiblingsAreToldAndTheFirstErrorIsAnswered) {
  const struct {
    int agentStatus, guiStatus;
    std::string error;
  } cases[] = {
      {200, 200, ""},
      {400, 200, "ошибка Agent Service - agent says no"},
      {200, 400, "ошибка Gui Service - gui says no"},
      {400, 400, "ошибка Agent Service - agent says no"},
  };
  for (const auto& c : cases) {
    ScriptedServer agent, gui;
    agent.script("POST", "/api/v1/settings_changed",
                 {CannedAnswer{c.agentStatus, {}, "{\"error_text\":\"agent says no\"}"}});
    gui.script("POST", "/api/v1/settings_changed", {CannedAnswer{c.guiStatus, {}, "{\"error_text\":\"gui says no\"}"}});
    auto queue = std::make_shared<Settings::SettingsQueue>(10);
    // Subscribed before the call so that the publication is not missed, and unsubscribed at the
    // end of the case because the broadcast outlives it.
    Settings::UpdateSettingsBroadcast().subscribe(queue);
    auto settings = Settings::Settings{};
    settings.agent.restPort = agent.port();
    settings.gui.restPort = gui.port();
    settings.installationId = "inst-9";
    const auto error = notifySettingsChange(settings, Context());
    EXPECT_EQ(error ? errorText(error) : "", c.error);
    EXPECT_EQ(agent.requests().size(), 1u);
    EXPECT_EQ(gui.requests().size(), 1u);
    // The time limit turns a missing publication into a failed assertion instead of an endless
    // wait.
    const auto published =
        queue->take(Context::withTimeout(Context(), std::chrono::seconds(30), Plix10::Services::systemTime()));
    ASSERT_TRUE(published);
    EXPECT_EQ(published->installationId, "inst-9");
    Settings::UpdateSettingsBroadcast().unsubscribe(queue);
  }
}

}  // namespace
}  // namespace Trevo::Updater
