/*
 * Checks the code translation against a second, independently written table, and the status text
 * functions against sample codes. The compact group strings are expanded into a map from code to
 * error, which is compared with the production rows in both directions. A helper turns each call
 * into a plain record of what was thrown, so tests compare values instead of catching exceptions
 * themselves. Further tests cover the edges of the calculated ranges and the log lines a
 * translation leaves.
 */
#include "driver/protocol5/link/device_errors.h"

#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "driver/frame/error_texts.h"
#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/link/transport_errors.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

// The translation table as the register's documentation lists it: per high
// byte, "low → error" with ranges of low bytes, written out by hand apart
// from the code under test.
const std::pair<int, const char*> kGroups[] = {
    {0x31, "31>180 32-35>181 36>179 37>264 38>165 39>181 3A>11"},
    {0x32, "31>44 32>45 33>114 34>132 35>150 36>47 37>277"},
    {0x33, "80>184 81>185 82>186"},
    {0x34,
     "31>116 32>117 33>118 34>119 35>120 36>121 37>122 38>123 39>116 3A>26 3B>158 3C>160 3D>161 3E>110 3F>133 "
     "40>134 41>135 42>136 43>161 44>137 45>140 46>68 47>142 48>148 49>147 50-51>138 53>419 54>419 60>418 62>406 "
     "63>117 64>407 65>408 6C>26 6E>420 90>159 91>162 92-93>159 94>163 95>162 96>139 97>85 98>55 99>178"},
    {0x36, "31>401 32>402 33>403 34>410 35>410 36>421 37>424 38>425"},
    {0x42, "31>27 32>26 33>11 34>27 35>26 36>27 37>27 38>26"},
    {0x44,
     "51>48 52>171 53>148 54>227 55>16 56>77 57>26 58>30 59>26 5A>148 5B>148 5C>88 5D>168 5E>169 5F>167 60>148 "
     "61-62>26 63>215 64>128 65>36 66>235 67>413 68>414 69>265 70>426"},
    {0x45, "31-34>210"},
    {0x46, "31>93 32>199 33>65 41>93 42>259 43>260"},
    {0x47, "31>108 32>125"},
    {0x50, "31>165 32>157 33>180 34>165 35>50 36>180 37>11 40-42>157 61-62>157"},
    {0x61,
     "32>172 33>82 34>81 35>68 36>73 37>83 38>89 39>224 3A>225 3C>12 3D>139 3E>166 41>203 42>204 43>12 44>415 "
     "45>416 46>417"},
    {0x62, "31>61 32>194 33>52 41>230 42>223"},
    {0x63, "31>197"},
    {0x64, "31>213 32>214 33>221"},
    {0x72, "31>237 32>238 33>239 34>240 35>278"},
    {0x73, "31>253 32>254 33>255 34>30 35>252 36>256 37>273 38>257 39>274"},
    {0x75, "31>261 32>262 33>263 34>275 35>276"},
};

// Codes with a text of their own. A code in the groups above but not here is expected to give an
// empty description, so adding a text to a production row needs an entry here as well.
const std::map<int, std::wstring> kOwnDescriptions = {
    {0x3445, L"Исчерпан ресурс ожидания передачи сообщения"},
    {0x3448, L"Значение не соответствует ФФД"},
    {0x3454, L"Неизвестный ответ сервиса обновления ключей проверки кодов проверки"},
    {0x346E, L"В реквизите 2007 содержится КМ, который ранее не проверялся в ФН"},
    {0x3490, L"Неподдерживаемый интерфейс ФН"},
    {0x3634, L"Не начата товарная позиция"},
    {0x3635, L"Неверное состояние процесса проверки КМ"},
    {0x4236, L"Переполнение кольцевого буфера"},
    {0x4237, L"Переполнение буфера команд"},
    {0x4238, L"Буфер последнего ответа на команду пустой"},
    {0x4453, L"Превышение длины реквизита"},
    {0x445A, L"Неверный номер реквизита"},
    {0x445B, L"Недопустимый реквизит для данного типа документа"},
    {0x4460, L"Повтор реквизита невозможен"},
    {0x4531, L"Слишком большой индекс массива"},
    {0x4532, L"Запрошенный локальный реквизит недоступен"},
    {0x4533, L"Запрошенный переменный реквизит недоступен"},
    {0x4534, L"Запрошенный постоянный реквизит недоступен"},
    {0x4641, L"Нет данных в хранилище"},
    {0x4731, L"Общая ошибка работы с внешним устройством"},
    {0x4732, L"Переполнение буфера внешнего устройства"},
};

// Expands the group strings into full codes. Under high byte 0x31, the item "32-35>181" becomes
// 0x3132, 0x3133, 0x3134 and 0x3135, each mapped to 181. Low bytes are read as hexadecimal and
// errors as decimal. A low byte listed twice would overwrite its earlier entry and so make the
// table smaller than the count the first test asserts.
std::map<int, int> transcribedTable() {
  std::map<int, int> table;
  for (const auto& [high, text] : kGroups) {
    std::istringstream items(text);
    std::string item;
    while (items >> item) {
      const auto arrow = item.find('>');
      const std::string lows = item.substr(0, arrow);
      const int error = std::stoi(item.substr(arrow + 1));
      const auto dash = lows.find('-');
      // Without a dash, find gives npos and substr takes the whole text, so a single low byte
      // becomes a range of one.
      const int first = std::stoi(lows.substr(0, dash), nullptr, 16);
      const int last = dash == std::string::npos ? first : std::stoi(lows.substr(dash + 1), nullptr, 16);
      for (int low = first; low <= last; ++low) table[(high << 8) | low] = error;
    }
  }
  return table;
}

// What one translation did. The defaults describe a normal return; needsStatus marks the exception
// that asks for the device status, in which case error, extended and description keep their
// defaults.
struct Outcome {
  bool thrown = false;
  bool needsStatus = false;
  int error = 0;
  int extended = 0;
  std::wstring description;
};

// An exception of a type other than these two is not caught and fails the calling test.
Outcome translate(int code) {
  Outcome outcome;
  try {
    convertAndThrowError_50(code);
  } catch (const NeedReadExtraInfoException&) {
    outcome.thrown = outcome.needsStatus = true;
  } catch (const Utils::Exception& e) {
    outcome.thrown = true;
    outcome.error = e.code();
    outcome.extended = e.extendedCode();
    outcome.description = e.description();
  }
  return outcome;
}

TEST(DeviceErrorsTest, EveryTranscribedRowTranslatesWithItsOwnDescription) {
  const auto table = transcribedTable();
  // Guards the parser and the hand-written groups: a lost or doubled item would otherwise just
  // shorten the loop below and go unnoticed.
  ASSERT_EQ(table.size(), 178u);
  for (const auto& [code, error] : table) {
    const Outcome outcome = translate(code);
    SCOPED_TRACE(testing::Message() << std::hex << code);
    EXPECT_TRUE(outcome.thrown);
    EXPECT_EQ(outcome.error, error);
    EXPECT_EQ(outcome.extended, code);
    const auto own = kOwnDescriptions.find(code);
    EXPECT_EQ(outcome.description, own == kOwnDescriptions.end() ? L"" : own->second);
  }
  // The loop above looks up descriptions only for codes in the table, so a description under a
  // mistyped code would never be compared. This catches it.
  for (const auto& [code, text] : kOwnDescriptions) EXPECT_TRUE(table.count(code)) << std::hex << code;
}

// Proves that both tables hold the same codes: each production row is unique and is found in the
// transcription, and the equal sizes at the end leave no transcribed code without a row. The error
// values themselves are compared by the preceding test.
TEST(DeviceErrorsTest, TableHoldsExactlyTheTranscribedRowsOnceEachWithKnownErrors) {
  const auto table = transcribedTable();
  std::set<int> seen;
  for (const auto& row : deviceErrorMappings()) {
    EXPECT_TRUE(seen.insert(row.deviceCode).second) << "twice: " << std::hex << row.deviceCode;
    EXPECT_TRUE(table.count(row.deviceCode)) << "not documented: " << std::hex << row.deviceCode;
    EXPECT_TRUE(hasErrorText(row.error)) << "no such driver error: " << row.error;
    // A missing text has to be an empty string, because translation passes this pointer straight
    // to the exception.
    ASSERT_NE(row.description, nullptr);
  }
  EXPECT_EQ(seen.size(), table.size());
}

// Takes codes on both sides of each range edge. For example, 0x337F is still calculated and gives
// 127, 0x3380 comes from its row, and 0x3385 has neither and is unknown. The errors are written as
// numbers, so a change in the library's constants would show here.
TEST(DeviceErrorsTest, RangesComeBeforeTheTableAndEndWhereDocumented) {
  struct Case {
    int code;
    int error;
    const wchar_t* description;
  };
  const Case cases[] = {
      {0x3131, 180, L""},
      {0x32FF, 15, L"Неизвестная ошибка (32FFh)"},
      {0x3300, 170, L"Ошибка скриптового движка ККТ (0)"},
      {0x3305, 170, L"Ошибка скриптового движка ККТ (5)"},
      {0x337F, 170, L"Ошибка скриптового движка ККТ (127)"},
      {0x3380, 184, L""},
      {0x3385, 15, L"Неизвестная ошибка (3385h)"},
      {0x6FFF, 15, L"Неизвестная ошибка (6FFFh)"},
      {0x7000, 148, L"Ошибка программирования реквизита 1000"},
      {0x7008, 148, L"Ошибка программирования реквизита 1008"},
      {0x70FF, 148, L"Ошибка программирования реквизита 1255"},
      {0x7100, 148, L"Ошибка программирования реквизита 1256"},
      {0x71FF, 148, L"Ошибка программирования реквизита 1511"},
      {0x7200, 15, L"Неизвестная ошибка (7200h)"},
      {0x7231, 237, L""},
      {0x73FF, 15, L"Неизвестная ошибка (73FFh)"},
      {0x7400, 148, L"Ошибка программирования реквизита 2000"},
      {0x7401, 148, L"Ошибка программирования реквизита 2001"},
      {0x74FF, 148, L"Ошибка программирования реквизита 2255"},
      {0x47FF, 15, L"Неизвестная ошибка (47FFh)"},
      {0x4800, 1000, L"Ошибка скрипта ККТ (4800h)"},
      {0x4805, 1005, L"Ошибка скрипта ККТ (4805h)"},
      {0x48FF, 1255, L"Ошибка скрипта ККТ (48FFh)"},
      {0x4900, 15, L"Неизвестная ошибка (4900h)"},
      {0x1234, 15, L"Неизвестная ошибка (1234h)"},
      {0x6130, 15, L"Неизвестная ошибка (6130h)"},
      {0xFFFF, 15, L"Неизвестная ошибка (FFFFh)"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = translate(c.code);
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    EXPECT_TRUE(outcome.thrown);
    EXPECT_FALSE(outcome.needsStatus);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.extended, c.code);
    EXPECT_EQ(outcome.description, c.description);
  }
  // The two status codes and the two success codes are kept out of the cases above, which expect
  // an ordinary exception with an error and a text.
  for (int code : {0x6131, 0x613B}) EXPECT_TRUE(translate(code).needsStatus) << std::hex << code;
  for (int code : {0, 0x3030}) EXPECT_FALSE(translate(code).thrown) << std::hex << code;
}

// The success codes go first, while the log is still empty, so that a line from either would be
// seen. 0x6131 is included because it throws before the table is searched and still has to be
// logged.
TEST(DeviceErrorsTest, EachTranslatedCodeIsLoggedOnceAndSuccessNotAtAll) {
  LinkTest::LogLines log;
  translate(0x3030);
  translate(0);
  EXPECT_TRUE(log.find("FiscalPrinter", L"Код ошибки ККТ").empty());
  translate(0x445A);
  translate(0x6131);
  const auto lines = log.find("FiscalPrinter", L"Код ошибки ККТ");
  // The observer helper returns lines as "level|message", so the expected lines need the numeric
  // level in front. Comparing whole vectors also checks the order and that no line is repeated.
  const std::wstring error = std::to_wstring(static_cast<int>(Logger::Error));
  EXPECT_EQ(lines, (std::vector<std::wstring>{error + L"|Код ошибки ККТ - 445Ah", error + L"|Код ошибки ККТ - 6131h"}));
}

// The functions share one signature, so a pointer in each case selects the one to call. They are
// separate from the translation: 0x3448 has a different text here than in its thrown error, and
// 0x3437, which has a row there, is unknown to the storage texts. Zero reads as no error in all
// four functions, and -1 checks that a negative code falls back to the unknown text.
TEST(DeviceErrorsTest, StatusCodeTextTables) {
  struct Case {
    std::wstring (*table)(int);
    int code;
    const wchar_t* text;
  };
  const Case cases[] = {
      {fnErrorText_50, 0, L"Ошибок нет"},
      {fnErrorText_50, 0x3431, L"Неизвестная команда"},
      {fnErrorText_50, 0x3448, L"В данном реквизите параметры не соответствуют форматам данных"},
      {fnErrorText_50, 0x3499, L"Получение документа из ФН прервано"},
      {fnErrorText_50, 0x3437, L"Неизвестная ошибка"},
      {fnErrorText_50, 0x3531, L"Неизвестная ошибка"},
      {networkErrorText_50, 0, L"Ошибок нет"},
      {networkErrorText_50, 0x3531, L"Отсутствует физический канал связи"},
      {networkErrorText_50, 0x3539, L"Невозможно прочитать документ из ФН"},
      {networkErrorText_50, 0x3632, L"Ошибка соединения с сервером ИСМ"},
      {networkErrorText_50, 0x3540, L"Неизвестная ошибка"},
      {ofdErrorText_50, 0, L"Ошибок нет"},
      {ofdErrorText_50, 1, L"Неверный фискальный признак"},
      {ofdErrorText_50, 11, L"Неисправимая ошибка"},
      {ofdErrorText_50, 14, L"Ошибка обработки документа"},
      {ofdErrorText_50, 8, L"Неизвестная ошибка"},
      {ofdErrorText_50, -1, L"Неизвестная ошибка"},
      {transportErrorText_50, 0, L"Ошибок нет"},
      {transportErrorText_50, 0x4134, L"Ошибка CRC пакета"},
      {transportErrorText_50, 0x4139, L"Неизвестная ошибка"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.table(c.code), c.text) << std::hex << c.code;
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
