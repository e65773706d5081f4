/*
 * Checks rotation, naming, compression and pruning against real files in test folders. A fake
 * clock fixes the names backups get, and waitIdle or the writer's destructor lets the background
 * work end before a folder is compared. Limits of a few bytes make single lines trigger rotations.
 */
#include "nox/noxa/logger/rotating_file_writer.h"

#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <zlib.h>

#include "services/testkit/test_folder.h"

namespace Nox::Logging {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using Plix10::Services::FakeTime;

// A file that can't be opened yields a marker text, so the comparison in the calling test fails
// and shows why.
std::string readGzip(const std::filesystem::path& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return "<unreadable>";
  std::string text;
  char buffer[4096];
  int got;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  gzclose(file);
  return text;
}

// A set makes the result independent of the order in which the folder is listed, and sorts backup
// names by time.
std::set<std::string> names(const std::filesystem::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) found.insert(entry.path().filename().string());
  return found;
}

const auto kStart = sys_days{2026y / 12 / 17} + 18h + 15min + 6s + 7ms;

TEST(RotatingFileWriter, BackupNamesAreUtcWithMilliseconds) {
  EXPECT_EQ(RotatingFileWriter::backupName("/var/log/noxa.log", kStart), "/var/log/noxa-2026-12-17T18-15-06.007.log");
  // Without an extension the stamp ends the name, and midnight shows that zero fields are still
  // padded.
  EXPECT_EQ(RotatingFileWriter::backupName("/l/noxa", sys_days{2026y / 1 / 2}), "/l/noxa-2026-01-02T00-00-00.000");
}

// The first line goes out at second 06 and stays alone, since 14 + 14 exceeds 20. Each later line
// rotates the file first, at seconds 07 to 10, which gives four backups and leaves the fifth line
// in the live file.
TEST(RotatingFileWriter, RotatesCompressesAndLosesNoLine) {
  const auto folder = Plix10::Services::Testing::freshTestFolder("rotate");
  auto time = std::make_shared<FakeTime>(kStart);
  RotationLimits limits{.maxSizeBytes = 20, .maxBackups = 10, .maxAgeDays = 30, .compress = true};
  std::string all;
  {
    RotatingFileWriter writer(folder / "noxa.log", limits, time);
    for (int i = 0; i < 5; ++i) {
      const std::string line = "line number " + std::to_string(i) + "\n";  // 14 bytes: one per file
      ASSERT_FALSE(writer.write(line));
      all += line;
      // Backup names come from this clock, so each rotation needs a time of its own.
      time->advance(1s);
    }
    writer.waitIdle();
    EXPECT_EQ(errorText(writer.write(std::string(21, 'x'))), "write length 21 exceeds maximum file size 20");
  }
  EXPECT_EQ(names(folder), (std::set<std::string>{
                               "noxa.log",
                               "noxa-2026-12-17T18-15-07.007.log.gz",
                               "noxa-2026-12-17T18-15-08.007.log.gz",
                               "noxa-2026-12-17T18-15-09.007.log.gz",
                               "noxa-2026-12-17T18-15-10.007.log.gz",
                           }));
  std::string joined;
  // Name order is time order here, so joining the backups and then the live file must give back
  // the lines as written.
  for (const auto& name : names(folder))
    if (name.ends_with(".gz")) joined += readGzip(folder / name);
  joined += Plix10::Services::Testing::readFileText(folder / "noxa.log");
  EXPECT_EQ(joined, all);
}

TEST(RotatingFileWriter, AnExistingFullFileIsRotatedAtTheFirstWrite) {
  const auto folder = Plix10::Services::Testing::freshTestFolder("rotate-existing");
  std::ofstream(folder / "noxa.log") << std::string(15, 'o');
  auto time = std::make_shared<FakeTime>(kStart);
  RotatingFileWriter writer(folder / "noxa.log",
                            {.maxSizeBytes = 20, .maxBackups = 0, .maxAgeDays = 0, .compress = false}, time);
  ASSERT_FALSE(writer.write("12345"));  // 15 + 5 reaches the limit
  writer.waitIdle();
  EXPECT_EQ(Plix10::Services::Testing::readFileText(folder / "noxa.log"), "12345");
  EXPECT_EQ(Plix10::Services::Testing::readFileText(folder / "noxa-2026-12-17T18-15-06.007.log"), std::string(15, 'o'));
}

TEST(RotatingFileWriter, PrunesByCountAndAgeWithPreDatedFiles) {
  const auto folder = Plix10::Services::Testing::freshTestFolder("prune");
  auto time = std::make_shared<FakeTime>(kStart);
  // Each file holds its own name as content, so a compressed copy can be checked against the file
  // it came from.
  const auto make = [&](const std::string& name) { std::ofstream(folder / name) << name; };
  make("noxa-2026-12-16T00-00-00.000.log.gz");  // 1 day old
  make("noxa-2026-12-15T00-00-00.000.log");     // 2 days old, to compress
  make("noxa-2026-12-14T00-00-00.000.log.gz");  // 3 days old: beyond the count of 3 (with the new backup)
  make("noxa-2026-11-01T00-00-00.000.log.gz");  // beyond the count and too old
  make("noxa-bad-name.log");                    // not ours: left alone
  make("other-2020-01-01T00-00-00.000.log");    // not ours
  {
    RotatingFileWriter writer(folder / "noxa.log",
                              {.maxSizeBytes = 1000, .maxBackups = 3, .maxAgeDays = 30, .compress = true}, time);
    ASSERT_FALSE(writer.write("a\n"));
    // The first write may already start a pass that drops the November file; the rotation then
    // adds a fourth recent backup and pushes out that of 14 December. One merged pass gives the
    // same result.
    ASSERT_FALSE(writer.rotate());
    writer.waitIdle();
  }
  EXPECT_EQ(names(folder), (std::set<std::string>{
                               "noxa.log",
                               "noxa-2026-12-17T18-15-06.007.log.gz",
                               "noxa-2026-12-16T00-00-00.000.log.gz",
                               "noxa-2026-12-15T00-00-00.000.log.gz",
                               "noxa-bad-name.log",
                               "other-2020-01-01T00-00-00.000.log",
                           }));
  EXPECT_EQ(readGzip(folder / "noxa-2026-12-15T00-00-00.000.log.gz"), "noxa-2026-12-15T00-00-00.000.log");

  // By age alone: 2 days with no count limit.
  const auto aged = Plix10::Services::Testing::freshTestFolder("prune-age");
  std::ofstream(aged / "noxa-2026-12-14T18-15-06.007.log") << "old";
  std::ofstream(aged / "noxa-2026-12-16T18-15-06.007.log") << "young";
  {
    RotatingFileWriter writer(aged / "noxa.log",
                              {.maxSizeBytes = 1000, .maxBackups = 0, .maxAgeDays = 2, .compress = false}, time);
    // Nothing rotates here: opening the file is what starts the pass. The cutoff is 15 December
    // 18:15:06.007, so the file of the 14th goes and that of the 16th stays.
    ASSERT_FALSE(writer.write("a\n"));
    writer.waitIdle();
  }
  EXPECT_EQ(names(aged), (std::set<std::string>{"noxa.log", "noxa-2026-12-16T18-15-06.007.log"}));
}

TEST(RotatingFileWriter, FailedCompressionKeepsTheBackup) {
  const auto folder = Plix10::Services::Testing::freshTestFolder("compress-fail");
  auto time = std::make_shared<FakeTime>(kStart);
  // A folder where the compressed copy should go makes gzip fail.
  std::filesystem::create_directories(folder / "noxa-2026-12-17T18-15-06.007.log.gz");
  {
    // The blocking folder's name parses as a backup too, so both limits are 0 to keep pruning away
    // from it.
    RotatingFileWriter writer(folder / "noxa.log",
                              {.maxSizeBytes = 1000, .maxBackups = 0, .maxAgeDays = 0, .compress = true}, time);
    ASSERT_FALSE(writer.write("kept\n"));
    ASSERT_FALSE(writer.rotate());
    writer.waitIdle();
  }
  // gzopen fails on the folder, so compressFile returns before it would remove the source.
  EXPECT_EQ(Plix10::Services::Testing::readFileText(folder / "noxa-2026-12-17T18-15-06.007.log"), "kept\n");
}

}  // namespace
}  // namespace Nox::Logging
