/*
 * Tests of the inventory cache with a scripted source and a clock moved by hand. Each Software
 * made by the fixture gets its managers from a factory, and they all count their reads in one
 * shared script, so the counters show whether a call reached the source or was answered from the
 * cache. The captured log gives a second count, of the cache hits.
 */
#include "nox/noxa/softstats/software.h"

#include <gtest/gtest.h>

#include "nox/commonerrors/predefined_errors.h"

namespace Nox::SoftStats {
namespace {

using Plix10::Services::Error;
using Plix10::Services::Result;
using namespace std::chrono_literals;

// Counts the reads that reach the source; a set failure answers both.
struct SourceScript {
  int softwareReads = 0;
  int osReads = 0;
  std::vector<SoftwareInfo> software;
  // Empty means that reads succeed; a test sets it to make them fail and resets it to recover.
  Error failure;
};

class ScriptedManager : public PackageManager {
 public:
  explicit ScriptedManager(SourceScript& script) : script_(script) {}
  Result<OsInfo> GetInstalledOperationSystem() override {
    // Counted before the failure check, so failed reads take a number too. The number becomes the
    // Version, which tells a test which read produced the record it got.
    ++script_.osReads;
    if (script_.failure) return script_.failure;
    return OsInfo{"Linux", "Debian", std::to_string(script_.osReads), "", "x64"};
  }
  Result<std::vector<SoftwareInfo>> GetInstalledSoftware() override {
    ++script_.softwareReads;
    if (script_.failure) return script_.failure;
    return script_.software;
  }

 private:
  SourceScript& script_;
};

struct SoftwareTest : ::testing::Test {
  SoftwareTest() : log({Nox::Logging::withStandardError(lines)}) {
    log.SetLevel(0);
    SoftwareInfo one;
    one.Basic.SoftwareName = "Касса";
    script.software = {one};
  }

  Software inventory() {
    // Software holds a mutex and cannot be moved, so it is built directly in the caller's
    // variable. The factory captures this, which ties the object to the fixture's lifetime.
    return Software(log, 1800s, time, [this] { return std::make_unique<ScriptedManager>(script); });
  }

  size_t cacheLines() const {
    size_t count = 0;
    for (const auto& line : lines->lines()) count += line.find("Используем кэшированные данные") != std::string::npos;
    return count;
  }

  SourceScript script;
  std::shared_ptr<Plix10::Services::FakeTime> time = std::make_shared<Plix10::Services::FakeTime>();
  std::shared_ptr<Nox::Logging::MemoryWriter> lines = std::make_shared<Nox::Logging::MemoryWriter>();
  Nox::Logging::Logger log;
};

TEST_F(SoftwareTest, RepeatedCallsWithinTheCacheTimeReadOnce) {
  Software software = inventory();
  ASSERT_TRUE(software.GetInstalledSoftware().ok());
  ASSERT_TRUE(software.GetInstalledOperationSystem().ok());
  // One second short of the 1800 s limit, so both calls are still answered from the cache.
  time->advance(1799s);
  ASSERT_EQ(software.GetInstalledSoftware()->size(), 1u);
  EXPECT_EQ(software.GetInstalledOperationSystem()->Version, "1");
  EXPECT_EQ(script.softwareReads, 1);
  EXPECT_EQ(script.osReads, 1);
  EXPECT_EQ(cacheLines(), 2u);

  // The age is now exactly 1800 s, which no longer counts as fresh, so both records are read
  // again.
  time->advance(1s);
  ASSERT_TRUE(software.GetInstalledSoftware().ok());
  EXPECT_EQ(software.GetInstalledOperationSystem()->Version, "2");
  EXPECT_EQ(script.softwareReads, 2);

  // Each object keeps its own cache.
  Software other = inventory();
  ASSERT_TRUE(other.GetInstalledSoftware().ok());
  EXPECT_EQ(script.softwareReads, 3);
}

TEST_F(SoftwareTest, AnEmptyListIsReadAgain) {
  script.software.clear();
  Software software = inventory();
  ASSERT_TRUE(software.GetInstalledSoftware().ok());
  ASSERT_TRUE(software.GetInstalledSoftware().ok());
  EXPECT_EQ(script.softwareReads, 2);
  EXPECT_EQ(cacheLines(), 0u);
}

TEST_F(SoftwareTest, AFailureIsTheStatisticsErrorAndLeavesTheCache) {
  Software software = inventory();
  ASSERT_TRUE(software.GetInstalledOperationSystem().ok());
  // Past the 1800 s limit, so the cached record cannot hide the failure set next.
  time->advance(2000s);
  Error cause = Plix10::Services::newError("access denied");
  script.failure = cause;
  for (const Error& error : {software.GetInstalledSoftware().error(), software.GetInstalledOperationSystem().error()}) {
    auto coded = Nox::CommonErrors::findCustomError(error);
    ASSERT_TRUE(coded);
    EXPECT_EQ(coded->Code, 1005);
    // The coded error must still lead to the original cause.
    EXPECT_TRUE(Plix10::Services::errorIs(error, cause));
  }
  script.failure = nullptr;
  // The stale record was not refreshed by the failure: the next call reads.
  EXPECT_EQ(software.GetInstalledOperationSystem()->Version, "3");
}

}  // namespace
}  // namespace Nox::SoftStats
