// A handle created with a log id writes its own log files; those files are
// open only while a handle with that id lives.
#include <dirent.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "driver/capi/capi_test_support.h"
#include "driver/logging/backend/appender.h"
#include "driver/logging/backend/file_appender.h"
#include "driver/logging/log_test_util.h"

namespace Plix10::CApi::Testing {
namespace {

using LogBackend::Appender;

size_t openDescriptors() {
  size_t count = 0;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (readdir(folder) != nullptr) ++count;
    closedir(folder);
  }
  return count;
}

// The file that the handle copy of the default "file" appender writes.
std::string ownLogFile(const std::string& logId) {
  auto* file = dynamic_cast<LogBackend::FileAppender*>(Appender::getAppender("file#" + logId));
  return file == nullptr ? std::string() : file->fileName();
}

using NamedHandleLogsTest = CApiTest;

TEST_F(NamedHandleLogsTest, EachNewIdGivesItsFilesBackWhenItsHandleGoes) {
  const size_t before = openDescriptors();
  for (int i = 0; i < 200; ++i) {
    const std::wstring id = L"fd" + std::to_wstring(i);
    libplix_handle named = nullptr;
    ASSERT_EQ(libplix_create_with_id(&named, id.c_str()), 0) << i;
    ASSERT_FALSE(ownLogFile("fd" + std::to_string(i)).empty()) << i;
    libplix_destroy(&named);
  }
  // Four file appenders in the default configuration: without the release
  // this would be some 800 more.
  EXPECT_LT(openDescriptors(), before + 16);
  EXPECT_EQ(Appender::getAppender("file#fd0"), nullptr);
}

TEST_F(NamedHandleLogsTest, TwinsShareTheCopiesAndANewHandleWritesOnIntoTheFile) {
  libplix_handle first = nullptr;
  libplix_handle second = nullptr;
  ASSERT_EQ(libplix_create_with_id(&first, L"twin"), 0);
  ASSERT_EQ(libplix_create_with_id(&second, L"twin"), 0);
  const std::string file = ownLogFile("twin");
  ASSERT_FALSE(file.empty());

  libplix_destroy(&first);
  ASSERT_EQ(ownLogFile("twin"), file);  // the second one still writes through them
  EXPECT_EQ(libplix_log_write_ex(second, L"FiscalPrinter", 0, L"from the second"), 0);
  libplix_destroy(&second);
  EXPECT_EQ(Appender::getAppender("file#twin"), nullptr);
  EXPECT_TRUE(LogTest::exists(file));

  libplix_handle third = nullptr;
  ASSERT_EQ(libplix_create_with_id(&third, L"twin"), 0);
  EXPECT_EQ(ownLogFile("twin"), file);
  EXPECT_EQ(libplix_log_write_ex(third, L"FiscalPrinter", 0, L"from the third"), 0);
  const std::string text = LogTest::readFile(file);
  const size_t earlier = text.find("from the second");
  EXPECT_NE(earlier, std::string::npos);
  EXPECT_NE(text.find("from the third", earlier), std::string::npos);
  libplix_destroy(&third);
}

// The common file that the default "file" appender writes.
std::string commonLogFile() {
  auto* file = dynamic_cast<LogBackend::FileAppender*>(Appender::getAppender("file"));
  return file == nullptr ? std::string() : file->fileName();
}

// A line written through a handle lands in that handle's file, whether its
// tag was first written before the handle came or only after it.
TEST_F(NamedHandleLogsTest, AHandlesLineLandsInItsFileWhenTheTagWasUsedBeforeIt) {
  // The log files outlive the run: the lines carry this run's mark.
  const std::string mark = std::to_string(getpid()) + "-" + std::to_string(time(nullptr));
  const std::wstring wideMark(mark.begin(), mark.end());
  const std::wstring early = L"early line without a handle " + wideMark;
  ASSERT_EQ(libplix_log_write(L"EarlyTag", 0, early.c_str()), 0);
  libplix_handle named = nullptr;
  ASSERT_EQ(libplix_create_with_id(&named, L"routed"), 0);
  const std::string own = ownLogFile("routed");
  const std::string common = commonLogFile();
  ASSERT_FALSE(own.empty());
  ASSERT_FALSE(common.empty());
  ASSERT_NE(own, common);
  for (const wchar_t* tag : {L"EarlyTag", L"LateTag"}) {
    const std::wstring line = std::wstring(L"handle line of ") + tag + L" " + wideMark;
    EXPECT_EQ(libplix_log_write_ex(named, tag, 0, line.c_str()), 0);
  }
  libplix_destroy(&named);
  const std::string ownText = LogTest::readFile(own);
  const std::string commonText = LogTest::exists(common) ? LogTest::readFile(common) : std::string();
  for (const std::string tag : {"EarlyTag", "LateTag"}) {
    const std::string line = "handle line of " + tag + " " + mark;
    EXPECT_NE(ownText.find(line), std::string::npos) << line;
    EXPECT_EQ(commonText.find(line), std::string::npos) << line;
  }
  EXPECT_NE(commonText.find("early line without a handle " + mark), std::string::npos);
}

}  // namespace
}  // namespace Plix10::CApi::Testing
