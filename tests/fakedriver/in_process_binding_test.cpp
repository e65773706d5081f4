// The binding of a build in which the add-in and the driver are one library,
// run here against the fake driver linked into the test program.
#include <memory>

#include <gtest/gtest.h>

#include "addin1c/plix10_library_in_process.h"
#include "fake_driver_controls.h"

namespace Quen::Component1C::FiscalPrinter {
namespace {

TEST(InProcessBindingTest, LoadsWithAnyPathAndClosesNothing) {
  fakedrv_reset();
  auto library = std::make_unique<Plix10LibraryInProcess>();
  EXPECT_FALSE(library->isLoaded());
  library->load(L"/no/such/folder", L"libplix10.so");
  EXPECT_TRUE(library->isLoaded());
  EXPECT_EQ(library->getVersionString(), "10.0.0-fake");
  void* handle = nullptr;
  ASSERT_EQ(library->create(&handle), 0);
  library->setParam(handle, 70000, std::wstring(L"Текст"));
  EXPECT_EQ(library->getParamStr(handle, 70000), L"Текст");
  library->destroy(&handle);
  EXPECT_EQ(handle, nullptr);
  library->unload();
  EXPECT_FALSE(library->isLoaded());
  // Loaded again and destroyed loaded: the marker never reaches the system's loader.
  library->load(L"", L"libplix10.so");
  EXPECT_EQ(library->writeLog(L"1C", 2, L"still here"), 0);
  library.reset();
  EXPECT_EQ(fakedrv_log_count(), 1);
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter
