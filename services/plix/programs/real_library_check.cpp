// The binding against the driver library itself, found as a service program
// finds it: through the install folder, whose lib/ links the built library.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/plix/iplix.h"
#include "services/plix/library_loader.h"
#include "services/plix/test_support.h"
#include "services/testkit/test_folder.h"

namespace Plix10::Services::Plix {
namespace {

void createSettingsUtilityFailedOperationAndDestroy() {
  auto created = IPlix::NewSafe();
  ASSERT_TRUE(created.ok()) << errorText(created.error());
  auto driver = std::move(created).value();
  EXPECT_FALSE(driver->Version().empty());

  const Services::Error settings =
      driver->SetSettings(R"({"Model": 500, "Port": 2, "IPAddress": "127.0.0.1", "IPPort": 1})");
  EXPECT_FALSE(settings) << errorText(settings);
  EXPECT_NE(driver->GetSettings().find("127.0.0.1"), std::string::npos);
  driver->SetSingleSetting("IPPort", "2");
  EXPECT_FALSE(driver->ApplySingleSettings());
  EXPECT_EQ(driver->GetSingleSetting("IPPort"), "2");

  driver->SetParam(LIBPLIX_PARAM_TAG_NUMBER, 1054);
  EXPECT_FALSE(driver->UtilTagInfo()) << driver->ErrorDescription();
  EXPECT_FALSE(driver->GetParamString(LIBPLIX_PARAM_TAG_NAME).empty());

  auto failed = errorAs<Error>(driver->Beep());
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->ErrorCode, LIBPLIX_ERROR_CONNECTION_DISABLED);
  EXPECT_FALSE(failed->ErrorDescription.empty());
  EXPECT_FALSE(driver->IsOpened());

  driver->Destroy();
  EXPECT_EQ(driver->nativePointer(), nullptr);
  driver->Destroy();
}

// The library of this build exports every entry the table has.
TEST(RealLibrary, BindsEverySlot) {
  auto table = loadLibrary(REAL_LIBRARY);
  ASSERT_TRUE(table.ok()) << errorText(table.error());
  EXPECT_EQ(unboundEntries(*table), std::vector<std::string>{});
}

TEST(RealLibrary, FoundThroughTheInstallFolder) {
  namespace fs = std::filesystem;
  const fs::path install = Services::Testing::freshTestFolder("install");
  fs::create_directories(install / "lib");
  fs::create_symlink(REAL_LIBRARY, install / "lib" / "libplix10.so");
  Testing::ScopedEnvironment folder("PLIX10_INSTALL_DIR");
  folder.set(install.string());
  createSettingsUtilityFailedOperationAndDestroy();
}

// Run with the library's folder among the dynamic loader's: the bare name
// finds it without any install folder.
TEST(RealLibrary, FoundByTheDynamicLoaderAlone) {
  if (!std::getenv("LD_LIBRARY_PATH")) GTEST_SKIP() << "the library's folder is not among the loader's";
  Testing::ScopedEnvironment folder("PLIX10_INSTALL_DIR");
  folder.unset();
  createSettingsUtilityFailedOperationAndDestroy();
}

}  // namespace
}  // namespace Plix10::Services::Plix
