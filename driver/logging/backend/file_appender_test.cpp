/*
 * Exercises the plain, size-rolling, daily-rolling and stream-backed appenders on real files in a
 * scratch folder. A test seeds files, sends lines through the append helper into doAppend, and
 * then compares contents, modes and names on disk. Compression runs on a thread of its own, so an
 * archive is examined only after waitForCompression or after the process that made it has exited.
 * Rolls are provoked by a tiny size limit or by setting a file's modification time back, never by
 * waiting for the clock.
 */
#include "driver/logging/backend/file_appender.h"

#include <sys/stat.h>

#include <ctime>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>
#include <zlib.h>

#include "driver/logging/backend/daily_rolling_file_appender.h"
#include "driver/logging/backend/pattern_layout.h"
#include "driver/logging/backend/property_configurator.h"
#include "driver/logging/backend/rolling_file_appender.h"
#include "driver/logging/log_test_util.h"

namespace Plix10::LogBackend {
namespace {

using LogTest::exists;
using LogTest::readFile;
using LogTest::writeFile;

// A file that cannot be opened gives a marker text instead of an empty string, so a missing
// archive cannot pass for an empty one. Reading stops at the end or at an error, so a cut archive
// shows up as text that differs from the expected one.
std::string gunzip(const std::string& path) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return "<no gzip file>";
  std::string text;
  char chunk[256];
  int count;
  while ((count = gzread(in, chunk, sizeof(chunk))) > 0) text.append(chunk, static_cast<size_t>(count));
  gzclose(in);
  return text;
}

// Only the message and a line feed are written, so expected contents need no time, thread or
// category.
void useMessageLayout(Appender& appender) {
  auto layout = std::make_unique<PatternLayout>();
  layout->setConversionPattern("%m%n");
  appender.setLayout(std::move(layout));
}

void append(Appender& appender, const std::string& message) {
  appender.doAppend(LoggingEvent("Cat", message, Priority::INFO));
}

// The mask drops the file type bits and keeps the permissions. A file that is missing gives 0,
// which matches none of the expected modes.
unsigned modeOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

// Uses local time, as the expected names of rolled files do. A suffix such as ".2024-03-07" takes
// 11 characters and a terminator, which fits the 16 bytes.
std::string dateSuffix(time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[16];
  std::strftime(text, sizeof(text), ".%Y-%m-%d", &local);
  return text;
}

class FileAppenderTest : public ::testing::Test {
 protected:
  // The configuration is process-wide state, so it is reset before each test; the folder is named
  // after the test to keep their files apart.
  void SetUp() override {
    PropertyConfigurator::reset();
    folder = LogTest::scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  std::string folder;
};

// The flag is stored and reported, but opening does not truncate: the seeded line is still there
// in front of the new one.
TEST_F(FileAppenderTest, AppendFalseKeepsExistingLinesAndIsReported) {
  const std::string file = folder + "/plix10.log";
  writeFile(file, "old\n");
  FileAppender appender("file", file, false);
  useMessageLayout(appender);
  append(appender, "new");
  EXPECT_FALSE(appender.getAppend());
  EXPECT_EQ(readFile(file), "old\nnew\n");
}

// The parent folder does not exist, so the constructor leaves the appender closed. Lines sent
// meanwhile are not queued: after the successful reopen the file holds only "kept".
TEST_F(FileAppenderTest, UnopenableFileDropsLinesUntilReopen) {
  const std::string file = folder + "/later/plix10.log";
  FileAppender appender("file", file);
  useMessageLayout(appender);
  EXPECT_FALSE(appender.isOpen());
  append(appender, "lost");
  EXPECT_FALSE(appender.reopen());
  // reopen does not create folders; it succeeds the second time because the folder now exists.
  std::filesystem::create_directories(folder + "/later");
  EXPECT_TRUE(appender.reopen());
  append(appender, "kept");
  EXPECT_EQ(readFile(file), "kept\n");
}

TEST_F(FileAppenderTest, ZipCompressesAndRemovesTheSource) {
  FileAppender appender("file", folder + "/plix10.log");
  writeFile(folder + "/plix10.log.1", "first");
  writeFile(folder + "/plix10.log.2", "second");
  appender.zip(folder + "/plix10.log.1");
  appender.zip(folder + "/plix10.log.2");  // waits for the first run
  appender.waitForCompression();
  EXPECT_FALSE(exists(folder + "/plix10.log.1"));
  EXPECT_FALSE(exists(folder + "/plix10.log.2"));
  EXPECT_EQ(gunzip(folder + "/plix10.log.1.gz"), "first");
  EXPECT_EQ(gunzip(folder + "/plix10.log.2.gz"), "second");
}

// The logger's appenders are never destroyed, so nothing but the process's
// exit can wait for their last compression: a process that ends right after
// a roll still leaves the whole archive and no rolled file.
TEST_F(FileAppenderTest, AProcessThatEndsDuringACompressionLeavesTheWholeArchive) {
  std::string content;
  content.reserve(8 << 20);
  // A fixed seed gives the same content on each run, and unsigned arithmetic wraps without
  // undefined behaviour. The shift drops the low bits, which repeat soonest in a generator of this
  // kind.
  uint32_t noise = 12345;
  while (content.size() < (8u << 20)) {  // enough for gzip to take a while
    noise = noise * 1103515245u + 12345u;
    content += "line " + std::to_string(noise >> 8) + "\n";
  }
  const std::string rolled = folder + "/plix10.log.2024-03-07";
  writeFile(rolled, content);
  // The child runs this test again from its top up to the EXPECT_EXIT, so it too writes the rolled
  // file before it calls zip.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, without this one's threads
  EXPECT_EXIT(
      {
        auto* appender = new FileAppender("file", folder + "/plix10.log");  // kept, as the logger keeps its own
        appender->zip(rolled);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(exists(rolled));
  // A plain comparison keeps a failure from printing two texts of 8 MiB.
  EXPECT_TRUE(gunzip(rolled + ".gz") == content);
}

// A directory under the archive's name blocks the target, so the source must stay: it is then the
// only copy. A missing source has to report false and leave no empty archive behind.
TEST_F(FileAppenderTest, FailedCompressionKeepsTheRolledFile) {
  FileAppender appender("file", folder + "/plix10.log");
  writeFile(folder + "/plix10.log.1", "precious");
  std::filesystem::create_directories(folder + "/plix10.log.1.gz");  // the target cannot be written
  appender.zip(folder + "/plix10.log.1");
  appender.waitForCompression();
  EXPECT_EQ(readFile(folder + "/plix10.log.1"), "precious");
  EXPECT_FALSE(compressLogFile(folder + "/missing", folder + "/missing.gz"));
  EXPECT_FALSE(exists(folder + "/missing.gz"));
}

// The logs hold receipts and buyers' contacts: whatever the process's umask,
// a log or archive the appender creates is its owner's only, and a file
// that exists keeps the mode it was given.
TEST_F(FileAppenderTest, NewLogsAndArchivesAreOwnerOnlyAndExistingFilesKeepTheirMode) {
  // The umask belongs to the whole process. With 0 it hides nothing, so the modes seen below are
  // exactly those the appender asked for.
  const mode_t umaskBefore = umask(0);  // the most open umask a host could run with
  const std::string rolling = folder + "/roll.log";
  {
    // A size limit of 0 makes a single line enough for a roll.
    RollingFileAppender appender("roll", rolling, 0, 2);
    useMessageLayout(appender);
    append(appender, "first");
    append(appender, "second");  // rolls: a new file and an archive
    appender.waitForCompression();
  }
  const std::string daily = folder + "/daily.log";
  {
    DailyRollingFileAppender appender("daily", daily, 14);
    useMessageLayout(appender);
    append(appender, "line");
  }
  const std::string existing = folder + "/existing.log";
  writeFile(existing, "kept\n");
  // 0640 differs from the 0600 of new files, so a mode changed by opening or reopening would be
  // noticed.
  chmod(existing.c_str(), 0640);
  {
    FileAppender appender("file", existing);
    useMessageLayout(appender);
    append(appender, "more");
    EXPECT_TRUE(appender.reopen());
  }
  // Put back before the checks, so that no later test inherits the open umask.
  umask(umaskBefore);

  EXPECT_EQ(modeOf(rolling), 0600u);
  EXPECT_EQ(modeOf(rolling + ".1.gz"), 0600u);
  EXPECT_EQ(modeOf(daily), 0600u);
  EXPECT_EQ(modeOf(existing), 0640u);
  EXPECT_EQ(readFile(existing), "kept\nmore\n");
}

// Four rolls with three backups: "a" moves from .1 to .2 to .3 and is then dropped, leaving "d",
// "c" and "b" from newest to oldest. The seeded .3 files, plain and compressed, must go as well.
TEST_F(FileAppenderTest, SizeRollKeepsNumberedCompressedBackups) {
  const std::string file = folder + "/plix10.log";
  writeFile(file + ".3", "oldest");
  writeFile(file + ".3.gz", "oldest");
  RollingFileAppender appender("roll", file, 0, 3);
  useMessageLayout(appender);
  for (const char* line : {"a", "b", "c", "d"}) {
    append(appender, line);
    // Each archive is finished before the next roll has to move it.
    appender.waitForCompression();
  }
  EXPECT_EQ(gunzip(file + ".1.gz"), "d\n");
  EXPECT_EQ(gunzip(file + ".2.gz"), "c\n");
  EXPECT_EQ(gunzip(file + ".3.gz"), "b\n");
  EXPECT_FALSE(exists(file + ".3"));
  EXPECT_FALSE(exists(file + ".4.gz"));
  // The roll follows the line that passes the limit, so after "d" the live file is new and empty.
  EXPECT_EQ(readFile(file), "");
}

// The number is as wide as the highest index: 9 gives ".1", 10 gives ".01" and 100 gives ".001".
TEST_F(FileAppenderTest, SizeRollBackupNamesArePaddedToTheIndexWidth) {
  const std::string file = folder + "/plix10.log";
  RollingFileAppender appender("roll", file, 0, 9);
  useMessageLayout(appender);
  append(appender, "nine");
  appender.waitForCompression();
  EXPECT_EQ(gunzip(file + ".1.gz"), "nine\n");
  appender.setMaxBackupIndex(10);
  append(appender, "a");
  appender.waitForCompression();
  EXPECT_TRUE(exists(file + ".01.gz"));
  appender.setMaxBackupIndex(100);
  append(appender, "b");
  appender.waitForCompression();
  EXPECT_TRUE(exists(file + ".001.gz"));
}

// An index of 0 is raised to 1 by the constructor, and after the setter is given 0 the roll still
// leaves a .1 archive. "long line" with its line feed is 10 bytes and passes the limit of 4; "x"
// with its own is 2 and stays.
TEST_F(FileAppenderTest, SizeRollWithoutBackupsKeepsLogging) {
  const std::string file = folder + "/plix10.log";
  RollingFileAppender made("roll0", file, 4, 0);
  EXPECT_EQ(made.getMaxBackupIndex(), 1u);
  made.setMaxBackupIndex(0);
  useMessageLayout(made);
  append(made, "long line");
  made.waitForCompression();
  append(made, "x");
  EXPECT_TRUE(made.isOpen());
  EXPECT_EQ(readFile(file), "x\n");
  EXPECT_EQ(gunzip(file + ".1.gz"), "long line\n");
}

TEST_F(FileAppenderTest, DailyRollNamesTheFileByItsDayAndCompressesIt) {
  const std::string file = folder + "/plix10.log";
  writeFile(file, "yesterday\n");
  const time_t yesterday = std::time(nullptr) - 86400;
  // The modification time tells the appender which day the existing content belongs to, so the
  // first append rolls it under yesterday's date.
  LogTest::setModified(file, yesterday);
  DailyRollingFileAppender appender("daily", file, 14);
  useMessageLayout(appender);
  append(appender, "today");
  appender.waitForCompression();
  EXPECT_EQ(readFile(file), "today\n");
  const std::string rolled = file + dateSuffix(yesterday);
  EXPECT_FALSE(exists(rolled));
  EXPECT_EQ(gunzip(rolled + ".gz"), "yesterday\n");
  // Same day: no further roll.
  append(appender, "again");
  EXPECT_EQ(readFile(file), "today\nagain\n");
}

// A file is deleted only if its name is the log's name with a date, optionally with .gz, and it
// was modified longer ago than the 14 days kept. The entry dated 2020-01-03 was modified 5 days
// ago and stays, so age comes from the modification time and not from the name.
TEST_F(FileAppenderTest, DailyRollDeletesOnlyItsOwnOldArchives) {
  const std::string file = folder + "/plix10.log";
  const time_t old = std::time(nullptr) - 20 * 86400;
  const time_t recent = std::time(nullptr) - 5 * 86400;
  struct Entry {
    const char* name;
    time_t modified;
    bool kept;
  };
  const Entry kEntries[] = {
      {"plix10.log.2020-01-01.gz", old, false},
      {"plix10.log.2020-01-02", old, false},
      {"plix10.log.2020-01-03.gz", recent, true},
      {"notes-plix10.log", old, true},
      {"plix10.log.backup", old, true},
      {"plix10-7.log.2020-01-01.gz", old, true},
      {"plix10.log.2020-01-01.gz.bak", old, true},
  };
  for (const auto& e : kEntries) {
    writeFile(folder + "/" + e.name, "x");
    LogTest::setModified(folder + "/" + e.name, e.modified);
  }
  writeFile(file, "");
  // Yesterday's date on the live file puts the append on a new day.
  LogTest::setModified(file, std::time(nullptr) - 86400);
  DailyRollingFileAppender appender("daily", file, 14);
  append(appender, "today");
  appender.waitForCompression();
  for (const auto& e : kEntries) EXPECT_EQ(exists(folder + "/" + e.name), e.kept) << e.name;
}

TEST_F(FileAppenderTest, StreamAppenderHasNoFileNameAndKeepsItsStream) {
  const std::string file = folder + "/stream.log";
  FILE* stream = std::fopen(file.c_str(), "wb");
  ASSERT_NE(stream, nullptr);
  FileAppender appender("stream", stream);
  useMessageLayout(appender);
  EXPECT_EQ(appender.fileName(), "");
  EXPECT_EQ(appender.getMode(), 0644u);
  EXPECT_TRUE(appender.getAppend());
  // With no file name there is nothing to open again, so reopen reports success and the stream
  // stays in use.
  EXPECT_TRUE(appender.reopen());
  append(appender, "through the stream");
  appender.zip(file);  // nothing to compress with
  appender.waitForCompression();
  EXPECT_FALSE(exists(file + ".gz"));
  EXPECT_EQ(readFile(file), "through the stream\n");
}

TEST_F(FileAppenderTest, DailyRollReportsItsFailuresOnStandardError) {
  const std::string sub = folder + "/gone";
  std::filesystem::create_directories(sub);
  const std::string file = sub + "/plix10.log";
  writeFile(file, "old\n");
  const time_t yesterday = std::time(nullptr) - 86400;
  LogTest::setModified(file, yesterday);
  DailyRollingFileAppender appender("daily", file, 14);
  useMessageLayout(appender);
  // The day was taken when the appender was made, which is why the expected name still carries
  // yesterday's date after the file is gone.
  std::filesystem::remove_all(sub);  // nothing left to rename or reopen

  std::ostringstream captured;
  std::streambuf* saved = std::cerr.rdbuf(captured.rdbuf());
  append(appender, "lost");
  appender.waitForCompression();
  // Restored before captured goes out of scope, since std::cerr would otherwise keep a pointer to
  // a destroyed buffer.
  std::cerr.rdbuf(saved);
  const std::string rolled = file + dateSuffix(yesterday);
  EXPECT_EQ(captured.str(), "Error renaming file " + file + " to " + rolled + "\nError opening file " + file + "\n");
  EXPECT_FALSE(appender.isOpen());
}

// A constructor argument of 0 days selects the default of 30.
TEST_F(FileAppenderTest, DailyDefaultsAndSettings) {
  DailyRollingFileAppender appender("daily", folder + "/a.log", 0);
  EXPECT_EQ(appender.getMaxDaysToKeep(), 30u);
  appender.setMaxDaysToKeep(7);
  EXPECT_EQ(appender.getMaxDaysToKeep(), 7u);
}

}  // namespace
}  // namespace Plix10::LogBackend
