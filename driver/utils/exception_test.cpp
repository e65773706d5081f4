/*
 * Pins down the texts and codes that the exception types expose: the fallback built from the code,
 * the UTF-8 conversion, and the wording for a missing parameter and for bad JSON values. It also
 * checks that NeedRecreateDriver slips past handlers written for Exception.
 */
#include "driver/utils/exception.h"

#include <gtest/gtest.h>

namespace Plix10::Utils {
namespace {

TEST(ExceptionTest, MessageFallsBackToCodeWhenDescriptionIsEmpty) {
  Exception plain(6, L"");
  EXPECT_STREQ(plain.what(), "Exception 6");
  // The fallback shows up in what() alone; the description must remain empty.
  EXPECT_TRUE(plain.description().empty());
  EXPECT_EQ(plain.extendedCode(), 0);

  Exception extended(3, 1234, L"");
  EXPECT_STREQ(extended.what(), "Exception 3 (1234)");
  EXPECT_EQ(extended.extendedCode(), 1234);
}

TEST(ExceptionTest, MessageIsTheDescriptionInUtf8AndSurvivesCopy) {
  Exception original(2, L"Нет связи");
  Exception copy(original);
  EXPECT_STREQ(original.what(), "Нет связи");
  EXPECT_STREQ(copy.what(), original.what());
  EXPECT_EQ(copy.code(), 2);
  EXPECT_EQ(copy.description(), L"Нет связи");
}

TEST(ExceptionTest, NoRequiredParamNamesTheParameter) {
  NoRequiredParamException e(1008);
  EXPECT_EQ(e.code(), 8);
  EXPECT_EQ(e.extendedCode(), 0);
  // The id appears in decimal because no name lookup has been installed here; with one in place
  // the brackets would hold its result.
  EXPECT_EQ(e.description(), L"Не найден обязательный параметр (1008)");
  EXPECT_STREQ(e.what(), "Не найден обязательный параметр (1008)");
}

TEST(ExceptionTest, NeedRecreateDriverIsNotADriverError) {
  bool caughtAsDriverError = false;
  try {
    // The inner handler must not match. If NeedRecreateDriver derived from Exception, it would be
    // caught there, the flag would be set and the outer checks would never run.
    try {
      throw NeedRecreateDriver(57);
    } catch (const Exception&) {
      caughtAsDriverError = true;
    }
  } catch (const NeedRecreateDriver& e) {
    EXPECT_EQ(e.model(), 57);
    EXPECT_STREQ(e.what(), "Need recreate driver");
  }
  EXPECT_FALSE(caughtAsDriverError);
}

TEST(ExceptionTest, JsonExceptionTexts) {
  EXPECT_STREQ(InvalidJsonValueException(L"type", L"x").what(), "Некорректное значение type [x]");
  EXPECT_STREQ(JsonValueNotFoundException(L"items[0].price").what(), "Значение items[0].price не указано");
  EXPECT_STREQ(InvalidJsonValueTypeException(L"amount").what(), "Некорректный тип amount");
  InvalidJsonValueException copy(InvalidJsonValueException(L"p", L"v"));
  EXPECT_EQ(copy.path(), L"p");
  EXPECT_EQ(copy.value(), L"v");
}

}  // namespace
}  // namespace Plix10::Utils
