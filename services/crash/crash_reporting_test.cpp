/*
 * Checks address parsing, the process-wide set-up and the HTTP reporter against a scripted local
 * server and a fake clock. The reporter tests install it through initCrashReporting(), fetch it
 * with processReporter() and then capture and flush. Where a flush has to wait, it runs on its own
 * thread while the test moves the clock or stops the reporter. The process reporter is shared by
 * these tests, so those that install an HTTP one put a disabled one back.
 */
#include <thread>

#include <gtest/gtest.h>

#include "services/crash/crash_settings.h"
#include "services/platform/json_reader.h"
#include "services/testkit/scripted_server.h"

namespace Plix10::Services {
namespace {

using namespace std::chrono_literals;

TEST(CrashAddress, PartsAndRefusals) {
  auto parts = parseCrashAddress("https://0123456789abcdef0123456789abcdef@reports.example:8443/215");
  ASSERT_TRUE(parts.ok());
  EXPECT_EQ(parts->publicKey, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(parts->host, "reports.example:8443");
  EXPECT_EQ(parts->project, "215");
  EXPECT_EQ(parts->storeUrl(), "https://reports.example:8443/api/215/store/");
  // In order: no scheme, a scheme other than http or https, no '@', an empty project, a project
  // that isn't a number, and an empty host.
  for (const char* bad :
       {"reports.example/215", "ftp://k@h/215", "https://h/215", "https://k@h/", "https://k@h/x", "https://k@/215"})
    EXPECT_FALSE(parseCrashAddress(bad).ok()) << bad;
}

TEST(CrashSettings, AddressFromTheEnvironmentAndSetUp) {
  // Set but empty must win over the built-in default; only an unset variable falls back to it.
  setenv("NOX_CRASH_DSN", "", 1);
  EXPECT_EQ(crashReportingAddress(), "");
  setenv("NOX_CRASH_DSN", "https://k@h/215", 1);
  EXPECT_EQ(crashReportingAddress(), "https://k@h/215");
  unsetenv("NOX_CRASH_DSN");
  const std::string builtIn = crashReportingAddress();
  EXPECT_TRUE(parseCrashAddress(builtIn).ok()) << builtIn;
  EXPECT_EQ(parseCrashAddress(builtIn)->project, "215");
  EXPECT_EQ(parseCrashAddress(builtIn)->publicKey.size(), 32u);

  // An Error counts as true when it holds a failure, so EXPECT_FALSE here means that the set-up
  // succeeded.
  EXPECT_FALSE(initCrashReporting("", "1.0"));
  EXPECT_TRUE(std::dynamic_pointer_cast<DisabledReporter>(processReporter()));
  EXPECT_TRUE(initCrashReporting("not an address", "1.0"));
}

TEST(HttpCrashReporter, PostsTheEventAndBoundsTheFlushOnTheClock) {
  Plix10::Services::Testing::ScriptedServer server;
  server.script("POST", "/api/215/store/", {{200, {}, "{}"}});
  auto time = std::make_shared<Plix10::Services::FakeTime>(
      Plix10::Services::FakeTime::TimePoint(std::chrono::seconds(1798761600)), true);
  const std::string address =
      "http://0123456789abcdef0123456789abcdef@127.0.0.1:" + std::to_string(server.port()) + "/215";
  ASSERT_FALSE(initCrashReporting(address, "noxa@1.4.2", time));
  auto reporter = processReporter();
  reporter->capture({"boom", "frame 1\nframe 2\n", {{"component", "bus"}}});
  // Delivered before the bound: no clock movement needed.
  EXPECT_TRUE(reporter->flush(5s));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].header("X-Sentry-Auth").find("sentry_key=0123456789abcdef0123456789abcdef"), std::string::npos);
  auto event = Plix10::Services::parseJsonStrict(requests[0].body);
  ASSERT_TRUE(event.ok());
  EXPECT_EQ((*event)["message"].asString(), "boom");
  EXPECT_EQ((*event)["stack"].asString(), "frame 1\nframe 2\n");
  EXPECT_EQ((*event)["release"].asString(), "noxa@1.4.2");
  EXPECT_EQ((*event)["extra"]["component"].asString(), "bus");
  EXPECT_EQ((*event)["event_id"].asString().size(), 32u);

  // A service that does not answer: the flush gives up after 5 s of the clock.
  Plix10::Services::Testing::CannedAnswer held{200, {}, "{}"};
  // The server keeps the answer back until release(), so sending_ stays true and the flush has to
  // sleep.
  held.hold = true;
  server.script("POST", "/api/215/store/", {held});
  reporter->capture({"second", "", {}});
  // Starts as true so that the false expected below can only come from flush().
  bool flushed = true;
  std::thread flusher([&] { flushed = reporter->flush(5s); });
  // The clock may move only once the flusher sleeps on it; advanced earlier, the 5 s would be over
  // before the sleep began and the join could hang.
  ASSERT_TRUE(time->waitForSleepers(1));
  time->advance(5s);
  flusher.join();
  EXPECT_FALSE(flushed);
  server.release();
  // The local pointer now holds the last reference. Declared after the server, it is destroyed
  // first, so the worker is joined while the server still exists.
  setProcessReporter(std::make_shared<DisabledReporter>());
}

// The program's way out: stopping ends a flush that waits on a report
// under way (the clock never moves here), joins the thread, and leaves a
// disabled reporter in the process; the old one drops what it is given.
TEST(HttpCrashReporter, StoppingEndsAWaitingFlushAndDropsLaterReports) {
  Plix10::Services::Testing::ScriptedServer server;
  Plix10::Services::Testing::CannedAnswer held{200, {}, "{}"};
  held.hold = true;
  server.script("POST", "/api/215/store/", {held});
  auto time = std::make_shared<Plix10::Services::FakeTime>(
      Plix10::Services::FakeTime::TimePoint(std::chrono::seconds(1798761600)), true);
  ASSERT_FALSE(initCrashReporting("http://k@127.0.0.1:" + std::to_string(server.port()) + "/215", "noxa@1.4.2", time));
  auto reporter = processReporter();
  reporter->capture({"boom", "", {}});
  // Makes sure the request is really under way, so that the stop has one to cut short.
  ASSERT_TRUE(server.waitForRequests(1));
  std::thread flusher([&] { (void)reporter->flush(5s); });
  ASSERT_TRUE(time->waitForSleepers(1));

  stopCrashReporting();
  flusher.join();
  EXPECT_TRUE(std::dynamic_pointer_cast<DisabledReporter>(processReporter()));
  reporter->capture({"after the stop", "", {}});
  // Returns true at once: the late capture was dropped, so nothing is queued or being sent.
  EXPECT_TRUE(reporter->flush(5s));
  server.release();
  // Only "boom" reached the server.
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace Plix10::Services
