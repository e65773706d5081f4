#include "driver/frame/error_texts.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace Plix10::FiscalPrinter {
namespace {

TEST(ErrorTexts, RowsCoverTheCodeRangesOnceEachInOrder) {
  const auto rows = errorTexts();
  std::set<int> codes;
  for (const ErrorText& row : rows) {
    EXPECT_TRUE(codes.insert(row.code).second) << row.code;
    const bool inRange = (row.code >= 0 && row.code <= 279) || (row.code >= 401 && row.code <= 426) ||
                         (row.code >= 501 && row.code <= 504) || (row.code >= 601 && row.code <= 603);
    EXPECT_TRUE(inRange) << row.code;
    EXPECT_NE(std::wstring(row.text), L"") << row.code;
  }
  EXPECT_EQ(codes.size(), rows.size());
  EXPECT_EQ(rows.front().code, 0);
  EXPECT_EQ(rows.back().code, 603);
  // Inside the ranges only these numbers have no row.
  const std::set<int> gaps = {13, 94, 96, 189, 202, 245, 246, 247, 248};
  for (int code = 0; code <= 279; ++code) EXPECT_EQ(codes.count(code) == 0, gaps.count(code) == 1) << code;
  for (int code = 401; code <= 426; ++code) EXPECT_EQ(codes.count(code), 1u) << code;
}

TEST(ErrorTexts, EveryCodeHasAConstantNameOfItsOwn) {
  std::set<std::string> names;
  for (const ErrorText& row : errorTexts()) {
    const std::string name = row.constantName;
    EXPECT_TRUE(names.insert(name).second) << name;
    if (row.code == 0)
      EXPECT_EQ(name, "LIBPLIX_OK");
    else
      EXPECT_EQ(name.rfind("LIBPLIX_ERROR_", 0), 0u) << row.code << " " << name;
  }
}

TEST(ErrorTexts, DefaultTexts) {
  struct Case {
    int code;
    const wchar_t* text;
  };
  const Case cases[] = {
      {0, L"Ошибок нет"},
      {2, L"Нет связи"},
      {9, L"Некорректные настройки"},
      {15, L"Неизвестная ошибка"},
      {38, L"Товар не найден"},
      {43, L"Товар не найден"},
      {128, L"Некорректная сумма налога"},
      {243, L"Некорректная сумма налога"},
      {219, L"В одном чеке одновременно не может быть позиций с НДС 18% (18/118) и НДС 20% (20/120)"},
      {278, L"Универсальные счетчики отключены в настройках ядра"},
      {279, L"Неизвестное состояние документа"},
      {401, L"Процедура проверки КМ уже запущена"},
      {426, L"Данный реквизит разрешён только для маркированной позиции"},
      {504, L"Функция проверки задания не найдена"},
      {601, L"Устройство на сервере удалённого подключения занято другим клиентом"},
      {603, L"Ошибка обмена с сервером удалённого подключения"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(defaultErrorText(c.code), c.text) << c.code;
    EXPECT_TRUE(hasErrorText(c.code)) << c.code;
  }
}

TEST(ErrorTexts, CodesWithoutARowAreUnknown) {
  for (int code : {13, 94, 202, 248, 280, 300, 400, 427, 500, 505, 600, 604, 999, -1, 1000}) {
    EXPECT_EQ(defaultErrorText(code), L"Неизвестная ошибка") << code;
    EXPECT_FALSE(hasErrorText(code)) << code;
  }
}

TEST(ErrorTexts, NamesFixedByTheCInterface) {
  struct Case {
    int code;
    const char* name;
  };
  const Case cases[] = {{9, "LIBPLIX_ERROR_INVALID_SETTINGS"},      {11, "LIBPLIX_ERROR_NOT_SUPPORTED"},
                        {30, "LIBPLIX_ERROR_NO_MORE_DATA"},         {155, "LIBPLIX_ERROR_FILE_NOT_FOUND"},
                        {405, "LIBPLIX_ERROR_INVALID_GS1"},         {501, "LIBPLIX_ERROR_RECEIPT_PARSE_ERROR"},
                        {603, "LIBPLIX_ERROR_RCP_SERVER_EXCHANGE"}, {279, "LIBPLIX_ERROR_DOCUMENT_STATE_UNKNOWN"}};
  for (const Case& c : cases) {
    bool found = false;
    for (const ErrorText& row : errorTexts())
      if (row.code == c.code) {
        EXPECT_STREQ(row.constantName, c.name);
        found = true;
      }
    EXPECT_TRUE(found) << c.code;
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
