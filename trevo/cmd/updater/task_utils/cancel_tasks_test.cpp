/*
 * Covers the id parser on its own, then cancelling against a real SQLite queue. The fixture stores
 * one transaction with tasks 10, 11 and 12, and the tests compare a short text of the stored
 * results after each call. The route is called directly as a function, with a hand-made request
 * and no server.
 */
#include "trevo/cmd/updater/task_utils/cancel_tasks.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "services/testkit/test_folder.h"
#include "trevo/cmd/updater/task_utils/test_queue.h"
#include "trevo/pkg/log/memory_sink.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/storage/sqlite_storage.h"
#include "trevo/pkg/tasks/task_error.h"

namespace Trevo::Updater {
namespace {

using Plix10::Services::Context;
using Plix10::Services::errorText;

// The last two numbers sit on either side of the limit: the largest 64-bit value is read, and one
// more is out of range, not a syntax error.
TEST(ParseInt64, NumbersAndTheParsersTexts) {
  const struct {
    const char* text;
    std::optional<int64_t> value;
    const char* error;
  } cases[] = {
      {"42", 42, ""},
      {"-7", -7, ""},
      {"+7", 7, ""},
      {"9223372036854775807", INT64_MAX, ""},
      {"", std::nullopt, "strconv.ParseInt: parsing \"\": invalid syntax"},
      {"x1", std::nullopt, "strconv.ParseInt: parsing \"x1\": invalid syntax"},
      {"1 ", std::nullopt, "strconv.ParseInt: parsing \"1 \": invalid syntax"},
      {"-", std::nullopt, "strconv.ParseInt: parsing \"-\": invalid syntax"},
      {"9223372036854775808", std::nullopt, "strconv.ParseInt: parsing \"9223372036854775808\": value out of range"},
  };
  for (const auto& c : cases) {
    const auto parsed = parseInt64(c.text);
    if (c.value) {
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(*parsed, *c.value);
    } else {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(errorText(parsed.error()), c.error);
    }
  }
}

class Cancelling : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto folder =
        Plix10::Services::Testing::freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    Testing::openTestQueue(folder, storage, context);
    Tasks::Transaction transaction;
    transaction.transactionId = 1;
    transaction.process = Tasks::TaskBlock{};
    // Ascending ids make 12 the last known one, which the range tests rely on.
    for (int64_t id : {10, 11, 12}) {
      Tasks::Task task;
      task.taskId = id;
      task.method = "__successful_without_result";
      transaction.process->tasks.push_back(task);
    }
    ASSERT_EQ(storage->AddTransaction(transaction), nullptr);
  }
  // "id:code" of the tasks with a result, by id.
  std::string results() {
    Tasks::PaginationInfo page;
    const auto tasks = storage->GetTasksFullInfo(page);
    // The map puts the text in id order, however the storage lists the tasks. Tasks without a
    // result are left out, so if only 11 has succeeded the text is "11:0 ", with the space at its
    // end.
    std::map<int64_t, int32_t> codes;
    for (const auto& task : *tasks)
      if (task.result) codes[task.taskId] = task.result->code;
    std::string text;
    for (const auto& [id, code] : codes) text += std::to_string(id) + ":" + std::to_string(code) + " ";
    return text;
  }

  Log::CapturedLog log;
  std::shared_ptr<Storage::Sqlite3> storage;
  Context context;
};

TEST_F(Cancelling, TheRangeIsBoundedByTheLastKnownId) {
  const auto cancelled = std::to_string(Tasks::kCodeCancelled);
  // A range beginning after the last known id starts at it.
  EXPECT_EQ(CancelTasks(context, 50, 60), nullptr);
  // 50 is beyond 12, so the range becomes 12 to 60 and holds just the last task.
  EXPECT_EQ(results(), "12:" + cancelled + " ");
  EXPECT_EQ(CancelTasks(context, 10, 10), nullptr);
  EXPECT_EQ(results(), "10:" + cancelled + " 12:" + cancelled + " ");
}

TEST_F(Cancelling, ATaskWithAResultKeepsIt) {
  auto next = storage->GetNextTransaction();
  ASSERT_TRUE(next);
  // Index 1 is task 11, and a null error stores code 0.
  ASSERT_EQ(Tasks::WriteResult(*storage, next->process->tasks[1], std::nullopt, nullptr), nullptr);
  // 0 to 0 becomes 0 to 12 and covers all three tasks; 11 is skipped because it already has a
  // result.
  EXPECT_EQ(CancelTasks(context, 0, 0), nullptr);
  const auto cancelled = std::to_string(Tasks::kCodeCancelled);
  EXPECT_EQ(results(), "10:" + cancelled + " 11:0 12:" + cancelled + " ");
}

TEST_F(Cancelling, TheRouteAnswersNullOrTheParsersErrorAndChangesNothingThen) {
  httplib::Request http;
  // The text begins with the id of a stored task. A parser that stopped at the x would cancel 11,
  // and the empty results below would not hold.
  http.params.emplace("id", "11x");
  httplib::Response response;
  TaskCancel({http, context, "127.0.0.1"}, response);
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "{\"error_text\":\"strconv.ParseInt: parsing \\\"11x\\\": invalid syntax\"}\n");
  EXPECT_EQ(results(), "");

  httplib::Request good;
  good.params.emplace("id", "11");
  httplib::Response answered;
  TaskCancel({good, context, "127.0.0.1"}, answered);
  EXPECT_EQ(answered.status, 200);
  EXPECT_EQ(answered.body, "null\n");
  EXPECT_EQ(results(), "11:" + std::to_string(Tasks::kCodeCancelled) + " ");
  EXPECT_TRUE(log->contains("Локальная отмена задания в очереди 11"));
}

}  // namespace
}  // namespace Trevo::Updater
