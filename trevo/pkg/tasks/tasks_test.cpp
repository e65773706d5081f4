/*
 * Exercises the task engine from the cloud's JSON to the stored result. Decoding is checked on
 * good, empty and malformed texts. WriteResult runs against a fake storage that keeps what it was
 * given. The shared processors run through the real registry and DoProcessTask, with a fake clock
 * for huge waits and a second thread for cancellation. The registry and the crash reporter belong
 * to the process, so what one test sets there stays visible to the next unless it is put back.
 */
#include <thread>

#include <gtest/gtest.h>

#include "services/crash/crash_settings.h"
#include "trevo/pkg/log/memory_sink.h"
#include "trevo/pkg/tasks/shared_processors.h"
#include "trevo/pkg/tasks/storage.h"
#include "trevo/pkg/tasks/task_error.h"
#include "trevo/pkg/tasks/task_processor.h"

namespace Trevo::Tasks {
namespace {

using Plix10::Services::Context;
using Plix10::Services::Error;
using Plix10::Services::errorIs;
using Plix10::Services::errorText;
using Plix10::Services::newError;
using Plix10::Services::Result;

TEST(Transaction, DecodesBlocksInOrderAndLeavesAbsentBlocksOut) {
  // One text covers several forms of a block: two filled, "process" given as null and "rollback"
  // missing, where the last two must both decode to no value. The unknown key in the second task
  // must not fail the otherwise strict decoding.
  auto transaction = decodeTransaction(R"({"transaction_id": 77,
        "prepare": {"tasks": [{"task_id": 1, "method": "__log", "params": {"a": 1}, "skip_on_fail": true}]},
        "process": null,
        "finally": {"tasks": [{"task_id": 2, "method": "QG_stop", "delayToDateTime": "2026-01-01T10:00:00+03:00",
                               "repeatCount": 3, "periodSec": 5, "intervalMs": 100, "preventDelayedTasks": true,
                               "unknown": "ignored"}]}})");
  ASSERT_TRUE(transaction.ok()) << errorText(transaction.error());
  EXPECT_EQ(transaction->transactionId, 77);
  EXPECT_FALSE(transaction->process.has_value());
  EXPECT_FALSE(transaction->rollback.has_value());
  ASSERT_TRUE(transaction->prepare.has_value());
  const Task& first = transaction->prepare->tasks.at(0);
  EXPECT_TRUE(first.skipOnFail);
  EXPECT_EQ(first.params["a"].asInt(), 1);
  EXPECT_EQ(first.block, "prepare");
  const Task& last = transaction->finally->tasks.at(0);
  EXPECT_FALSE(last.skipOnFail) << "absent means false";
  EXPECT_TRUE(last.params.isNull());
  EXPECT_EQ(last.delayToDateTime, "2026-01-01T10:00:00+03:00");
  EXPECT_EQ(last.repeatCount, 3);
  // The decoder fills fields that are not in the task's JSON: repeatsLeft starts at repeatCount,
  // and the block name and transaction id are copied down from the enclosing levels.
  EXPECT_EQ(last.repeatsLeft, 3);
  EXPECT_EQ(last.intervalMs, 100);
  EXPECT_TRUE(last.preventDelayedTasks);
  EXPECT_EQ(last.transactionId, 77);

  // Task has no equality operator, so the round trip compares encoded texts. Both sides come from
  // the encoder, so the ignored key and the source's spacing play no part.
  auto again = decodeTransaction(encodeTransaction(*transaction));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(encodeTransaction(*again), encodeTransaction(*transaction));
}

TEST(Transaction, NothingNewAndBrokenAnswersAreToldApart) {
  // All four must succeed and give id 0 with no tasks, which is what empty() tests. A caller can
  // thus tell "nothing new" from a broken answer by ok() alone.
  for (const char* empty : {"", "  \n", "null", R"({"transaction_id": 0})"}) {
    auto transaction = decodeTransaction(empty);
    ASSERT_TRUE(transaction.ok()) << empty;
    EXPECT_TRUE(transaction->empty()) << empty;
  }
  // Each text breaks one rule: cut off, wrong root type, id as string or fraction, block or params
  // as an array, a number too wide, a string for a flag, text after the end. 4294967296 is 2^32;
  // narrowed to int32_t it would quietly become 0, so it has to be refused.
  for (const char* broken : {"{", "[]", R"({"transaction_id": "7"})", R"({"transaction_id": 1.5})",
                             R"({"transaction_id": 1, "process": []})",
                             R"({"transaction_id": 1, "process": {"tasks": [{"task_id": 1, "params": [1]}]}})",
                             R"({"transaction_id": 1, "process": {"tasks": [{"repeatCount": 4294967296}]}})",
                             R"({"transaction_id": 1, "process": {"tasks": [{"skip_on_fail": "yes"}]}})",
                             R"({"transaction_id": 1} trailing)"})
    EXPECT_FALSE(decodeTransaction(broken).ok()) << broken;
}

// Keeps the last SetTaskResult call and returns the preset answer, where the default null means
// success. The other methods are inert stubs that only satisfy the interface.
class RecordingStorage : public Storage {
 public:
  Error AddTransaction(const Transaction&) override { return nullptr; }
  Result<Transaction> GetNextTransaction() override { return Transaction{}; }
  Result<int64_t> GetLastTaskServerID() override { return int64_t{0}; }
  Result<std::vector<Task>> GetTasks(int64_t, int64_t) override { return std::vector<Task>{}; }
  Result<std::vector<ApiTask>> GetTasksFullInfo(PaginationInfo&) override { return std::vector<ApiTask>{}; }
  Error SetTaskResult(const Task& task, const std::string& status) override {
    written = task;
    writtenStatus = status;
    return answer;
  }
  Result<std::vector<TaskResultRecord>> GetUnsentResults(size_t) override { return std::vector<TaskResultRecord>{}; }
  Error MarkResultsSent(const std::vector<int64_t>&) override { return nullptr; }

  Task written;
  std::string writtenStatus;
  Error answer;
};

TEST(WriteResult, MapsEachOutcomeToCodeDescriptionAndStatus) {
  // Only kCodeNotExecuted gets a status of its own; a cancelled task is a plain "error" that keeps
  // its code. Errors without a code, including the service stop, are stored as -1 with their text.
  const struct {
    Error error;
    int32_t code;
    std::string description, status;
  } cases[] = {
      {nullptr, 0, "", "success"},
      {taskError(5, "нет бумаги"), 5, "нет бумаги", "error"},
      {taskError(kCodeNotExecuted, "Задание не выполнялось"), kCodeNotExecuted, "Задание не выполнялось",
       "not_executed"},
      {taskError(kCodeCancelled, "Задание отменено"), kCodeCancelled, "Задание отменено", "error"},
      {newError("connection refused"), -1, "connection refused", "error"},
      {ErrServiceStopped(), -1, "задание прервано выключением сервиса", "error"},
  };
  for (const auto& c : cases) {
    RecordingStorage storage;
    Task task;
    task.rowId = 9;
    // A leftover description shows that WriteResult clears the old one: in the success case the
    // stored text must be empty.
    task.resultDescription = "left from before";
    ASSERT_EQ(WriteResult(storage, task, std::nullopt, c.error), nullptr);
    EXPECT_EQ(storage.written.resultCode, c.code) << c.description;
    EXPECT_EQ(storage.written.resultDescription, c.description);
    EXPECT_EQ(storage.writtenStatus, c.status);
    EXPECT_TRUE(storage.written.finished);
    EXPECT_FALSE(storage.written.resultData.has_value());
  }
  RecordingStorage storage;
  Json::Value data;
  data["x"] = 1;
  // The storage's own failure must come back to the caller unchanged, and the result data must
  // have reached the storage before it.
  storage.answer = newError("no rows affected");
  EXPECT_EQ(errorText(WriteResult(storage, Task{}, TaskResult{data}, nullptr)), "no rows affected");
  ASSERT_TRUE(storage.written.resultData.has_value());
  EXPECT_EQ((*storage.written.resultData)["x"].asInt(), 1);
}

TEST(SharedProcessors, EveryNameIsRegisteredAndTheTestMethodsBehaveAsNamed) {
  Log::CapturedLog log;
  registerSharedTaskProcessors();
  Task task;
  task.taskId = 42;
  const Context context;
  // task.method stays empty here, so the name in the error text has to come from the registered
  // constructor and not from the task.
  for (const auto& method : unsupportedSharedMethods()) {
    auto ctor = GetTaskProcessorCtor(method);
    ASSERT_TRUE(ctor) << method;
    auto outcome = DoProcessTask(*ctor(context), task);
    EXPECT_EQ(errorText(outcome.error), "Метод " + method + " не поддерживается в данной версии");
  }
  // Pins the size of the list, since the loop above would also pass on an empty or shortened one.
  // Adding or dropping an unsupported method means changing this number.
  EXPECT_EQ(unsupportedSharedMethods().size(), 12u);
  EXPECT_FALSE(GetTaskProcessorCtor("QG_stop")) << "the update service registers its own";
  EXPECT_FALSE(GetTaskProcessorCtor("no_such_method"));

  // Takes the task by reference, so later changes to its params reach the next run. Each call
  // makes a new processor. The name must be registered, because calling an empty constructor
  // function throws std::bad_function_call.
  auto run = [&](const char* method, const Context& in = {}) {
    return DoProcessTask(*GetTaskProcessorCtor(method)(in), task);
  };
  EXPECT_EQ(run("__successful_without_result").error, nullptr);
  EXPECT_FALSE(run("__successful_without_result").result.has_value());
  EXPECT_TRUE(run("__successful_with_result").result.has_value());
  EXPECT_EQ(run("__log").error, nullptr);

  // Error and result are independent: a failed task may still carry data, and both must pass
  // through DoProcessTask.
  auto failed = run("__failed_with_result");
  ASSERT_TRUE(Plix10::Services::errorAs<TaskError>(failed.error));
  EXPECT_TRUE(failed.result.has_value());
  auto failedPlain = run("__failed_without_result");
  EXPECT_TRUE(Plix10::Services::errorAs<TaskError>(failedPlain.error));
  EXPECT_FALSE(failedPlain.result.has_value());

  task.params["seconds"] = 0;
  EXPECT_EQ(run("__successful_long").error, nullptr);
  // Any double the cloud sends waits between nothing and a year, never a
  // wait past the clock's range.
  for (const double seconds : {1e300, -1e300, 1e12}) {
    task.params["seconds"] = seconds;
    auto time = std::make_shared<Plix10::Services::FakeTime>();
    // The two-year limit lies beyond the longest allowed wait of one year, so the deadline cannot
    // be what ends the task. The fake time records the requested sleep: 1e300 must be cut to at
    // most a year and -1e300 raised to at least zero.
    EXPECT_EQ(run("__successful_long", Context::withTimeout({}, std::chrono::hours(2 * 24 * 365), time)).error,
              nullptr);
    ASSERT_EQ(time->sleeps().size(), 1u) << seconds;
    EXPECT_GE(time->sleeps()[0].count(), 0) << seconds;
    EXPECT_LE(time->sleeps()[0], std::chrono::hours(24 * 365)) << seconds;
  }
  task.params["seconds"] = 3600;
  auto service = Context::withCancel({});
  // The cancel may land before the wait starts or during it, and both must give ErrServiceStopped.
  // Without it the run would ask for a wait of an hour.
  std::thread stopper([&] { service.cancel(); });
  // An EXPECT and not an ASSERT, so that join is always reached: destroying a joinable std::thread
  // terminates the process.
  EXPECT_TRUE(errorIs(run("__successful_long", service).error, ErrServiceStopped()));
  stopper.join();
}

TEST(DoProcessTask, AFaultIsReportedWithTaskAndStackAndBecomesTheTasksError) {
  Log::CapturedLog log;
  auto reporter = std::make_shared<Plix10::Services::RecordingReporter>();
  Plix10::Services::setProcessReporter(reporter);
  registerSharedTaskProcessors();
  Task task;
  task.taskId = 7;
  task.method = "__failed_critical";
  auto outcome = DoProcessTask(*GetTaskProcessorCtor("__failed_critical")(Context()), task);
  // Reset before the first assertion, since a failing ASSERT returns at once and would leave this
  // test's recorder installed for later tests.
  Plix10::Services::setProcessReporter(nullptr);

  EXPECT_FALSE(outcome.result.has_value());
  const std::string text = errorText(outcome.error);
  const std::string fault = "Задание __failed_critical завершилось аварийно";
  // rfind with position 0 is a prefix test. The size check after it demands at least one character
  // beyond the fault and its colon, so an empty stack fails.
  EXPECT_EQ(text.rfind(fault + ":", 0), 0u) << text;
  EXPECT_GT(text.size(), fault.size() + 1) << "the call stack follows";
  ASSERT_EQ(reporter->events().size(), 1u);
  const auto event = reporter->events()[0];
  EXPECT_EQ(event.message, fault);
  ASSERT_EQ(event.extra.size(), 2u);
  EXPECT_EQ(event.extra[0].first, "task");
  // Matches the compact form, with no space after the colon.
  EXPECT_NE(event.extra[0].second.find("\"task_id\":7"), std::string::npos);
  EXPECT_EQ(event.extra[1].first, "stack");
  EXPECT_TRUE(log->contains("Запускается задание __failed_critical №7"));
}

}  // namespace
}  // namespace Trevo::Tasks
