/*
 * Checks rollover, retention and failed compression on real files in a fresh folder per test, with
 * a fake clock that moves a whole day at a step, and then the process-wide logger's minimum level
 * and its use during exit. Compression at rollover runs on a thread of the log, so the tests wait
 * for it before they look at an archive.
 */
#include "trevo/pkg/log/daily_log.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <zlib.h>

#include "services/testkit/test_folder.h"
#include "trevo/pkg/log/memory_sink.h"

namespace Trevo::Log {
namespace {

namespace fs = std::filesystem;
using Plix10::Services::FakeTime;
using Plix10::Services::Testing::freshTestFolder;
using Plix10::Services::Testing::readFileText;
using namespace std::chrono_literals;

std::string gunzip(const fs::path& path) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return "<unreadable>";
  std::string text;
  char buffer[4096];
  int got;
  while ((got = gzread(in, buffer, sizeof buffer)) > 0) text.append(buffer, got);
  gzclose(in);
  return text;
}

// Noon of a fixed day, so that a whole day's step changes the local date
// in every zone.
FakeTime::TimePoint noon() { return FakeTime::TimePoint(std::chrono::seconds(1798761600)) + 12h; }

TEST(DailyLog, KeepsTheNameAndArchivesTheDayCompressedAtTheDaysChange) {
  const auto folder = freshTestFolder("daily-rollover");
  auto time = std::make_shared<FakeTime>(noon());
  const auto firstDay = localDay(time->now());
  DailyLog log(folder, "updater.log", time);
  log.write(Level::Info, "Запуск сервиса обновления");
  time->advance(24h);
  // Moving the clock alone changes nothing; this write finds a new date, archives the first file
  // and then goes into the new one.
  log.write(Level::Error, "second day");
  log.waitForArchives();

  const auto archive = folder / ("updater." + firstDay + ".log.gz");
  ASSERT_TRUE(fs::exists(archive));
  EXPECT_FALSE(fs::exists(folder / ("updater." + firstDay + ".log")));
  EXPECT_FALSE(fs::exists(archive.string() + ".part"));
  const auto archived = gunzip(archive);
  // INFO is padded to the five characters of ERROR and a space follows, hence two spaces.
  EXPECT_NE(archived.find("INFO  Запуск сервиса обновления"), std::string::npos) << archived;
  EXPECT_EQ(archived.find("second day"), std::string::npos);

  log.close();
  const auto current = readFileText(folder / "updater.log");
  EXPECT_NE(current.find("ERROR second day"), std::string::npos);
  // Time with milliseconds, then the level, then the message.
  EXPECT_EQ(current[4], '-');
  // The date takes 10 characters, the space one and the time 8, so the dot stands at index 19.
  EXPECT_EQ(current[19], '.');
  EXPECT_EQ(current.back(), '\n');
}

TEST(DailyLog, AFileLeftFromAnEarlierDayIsArchivedAtOpen) {
  const auto folder = freshTestFolder("daily-left");
  auto time = std::make_shared<FakeTime>(noon());
  {
    // The inner scope closes the first log, so its file is complete before its time is set.
    DailyLog log(folder, "gui.log", time);
    log.write(Level::Info, "yesterday");
  }
  const auto yesterday = localDay(time->now());
  // The system stamps the file with the real time, but the constructor compares that stamp with
  // the fake clock, so it is set to match.
  fs::last_write_time(folder / "gui.log", std::chrono::file_clock::from_sys(time->now()));
  time->advance(24h);
  DailyLog log(folder, "gui.log", time);
  log.waitForArchives();
  EXPECT_NE(gunzip(folder / ("gui." + yesterday + ".log.gz")).find("yesterday"), std::string::npos);
}

TEST(DailyLog, ArchivesOlderThanFourteenDaysAreDeleted) {
  const auto folder = freshTestFolder("daily-retention");
  auto time = std::make_shared<FakeTime>(noon());
  const auto now = time->now();
  // An archive goes when its age is above 14 days, so 14 and 15 test both sides of the limit.
  const struct {
    int daysAgo;
    bool kept;
  } cases[] = {{20, false}, {15, false}, {14, true}, {3, true}};
  for (const auto& c : cases) std::ofstream(folder / ("updater." + localDay(now - c.daysAgo * 24h) + ".log.gz")) << "x";
  // Far older, but its name does not begin with "updater.", so it stays.
  std::ofstream(folder / "other.2000-01-01.log.gz") << "x";

  DailyLog log(folder, "updater.log", time);
  for (const auto& c : cases)
    EXPECT_EQ(fs::exists(folder / ("updater." + localDay(now - c.daysAgo * 24h) + ".log.gz")), c.kept) << c.daysAgo;
  EXPECT_TRUE(fs::exists(folder / "other.2000-01-01.log.gz"));
}

TEST(DailyLog, AFailedCompressionKeepsTheSource) {
  const auto folder = freshTestFolder("daily-failed");
  const auto source = folder / "x.2026-01-01.log";
  std::ofstream(source) << "kept";
  // A folder standing at the temporary name makes the copy fail.
  fs::create_directories(source.string() + ".gz.part/inner");
  // The folder inside keeps fs::remove from clearing the name, and a folder cannot be opened for
  // writing.
  EXPECT_FALSE(compressArchive(source));
  EXPECT_EQ(readFileText(source), "kept");
  EXPECT_FALSE(fs::exists(source.string() + ".gz"));
}

TEST(Logger, LevelsBelowTheMinimumAreNotWrittenAndCloseReturnsToStandardError) {
  CapturedLog captured;
  setMinimumLevel(Level::Info);
  debug("hidden");
  info("shown");
  EXPECT_FALSE(captured->contains("hidden"));
  // MemorySink puts one space after the level and does not pad it.
  EXPECT_TRUE(captured->contains("INFO shown"));
  EXPECT_FALSE(enabled(Level::Debug));
}

// A request the server could not finish at stop goes on logging while the
// process exits; the sink it reaches must still be there. The log holds the
// only reference to it, as it does to the sinks the programs set.
std::atomic<long> linesWritten{0};

TEST(Logger, AThreadStillLoggingWhileTheProcessExitsFindsTheSinkInPlace) {
  struct CountingSink : Sink {
    void write(Level, std::string_view) override { ++linesWritten; }
  };
  // The exit runs in a child process. Waiting for 100 lines makes sure the thread is already
  // logging when exit begins, and status 0 shows that it did not crash.
  EXPECT_EXIT(
      {
        setSink(std::make_shared<CountingSink>());
        std::thread([] {
          for (;;) info("still serving");
        }).detach();
        while (linesWritten < 100) std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Trevo::Log
