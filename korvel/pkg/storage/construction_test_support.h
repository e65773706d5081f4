// The ground of the construction and migration tests: a root folder that
// stands for the machine (the known folders point into it), the data
// folder under it, and the SQL fixtures kept with the tests.
#pragma once

#include <fstream>

#include "korvel/pkg/storage/construction.h"
#include "korvel/pkg/storage/schema.h"
#include "korvel/pkg/storage/storage_test_support.h"
#include "services/platform/folders.h"

namespace Korvel::Storage::Testing {

inline std::string fixture(const std::string& name) {
  const char* source = std::getenv("PLIX_SOURCE_DIR");
  return Plix10::Services::Testing::readFileText(std::filesystem::path(source ? source : ".") / "korvel" / "pkg" /
                                                 "storage" / "testdata" / name);
}

inline void writeFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Stands in a fixture list for today's schema.
inline constexpr const char* currentSchema = "(current schema)";

class ConstructionTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    root_ = Plix10::Services::Testing::freshTestFolder(std::string(info->test_suite_name()) + "." + info->name());
    folders_ = std::make_unique<Plix10::Services::FixedFolders>(root_);
    data_ = root_ / "data";
    file_ = data_ / "storage" / "web.s3db";
  }

  std::shared_ptr<Sqlite3Storage> construct() { return NewSqlite3(data_, "web.s3db", *folders_); }
  Sql sql() const { return Sql(file_); }
  // A database file of an older server, made from fixture scripts;
  // currentSchema stands for today's schema without its settings row.
  void prepare(const std::vector<std::string>& scripts) {
    std::filesystem::create_directories(file_.parent_path());
    for (const auto& script : scripts)
      sql().script(script == currentSchema ? std::string(schema) + "delete from global_settings;" : fixture(script));
  }

  std::filesystem::path oldSettingsFile() const { return root_ / "ProgramData/Quen/vkd10/web/conf/settings.json"; }
  std::filesystem::path oldDatabaseFile() const { return root_ / "ProgramData/Quen/vkd10/web/db/web.s3db"; }
  std::filesystem::path oldDriverHome() const { return root_ / "user/Quen/vkd10"; }

  std::filesystem::path root_, data_, file_;
  std::unique_ptr<Plix10::Services::FixedFolders> folders_;
};

}  // namespace Korvel::Storage::Testing
