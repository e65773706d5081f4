/*
 * Exercises the device operations of the storage on a real SQLite database. Calls go through
 * storage_, while sql() reaches the tables directly, to add requests and block records and to
 * check columns that a Device record does not carry. The tests cover adding, changing, default
 * choice, activity, global values and the soft and permanent deletes, including what happens to
 * dependent rows.
 */
#include "korvel/pkg/storage/storage_errors.h"
#include "korvel/pkg/storage/storage_test_support.h"

namespace Korvel::Storage::Testing {
namespace {

using Plix10::Services::errorIs;
using Devices = StorageTest;

TEST_F(Devices, AddStoresTheSettingsButNeverTheFlagsOfTheRecord) {
  Common::Device wanted = device("KKT");
  wanted.connectionSettings.Port = "tcp";
  wanted.connectionSettings.IPAddr = "10.0.0.5";
  wanted.connectionSettings.IPPort = 5555;
  wanted.connectionSettings.UserPassword = "30";
  wanted.otherSettings.ScriptsPath = "/scripts";
  // Set on purpose, so that the comparison below fails if AddDevice takes a flag from the record.
  wanted.IsActive = wanted.IsDefault = wanted.IsLock = true;
  ASSERT_FALSE(storage_->AddDevice(wanted));

  auto stored = storage_->GetDevice("KKT", false);
  ASSERT_TRUE(stored) << errorText(stored.error());
  Common::Device expected = wanted;
  expected.IsActive = expected.IsDefault = expected.IsLock = false;
  EXPECT_EQ(*stored, expected);
  // ifnull is needed because joining NULL with || would make the whole text NULL. The expected
  // text means an empty lock_id, no lock time and a row that is not deleted.
  EXPECT_EQ(sql().value("select lock_id || '|' || ifnull(lock_datetime, 'NULL') || '|' || is_deleted from devices"),
            "|NULL|0");

  // The second add with the same id must leave the first row alone, so the count stays 1.
  EXPECT_TRUE(errorIs(storage_->AddDevice(wanted), ErrorAddDeviceConflict()));
  EXPECT_EQ(storage_->GetDevicesCount().value(), 1);
}

TEST_F(Devices, TheGlobalValuesReplaceTheOwnOnlyWhenAskedAndFlagged) {
  Common::GlobalSettings global;
  global.ScriptsPath = "/global";
  global.InvertCashDrawerStatusFlag = true;
  global.AdditionalHeaderLines = "header";
  global.AdditionalFooterLines = "footer";
  global.DeleteRequestsAfter = 60;
  ASSERT_FALSE(storage_->SetGlobalSettings(global));
  EXPECT_EQ(storage_->GetGlobalSettings().value(), global);

  Common::Device own = device("A");
  // The values are flag and setting in turn: scripts and header use the global value, the cash
  // drawer status and footer do not. The global drawer status is true and the own one false, so a
  // value taken over without its flag would show.
  own.otherSettings = {true, "/own", false, false, true, "own header", false, "own footer"};
  ASSERT_FALSE(storage_->AddDevice(own));

  auto filled = storage_->GetDevices(true);
  ASSERT_TRUE(filled);
  ASSERT_EQ(filled->size(), 1u);
  EXPECT_EQ(filled->front().otherSettings,
            (Common::OtherSettings{true, "/global", false, false, true, "header", false, "own footer"}));
  // The list and the single read must fill the global values in the same way.
  EXPECT_EQ(storage_->GetDevice("A", true)->otherSettings, filled->front().otherSettings);
  EXPECT_EQ(storage_->GetDevices(false)->front().otherSettings, own.otherSettings);
  EXPECT_EQ(storage_->GetDevice("A", false)->otherSettings, own.otherSettings);

  // A settings row that cannot be read fails the whole operation.
  sql().execute("delete from global_settings");
  // The device exists, so the error must be ErrNoRows from the settings and not
  // ErrorDeviceNotFound. The read without global values still works because it does not query the
  // settings.
  EXPECT_TRUE(errorIs(storage_->GetDevice("A", true).error(), ErrNoRows()));
  EXPECT_TRUE(storage_->GetDevice("A", false));
  EXPECT_TRUE(errorIs(storage_->GetGlobalSettings().error(), ErrNoRows()));
}

TEST_F(Devices, ChangeSetsTheSettingsAndKeepsFlagsAndLock) {
  addDevice("A");
  ASSERT_FALSE(storage_->SetLockId("A", "L"));
  ASSERT_FALSE(storage_->SetDefaultDevice("A").error());
  Common::Device changed = device("A");
  changed.Name = "Новое имя";
  changed.connectionSettings.BaudRate = 9600;
  changed.connectionSettings.MACAddr = "00:11:22:33:44:55";
  changed.otherSettings.UseGlobalScriptsSettings = false;
  auto result = storage_->ChangeDevice(changed);
  ASSERT_TRUE(result) << errorText(result.error());
  // The result is read back from the row, so it carries the flags set by SetLockId and
  // SetDefaultDevice, not those of the record sent.
  changed.IsDefault = changed.IsLock = true;
  EXPECT_EQ(*result, changed);
  EXPECT_EQ(sql().value("select lock_id from devices where id = 'A'"), "L");

  EXPECT_TRUE(errorIs(storage_->ChangeDevice(device("B")).error(), ErrorDeviceNotFound()));
}

TEST_F(Devices, OnlyOneDefaultDevice) {
  addDevice("A");
  addDevice("B");
  EXPECT_TRUE(errorIs(storage_->GetDefaultDevice().error(), ErrorDeviceNotFound()));
  // The return value is the former default: none at first, then A when A is chosen again, then A
  // when B takes over.
  EXPECT_EQ(storage_->SetDefaultDevice("A").value(), "");
  EXPECT_EQ(storage_->SetDefaultDevice("A").value(), "A");
  EXPECT_EQ(storage_->SetDefaultDevice("B").value(), "A");
  EXPECT_EQ(sql().rows("select id from devices where is_default"), (std::vector<std::string>{"B"}));

  // The flag of B is cleared before X turns out to be unknown; B is still the default afterwards
  // because the transaction was undone.
  EXPECT_TRUE(errorIs(storage_->SetDefaultDevice("X").error(), ErrorDeviceNotFound()));
  EXPECT_EQ(storage_->GetDefaultDevice()->ID, "B");
}

TEST_F(Devices, ActivityChangesOnlyWhenItDiffers) {
  addDevice("A");
  auto active = storage_->SetDeviceActivity("A", true);
  ASSERT_TRUE(active);
  EXPECT_TRUE(active->IsActive);
  EXPECT_TRUE(errorIs(storage_->SetDeviceActivity("A", true).error(), ErrorDeviceNotChanged()));
  EXPECT_FALSE(storage_->SetDeviceActivity("A", false)->IsActive);
  // This error comes from the read after the transaction, which itself ends without one for an
  // unknown id.
  EXPECT_TRUE(errorIs(storage_->SetDeviceActivity("X", true).error(), ErrorDeviceNotFound()));
}

TEST_F(Devices, SoftDeleteMovesTheRowAndItsRequestsToANewId) {
  addDevice("KKT");
  // Default and active are set first, so that the check of the flags below proves the delete
  // clears them.
  ASSERT_FALSE(storage_->SetDefaultDevice("KKT").error());
  ASSERT_TRUE(storage_->SetDeviceActivity("KKT", true));
  sql().execute("insert into requests (uuid, device_id) values ('r1', 'KKT')");

  ASSERT_FALSE(storage_->DeleteDevice("KKT"));
  EXPECT_TRUE(errorIs(storage_->GetDevice("KKT", false).error(), ErrorDeviceNotFound()));
  EXPECT_EQ(storage_->GetDevicesCount().value(), 0);
  const std::string newId = sql().value("select id from devices");
  // The pattern is the old id, an underscore and a version 4 UUID: the third group starts with 4
  // and the fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(newId, std::regex("KKT_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                                 "[0-9a-f]{12}")))
      << newId;
  // Read as deleted 1, default 0, active 0.
  EXPECT_EQ(sql().value("select is_deleted || is_default || is_active from devices"), "100");
  EXPECT_EQ(sql().value("select device_id from requests where uuid = 'r1'"), newId);

  // The old id is free again, and the new device must not inherit the requests of the deleted one.
  addDevice("KKT");
  EXPECT_EQ(sql().value("select count(*) from requests where device_id = 'KKT'"), "0");
  EXPECT_TRUE(errorIs(storage_->DeleteDevice("none"), ErrorDeviceNotFound()));
}

// A device whose queue is blocked, or that an older block left a record
// on, is deleted like any other: its block records follow it.
TEST_F(Devices, SoftDeleteOfABlockedDeviceMovesItsBlockRecords) {
  addDevice("A");
  addDevice("B");
  for (const char* id : {"A", "B"}) {
    sql().execute("insert into block_records (uuid, device_id, is_fn_error) values ('old', ?, true)", {id});
    sql().execute("insert into block_records (uuid, device_id, is_fn_error) values ('new', ?, true)", {id});
    // last_insert_rowid() gives the latest insert, so block_id points to the 'new' record and
    // 'old' stays as a leftover. The order of the two inserts matters.
    sql().execute("update devices set block_id = last_insert_rowid() where id = ?", {id});
  }
  ASSERT_FALSE(storage_->DeleteDevice("A")) << "soft delete of a blocked device";
  // An underscore in LIKE matches any character; the escape makes it a plain one, so this finds
  // the id that starts with "A_".
  const std::string movedA = sql().value("select id from devices where id like 'A\\_%' escape '\\'");
  EXPECT_EQ(sql().rows("select device_id from block_records where uuid in ('old', 'new') and device_id like 'A%'"),
            (std::vector<std::string>{movedA, movedA}));

  addDevice("C");
  sql().execute("insert into block_records (uuid, device_id) values ('c', 'C')");
  ASSERT_FALSE(storage_->DeleteDevices());
  EXPECT_EQ(storage_->GetDevicesCount().value(), 0);
  // Two records each for A and B and one for C make 5, and the join counts a record only if its
  // device_id still names a device row.
  EXPECT_EQ(sql().value("select count(*) from block_records b join devices d on d.id = b.device_id"), "5");
  EXPECT_EQ(sql().value("pragma foreign_key_check"), "");
}

TEST_F(Devices, DeleteAllUsesOneSuffixAndIgnoresDeletedDevices) {
  ASSERT_FALSE(storage_->DeleteDevices());  // none: nothing changes
  EXPECT_EQ(sql().value("select count(*) from devices"), "0");

  addDevice("A");
  addDevice("B");
  // B is deleted first and gets a suffix of its own, which DeleteDevices must leave as it is.
  ASSERT_FALSE(storage_->DeleteDevice("B"));
  const std::string deletedB = sql().value("select id from devices where id like 'B%'");
  addDevice("C");
  // A value that looks like SQL stays a value.
  addDevice("x') or 1=1--");
  // The doubled quote is how SQL writes the single quote inside the id. The request for Z belongs
  // to no device and must keep its device_id.
  sql().execute(
      "insert into requests (uuid, device_id) values ('ra', 'A'), ('rc', 'C'), ('rx', 'x'') or 1=1--'), "
      "('other', 'Z')");
  ASSERT_FALSE(storage_->DeleteDevices());
  EXPECT_EQ(storage_->GetDevicesCount().value(), 0);
  EXPECT_EQ(sql().value("select id from devices where id like 'B%'"), deletedB);
  const std::string movedA = sql().value("select id from devices where id like 'A%'");
  // Cutting off the one letter of the id leaves the underscore and the UUID, which the other moved
  // ids must share.
  const std::string suffix = movedA.substr(1);
  EXPECT_EQ(sql().value("select id from devices where id like 'C%'"), "C" + suffix);
  // Sorted by uuid the requests are other, ra, rc and rx, hence Z first.
  EXPECT_EQ(sql().rows("select device_id from requests order by uuid"),
            (std::vector<std::string>{"Z", "A" + suffix, "C" + suffix, "x') or 1=1--" + suffix}));
}

TEST_F(Devices, PermanentDeleteTakesRequestsAndBlockRecordsAlong) {
  addDevice("A");
  addDevice("B");
  sql().execute("insert into requests (uuid, device_id) values ('ra', 'A'), ('rb', 'B')");
  // Adds one result for each of the two requests; after A is gone the one for B remains.
  sql().execute("insert into results (request_id, number) select id, 0 from requests");
  sql().execute("insert into block_records (uuid, device_id) values ('ra', 'A')");
  ASSERT_FALSE(storage_->DeleteDevicePermanently("A"));
  EXPECT_EQ(sql().rows("select id from devices"), (std::vector<std::string>{"B"}));
  EXPECT_EQ(sql().rows("select uuid from requests"), (std::vector<std::string>{"rb"}));
  EXPECT_EQ(sql().value("select count(*) from results"), "1");
  EXPECT_EQ(sql().value("select count(*) from block_records"), "0");
  // The row is really gone, so a second delete finds nothing.
  EXPECT_TRUE(errorIs(storage_->DeleteDevicePermanently("A"), ErrorDeviceNotFound()));
}

}  // namespace
}  // namespace Korvel::Storage::Testing
