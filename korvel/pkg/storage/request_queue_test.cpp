/*
 * Checks the request queue against a real database: adding, picking, finishing, canceling,
 * blocking, callbacks and expiry. Tests act through storage_ and then look at the tables through
 * sql(), which also sets up states the interface cannot produce, such as chosen times or a broken
 * body. The fixture registers the device KKT, and its add helper returns requests with their
 * stored RefID, which the update calls need. Methods that return an Error are checked with
 * ASSERT_FALSE, because a false Error means success.
 */
#include "korvel/pkg/logger/log_capture.h"
#include "korvel/pkg/storage/storage_errors.h"
#include "korvel/pkg/storage/storage_test_support.h"
#include "services/platform/json_reader.h"

namespace Korvel::Storage::Testing {
namespace {

using Plix10::Services::errorIs;

// Shared start for the queue tests: one device, plus helpers to build, store and inspect requests.
class Queue : public StorageTest {
 protected:
  // The base setup has to run first, since addDevice works on the storage it prepares.
  void SetUp() override {
    StorageTest::SetUp();
    addDevice("KKT");
  }

  // The parse result is dereferenced without a check, so the body has to be valid JSON. A test
  // that needs a broken body writes it with SQL after the add.
  static Request request(const std::string& uuid, const std::string& body, std::optional<std::string> url = {}) {
    Request out;
    out.UUID = uuid;
    out.RequestBodyString = body;
    out.RequestBodyJson = *Plix10::Services::parseJsonStrict(body);
    if (url) out.callbacks = Common::Callbacks{url};
    return out;
  }
  // Adds and returns the request as the worker would find it.
  Request add(const std::string& uuid, const std::string& body = R"([{"type":"a"}])",
              std::optional<std::string> url = {}) {
    auto added = storage_->AddRequest("KKT", request(uuid, body, url));
    EXPECT_TRUE(added) << errorText(added.error());
    // Read back because AddRequest does not return the row id; without RefID the later updates
    // would not find the row. FindRequest does not load callbacks, so the returned request has
    // none even when url was given.
    auto found = storage_->FindRequest("KKT", uuid);
    EXPECT_TRUE(found) << errorText(found.error());
    // EXPECT does not end the test, so a blank request is returned instead of dereferencing a
    // failed result.
    return found ? *found : Request{};
  }
  // Gives the task rows as "number|status" in task order, so "1|0" is the second task, still
  // waiting.
  std::vector<std::string> results(const std::string& uuid) {
    return sql().rows(
        "select number, status from results where request_id = "
        "(select id from requests where uuid = ?) order by number",
        {uuid});
  }
};

TEST_F(Queue, AddingMakesOneWaitingResultPerTaskAndCountsTheNewRequest) {
  Logging::LogCapture log;
  auto first = storage_->AddRequest("KKT", request("r1", R"([{"type":"a"},{"type":"b"},{"type":"c"}])", "http://h/cb"));
  ASSERT_TRUE(first) << errorText(first.error());
  EXPECT_EQ(first->Number, 1);
  EXPECT_EQ(first->UUID, "r1");
  EXPECT_FALSE(first->IsBlocked);
  EXPECT_EQ(first->BlockReason, "");
  // Three array elements make rows 0, 1 and 2, all in the waiting state 0.
  EXPECT_EQ(results("r1"), (std::vector<std::string>{"0|0", "1|0", "2|0"}));
  EXPECT_EQ(sql().value("select device_id || '|' || data || '|' || callback_result_url from requests"),
            R"(KKT|[{"type":"a"},{"type":"b"},{"type":"c"}]|http://h/cb)");
  EXPECT_TRUE(log.contains("Добавить запрос в БД [r1]..."));
  EXPECT_TRUE(log.contains("Получение статуса очереди БД для устройства [KKT]..."));

  // A body that is one object, not an array, counts as a single task. Number is 2 because r1 is
  // still waiting.
  auto second = storage_->AddRequest("KKT", request("r2", R"({"type":"single"})"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Number, 2);
  EXPECT_EQ(results("r2"), (std::vector<std::string>{"0|0"}));
  EXPECT_EQ(sql().value("select ifnull(callback_result_url, 'NULL') from requests where uuid = 'r2'"), "NULL");

  // Its decoded body was never set, so it is null and gives no tasks, yet the request itself is
  // accepted.
  Request empty;
  empty.UUID = "r3";
  ASSERT_TRUE(storage_->AddRequest("KKT", empty));
  EXPECT_TRUE(results("r3").empty());
}

TEST_F(Queue, AFailedAddStoresNothing) {
  add("r1");
  // The full dump is compared after each refused add, so a leftover row in any table would show.
  const auto before = sql().dump();
  EXPECT_TRUE(errorIs(storage_->AddRequest("KKT", request("r1", "[1]")).error(), ErrorAddRequestConflict()));
  // The unknown device gives its own error and not a conflict: the refusal comes from the status
  // read after the inserts, which are then rolled back.
  EXPECT_TRUE(errorIs(storage_->AddRequest("none", request("r2", "[1]")).error(), ErrorDeviceNotFound()));
  EXPECT_EQ(sql().dump(), before);

  // A task whose outcome could not be recorded: the whole request is
  // refused rather than queued with results that can never be written.
  sql().script(
      "create trigger refuse_result before insert on results when new.number = 1 "
      "begin select raise(abort, 'no room for results'); end;");
  // The trigger lets task 0 in and aborts on task 1, so the request and one result were already
  // inserted when the error came. The unchanged dump shows that both were taken back.
  auto refused = storage_->AddRequest("KKT", request("r3", "[1, 2]"));
  ASSERT_FALSE(refused);
  // An error from a result row keeps its own text, whereas a failed insert of the request is
  // replaced by the conflict error.
  EXPECT_NE(errorText(refused.error()).find("no room for results"), std::string::npos);
  EXPECT_EQ(sql().dump(), before);
}

TEST_F(Queue, TheOldestWaitingRequestComesFirst) {
  // An empty queue answers ErrNoRows, the plain database error.
  EXPECT_TRUE(errorIs(storage_->GetFirstRequest("KKT").error(), ErrNoRows()));
  const Request r1 = add("r1", R"([{"type":"a"}])", "http://h/cb");
  add("r2");
  add("r3");
  // Gives r1, the first to arrive, the latest time, so that time and arrival disagree. The
  // expected order is r2, r3, r1: time decides first, and id settles the tie between r2 and r3.
  sql().execute("update requests set created_time = '2024-01-01 10:00:05' where uuid = 'r1'");
  sql().execute("update requests set created_time = '2024-01-01 10:00:00' where uuid in ('r2', 'r3')");
  // Same second: the one that arrived first.
  EXPECT_EQ(storage_->GetFirstRequest("KKT")->UUID, "r2");
  // Starting r2 hides it through in_progress, and finishing r3 below hides it through is_ready,
  // without a start before it. That leaves r1.
  ASSERT_FALSE(storage_->StartRequest(*storage_->FindRequest("KKT", "r2")));
  EXPECT_EQ(storage_->GetFirstRequest("KKT")->UUID, "r3");
  ASSERT_FALSE(storage_->FinishRequest(*storage_->FindRequest("KKT", "r3")));

  auto first = storage_->GetFirstRequest("KKT");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->RefID, r1.RefID);
  EXPECT_EQ(first->RequestBodyJson[0]["type"].asString(), "a");
  ASSERT_TRUE(first->callbacks);
  EXPECT_EQ(first->callbacks->ResultURL, "http://h/cb");
  EXPECT_FALSE(first->InProgress);

  // Lookup by id finds the request without regard to its place in the queue.
  auto byNumber = storage_->GetRequest(static_cast<int64_t>(r1.RefID));
  ASSERT_TRUE(byNumber);
  EXPECT_EQ(byNumber->UUID, "r1");
  EXPECT_TRUE(errorIs(storage_->GetRequest(999).error(), ErrNoRows()));
  // The uuid exists but under another device, so the device has to match as well.
  EXPECT_TRUE(errorIs(storage_->FindRequest("other", "r1").error(), ErrorRequestNotFound()));

  // A body that does not decode reads as empty, without an error.
  sql().execute("update requests set data = 'not json' where uuid = 'r1'");
  EXPECT_TRUE(storage_->GetRequest(static_cast<int64_t>(r1.RefID))->RequestBodyJson.isNull());
}

TEST_F(Queue, StateMovesAndTheirMissingRows) {
  // Two tasks, numbered 0 and 1: the first will succeed and the second will end in an error.
  Request r = add("r1", "[1, 2]");
  ASSERT_FALSE(storage_->StartRequest(r));
  EXPECT_TRUE(storage_->FindRequest("KKT", "r1")->InProgress);
  ASSERT_FALSE(storage_->UpdateTaskStatus(r, 0, Common::StatusInProgress));
  ASSERT_FALSE(storage_->FinishTask(r, 0, Common::StatusReady, R"({"n":1})"));
  ASSERT_FALSE(storage_->FinishTaskWithError(r, 1, Common::StatusError, 16, "Нет бумаги", "{}"));
  ASSERT_FALSE(storage_->FinishRequest(r));
  const auto finished = storage_->FindRequest("KKT", "r1");
  EXPECT_TRUE(finished->IsReady);
  // FinishRequest clears the running flag that StartRequest set.
  EXPECT_FALSE(finished->InProgress);
  EXPECT_NE(sql().value("select finished_time from requests"), "NULL");

  auto read = storage_->GetRequestResult(r);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->Results.size(), 2u);
  // Results come back in task order with the status as text and the stored JSON decoded.
  EXPECT_EQ(read->Results[0].Status, "ready");
  EXPECT_EQ(read->Results[0].Result["n"].asInt(), 1);
  EXPECT_EQ(read->Results[1].Status, "error");
  EXPECT_EQ(read->Results[1].error.Code, 16);
  EXPECT_EQ(read->Results[1].error.Description, "Нет бумаги");

  Request missing;
  // Stands for a request whose row does not exist; the calls below match by RefID alone.
  missing.RefID = 999;
  EXPECT_TRUE(errorIs(storage_->StartRequest(missing), ErrorRequestNotFound()));
  EXPECT_TRUE(errorIs(storage_->FinishRequest(missing), ErrorRequestNotFound()));
  EXPECT_TRUE(errorIs(storage_->CompleteRequestCallback(missing), ErrorRequestNotFound()));
  // The request exists but has no task 5, and the answer is the same error as for a missing
  // request.
  EXPECT_TRUE(errorIs(storage_->UpdateTaskStatus(r, 5, 1), ErrorRequestNotFound()));
  EXPECT_TRUE(errorIs(storage_->FinishTask(r, 5, 2, ""), ErrorRequestNotFound()));
  EXPECT_TRUE(errorIs(storage_->FinishTaskWithError(r, 5, 3, 1, "x", ""), ErrorRequestNotFound()));
  EXPECT_TRUE(errorIs(storage_->CancelRequest(missing), ErrorRequestNotFound()));
  // Reading is more lenient than updating: an unknown request gives an empty list.
  EXPECT_TRUE(storage_->GetRequestResult(missing)->Results.empty());
  // A status outside the table is stored as given.
  ASSERT_FALSE(storage_->UpdateTaskStatus(r, 0, 42));
  EXPECT_EQ(storage_->GetRequestResult(r)->Results[0].Status, "unknown");
}

TEST_F(Queue, OnlyARequestWithAWaitingTaskCanBeCanceled) {
  Request started = add("r1", "[1, 2]");
  // With both tasks running none is waiting, so the cancel below has to be refused.
  ASSERT_FALSE(storage_->UpdateTaskStatus(started, 0, Common::StatusInProgress));
  ASSERT_FALSE(storage_->UpdateTaskStatus(started, 1, Common::StatusInProgress));
  EXPECT_TRUE(errorIs(storage_->CancelRequest(started), ErrorRequestNotFound()));
  // The flag is set before the waiting tasks are counted, so this shows that the refusal rolled it
  // back.
  EXPECT_FALSE(storage_->FindRequest("KKT", "r1")->IsCanceled);

  Request half = add("r2", "[1, 2]");
  ASSERT_FALSE(storage_->UpdateTaskStatus(half, 0, Common::StatusInProgress));
  ASSERT_FALSE(storage_->CancelRequest(half));
  EXPECT_TRUE(storage_->FindRequest("KKT", "r2")->IsCanceled);
  // Task 0 was running and keeps status 1; task 1 was waiting and moves from 0 to the canceled
  // status 6.
  EXPECT_EQ(results("r2"), (std::vector<std::string>{"0|1", "1|6"}));
  const auto status = storage_->GetQueueStatus("KKT");
  // The one still counted is r1, which is neither ready nor canceled even though its tasks run; r2
  // counts as canceled alone.
  EXPECT_EQ(status->Number, 1);
  EXPECT_EQ(status->Canceled, 1);
}

TEST_F(Queue, ResultsDecodeTheirJsonOrStayEmpty) {
  Request r = add("r1", "[1, 2]");
  ASSERT_FALSE(storage_->FinishTask(r, 0, Common::StatusReady, ""));
  ASSERT_FALSE(storage_->FinishTask(r, 1, Common::StatusReady, "{}"));
  auto read = storage_->GetRequestResult(r);
  ASSERT_TRUE(read);
  // Text that is not JSON reads as null, while an empty object stays an object, so the two can be
  // told apart.
  EXPECT_TRUE(read->Results[0].Result.isNull());
  EXPECT_TRUE(read->Results[1].Result.isObject());
  EXPECT_EQ(read->Results[1].Result.size(), 0u);
}

TEST_F(Queue, BlockingKeepsOlderRecordsAndUnblockingRemovesTheNewest) {
  Request r = add("r1");
  ASSERT_FALSE(storage_->BlockQueueByPaperError("KKT", r, "paper data"));
  ASSERT_FALSE(storage_->BlockQueueByFnError("KKT", r, "fn data"));
  // The second block adds a record and does not overwrite the first.
  EXPECT_EQ(sql().value("select count(*) from block_records"), "2");
  auto status = storage_->GetQueueStatus("KKT");
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->IsBlocked);
  EXPECT_EQ(status->BlockedUUID, "r1");
  // The status follows the device's pointer to the newest record, so the earlier paper cause no
  // longer shows.
  EXPECT_TRUE(status->IsFnError);
  EXPECT_FALSE(status->IsPaperError);
  EXPECT_EQ(status->BlockData, "fn data");
  EXPECT_EQ(status->Number, 1);
  EXPECT_EQ(status->BlockReason, "");

  auto blockOnly = storage_->GetBlockRecord("KKT");
  ASSERT_TRUE(blockOnly);
  // One request is waiting, yet the count is 0, since this read skips the counts.
  EXPECT_EQ(blockOnly->Number, 0);
  EXPECT_TRUE(blockOnly->IsFnError);
  // A blocked queue still takes requests; the answer names the request that caused the block, r1,
  // not the new one.
  auto added = storage_->AddRequest("KKT", request("r2", "[1]"));
  EXPECT_TRUE(added->IsBlocked);
  EXPECT_EQ(added->BlockedUUID, "r1");

  // One call frees the device although two records exist: the newest is deleted and the older one
  // stays without being pointed at.
  ASSERT_FALSE(storage_->UnblockQueue("KKT"));
  EXPECT_EQ(sql().rows("select data from block_records"), (std::vector<std::string>{"paper data"}));
  EXPECT_FALSE(storage_->GetQueueStatus("KKT")->IsBlocked);
  ASSERT_FALSE(storage_->UnblockQueue("KKT"));  // not blocked: nothing changes
  EXPECT_EQ(sql().value("select count(*) from block_records"), "1");

  ASSERT_FALSE(storage_->BlockQueueByConnectionError("KKT", r, ""));
  EXPECT_TRUE(storage_->GetQueueStatus("KKT")->IsConnectionError);

  // Unblocking an unknown device says that it is not blocked, while the status reads below say
  // that it was not found.
  EXPECT_TRUE(errorIs(storage_->UnblockQueue("none"), ErrorDeviceNotBlocked()));
  EXPECT_TRUE(storage_->BlockQueueByFnError("none", r, ""));  // the foreign key refuses it
  EXPECT_TRUE(errorIs(storage_->GetQueueStatus("none").error(), ErrorDeviceNotFound()));
  EXPECT_TRUE(errorIs(storage_->GetBlockRecord("none").error(), ErrorDeviceNotFound()));
}

TEST_F(Queue, CallbacksAreOwedByReadyRequestsWithAnAddressUntilCompleted) {
  const Request owed = add("owed", "[1]", "http://h/a");
  const Request canceled = add("canceled", "[1]", "http://h/b");
  add("waiting", "[1]", "http://h/c");
  const Request noAddress = add("no-address", "[1]");
  const Request completed = add("completed", "[1]", "http://h/d");
  // The request "waiting" is left out on purpose, so that it is the one with an address that is
  // not ready.
  for (const Request& r : {owed, canceled, noAddress, completed}) ASSERT_FALSE(storage_->FinishRequest(r));
  // Canceling works after finishing because FinishRequest leaves the task rows alone, and this
  // request's task is still waiting.
  ASSERT_FALSE(storage_->CancelRequest(canceled));
  ASSERT_FALSE(storage_->CompleteRequestCallback(completed));
  ASSERT_FALSE(storage_->FinishTask(owed, 0, Common::StatusReady, R"({"ok":true})"));

  auto all = storage_->GetRequestsWithCallback();
  ASSERT_TRUE(all) << errorText(all.error());
  // Of five requests four miss one condition each: canceled, not ready, without an address, or
  // already completed.
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ(all->front().UUID, "owed");
  EXPECT_EQ(all->front().callbacks->ResultURL, "http://h/a");
  // The task results are loaded along with the request, so the callback can be built from this one
  // answer.
  ASSERT_EQ(all->front().Result.Results.size(), 1u);
  EXPECT_TRUE(all->front().Result.Results[0].Result["ok"].asBool());

  auto one = storage_->GetRequestWithCallback(static_cast<int64_t>(owed.RefID));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->UUID, "owed");
  EXPECT_TRUE(
      errorIs(storage_->GetRequestWithCallback(static_cast<int64_t>(completed.RefID)).error(), ErrorRequestNotFound()));
  // Completion alone removes the last owed request from the list; its other fields stay as they
  // were.
  ASSERT_FALSE(storage_->CompleteRequestCallback(owed));
  EXPECT_TRUE(storage_->GetRequestsWithCallback()->empty());
}

TEST_F(Queue, FinishedRequestsExpireAtTheNextInsertOnly) {
  // The 60 sets how many minutes a finished request is kept, as the two times below show.
  ASSERT_FALSE(storage_->SetGlobalSettings({"", false, "", "", false, 60, false}));
  const Request old = add("old", "[1]");
  const Request recent = add("recent", "[1]");
  add("never-finished", "[1]");
  ASSERT_FALSE(storage_->FinishRequest(old));
  ASSERT_FALSE(storage_->FinishRequest(recent));
  // Placed one minute past the limit; the next request gets 59 minutes, one short of it, so the
  // pair pins down the boundary.
  sql().execute("update requests set finished_time = datetime('now', 'localtime', '-61 minutes') where uuid = 'old'");
  sql().execute(
      "update requests set finished_time = datetime('now', 'localtime', '-59 minutes') "
      "where uuid = 'recent'");
  // Very old by creation but without a finish time: it has to survive, since expiry looks at
  // finished_time.
  sql().execute("update requests set created_time = '2000-01-01 00:00:00' where uuid = 'never-finished'");
  EXPECT_EQ(sql().value("select count(*) from requests"), "3");  // nothing happens before an insert

  // This insert is what sets off the removal, and it takes out "old" alone.
  add("new", "[1]");
  EXPECT_EQ(sql().rows("select uuid from requests order by id"),
            (std::vector<std::string>{"recent", "never-finished", "new"}));
  // The task rows go together with their expired request.
  EXPECT_EQ(sql().value("select count(*) from results where request_id = ?", {static_cast<int64_t>(old.RefID)}), "0");
}

}  // namespace
}  // namespace Korvel::Storage::Testing
