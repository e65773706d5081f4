/*
 * Tests of the registry-backed software source, run against an in-memory registry and a real file
 * on disk. The fixture owns the registry, the captured log lines and the logger, and builds a new
 * manager for each call from whatever registry it holds at that moment. The cases cover the order
 * and content of the program list, what happens when one or both uninstall keys fail, and the
 * operating-system record with its architecture mapping.
 */
#include "nox/noxa/softstats/reg_manager.h"

#include <fstream>

#include <gtest/gtest.h>

#include "nox/noxa/softstats/file_hash.h"
#include "services/testkit/test_folder.h"

namespace Nox::SoftStats {
namespace {

using Plix10::Services::FakeRegistry;

const std::string kWow = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string kNative = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string kVersion = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

struct RegManagerTest : ::testing::Test {
  // The logger writes into lines, so lines must be declared before log: members are initialized in
  // declaration order.
  RegManagerTest() : log({Nox::Logging::withStandardError(lines)}) { log.SetLevel(0); }

  // The manager gets the registry pointer held now, so a test that replaces registry must call
  // manager() again. It also refers to the fixture's log and must not outlive the fixture.
  RegManager manager(std::string architecture = "AMD64") {
    return RegManager(registry, log, systemFileVersionReader(), [architecture](const std::string& name) {
      return name == "PROCESSOR_ARCHITECTURE" ? architecture : "";
    });
  }

  bool logged(const std::string& part) const {
    for (const auto& line : lines->lines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();
  std::shared_ptr<Nox::Logging::MemoryWriter> lines = std::make_shared<Nox::Logging::MemoryWriter>();
  Nox::Logging::Logger log;
};

TEST_F(RegManagerTest, ListsEntriesOfBothKeysInOrder) {
  std::string exe = (Plix10::Services::Testing::freshTestFolder("uninstall") / "kassa.exe").string();
  // The temporary stream closes at the end of the statement, so all three bytes are on disk before
  // the manager looks at the file.
  std::ofstream(exe, std::ios::binary) << "abc";

  registry->setString(kWow + "\\Kassa", "DisplayName", "Касса");
  registry->setString(kWow + "\\Kassa", "DisplayVersion", "2.1");
  registry->setString(kWow + "\\Kassa", "Publisher", "Plix");
  registry->setString(kWow + "\\Kassa", "InstallLocation", "C:\\Kassa");
  registry->setString(kWow + "\\Kassa", "DisplayIcon", exe);
  // An entry without DisplayName is left out: four entries are written in this test and three are
  // expected back.
  registry->setString(kWow + "\\NoName", "DisplayVersion", "9");
  registry->setString(kNative + "\\Kassa64", "DisplayName", "Касса");
  registry->setString(kNative + "\\Kassa64", "DisplayVersion", "2.1");
  registry->setString(kNative + "\\Icon", "DisplayName", "Editor");
  // The icon value carries an index after the path. The expected record keeps the text unchanged,
  // and as no file has that name, size and hash stay empty.
  registry->setString(kNative + "\\Icon", "DisplayIcon", exe + ",0");

  auto list = manager().GetInstalledSoftware();
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 3u);
  // The fake lists subkeys by name; the reader keeps the order it gets.
  const SoftwareInfo* wow = &(*list)[0];
  EXPECT_EQ(wow->Basic.SoftwareName, "Касса");
  EXPECT_EQ(wow->Basic.SoftwareVersion, "2.1");
  EXPECT_EQ(wow->Basic.Publisher, "Plix");
  EXPECT_EQ(wow->Basic.InstallationPath, "C:\\Kassa");
  EXPECT_EQ(wow->Basic.Architecture, "");
  // The id depends on name and version alone, which is why the 32-bit and 64-bit entries of one
  // program share it.
  EXPECT_EQ(wow->Basic.UniqueID, generateSoftwareHash("Касса", "2.1"));
  EXPECT_EQ(wow->Executable.Size, 3);
  EXPECT_EQ(wow->Executable.Name, "kassa.exe");
  EXPECT_EQ(wow->Executable.Version, "");

  // The Wow6432Node entries come first, then the native ones by subkey name: Icon before Kassa64.
  EXPECT_EQ((*list)[1].Basic.SoftwareName, "Editor");
  EXPECT_EQ((*list)[1].Executable.Path, exe + ",0");
  EXPECT_EQ((*list)[1].Executable.Size, 0);
  EXPECT_EQ((*list)[1].Executable.Hash, "");

  // The same program under both keys is listed twice, with one id.
  EXPECT_EQ((*list)[2].Basic.SoftwareName, "Касса");
  EXPECT_EQ((*list)[2].Basic.UniqueID, wow->Basic.UniqueID);
  EXPECT_EQ((*list)[2].Executable.Path, "");
}

TEST_F(RegManagerTest, OnlyBothKeysFailingFailsTheList) {
  // A key whose entries all lack a name fails on its own; the other key
  // still gives its programs.
  registry->setString(kWow + "\\NoName", "DisplayVersion", "1");
  registry->setString(kNative + "\\Tool", "DisplayName", "Tool");
  auto oneFailed = manager().GetInstalledSoftware();
  ASSERT_TRUE(oneFailed.ok());
  ASSERT_EQ(oneFailed->size(), 1u);
  // The failed key leaves its trace only in the log, since the call itself succeeds with the other
  // key's one program.
  EXPECT_TRUE(logged("Ошибка получения списка установленного ПО"));

  // No uninstall keys at all: the second key's failure is the answer.
  auto empty = std::make_shared<FakeRegistry>();
  registry = empty;
  auto bothFailed = manager().GetInstalledSoftware();
  ASSERT_FALSE(bothFailed.ok());
  EXPECT_TRUE(Plix10::Services::errorIs(bothFailed.error(), Plix10::Services::registryNotFound()));

  // Keys without subkeys are no failure: an empty list.
  registry->addKey(kWow);
  registry->addKey(kNative);
  auto none = manager().GetInstalledSoftware();
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST_F(RegManagerTest, OperatingSystemRecord) {
  registry->setString(kVersion, "ProductName", "Windows 10 Pro");
  registry->setString(kVersion, "BuildLabEx", "19041.1.amd64fre.vb_release.191206-1406");
  registry->setString(kVersion, "CurrentBuild", "19045");
  struct Case {
    const char* variable;
    const char* architecture;
  };
  // The match is exact and case-sensitive, so "amd64" gives "Unknown" just as an unset variable
  // does.
  const Case kCases[] = {{"AMD64", "x64"}, {"x86", "x86"}, {"ARM64", "Unknown"}, {"", "Unknown"}, {"amd64", "Unknown"}};
  for (const auto& c : kCases) {
    auto info = manager(c.variable).GetInstalledOperationSystem();
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->Type, "Windows");
    EXPECT_EQ(info->Name, "Windows 10 Pro");
    EXPECT_EQ(info->Version, "19041.1.amd64fre.vb_release.191206-1406");
    EXPECT_EQ(info->BuildNumber, "19045");
    EXPECT_EQ(info->Architecture, c.architecture) << c.variable;
  }

  // Without the version key the call still succeeds. Type is filled, but Architecture stays empty
  // even though the environment says AMD64.
  registry = std::make_shared<FakeRegistry>();
  auto bare = manager().GetInstalledOperationSystem();
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->Type, "Windows");
  EXPECT_EQ(bare->Name, "");
  EXPECT_EQ(bare->Architecture, "");
}

}  // namespace
}  // namespace Nox::SoftStats
