/*
 * Checks the codes and both text forms of the add-in's exceptions, the wide description and the
 * UTF-8 what().
 */
#include "addin1c/errors.h"

#include <gtest/gtest.h>

namespace Quen::Component1C::Errors {
namespace {

TEST(AddinErrorsTest, DeviceNotFoundCarriesItsFixedCodeAndText) {
  DeviceNotFoundException e;
  EXPECT_EQ(e.code(), 15);
  EXPECT_EQ(e.description(), L"Устройство не найдено");
  EXPECT_STREQ(e.what(), "Устройство не найдено");
}

TEST(AddinErrorsTest, NotLoadedNamesTheLibraryAndTheReason) {
  NotLoadedException e(L"libx.so", L"no such file");
  EXPECT_EQ(e.description(), L"Ошибка загрузки библиотеки <libx.so> (no such file)");
  EXPECT_STREQ(e.what(), "Ошибка загрузки библиотеки <libx.so> (no such file)");
}

// Thrown as the derived type and caught by reference as each base in turn, so the code and texts
// must be reachable without knowing the driver error's own type.
TEST(AddinErrorsTest, DriverErrorKeepsItsFieldsThroughItsBases) {
  try {
    throw DriverErrorException(30, L"Нет больше данных");
  } catch (const RegularErrorException& e) {
    EXPECT_EQ(e.code(), 30);
    EXPECT_EQ(e.description(), L"Нет больше данных");
  }
  // Through std::exception only what() is left, and it has to reach the override.
  try {
    throw DriverErrorException(30, L"Нет больше данных");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Нет больше данных");
  }
}

TEST(AddinErrorsTest, EmptyAndTerminatedDescriptions) {
  EXPECT_STREQ(RegularErrorException(1, L"").what(), "");
  EXPECT_STREQ(CriticalErrorException(L"").what(), "");
  // A text read from a C buffer stops at its terminator.
  EXPECT_EQ(RegularErrorException(1, std::wstring(L"ab\0cd", 5)).description(), L"ab");
  // Copies keep the code and both texts.
  RegularErrorException original(7, L"текст");
  // what() points into the object's own string, so a copy needs its own text.
  RegularErrorException copy = original;
  EXPECT_EQ(copy.code(), 7);
  EXPECT_EQ(copy.description(), L"текст");
  EXPECT_STREQ(copy.what(), "текст");
}

}  // namespace
}  // namespace Quen::Component1C::Errors
