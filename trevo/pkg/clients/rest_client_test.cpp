#include "trevo/pkg/clients/rest_client.h"

#include <gtest/gtest.h>

#include "services/testkit/scripted_server.h"
#include "trevo/pkg/clients/local_api_records.h"

namespace Trevo::Clients {
namespace {

using namespace std::chrono_literals;
using Plix10::Services::Context;
using Plix10::Services::errorText;
using Plix10::Services::FakeTime;
using Plix10::Services::TransportFailure;
using Plix10::Services::Testing::CannedAnswer;
using Plix10::Services::Testing::RawPeer;
using Plix10::Services::Testing::ScriptedServer;

LocalApiClient client(const char* name, int port, const std::shared_ptr<FakeTime>& time) {
  return LocalApiClient(Context(), name, port, time);
}

TEST(LocalApiClient, SuccessStatusesAnswerTheBody) {
  ScriptedServer sibling;
  auto time = std::make_shared<FakeTime>();
  const struct {
    const char* method;
    int status;
    bool ok;
    std::string body;
  } cases[] = {{"GET", 200, true, "{\"a\":1}"}, {"GET", 204, true, ""},    {"GET", 201, false, ""},
               {"POST", 200, true, "null"},     {"POST", 201, true, "{}"}, {"POST", 204, false, ""}};
  for (const auto& c : cases) {
    sibling.script(c.method, "/api/v1/x", {CannedAnswer{c.status, {}, c.status == 204 ? "" : c.body}});
    auto agent = client("Agent", sibling.port(), time);
    if (std::string(c.method) == "GET") {
      auto body = agent.Get("/x");
      EXPECT_EQ(body.ok(), c.ok) << c.status;
      if (c.ok) {
        EXPECT_EQ(*body, c.body);
      }
    } else {
      auto answer = agent.Post("/x", "");
      EXPECT_EQ(answer.error == nullptr, c.ok) << c.status;
      if (c.ok) {
        EXPECT_EQ(answer.body, c.body);
      }
    }
  }
  const auto sent = sibling.requests().back();
  EXPECT_EQ(sent.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_TRUE(time->sleeps().empty());
}

TEST(LocalApiClient, ErrorRecordsAndUnknownAnswersKeepTheServicesTexts) {
  ScriptedServer sibling;
  auto time = std::make_shared<FakeTime>();
  sibling.script("POST", "/api/v1/settings_changed", {CannedAnswer{400, {}, R"({"error_text":"x"})"}});
  sibling.script("GET", "/api/v1/service_info", {CannedAnswer{404, {}, "404 page not found", "text/plain"}});
  const struct {
    const char* name;
    std::string prefix;
  } services[] = {{"Agent", "ошибка Agent Service - x"},
                  {"Updater", "ошибка Updater Service - x"},
                  {"Gui", "ошибка Gui Service - x"}};
  for (const auto& s : services) {
    auto answer = client(s.name, sibling.port(), time).Post("/settings_changed", "");
    EXPECT_EQ(errorText(answer.error), s.prefix);
    EXPECT_EQ(answer.body, R"({"error_text":"x"})") << "the body comes beside the error";
  }
  EXPECT_EQ(errorText(client("Agent", sibling.port(), time).Get("/service_info").error()),
            "неизвестная ошибка (код = 404, данные - \"404 page not found\")");
  EXPECT_TRUE(time->sleeps().empty()) << "client errors are not retried";
}

TEST(LocalApiClient, ServerErrorsAreRetriedThreeTimesAndTheLastAnswerPassedOn) {
  ScriptedServer sibling;
  auto time = std::make_shared<FakeTime>();
  sibling.script("GET", "/api/v1/tasks", {CannedAnswer{500, {}, "oops", "text/plain"}});
  auto body = client("Updater", sibling.port(), time).Get("/tasks");
  EXPECT_EQ(errorText(body.error()), "неизвестная ошибка (код = 500, данные - \"oops\")");
  EXPECT_EQ(sibling.requests().size(), 4u);
  EXPECT_EQ(time->sleeps(), (std::vector<std::chrono::nanoseconds>{100ms, 200ms, 400ms}));

  sibling.script("GET", "/api/v1/version",
                 {CannedAnswer{503, {}, ""}, CannedAnswer{200, {}, R"({"service_version":"1.1.1"})"}});
  auto version = client("Updater", sibling.port(), time).Get("/version");
  ASSERT_TRUE(version.ok());
  EXPECT_EQ(decodeApiVersion(*version)->serviceVersion, "1.1.1");
}

TEST(LocalApiClient, RefusedAndClosedWithoutAnswerAreToldApart) {
  auto time = std::make_shared<FakeTime>();
  auto refused = client("Agent", Plix10::Services::Testing::closedPort(), time).Get("/service_info");
  EXPECT_EQ(transportFailureOf(refused.error()), TransportFailure::Refused) << errorText(refused.error());
  EXPECT_EQ(time->sleeps().size(), 3u);

  RawPeer closing(RawPeer::Behaviour::CloseWithoutAnswer);
  auto closed = client("Agent", closing.port(), time).Get("/service_shutdown");
  EXPECT_EQ(transportFailureOf(closed.error()), TransportFailure::ClosedWithoutAnswer) << errorText(closed.error());
  EXPECT_EQ(closing.accepted(), 4);
  EXPECT_FALSE(transportFailureOf(Plix10::Services::newError("plain")).has_value());
}

TEST(LocalApiRecords, AnswersAreHtmlEscapedInTheirMemberOrderWithALineFeed) {
  EXPECT_EQ(encode(ApiError{"<b>&"}), "{\"error_text\":\"\\u003cb\\u003e\\u0026\"}\n");
  EXPECT_EQ(encode(ServiceVersion{"1.1.1", std::nullopt, "/opt/x", "ab"}),
            "{\"service_version\":\"1.1.1\",\"executable_path\":\"/opt/x\",\"executable_hash\":\"ab\"}\n");
  EXPECT_EQ(encode(ServiceVersion{"1.1.1", "10.0", "/opt/x", "ab"}),
            "{\"service_version\":\"1.1.1\",\"driver_version\":\"10.0\",\"executable_path\":\"/opt/x\","
            "\"executable_hash\":\"ab\"}\n");
  EXPECT_EQ(encode(ServiceInformation{"1.1.1", "ab", "", "failed", true}),
            "{\"service_version\":\"1.1.1\",\"executable_hash\":\"ab\",\"cloud_connection_err\":\"\","
            "\"last_task_err\":\"failed\",\"fail_status\":true}\n");

  Tasks::ApiTasks page;
  Tasks::ApiTask task;
  ASSERT_TRUE(Shell::TimeStamp::fromWallText("2020-05-01 10:00:00", 3 * 3600, task.createdTime));
  task.taskId = 5;
  task.transactionId = 2;
  task.status = "idle";
  task.task.taskClass = "process";
  task.task.method = "__log";
  task.task.params["b"] = "<x>";
  task.task.params["a"] = 1;
  page.tasks.push_back(task);
  page.limit = page.count = 1;
  EXPECT_EQ(encode(page),
            "{\"tasks\":[{\"created_time\":\"2020-05-01T10:00:00+03:00\",\"finished_time\":null,\"task_id\":5,"
            "\"transaction_id\":2,\"start_time\":null,\"deadline_time\":null,\"repeat_count\":0,"
            "\"repeat_count_left\":0,\"period_sec\":0,\"interval_ms\":0,\"prevent_delayed\":false,"
            "\"status\":\"idle\",\"task\":{\"class\":\"process\",\"method\":\"__log\","
            "\"params\":{\"a\":1,\"b\":\"\\u003cx\\u003e\"},\"description\":\"\"},\"result\":null}],"
            "\"offset\":0,\"limit\":1,\"count\":1}\n");
}

TEST(LocalApiRecords, DecodingRefusesMembersOfTheWrongKind) {
  auto version = decodeServiceVersion(R"({"service_version":"1","driver_version":"2","extra":[1]})");
  ASSERT_TRUE(version.ok());
  EXPECT_EQ(version->driverVersion, "2");
  EXPECT_FALSE(decodeServiceVersion(R"({"service_version":1})").ok());
  EXPECT_FALSE(decodeApiError("plain text").ok());
  EXPECT_FALSE(decodeServiceInformation(R"({"fail_status":"yes"})").ok());
  EXPECT_TRUE(decodeServiceInformation(R"({"fail_status":true})")->failStatus);
}

}  // namespace
}  // namespace Trevo::Clients
