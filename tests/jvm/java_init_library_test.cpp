// The library's initialisation hands the application context to the
// context store: only with a machine, only once, and then the logger reads
// the application's configuration file.
#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/platform/host_platform.h"
#include "driver/platform/java_bridge.h"
#include "tests/jvm/jvm_test_support.h"

namespace Plix10 {
namespace {

namespace Jvm = Plix10::Testing::Jvm;
namespace Script = Plix10::Testing::Jvm::Script;

class InitLibrary : public Plix10::Testing::OnJvm {
 protected:
  void SetUp() override {
    OnJvm::SetUp();
    Utils::setHostPlatform(nullptr);
    Utils::Android::setAndroidContext(nullptr);
  }
  void TearDown() override {
    Utils::setHostPlatform(nullptr);
    OnJvm::TearDown();
  }
};

TEST_F(InitLibrary, TheFirstContextStaysAndTheLoggerReadsTheJavaConfiguration) {
  Script::answer("PathHelpers.configFile", "/data/app/plix10_log.properties");
  Jvm::LocalFrame frame;
  jobject first = Jvm::newObject("android/content/Context");
  jobject second = Jvm::newObject("android/content/Context");
  libplix_init_library(nullptr);
  EXPECT_EQ(Utils::Android::androidContext(), nullptr);
  libplix_init_library(first);
  EXPECT_TRUE(env()->IsSameObject(Utils::Android::androidContext(), first));
  EXPECT_EQ(Logger::instance().configPath(), L"/data/app/plix10_log.properties");
  libplix_init_library(second);
  EXPECT_TRUE(env()->IsSameObject(Utils::Android::androidContext(), first));
  EXPECT_EQ(Script::calls("PathHelpers.configFile"), 1);
}

TEST_F(InitLibrary, WithoutAMachineNothingIsHeld) {
  Utils::Java::setJavaVM(nullptr);
  int notAJavaObject = 0;
  libplix_init_library(&notAJavaObject);  // never touched: there is no machine to hold it
  Utils::Java::setJavaVM(Jvm::machine());
  EXPECT_EQ(Utils::Android::androidContext(), nullptr);
}

}  // namespace
}  // namespace Plix10
