/*
 * Checks the exact text and JSON of coded errors, the search through wrapped errors, reading back
 * from JSON, and the tables of predefined errors. The expected strings hold the Russian messages
 * literally, so a changed message or code in a table fails here. Several cases also check that a
 * shared predefined value stays unchanged after a copy or an extended error was made from it.
 */
#include <gtest/gtest.h>

#include "nox/commonerrors/predefined_errors.h"

namespace Nox::CommonErrors {
namespace {

using Plix10::Services::errorText;
using Plix10::Services::newError;
using Plix10::Services::wrapError;

TEST(CustomError, TextAndJsonOfAPlainValue) {
  const auto& missing = ErrConfigMissing();
  EXPECT_EQ(missing->text(), "error 4: отсутствует файл конфигурации");
  EXPECT_EQ(missing->toJson(), R"({"code":4,"message":"отсутствует файл конфигурации","param":""})");
  EXPECT_EQ(missing->description(), "отсутствует файл конфигурации");
}

TEST(CustomError, ParameterAndCause) {
  // Dereferencing copies the shared object, so setPrm below works on a local value and other
  // holders of the shared one see no change.
  CustomError unknown = *ErrUnknown();
  unknown.setPrm("x");
  EXPECT_EQ(unknown.text(), "error 1002: Неизвестный тип ошибки [param: x]");
  EXPECT_EQ(unknown.description(), "Неизвестный тип ошибки [param: x]");
  EXPECT_EQ(ErrUnknown()->prm(), "");  // the shared value is untouched

  // Extend drops the parameter and leaves the receiver as it was.
  auto extended = unknown.extend(newError("EOF"));
  EXPECT_EQ(extended->text(), "error 1002: Неизвестный тип ошибки: [extends: EOF]");
  EXPECT_EQ(unknown.prm(), "x");
  EXPECT_FALSE(unknown.Err);
  extended->setPrm("p");
  EXPECT_EQ(extended->text(), "error 1002: Неизвестный тип ошибки [param: p]: [extends: EOF]");
  EXPECT_EQ(extended->toJson(), R"({"code":1002,"message":"Неизвестный тип ошибки","param":"p","error":{}})");
}

TEST(CustomError, NestedCausesInJson) {
  // The chain is built from the inside out: a plain error, code 3 around it, code 8 outermost. In
  // JSON each coded level nests under error, and the plain one ends as an empty object.
  auto bad = ErrBadData()->extend(ErrServerUnavailable()->extend(newError("connection refused")));
  EXPECT_EQ(bad->toJson(), R"({"code":8,"message":"некорректная структура данных, ошибка десериализации","param":"",)"
                           R"("error":{"code":3,"message":"сервер недоступен","param":"","error":{}}})");
  // extend was called on the shared value above, which must still have no cause.
  EXPECT_FALSE(ErrBadData()->Err);
}

TEST(CustomError, FoundThroughAChainOfWrappedErrors) {
  // Two plain wrappers lie around the coded error, so the search has to unwrap twice before it
  // finds code 9.
  const auto chain = wrapError("update check", wrapError("list", ErrUnexpectedStatus()));
  auto found = findCustomError(chain);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Code, 9);
  EXPECT_TRUE(Plix10::Services::errorIs(chain, ErrUnexpectedStatus()));
  EXPECT_FALSE(findCustomError(newError("plain")));
  EXPECT_EQ(errorText(chain), "update check: list: error 9: неожиданный статус ответа от сервера");
}

TEST(CustomError, ReadBackFromJson) {
  // The input carries a parameter and a nested cause on purpose: both must be dropped without an
  // error.
  auto read = customErrorFromJson(R"({"code":5004,"message":"утилита уже запущена","param":"x","error":{"code":1}})");
  ASSERT_TRUE(read.ok()) << errorText(read.error());
  EXPECT_EQ(read->Code, 5004);
  EXPECT_EQ(read->Message, "утилита уже запущена");
  EXPECT_EQ(read->prm(), "");
  EXPECT_FALSE(read->Err);
  // In order: empty input, an array instead of an object, a code that is text, characters after
  // the object, and a message that is a number.
  for (const char* bad : {"", "[]", R"({"code":"x"})", R"({"code":1} trailing)", R"({"message":5})"})
    EXPECT_FALSE(customErrorFromJson(bad).ok()) << bad;
}

TEST(PredefinedErrors, TablesOfBothPrograms) {
  const auto noxu = updateServiceErrors();
  ASSERT_EQ(noxu.size(), 8u);
  EXPECT_EQ(noxu.front().code, 3);
  EXPECT_EQ(noxu.back().code, 5005);
  const auto noxa = agentErrors();
  ASSERT_EQ(noxa.size(), 2u);
  EXPECT_EQ(noxa.front().code, 1004);
  struct Case {
    // A reference is enough here, because each accessor returns a static object that lives on
    // after the call.
    const SharedError& error;
    int code;
    const char* message;
  };
  // The messages of codes 8 and 1004 differ only in the case of their first letter, so comparing
  // both code and message tells a mixed-up row apart.
  const Case kCases[] = {
      {ErrServerUnavailable(), 3, "сервер недоступен"},
      {ErrBadData(), 8, "некорректная структура данных, ошибка десериализации"},
      {ErrAgentGrpcUnknown(), 1001,
       "Неизвестный тип ошибки grpc при подключении к Агенту, проверьте доступность службы"},
      {ErrUtilityRunning(), 5004, "утилита уже запущена"},
      {ErrServiceStopped(), 5005, "сервис остановлен"},
      {ErrBadDataAgent(), 1004, "Некорректная структура данных, ошибка десериализации"},
      {ErrStatistics(), 1005, "Ошибка получения статистики"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.error->Code, c.code);
    EXPECT_EQ(c.error->Message, c.message);
  }
  EXPECT_EQ(ErrUnknown().get(), ErrUnknown().get());  // one shared object
}

}  // namespace
}  // namespace Nox::CommonErrors
