/*
 * Checks the service folders and the memory profile on real directories, with a fixed folder
 * provider and mostly a fake clock. The folder tests cover where the defaults stand, which
 * argument wins, the fault texts and the modes of what is created. The profile tests cover the
 * numbering of the files and the lines logged on failure.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "services/testkit/test_folder.h"
#include "trevo/pkg/log/daily_log.h"
#include "trevo/pkg/log/memory_sink.h"
#include "trevo/pkg/shell/folders.h"
#include "trevo/pkg/shell/memory_profile.h"
#include "trevo/pkg/shell/service_status.h"

namespace Trevo::Shell {
namespace {

namespace fs = std::filesystem;
using Plix10::Services::FakeTime;
using Plix10::Services::Fault;
using Plix10::Services::FixedFolders;
using Plix10::Services::Testing::freshTestFolder;
using Plix10::Services::Testing::readFileText;

// The provider and TREVO_INSTALL_DIR are process-wide, so both are reset before and after each
// test. A value inherited from the shell would otherwise change the expected paths.
class ShellFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    root = freshTestFolder("shell-folders");
    setFolderProvider(std::make_shared<FixedFolders>(root));
    ::unsetenv("TREVO_INSTALL_DIR");
  }
  void TearDown() override {
    setFolderProvider(nullptr);
    ::unsetenv("TREVO_INSTALL_DIR");
  }
  fs::path root;
};

TEST_F(ShellFolders, DefaultsStandUnderTheProvidersFolders) {
  EXPECT_EQ(GetDefaultDataDirectory(), root / "ProgramData" / "Quen" / "QuenServiceAgent");
  EXPECT_EQ(GetDefaultLogDirectory(), root / "ProgramData" / "Quen" / "QuenServiceAgent" / "logs");
  EXPECT_EQ(GetBinaryDir(), root / "Program Files" / "Quen" / "Trevo" / "bin");
  ::setenv("TREVO_INSTALL_DIR", (root / "install").c_str(), 1);
  // The variable now replaces the whole program files path, with no "Quen/Trevo" below it, and
  // without a new provider being set.
  EXPECT_EQ(GetBinaryDir(), root / "install" / "bin");
  EXPECT_EQ(GetStaticDir(), root / "install" / "static");
  const auto staticFolder = GetStaticDirectory("");
  EXPECT_EQ(staticFolder, root / "install" / "static" / "gui");
  EXPECT_TRUE(fs::is_directory(staticFolder));
}

TEST_F(ShellFolders, TheOptionWinsAndTheFolderIsMadeAbsoluteWithMode0755) {
  const auto logs = GetLogDirectory((root / "given" / "logs").string(), root / "fallback");
  EXPECT_EQ(logs, root / "given" / "logs");
  struct stat info {};
  ASSERT_EQ(::stat(logs.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // The fallback is not touched when an option is given, not even created.
  EXPECT_FALSE(fs::exists(root / "fallback"));

  const auto data = GetDataDirectory("", root / "fallback" / "qu");
  EXPECT_EQ(data, root / "fallback" / "qu");
  EXPECT_TRUE(data.is_absolute());
}

TEST_F(ShellFolders, AFolderThatCannotBeMadeFaultsWithTheServicesText) {
  // A plain file stands where a parent folder belongs, so creating "logs" below it fails even for
  // root, whom permission bits would not stop.
  std::ofstream(root / "file") << "x";
  const auto blocked = (root / "file" / "logs").string();
  // The blocked path comes once as the option and once as the fallback, so both ways into the
  // check are covered.
  const struct {
    std::function<void()> call;
    std::string text;
  } cases[] = {
      {[&] { GetLogDirectory(blocked, {}); }, "Logs directory \"" + blocked + "\" is not writable"},
      {[&] { GetDataDirectory("", blocked); }, "Data directory \"" + blocked + "\" is not writable"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no fault for " << c.text;
    } catch (const Fault& fault) {
      EXPECT_EQ(fault.text(), c.text);
    }
  }
}

// The services run under whatever umask their starter left; under 000 the
// folders once came out 0777 and the logs 0666.
TEST_F(ShellFolders, UnderAnOpenUmaskFoldersAre0755AndLogsAndArchivesOwnerOnly) {
  // With a umask of 0 nothing is taken off the requested modes, so a mode that is too wide shows
  // up in the checks.
  const mode_t previous = ::umask(0);
  const auto data = GetDataDirectory("", root / "ProgramData" / "Quen" / "QuenServiceAgent" / "qu");
  const auto logs = GetLogDirectory((root / "var" / "log" / "trevo").string(), {});
  auto time = std::make_shared<FakeTime>();
  {
    Log::DailyLog log(logs, "updater.log", time);
    log.write(Log::Level::Info, "first day");
    // A day later the next write starts a new file and the first day's log is archived. The wait
    // below lets that finish before the folder is listed.
    time->advance(std::chrono::hours(24));
    log.write(Log::Level::Info, "second day");
    log.waitForArchives();
  }
  const auto profile = SaveMemoryProfile("updater", logs, time);
  ::umask(previous);

  // A path that cannot be read answers 01, which none of the checks expects, so a missing file
  // fails them. The mask 07777 takes in the setuid, setgid and sticky bits too.
  const auto modeOf = [](const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 01;
  };
  for (const auto& folder : {root / "ProgramData", root / "ProgramData" / "Quen", data, root / "var",
                             root / "var" / "log", logs, logs / "pprof"})
    EXPECT_EQ(modeOf(folder), 0755u) << folder;
  EXPECT_EQ(modeOf(logs / "updater.log"), 0600u);
  size_t archives = 0;
  for (const auto& entry : fs::directory_iterator(logs)) {
    if (entry.path().extension() != ".gz") continue;
    ++archives;
    EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
  }
  // Without this count the loop would also pass if no archive had been made.
  EXPECT_EQ(archives, 1u);
  EXPECT_FALSE(profile.empty());
}

TEST(MemoryProfile, TakesTheFirstFreeNumberAndWritesTheMemoryStatus) {
  const auto logs = freshTestFolder("memory-profile");
  // The clock gives both calls the same second, so the two names differ in their number alone.
  auto time = std::make_shared<FakeTime>();
  const auto first = SaveMemoryProfile("updater", logs, time);
  const auto second = SaveMemoryProfile("updater", logs, time);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.parent_path(), logs / "pprof");
  const std::string name = first.filename().string();
  // updater_pprof_YYYYMMDD_HHMMSS_0
  ASSERT_EQ(name.size(), std::string("updater_pprof_20270101_000000_0").size()) << name;
  EXPECT_EQ(name.substr(0, 14), "updater_pprof_");
  EXPECT_EQ(name.back(), '0');
  EXPECT_EQ(second.filename().string(), name.substr(0, name.size() - 1) + "1");
  // VmRSS is the line of the kernel's status text that gives the resident memory.
  EXPECT_NE(readFileText(first).find("VmRSS"), std::string::npos);

  // Numbers 0 and 1 are taken by the calls above. Filling 2 to 99 uses up all 100 names, and the
  // next call has to answer with an empty path.
  for (int n = 2; n < 100; ++n) std::ofstream(logs / "pprof" / (name.substr(0, name.size() - 1) + std::to_string(n)));
  EXPECT_TRUE(SaveMemoryProfile("updater", logs, time).empty());
}

TEST(MemoryProfile, FailuresAreLoggedWithTheServicesLines) {
  Log::CapturedLog log;
  const auto logs = freshTestFolder("memory-profile-fail");
  // A plain file named "pprof" keeps the folder of that name from being created.
  std::ofstream(logs / "pprof") << "a file where the folder belongs";
  EXPECT_TRUE(SaveMemoryProfile("gui", logs).empty());
  EXPECT_TRUE(log->contains("ERROR: Не могу создать каталог для pprof!"));

  const auto other = freshTestFolder("memory-profile-unreadable");
  // The status file does not exist, so this failure comes from the reading and not from the
  // folder.
  EXPECT_TRUE(SaveMemoryProfile("gui", other, Plix10::Services::systemTime(), other / "missing").empty());
  EXPECT_TRUE(log->contains("ERROR: Не могу создать профиль памяти: "));
}

}  // namespace
}  // namespace Trevo::Shell
