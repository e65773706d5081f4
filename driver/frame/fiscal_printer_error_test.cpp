/*
 * Checks which text an error record answers with, whether it is filled by a constructor or by
 * init, and that its map mirrors the table of default texts.
 */
#include "driver/frame/fiscal_printer_error.h"

#include <gtest/gtest.h>

#include "driver/frame/error_texts.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter {
namespace {

TEST(FiscalPrinterError, DefaultAndReset) {
  FiscalPrinterError error;
  EXPECT_EQ(error.code(), 0);
  EXPECT_EQ(error.description(), L"Ошибок нет");
  error.init(Utils::Exception(6, L"своё"));
  error.reset();
  EXPECT_EQ(error.code(), 0);
  // The constructor stored this text itself, but reset leaves the description empty, so here it
  // has to come from the table's row for code 0.
  EXPECT_EQ(error.description(), L"Ошибок нет");
}

TEST(FiscalPrinterError, StoredTextWinsOverTheTable) {
  struct Case {
    int code;
    const wchar_t* text;
    const wchar_t* want;
  };
  const Case kCases[] = {
      {11, L"", L"Не поддерживается в данной версии"},
      {11, L"Своя причина", L"Своя причина"},
      {6, L"", L"Внутренняя ошибка библиотеки"},
      {6, L"Текст", L"Текст"},
      {13, L"", L"Неизвестная ошибка"},
      {100000, L"", L"Неизвестная ошибка"},
      {2, L"", L"Нет связи"},
      {300, L"", L"Неизвестная ошибка"},
      {999, L"", L"Неизвестная ошибка"},
      {9, L"", L"Некорректные настройки"},
      {9, L"Способ связи с ККТ не поддерживается", L"Способ связи с ККТ не поддерживается"},
  };
  for (const Case& c : kCases) {
    FiscalPrinterError fromException(Utils::Exception(c.code, c.text));
    EXPECT_EQ(fromException.code(), c.code);
    EXPECT_EQ(fromException.description(), c.want) << c.code;
    FiscalPrinterError fromInit;
    // The default constructor left "Ошибок нет" stored, so init must overwrite it even with an
    // empty text: otherwise code 2 would answer "Ошибок нет" instead of "Нет связи".
    fromInit.init(c.code, c.text);
    EXPECT_EQ(fromInit.description(), c.want) << c.code;
  }
  EXPECT_EQ(FiscalPrinterError(11).description(), L"Не поддерживается в данной версии");
}

TEST(FiscalPrinterError, MapHoldsEveryRowOnce) {
  FiscalPrinterError error;
  size_t rows = errorTexts().size();
  // Equal sizes also prove that the codes are unique, since two rows sharing one would merge into
  // a single map entry.
  EXPECT_EQ(error.errorMapSize(), rows);
  error.initErrorMap();
  EXPECT_EQ(error.errorMapSize(), rows);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
