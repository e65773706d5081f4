/*
 * Runs replaceFileContent on real files in a scratch folder, covering one success and two
 * failures: at the rename and at opening the temporary file.
 */
#include "driver/platform/file_replace.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace Plix10::Utils {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class FileReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("PLIX_TEST_TMP");
    // The process id keeps test processes running at the same time out of each other's folders.
    folder_ = fs::path(base ? base : "/tmp") / ("file_replace_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(FileReplace, TheNewContentReplacesTheOldWhole) {
  const fs::path file = folder_ / "a.json";
  // The unnamed stream closes at the end of this statement, so the old content is in the file
  // before it is replaced. Being longer than "new", it would show through if it were merely
  // overwritten in place.
  std::ofstream(file) << "a much longer old content";
  const FileReplaceResult result = replaceFileContent(file.string(), "new", (folder_ / "a.json.tmp").string());
  EXPECT_TRUE(result.written);
  EXPECT_TRUE(result.reason.empty());
  EXPECT_EQ(contentOf(file), "new");
  EXPECT_FALSE(fs::exists(folder_ / "a.json.tmp"));
}

TEST_F(FileReplace, AFailureLeavesTheOldFileAndNoTemporaryOne) {
  // A folder in the file's place cannot be renamed over.
  const fs::path occupied = folder_ / "b.json";
  fs::create_directories(occupied / "inside");
  FileReplaceResult result = replaceFileContent(occupied.string(), "new", (folder_ / "b.json.tmp").string());
  EXPECT_FALSE(result.written);
  // The temporary file was opened and written; only the rename failed.
  EXPECT_FALSE(result.openFailed);
  EXPECT_FALSE(result.reason.empty());
  EXPECT_TRUE(fs::is_directory(occupied / "inside"));
  EXPECT_FALSE(fs::exists(folder_ / "b.json.tmp"));

  // Here the folder does not exist, so opening the temporary file already fails.
  result = replaceFileContent((folder_ / "missing" / "c.json").string(), "new",
                              (folder_ / "missing" / "c.json.tmp").string());
  EXPECT_FALSE(result.written);
  EXPECT_TRUE(result.openFailed);
}

}  // namespace
}  // namespace Plix10::Utils
