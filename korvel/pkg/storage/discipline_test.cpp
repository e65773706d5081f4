/*
 * Checks how the storage behaves under contention and failure. A table pairs each listed operation
 * with whether it must wait for the storage lock; the first test holds that lock, starts the
 * operation on another thread and watches whether it can finish. The other tests use a database
 * that cannot be opened, to see that SQLite's error reaches the caller through the different
 * return types, and triggers that refuse a write halfway, to see that a database dump taken
 * beforehand still matches.
 */
#include <future>
#include <thread>

#include "korvel/pkg/storage/storage_errors.h"
#include "korvel/pkg/storage/storage_test_support.h"

namespace Korvel::Storage::Testing {
namespace {

using Plix10::Services::errorAs;
using Plix10::Services::errorIs;
using Discipline = StorageTest;

// One row of the lock table. The name is used for failure messages alone; takesLock is the
// expectation under test, so changing an operation's locking means changing its row too.
struct Operation {
  const char* name;
  bool takesLock;
  // Drops the operation's result: the lock test measures when a call ends, so a call that returns
  // an error, such as deleting the unknown device "none", serves as well as one that succeeds.
  std::function<void(Storage&)> call;
};

// The device operations and the writing of the settings run beside the
// locked ones; everything on users, client addresses, device locks and the
// reading of the settings waits for the lock.
std::vector<Operation> operations() {
  // The list is kept by hand. An operation that is not entered here is simply not checked, so a
  // new one needs a row with the right flag.
  return {
      {"AddDevice", false, [](Storage& s) { (void)s.AddDevice(deviceNamed("N")); }},
      {"ChangeDevice", false, [](Storage& s) { (void)s.ChangeDevice(deviceNamed("A")); }},
      {"DeleteDevice", false, [](Storage& s) { (void)s.DeleteDevice("none"); }},
      {"DeleteDevicePermanently", false, [](Storage& s) { (void)s.DeleteDevicePermanently("none"); }},
      {"DeleteDevices", false, [](Storage& s) { (void)s.DeleteDevices(); }},
      {"GetDefaultDevice", false, [](Storage& s) { (void)s.GetDefaultDevice(); }},
      {"GetDevice", false, [](Storage& s) { (void)s.GetDevice("A", true); }},
      {"GetDevices", false, [](Storage& s) { (void)s.GetDevices(true); }},
      {"GetDevicesCount", false, [](Storage& s) { (void)s.GetDevicesCount(); }},
      {"SetDefaultDevice", false, [](Storage& s) { (void)s.SetDefaultDevice("A"); }},
      {"SetDeviceActivity", false, [](Storage& s) { (void)s.SetDeviceActivity("A", true); }},
      {"SetGlobalSettings", false, [](Storage& s) { (void)s.SetGlobalSettings({}); }},
      {"Close", false, [](Storage& s) { (void)s.Close(); }},
      {"GetGlobalSettings", true, [](Storage& s) { (void)s.GetGlobalSettings(); }},
      {"AddUser", true, [](Storage& s) { (void)s.AddUser(userNamed("u", "h")); }},
      {"AuthEnabled", true, [](Storage& s) { (void)s.AuthEnabled(); }},
      {"DeleteUser", true, [](Storage& s) { (void)s.DeleteUser("u"); }},
      {"GetLastIP", true, [](Storage& s) { (void)s.GetLastIP(); }},
      {"GetLockId", true, [](Storage& s) { (void)s.GetLockId("A"); }},
      {"GetLockTime", true, [](Storage& s) { (void)s.GetLockTime("A"); }},
      {"GetUsers", true, [](Storage& s) { (void)s.GetUsers(); }},
      {"GetUsersCount", true, [](Storage& s) { (void)s.GetUsersCount(); }},
      {"HasUser", true, [](Storage& s) { (void)s.HasUser("u"); }},
      {"ResetLockId", true, [](Storage& s) { (void)s.ResetLockId("A"); }},
      {"SetLockId", true, [](Storage& s) { (void)s.SetLockId("A", "L"); }},
      {"UpdateIP", true, [](Storage& s) { (void)s.UpdateIP("u", "1.2.3.4"); }},
      {"AddRequest", true, [](Storage& s) { (void)s.AddRequest("A", requestNamed("u")); }},
      {"BlockQueueByConnectionError", true, [](Storage& s) { (void)s.BlockQueueByConnectionError("A", {}, ""); }},
      {"BlockQueueByFnError", true, [](Storage& s) { (void)s.BlockQueueByFnError("A", {}, ""); }},
      {"BlockQueueByPaperError", true, [](Storage& s) { (void)s.BlockQueueByPaperError("A", {}, ""); }},
      {"CancelRequest", true, [](Storage& s) { (void)s.CancelRequest({}); }},
      {"CompleteRequestCallback", true, [](Storage& s) { (void)s.CompleteRequestCallback({}); }},
      {"FindRequest", true, [](Storage& s) { (void)s.FindRequest("A", "u"); }},
      {"FinishRequest", true, [](Storage& s) { (void)s.FinishRequest({}); }},
      {"FinishTask", true, [](Storage& s) { (void)s.FinishTask({}, 0, 2, ""); }},
      {"FinishTaskWithError", true, [](Storage& s) { (void)s.FinishTaskWithError({}, 0, 3, 1, "", ""); }},
      {"GetBlockRecord", true, [](Storage& s) { (void)s.GetBlockRecord("A"); }},
      {"GetFirstRequest", true, [](Storage& s) { (void)s.GetFirstRequest("A"); }},
      {"GetQueueStatus", true, [](Storage& s) { (void)s.GetQueueStatus("A"); }},
      {"GetRequest", true, [](Storage& s) { (void)s.GetRequest(1); }},
      {"GetRequestResult", true, [](Storage& s) { (void)s.GetRequestResult({}); }},
      {"GetRequestWithCallback", true, [](Storage& s) { (void)s.GetRequestWithCallback(1); }},
      {"GetRequestsWithCallback", true, [](Storage& s) { (void)s.GetRequestsWithCallback(); }},
      {"StartRequest", true, [](Storage& s) { (void)s.StartRequest({}); }},
      {"UnblockQueue", true, [](Storage& s) { (void)s.UnblockQueue("A"); }},
      {"UpdateTaskStatus", true, [](Storage& s) { (void)s.UpdateTaskStatus({}, 0, 1); }},
  };
}

// Every operation gets a fresh lock and a fresh thread, so one row's outcome does not decide how
// the next one is timed.
TEST_F(Discipline, TheStorageLockIsTakenByExactlyTheMarkedOperations) {
  addDevice("A");
  for (const auto& operation : operations()) {
    // The lock is taken before the thread starts; the other way round, a locking operation could
    // finish before the test held anything.
    std::unique_lock held(storage_->lock_);
    // The call must run on a thread of its own, which launch::async guarantees; a deferred call
    // would not start until somebody waited for it without a time limit.
    auto done = std::async(std::launch::async, [&] { operation.call(*storage_); });
    if (operation.takesLock) {
      // It cannot end while the lock is held; once released it does.
      EXPECT_EQ(done.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << operation.name;
      held.unlock();
      // The minute is an upper bound, not a delay: wait_for returns as soon as the call ends, so
      // the full time is spent just when the expectation fails.
      EXPECT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << operation.name;
    } else {
      // The lock is still held here, so finishing at all proves that the operation did not need
      // it.
      EXPECT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << operation.name;
    }
    // After the else branch the lock is still held. It has to go before the wait below, or an
    // operation wrongly marked as lock-free would hang the test instead of failing it.
    if (held.owns_lock()) held.unlock();
    done.wait();
  }
}

TEST_F(Discipline, AnOpenFailureIsReturnedUnchanged) {
  // A folder where the file should be cannot be opened as a database.
  TestStorage broken(folder_);
  // The storage was built on the folder without complaint, so the failure shows up in the first
  // operation that needs the database.
  const Error addDevice = broken.AddDevice(device("A"));
  ASSERT_TRUE(errorAs<SqliteError>(addDevice)) << errorText(addDevice);
  // AddDevice has an error of its own for a conflicting device; an open failure must not be turned
  // into it.
  EXPECT_FALSE(errorIs(addDevice, ErrorAddDeviceConflict()));
  // The remaining calls cover the other ways an error travels: inside a Result, as a plain Error,
  // and as the error field of GetLockTime's answer, for operations with and without the lock.
  EXPECT_TRUE(errorAs<SqliteError>(broken.GetDevice("A", false).error()));
  EXPECT_TRUE(errorAs<SqliteError>(broken.HasUser("u").error()));
  EXPECT_TRUE(errorAs<SqliteError>(broken.SetLockId("A", "L")));
  EXPECT_TRUE(errorAs<SqliteError>(broken.GetLockTime("A").error));
}

TEST_F(Discipline, AFailingStatementInsideAWriteLeavesEveryTableAsItWas) {
  addDevice("A");
  addDevice("B");
  // Gives A the default mark, which the last part of the test expects to survive.
  ASSERT_FALSE(storage_->SetDefaultDevice("A").error());
  sql().execute("insert into requests (uuid, device_id) values ('ra', 'A'), ('rb', 'B')");
  sql().execute("insert into block_records (uuid, device_id) values ('ra', 'A')");
  // The last statement of the soft delete fails on the chosen row.
  sql().script(
      "create trigger refuse_move before update of device_id on block_records "
      "when old.device_id = 'A' begin select raise(abort, 'refused by the test'); end;");
  // Taken after the rows and the first trigger are in place, so any later difference comes from
  // the operations under test.
  const auto before = sql().dump();

  // In SQLite raise(abort) undoes the failing statement alone and keeps earlier changes of the
  // open transaction. The dump can match only if the storage rolls the whole transaction back.
  const Error deleted = storage_->DeleteDevice("A");
  ASSERT_TRUE(deleted);
  EXPECT_NE(errorText(deleted).find("refused by the test"), std::string::npos);
  EXPECT_EQ(sql().dump(), before);

  // Deleting all devices meets the same trigger through A's block record, and B must stay
  // untouched as well.
  EXPECT_TRUE(storage_->DeleteDevices());
  EXPECT_EQ(sql().dump(), before);

  // A default device that cannot be marked keeps the old mark.
  sql().script(
      "create trigger refuse_default before update of is_default on devices "
      "when new.id = 'B' begin select raise(abort, 'refused by the test'); end;");
  // The trigger fires when B's row is updated, so a mark already taken from A has to be given back
  // by the rollback.
  EXPECT_TRUE(storage_->SetDefaultDevice("B").error());
  EXPECT_EQ(sql().dump(), before);
}

}  // namespace
}  // namespace Korvel::Storage::Testing
