/*
 * Tests the small helpers one by one, mostly with tables of cases that name the input and the
 * wanted answer. Machine-dependent parts are replaced by fakes: fixed folders, a registry in
 * memory, a fixed process list and a command runner that records what it is asked to run. The file
 * tests work on real folders, and the last test runs a writer thread against a reader.
 */
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "nox/noxu/helpers/files.h"
#include "nox/noxu/helpers/folders.h"
#include "nox/noxu/helpers/mutex_var.h"
#include "nox/noxu/helpers/package_managers.h"
#include "nox/noxu/helpers/restart_agent.h"
#include "nox/noxu/helpers/url_file_name.h"
#include "nox/noxu/helpers/utility_running.h"
#include "nox/noxu/helpers/versions.h"
#include "services/testkit/test_folder.h"

namespace Nox::Noxu::Helpers {
namespace {

using namespace Plix10::Services;
using Plix10::Services::Testing::freshTestFolder;

TEST(CompareVersions, OrdersVersions) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  // The suffix is compared as text, so "beta-2" is above "beta-10" because '2' is greater than
  // '1'. In "1a" the letter counts as 97 - 48 = 49, so the component is 1 * 10 + 49 = 59. Empty
  // text is one empty component with the value 0.
  const Case kCases[] = {
      {"1.2", "1.2.0", 0},
      {"1.10", "1.9", 1},
      {"2.0.0-rc1", "2.0.0", -1},
      {"2.0.0-a", "2.0.0-b", -1},
      {"0.0.0.0", "0.0.0.1", -1},
      {"0.0.0.0", "1.4.2", -1},
      {"1.2.3", "1.2.3", 0},
      {"1.2.3-beta-2", "1.2.3-beta-10", 1},
      {"1a", "59", 0},
      {"", "0", 0},
      {"3", "2.9.9", 1},
      {"1.0-x", "1.0-x", 0},
      {"0.2.3.0", "0.2.3", 0},
      {"0.2.4", "0.2.3.9", 1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // Swapping the sides must flip the sign, so each row also checks the opposite order.
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

TEST(CompareVersions, HugeComponentsWrapInsteadOfFailing) {
  // 4294967296 wraps to 0 in 32 bits; nothing throws or overflows.
  EXPECT_EQ(CompareVersions("4294967296", "0"), 0);
  // As a signed 32-bit number 2147483648 reads as -2147483648, which is below 1.
  EXPECT_EQ(CompareVersions("2147483648", "1"), -1);  // wraps negative
}

TEST(GetFileNameFromURL, TakesTheLastPathSegment) {
  struct Case {
    const char* url;
    const char* want;
  };
  // The query is cut off before the last "/" is looked for, so "sig=1/2" has no influence. Escapes
  // are decoded before that search, so "..%2f..%2fevil.exe" splits at its encoded slashes, while
  // "%2e%2e" comes back as "..", which a caller has to reject itself.
  const Case kCases[] = {
      {"https://ota.example/files/noxa-setup.exe", "noxa-setup.exe"},
      {"https://ota.example/files/", ""},
      {"https://ota.example", ""},
      {"https://ota.example/a/b.exe?sig=1/2#frag", "b.exe"},
      {"https://ota.example/a/na%20me.exe", "na me.exe"},
      {"https://ota.example/a/..%2f..%2fevil.exe", "evil.exe"},
      {"https://ota.example/a/%2e%2e", ".."},
      {"setup.exe", "setup.exe"},
      {"https://ota.example/a/bad%zz.exe", ""},
      {"https://ota.example/a/\x01.exe", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(GetFileNameFromURL(c.url), c.want) << c.url;
}

TEST(Folders, FollowTheKnownFolders) {
  // The first folder serves as the common data folder and the second as the program files folder;
  // the third plays no part in these paths.
  FixedFolders folders("/root", "/programs", "/user");
  EXPECT_EQ(GetAppDir(folders), "/programs/NOX/Updater");
  EXPECT_EQ(GetConfigDir(folders), "/root/NOX/Updater");
  EXPECT_EQ(GetLogDir(folders), "/root/NOX/Updater/log");
}

TEST(Files, FileAndFoldersAreMadeOnce) {
  const auto root = freshTestFolder("noxu-files");
  const auto file = root / "a" / "b" / "config.yml";
  auto first = CheckOrCreateFile(file, std::filesystem::perms(0755));
  ASSERT_TRUE(first.ok()) << errorText(first.error());
  // False means that this call made the file; the second call below finds it and answers true.
  EXPECT_FALSE(*first);
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The 0755 passed in applies to the folders, while the file gets its own fixed mode.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto second = CheckOrCreateFile(file, std::filesystem::perms(0755));
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(*second);

  const auto folder = root / "x" / "y";
  // An Error converts to true when it holds a failure, so EXPECT_FALSE means success here.
  EXPECT_FALSE(CheckOrCreateDir(folder, std::filesystem::perms(0755)));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(CheckOrCreateDir(folder, std::filesystem::perms(0755)));
  // A file standing where the folder should be counts as present.
  EXPECT_FALSE(CheckOrCreateDir(file, std::filesystem::perms(0755)));
}

TEST(Files, CreationFailureIsAnError) {
  const auto root = freshTestFolder("noxu-files-fail");
  { std::ofstream blocker(root / "plain"); }
  // "plain" exists as a file, so the walk accepts it and fails on making "inner" below it.
  auto made = CheckOrCreateFile(root / "plain" / "inner" / "config.yml", std::filesystem::perms(0755));
  EXPECT_FALSE(made.ok());
}

TEST(InstalledVersion, ReadsTheUninstallRegistry) {
  const std::string uninstall = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  FakeRegistry registry;
  registry.addKey(uninstall);
  // The uninstall key exists but has no subkeys, so the search ends without a match.
  EXPECT_FALSE(GetInstalledAppVersion("NOX: Агент", registry).ok());
  registry.setString(uninstall + "\\{other}", "DisplayName", "Something");
  registry.setString(uninstall + "\\{other}", "DisplayVersion", "9.9");
  // This name matches once case is folded, but the entry has no version, so the search has to go
  // on to another entry instead of failing.
  registry.setString(uninstall + "\\{noversion}", "DisplayName", "NOX: АГЕНТ старый");
  registry.setString(uninstall + "\\{nox}", "DisplayName", "nox: агент");
  registry.setString(uninstall + "\\{nox}", "DisplayVersion", "1.4.2");
  auto version = GetInstalledAppVersion("NOX: Агент", registry);
  ASSERT_TRUE(version.ok()) << errorText(version.error());
  EXPECT_EQ(*version, "1.4.2");
  auto missing = GetInstalledAppVersion("Другое", registry);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(errorText(missing.error()), "приложение 'Другое' не найдено в реестре");
  // Linux has no uninstall registry at all.
  EXPECT_FALSE(GetInstalledAppVersion("NOX: Агент").ok());
}

TEST(PackageManagers, OnlyWingetExe) {
  EXPECT_EQ(DetectPackageManagers(), (std::map<std::string, std::string>{{"winget", "exe"}}));
}

TEST(RestartAgent, StopsThenStartsAndAnswersTheStart) {
  struct Case {
    // Replies in the order of the calls: the first answers the stop, the second the start.
    std::vector<Result<CommandOutcome>> answers;
    bool wantError;
  };
  CommandOutcome failed;
  // A command that ran and ended with a non-zero status, as distinct from one that could not be
  // run at all, which the last case covers.
  failed.exitStatus = 5;
  const Case kCases[] = {
      {{CommandOutcome{}, CommandOutcome{}}, false},
      {{failed, CommandOutcome{}}, false},  // a failed stop does not matter
      {{CommandOutcome{}, failed}, true},
      {{CommandOutcome{}, Result<CommandOutcome>(newError("fork/exec: no"))}, true},
  };
  for (const auto& c : kCases) {
    RecordingCommandRunner runner;
    for (const auto& answer : c.answers) runner.answer(answer);
    const auto error = RestartAgent(Context(), "nox-agent", runner);
    EXPECT_EQ(static_cast<bool>(error), c.wantError) << errorText(error);
    const auto commands = runner.commands();
    // Both commands are sent in each case, so a failed stop does not keep the start from being
    // tried.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].program, "/usr/bin/systemctl");
    EXPECT_EQ(commands[0].arguments, (std::vector<std::string>{"stop", "nox-agent"}));
    EXPECT_EQ(commands[1].arguments, (std::vector<std::string>{"start", "nox-agent"}));
  }
}

TEST(UtilityRunning, MatchesExactFileNames) {
  FixedProcessList processes({"bash", "noxu-setup.exe", "init"});
  struct Case {
    const char* name;
    bool want;
  };
  // The whole name has to match, including the extension and the case of the letters.
  const Case kCases[] = {{"noxu-setup.exe", true}, {"noxu-setup", false}, {"NOXU-setup.exe", false}, {"init", true}};
  for (const auto& c : kCases) {
    auto running = CheckUtilityIsRunning(c.name, processes);
    ASSERT_TRUE(running.ok());
    EXPECT_EQ(*running, c.want) << c.name;
  }
  // With no processes listed the answer is an error, not false, so a caller cannot take a useless
  // list for "not running".
  auto empty = CheckUtilityIsRunning("x.exe", FixedProcessList({}));
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(errorText(empty.error()), "ошибка проверки проверки запущена ли утилита x.exe");
  // The real process list shows this test program.
  auto self = CheckUtilityIsRunning("noxu_helpers_tests");
  ASSERT_TRUE(self.ok());
  // Holds only while the test program's executable keeps this file name.
  EXPECT_TRUE(*self);
}

TEST(MutexVar, ReadersSeeWholeValues) {
  MutexVar<std::string> value("a");
  std::thread writer([&] {
    // Strings of 64 characters are too long for the usual in-object storage of std::string, so
    // each Set replaces heap memory and an unlocked reader could see a mixed or freed value.
    for (int i = 0; i < 1000; ++i) value.Set(i % 2 ? std::string(64, 'x') : std::string(64, 'y'));
  });
  for (int i = 0; i < 1000; ++i) {
    const auto seen = value.Get();
    EXPECT_TRUE(seen == "a" || seen == std::string(64, 'x') || seen == std::string(64, 'y'));
  }
  // The thread uses the local value by reference, so it has to end before the value is destroyed.
  writer.join();
}

}  // namespace
}  // namespace Nox::Noxu::Helpers
