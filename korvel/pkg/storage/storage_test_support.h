// The storage tests' ground: a fresh database file made by the schema
// script in a test folder, direct SQL beside the storage, and a dump of
// every table to show that a failed write changed nothing.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <regex>

#include <gtest/gtest.h>

#include "korvel/pkg/common/scoped_zone.h"
#include "korvel/pkg/storage/sqlite3_storage.h"
#include "services/testkit/test_folder.h"

namespace Korvel::Storage::Testing {

using Plix10::Services::errorText;

inline Common::User userNamed(const std::string& name, const std::string& hash) {
  Common::User user;
  user.Name = name;
  user.PasswordHash = hash;
  return user;
}

inline Common::Device deviceNamed(const std::string& id) {
  Common::Device device;
  device.ID = id;
  return device;
}

inline Common::Request requestNamed(const std::string& uuid) {
  Common::Request request;
  request.UUID = uuid;
  return request;
}

// A storage whose lock the test can hold.
class TestStorage : public Sqlite3Storage {
 public:
  using Sqlite3Storage::lock_;
  using Sqlite3Storage::Sqlite3Storage;
};

// Direct SQL on a file, outside the storage.
class Sql {
 public:
  explicit Sql(std::filesystem::path file) : file_(std::move(file)) {}

  // The first column of the first row as text ("NULL" for NULL, "" when
  // there is no row).
  std::string value(const std::string& sql, const SqlValues& values = {}) const {
    std::string out;
    run([&](Connection& connection) {
      connection.queryRow(sql, values, [&](const Row& row) {
        out = firstColumn(row);
        return Error();
      });
    });
    return out;
  }
  // Every row, its columns joined by "|".
  std::vector<std::string> rows(const std::string& sql, const SqlValues& values = {}) const {
    std::vector<std::string> out;
    run([&](Connection& connection) {
      Error error = connection.query(sql, values, [&](const Row& row) {
        out.push_back(joinedColumns(row));
        return Error();
      });
      EXPECT_FALSE(error) << sql << ": " << errorText(error);
    });
    return out;
  }
  void execute(const std::string& sql, const SqlValues& values = {}) const {
    run([&](Connection& connection) {
      auto done = connection.execute(sql, values);
      EXPECT_TRUE(done) << sql << ": " << errorText(done.error());
    });
  }
  void script(const std::string& sql) const {
    run([&](Connection& connection) {
      Error error = connection.script(sql);
      EXPECT_FALSE(error) << errorText(error);
    });
  }
  // Every row of every table, to compare before and after.
  std::map<std::string, std::vector<std::string>> dump() const {
    std::map<std::string, std::vector<std::string>> tables;
    for (const auto& table : rows("select name from sqlite_master where type = 'table' order by name"))
      tables[table] = rows("select * from \"" + table + "\" order by rowid");
    return tables;
  }

 private:
  template <class Body>
  void run(Body body) const {
    auto connection = Connection::open(file_);
    ASSERT_TRUE(connection) << errorText(connection.error());
    (*connection)->script("pragma foreign_keys = ON");
    body(**connection);
  }
  static std::string firstColumn(const Row& row) { return joinedColumns(row, true); }
  static std::string joinedColumns(const Row& row, bool firstOnly = false);

  std::filesystem::path file_;
};

using Common::Testing::ScopedZone;

class StorageTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    folder_ = Plix10::Services::Testing::freshTestFolder(std::string(info->test_suite_name()) + "." + info->name());
    file_ = folder_ / "web.s3db";
    storage_ = std::make_unique<TestStorage>(file_);
    auto connection = storage_->open();
    ASSERT_TRUE(connection) << errorText(connection.error());
    Error error = createSchema(**connection);
    ASSERT_FALSE(error) << errorText(error);
  }

  Common::Device device(const std::string& id) {
    Common::Device device = Common::DefaultDevice();
    device.ID = id;
    device.Name = "Касса " + id;
    return device;
  }
  void addDevice(const std::string& id) {
    Error error = storage_->AddDevice(device(id));
    ASSERT_FALSE(error) << errorText(error);
  }

  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::unique_ptr<TestStorage> storage_;

  Sql sql() const { return Sql(file_); }
};

inline std::string Sql::joinedColumns(const Row& row, bool firstOnly) {
  std::string out;
  const int count = firstOnly ? std::min(1, row.columnCount()) : row.columnCount();
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += "|";
    out += row.textAt(i).value_or("NULL");
  }
  return out;
}

}  // namespace Korvel::Storage::Testing
