/*
 * Checks users and device locks on a fresh database for each test, mixing storage calls with
 * direct SQL. The SQL replaces times the storage stamped with fixed ones, and looks at columns and
 * renamed rows the storage does not return. Both suite names are aliases of the same fixture and
 * serve to group the tests. Tests that compare zone offsets set the zone first.
 */
#include "korvel/pkg/storage/storage_errors.h"
#include "korvel/pkg/storage/storage_test_support.h"

namespace Korvel::Storage::Testing {
namespace {

using Plix10::Services::errorIs;
using Users = StorageTest;
using DeviceLocks = StorageTest;

TEST_F(Users, AddingAgainReplacesOnlyTheHash) {
  EXPECT_FALSE(storage_->AuthEnabled().value());
  ASSERT_FALSE(storage_->AddUser(userNamed("admin", "hash-1")));
  // A fixed past time makes it visible if the second AddUser were to stamp the row again.
  sql().execute("update users set added_at = '2024-01-31 14:05:09'");
  ASSERT_FALSE(storage_->AddUser(userNamed("admin", "hash-2")));
  // The 0 is the deletion flag; the two empty fields after it are empty texts, as a NULL would be
  // shown as "NULL".
  EXPECT_EQ(sql().rows("select name, pwd, added_at, is_deleted, connected_at, active_IP from users"),
            (std::vector<std::string>{"admin|hash-2|2024-01-31 14:05:09|0||"}));
  EXPECT_TRUE(storage_->AuthEnabled().value());

  auto found = storage_->HasUser("admin");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->PasswordHash, "hash-2");
  EXPECT_TRUE(errorIs(storage_->HasUser("Admin").error(), ErrorUserNotFound()));

  // In this POSIX form the sign counts westward, so MSK-3 means three hours ahead of UTC.
  const ScopedZone zone("MSK-3");
  auto users = storage_->GetUsers();
  ASSERT_TRUE(users);
  ASSERT_EQ(users->size(), 1u);
  // Stored wall-clock fields with UTC attached, no shift.
  EXPECT_EQ(Common::jsonTimeText(users->front().AddedAt), "2024-01-31T14:05:09+00:00");
  EXPECT_EQ(users->front().ConnectedAt, Common::earliestTime());
}

TEST_F(Users, DeleteFreesTheName) {
  ASSERT_FALSE(storage_->AddUser(userNamed("admin", "h")));
  ASSERT_FALSE(storage_->AddUser(userNamed("cashier", "h")));
  ASSERT_FALSE(storage_->DeleteUser("admin"));
  EXPECT_TRUE(errorIs(storage_->HasUser("admin").error(), ErrorUserNotFound()));
  EXPECT_EQ(storage_->GetUsersCount().value(), 1);
  // An underscore in LIKE matches any character, so it is escaped to demand the literal one that
  // DeleteUser puts before the UUID.
  EXPECT_EQ(sql().value("select count(*) from users where name like 'admin\\_%' escape '\\' and is_deleted"), "1");

  ASSERT_FALSE(storage_->DeleteUser("cashier"));
  EXPECT_FALSE(storage_->AuthEnabled().value());
  // Deleting an unknown name is not an error. The quoted text on the next line is bound as a plain
  // value, so it too matches no user.
  EXPECT_FALSE(storage_->DeleteUser("nobody"));
  EXPECT_FALSE(storage_->DeleteUser("' or 1=1 --"));

  ASSERT_FALSE(storage_->AddUser(userNamed("admin", "new")));
  EXPECT_EQ(storage_->GetUsersCount().value(), 1);
  // Three rows: the renamed "admin" and "cashier", and the new "admin", which is the only live
  // one.
  EXPECT_EQ(sql().value("select count(*) from users"), "3");
  EXPECT_EQ(storage_->GetUsers()->front().PasswordHash, "new");
}

TEST_F(Users, LastAddressIsTheLatestConnectionByStoredText) {
  const ScopedZone zone("MSK-3");
  EXPECT_TRUE(errorIs(storage_->GetLastIP().error(), ErrorUserNotFound()));
  ASSERT_FALSE(storage_->AddUser(userNamed("a", "h")));
  ASSERT_FALSE(storage_->AddUser(userNamed("b", "h")));

  // With users but no connection yet, the call succeeds and returns empty values, unlike the empty
  // table above.
  auto never = storage_->GetLastIP();
  ASSERT_TRUE(never);
  EXPECT_EQ(never->address, "");
  EXPECT_EQ(never->time.fields, Common::earliestTime().fields);

  EXPECT_TRUE(errorIs(storage_->UpdateIP("nobody", "1.1.1.1"), ErrorRequestNotFound()));
  ASSERT_FALSE(storage_->UpdateIP("a", "10.0.0.1"));
  ASSERT_FALSE(storage_->UpdateIP("b", "10.0.0.2"));
  // Both UpdateIP calls stamp the current time, possibly the same second, so fixed times one
  // second apart decide the order: "10:00:00" sorts after "09:59:59" as text.
  sql().execute("update users set connected_at = '2024-05-01 10:00:00' where name = 'a'");
  sql().execute("update users set connected_at = '2024-05-01 09:59:59' where name = 'b'");
  ASSERT_FALSE(storage_->DeleteUser("a"));  // deleted users count too

  auto last = storage_->GetLastIP();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->address, "10.0.0.1");
  EXPECT_EQ(Common::jsonTimeText(last->time), "2024-05-01T10:00:00+03:00");
}

TEST_F(DeviceLocks, LockAndUnlockKeepTheLockTime) {
  const ScopedZone zone("MSK-3");
  addDevice("A");
  // The device exists but was never locked, so the time comes with an error and is the current
  // one.
  const TimeWithError never = storage_->GetLockTime("A");
  EXPECT_TRUE(never.error);
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  // The margin allows for time passing between the two clock readings, while a wrong zone shift of
  // whole hours would still fail.
  EXPECT_LE(std::chrono::abs(never.time.instant() - now), std::chrono::minutes(5));
  EXPECT_EQ(never.time.offsetSeconds, 3 * 3600);

  ASSERT_FALSE(storage_->SetLockId("A", "lock-uuid"));
  EXPECT_EQ(storage_->GetLockId("A").value(), "lock-uuid");
  EXPECT_TRUE(storage_->GetDevice("A", false)->IsLock);
  // A known lock time lets the checks below prove that the unlock leaves it alone.
  sql().execute("update devices set lock_datetime = '2024-05-01 10:00:00'");

  ASSERT_FALSE(storage_->ResetLockId("A"));
  // Flag 0 and an empty lock id give "0||", followed by the untouched time.
  EXPECT_EQ(sql().value("select is_lock || '|' || lock_id || '|' || lock_datetime from devices"),
            "0||2024-05-01 10:00:00");
  const TimeWithError locked = storage_->GetLockTime("A");
  EXPECT_FALSE(locked.error) << errorText(locked.error);
  EXPECT_EQ(Common::jsonTimeText(locked.time), "2024-05-01T10:00:00+03:00");
}

TEST_F(DeviceLocks, UnknownDevices) {
  // The writers report an unknown device as ErrorRequestNotFound, while the readers pass on the
  // database's no-row error; callers have to tell these apart.
  EXPECT_TRUE(errorIs(storage_->SetLockId("X", "L"), ErrorRequestNotFound()));
  EXPECT_TRUE(errorIs(storage_->ResetLockId("X"), ErrorRequestNotFound()));
  EXPECT_TRUE(errorIs(storage_->GetLockId("X").error(), ErrNoRows()));
  EXPECT_TRUE(errorIs(storage_->GetLockTime("X").error, ErrNoRows()));

  // A soft-deleted device keeps its lock under its new id.
  addDevice("A");
  ASSERT_FALSE(storage_->SetLockId("A", "L"));
  ASSERT_FALSE(storage_->DeleteDevice("A"));
  // The table holds a single device, so the query needs no condition to find the id that the
  // deletion gave it.
  const std::string moved = sql().value("select id from devices");
  EXPECT_EQ(storage_->GetLockId(moved).value(), "L");
}

}  // namespace
}  // namespace Korvel::Storage::Testing
