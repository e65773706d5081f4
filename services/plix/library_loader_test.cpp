/*
 * Checks how the loader resolves paths, binds entries and words its errors, using fake driver
 * folders and a scoped PLIX10_INSTALL_DIR. Direct cases call loadLibrary in this process and
 * compare the table or the error text. Cases where the order of the search matters run a copied
 * probe program instead and compare what it prints.
 */
#include "services/plix/library_loader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "services/plix/test_support.h"
#include "services/testkit/test_folder.h"

namespace Plix10::Services::Plix {
namespace {

namespace fs = std::filesystem;
using Testing::fakeDriverFolder;
using Testing::ScopedEnvironment;

// Folds both outcomes into one string, so that an expected error that turns into a success shows
// up as "loaded" in the failure message.
std::string loadErrorText(const std::string& path) {
  auto table = loadLibrary(path);
  return table ? "loaded" : errorText(table.error());
}

TEST(LibraryLoader, AFolderLoadsTheLibraryInsideItAndBindsEverySlot) {
  auto table = loadLibrary(fakeDriverFolder("full") + "/lib");
  // ASSERT and not EXPECT, because the next line dereferences the table, which a failed result
  // does not hold.
  ASSERT_TRUE(table.ok()) << errorText(table.error());
  EXPECT_EQ(unboundEntries(*table), std::vector<std::string>{});
  // The file itself loads the same way.
  EXPECT_TRUE(loadLibrary(fakeDriverFolder("full") + "/lib/libplix10.so").ok());
}

TEST(LibraryLoader, MissingExportsLeaveOnlyTheirSlotsNull) {
  auto table = loadLibrary(fakeDriverFolder("without_open") + "/lib");
  ASSERT_TRUE(table.ok()) << errorText(table.error());
  EXPECT_EQ(unboundEntries(*table), std::vector<std::string>{"libplix_open"});

  auto objectless = loadLibrary(fakeDriverFolder("without_object_entries") + "/lib");
  ASSERT_TRUE(objectless.ok()) << errorText(objectless.error());
  std::vector<std::string> expected{"libplix_create_with_id", "libplix_set_settings", "libplix_get_settings",
                                    "libplix_log_write_ex", "libplix_show_properties"};
  auto unbound = unboundEntries(*objectless);
  // Both lists are sorted, so the comparison does not depend on the order of the slots.
  std::sort(unbound.begin(), unbound.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(unbound, expected);
}

TEST(LibraryLoader, RefusedPathsNameThePathAndTheReason) {
  const fs::path folder = Services::Testing::freshTestFolder("loader-refused");
  const std::string notLibrary = (folder / "libplix10.so").string();
  std::ofstream(notLibrary) << "not a library";

  EXPECT_EQ(loadErrorText("/no/such/folder/libplix10.so"),
            "can't load library \"/no/such/folder/libplix10.so\" - No such file or directory");
  // A relative path would depend on the current folder: never loaded.
  EXPECT_EQ(loadErrorText("lib/libplix10.so"),
            "can't load library \"lib/libplix10.so\" - a relative path is not loaded");
  // The folder is passed, yet the error must name the file inside it.
  const std::string text = loadErrorText(folder.string());
  // rfind with position 0 is a test for a prefix. The file's path comes twice, first from the
  // loader and then from the system's text, whose remaining wording is left open.
  EXPECT_EQ(text.rfind("can't load library \"" + notLibrary + "\" - " + notLibrary + ":", 0), 0u) << text;
}

TEST(LibraryLoader, TheSearchFallsBackToTheInstallFolder) {
  ScopedEnvironment install("PLIX10_INSTALL_DIR");
  install.set(fakeDriverFolder("full"));
  EXPECT_EQ(getLibPath(), fakeDriverFolder("full") + "/lib/libplix10.so");
  EXPECT_EQ(loadErrorText(""), "loaded");
}

TEST(LibraryLoader, AnEmptyOrRelativeInstallFolderIsNoFolder) {
  ScopedEnvironment install("PLIX10_INSTALL_DIR");
  install.unset();
  EXPECT_EQ(getLibPath(), "libplix10.so");
  install.set("");
  EXPECT_EQ(getLibPath(), "libplix10.so");
  install.set("relative/install");
  // The joined path is not the bare file name, so it meets the check for absolute paths and is
  // refused before the file system is asked.
  EXPECT_EQ(loadErrorText(""),
            "can't load library \"relative/install/lib/libplix10.so\" - a relative path is not loaded");
}

#ifdef LOADER_PROBE
// The search from a copy of the probe program in a folder of its own, in a
// process of its own: this process has a library of that name loaded
// already, which the system's search would return.
std::string runProbeIn(const fs::path& folder) {
  // copy_file fails when the target exists, so a folder can take the probe only once unless the
  // old copy is removed.
  fs::copy_file(LOADER_PROBE, folder / "probe");
  // Joining stderr to the output lets a message from a probe that cannot start appear in the
  // failed comparison.
  const std::string command = (folder / "probe").string() + " 2>&1";
  // pclose runs on every way out and waits for the probe. Its exit status is dropped, so the
  // printed text alone decides a test.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) return "no probe";
  std::string output;
  char chunk[256];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe.get())) output.append(chunk, n);
  return output;
}

TEST(LibraryLoader, TheExecutablesFolderComesFirst) {
  const fs::path folder = Services::Testing::freshTestFolder("loader-beside-program");
  // The two variants tell the candidates apart: the copy beside the program lacks libplix_open,
  // the installed one has it. "open:no" therefore proves which was bound, along with the path.
  fs::copy_file(fakeDriverFolder("without_open") + "/lib/libplix10.so", folder / "libplix10.so");
  ScopedEnvironment install("PLIX10_INSTALL_DIR");
  install.set(fakeDriverFolder("full"));
  EXPECT_EQ(runProbeIn(folder), "loaded " + (folder / "libplix10.so").string() + " open:no\n");
}

TEST(LibraryLoader, TheInstallFolderComesNext) {
  const fs::path folder = Services::Testing::freshTestFolder("loader-install-folder");
  ScopedEnvironment install("PLIX10_INSTALL_DIR");
  // The probe inherits this process's environment, which is how the setting reaches its search.
  install.set(fakeDriverFolder("full"));
  EXPECT_EQ(runProbeIn(folder), "loaded " + fakeDriverFolder("full") + "/lib/libplix10.so open:yes\n");
}

TEST(LibraryLoader, WithoutAnInstallFolderTheBareNameFailsLast) {
  const fs::path folder = Services::Testing::freshTestFolder("loader-no-install");
  ScopedEnvironment install("PLIX10_INSTALL_DIR");
  // The first round runs with the variable unset, the second with it set to an empty value; both
  // must end at the bare name.
  for (bool empty : {false, true}) {
    if (empty)
      install.set("");
    else
      install.unset();
    // In the first round there is nothing to remove, which is no error; in the second this clears
    // the way for the next copy.
    fs::remove(folder / "probe");
    // Only the last attempt's error reaches the caller: the bare name's,
    // not the program folder's.
    const std::string output = runProbeIn(folder);
    EXPECT_EQ(output.rfind("error can't load library \"libplix10.so\" - libplix10.so: ", 0), 0u) << output;
  }
}
#endif

}  // namespace
}  // namespace Plix10::Services::Plix
