// The model tables and settings forms as the detector hands them over,
// checked against the catalogue's figures and rules.
#include "driver/protocol5/settings/model_tables.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "driver/params/json_reader.h"
#include "driver/params/json_utils.h"
#include "driver/protocol5/link/quen_model_descriptions.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

// Serves both as the list the loops walk and as the universe that allBut subtracts from. A model
// missing here would escape the looped checks and also drop out of both sides of the membership
// comparison, so nothing there would report it.
const std::vector<int> kModels = {48, 50, 57, 61, 62, 63, 64, 66, 67, 69, 70, 76, 77, 78, 80,
                                  81, 82, 84, 86, 87, 89, 90, 91, 93, 94, 95, 96, 97, 98, 99};

// Returns null for a model the catalogue doesn't know. The callers read the first record at once,
// so they pass listed models only.
const KKTParameter* tableOf(int model) { return describeModel(model).parameters; }
// The stored form is a zero-terminated run of unsigned bytes; the string takes a copy up to that
// zero. The model must have a form, because a std::string can't be built from a null pointer.
std::string formOf(int model) { return reinterpret_cast<const char*>(describeModel(model).pattern); }

// Walks the table to its end entry, which is the first record with a negative number. The result
// points into the table itself, and null means that the model lacks the setting, which
// modelsHolding and the case tables use as their membership test.
const KKTParameter* find(int model, int number) {
  for (const KKTParameter* record = tableOf(model); record->number >= 0; ++record) {
    if (record->number == number) return record;
  }
  return nullptr;
}

// Turns the per-model tables round: for one setting it collects the listed models whose table has
// it, so that a whole group can be compared in one step.
std::set<int> modelsHolding(int number) {
  std::set<int> models;
  for (int model : kModels) {
    if (find(model, number)) models.insert(model);
  }
  return models;
}

// Returns its argument unchanged. It lets a row of the membership table name its models directly,
// as the counterpart of allBut.
std::set<int> only(std::set<int> models) { return models; }
// The complement within kModels: allBut({77}) is the other 29 models and allBut({}) is all 30.
// Excluding a number that isn't in kModels changes nothing.
std::set<int> allBut(const std::set<int>& excluded) {
  std::set<int> models;
  for (int model : kModels) {
    if (!excluded.count(model)) models.insert(model);
  }
  return models;
}

// Folds each key and device value into one integer so that a list can be compared and printed as
// pairs. Key 255 with device value 0 gives 255000, and key 0 with device value 256 gives 256. The
// folding is unambiguous only while device values stay below 1000. Reading stops at key -1 or at a
// null text, whichever comes first.
std::vector<std::pair<int, std::wstring>> valuesOf(const KKTParameter& record) {
  std::vector<std::pair<int, std::wstring>> values;
  for (const auto& value : record.values) {
    if (value.key == -1 || !value.text) break;
    values.emplace_back(value.key * 1000 + value.deviceValue, value.text);
  }
  return values;
}

// The object of one setting in a model's form, as the stored bytes have it.
std::string formObjectOf(int model, int number) {
  const std::string form = formOf(model);
  // The comma closes the number, so a search for 8 finds "number":8, and doesn't stop at
  // "number":81.
  const std::string key = "\"number\":" + std::to_string(number) + ",";
  const size_t at = form.find(key);
  if (at == std::string::npos) return std::string();
  // Members are stored in ascending order, so "is_cliche" stands before "number" with only flat
  // members ahead of it. Going back to it first and then to the nearest opening brace lands on the
  // start of this setting's object, including cliché lines, whose objects begin with
  // "can_alignment".
  const size_t begin = form.rfind("{\"", form.rfind("\"is_cliche\"", at));
  size_t depth = 0;
  // Braces and brackets share one counter. The opening brace raises it to 1, a "values" array and
  // its entries raise it further, and the first return to 0 is the end of the setting's object.
  // Characters inside texts are counted too, so this relies on names and descriptions without
  // unpaired braces or brackets.
  for (size_t i = begin; i < form.size(); ++i) {
    if (form[i] == '{' || form[i] == '[') ++depth;
    if ((form[i] == '}' || form[i] == ']') && --depth == 0) return form.substr(begin, i - begin + 1);
  }
  return std::string();
}

// Asks for the rows themselves, before the later tests follow the pointers in them.
TEST(ModelTables, EveryModelRowPointsAtItsTableAndFormAndTheSecondPairStaysEmpty) {
  for (int model : kModels) {
    const FiscalPrinterDescription row = describeModel(model);
    EXPECT_NE(row.parameters, nullptr) << model;
    EXPECT_NE(row.pattern, nullptr) << model;
    EXPECT_EQ(row.secondParameters, nullptr) << model;
    EXPECT_EQ(row.secondPattern, nullptr) << model;
  }
  // Numbers outside the catalogue must give null pointers and not some neighbouring or default
  // row, since null is how a caller can tell that there is no table.
  for (int model : {0, 72, 75, 500}) {
    EXPECT_EQ(describeModel(model).parameters, nullptr) << model;
    EXPECT_EQ(describeModel(model).pattern, nullptr) << model;
  }
}

// Walks each table once, checking its records, while the figures for the whole catalogue are
// gathered on the way and compared at the end.
TEST(ModelTables, TablesAreAscendingEndedAndOfTheCataloguesSizes) {
  std::set<int> catalogue;
  size_t smallest = SIZE_MAX, largest = 0;
  for (int model : kModels) {
    size_t count = 0;
    // Starting at -1 lets the first record have any number from 0 up. The strict comparison in the
    // loop then rules out both disorder and a setting listed twice in one table.
    int previous = -1;
    for (const KKTParameter* record = tableOf(model); record->number >= 0; ++record, ++count) {
      EXPECT_GT(record->number, previous) << "model " << model;
      previous = record->number;
      catalogue.insert(record->number);
      // These three stop the test at a null pointer, while the checks on order and secrecy let it
      // run on and report further records.
      ASSERT_NE(record->name, nullptr);
      ASSERT_NE(record->address, nullptr);
      ASSERT_NE(record->uiType, nullptr);
      // Compares two truth values, so it fails both when 270 isn't secret and when any other
      // setting is.
      EXPECT_EQ(record->number == 270, record->secret) << record->number;
    }
    smallest = std::min(smallest, count);
    largest = std::max(largest, count);
  }
  // The set holds each number once however many models share it: 158 different settings in all,
  // while single tables run from 58 to 129 records, the end entry not counted.
  EXPECT_EQ(catalogue.size(), 158u);
  EXPECT_EQ(smallest, 58u);
  EXPECT_EQ(largest, 129u);
}

// Each row states the full set of holders, so a model that gains a setting fails the test just as
// one that loses it does.
TEST(ModelTables, MembershipFollowsTheGroupsAndTheirExceptions) {
  struct Case {
    int number;
    std::set<int> models;
  };
  // The exceptions are written out model by model. Setting 294, for instance, is missing wherever
  // 236 is and from 48, 70, 76, 86, 90 and 91 as well, which leaves 11 of the 30 models.
  const Case kCases[] = {
      {276, allBut({})},
      {389, allBut({89, 94})},
      {236, allBut({50, 61, 77, 78, 80, 81, 82, 84, 89, 93, 94, 96, 97})},
      {294, allBut({50, 61, 77, 78, 80, 81, 82, 84, 89, 93, 94, 96, 97, 48, 70, 76, 86, 90, 91})},
      {278, allBut({})},
      {1008, allBut({})},
      {71, allBut({50, 61, 67, 78, 80, 81, 86, 89, 90, 91, 93, 94, 96, 97})},
      {270, allBut({50, 77, 86, 89, 90, 91, 93, 94})},
      {298, allBut({50, 77, 86, 89, 90, 91, 93, 94})},
      {297, allBut({50, 77, 78, 86, 89, 90, 91, 93, 94})},
      {8, allBut({77})},
      {76, only({57, 66, 69, 78, 82, 84, 93, 95, 96})},
      {285, only({48, 57, 62, 63, 64, 66, 69, 70, 76, 81, 87, 95, 98, 99})},
      {286, allBut({77, 94})},
      {300, allBut({77, 50, 61, 67, 78, 82, 84, 89, 90, 93, 94, 96, 97})},
      {322, only({48, 57, 62, 63, 64, 66, 69, 70, 76, 80, 81, 86, 91, 95})},
      {336, only({48, 70, 76})},
      {343, only({48, 70, 76})},
      {386, allBut({77, 94, 99})},
      {396, only({67})},
      {37, allBut({50, 89, 90, 94})},
      {55, allBut({82, 84, 98})},
      {292, allBut({77})},
      {15000, allBut({77})},
      {377, only({48, 70, 76})},
      {380, only({48, 61, 62, 63, 66, 87, 94, 95, 96, 97})},
      {383, allBut({77, 99})},
      {388, allBut({99})},
      {20000, only({48, 70, 76, 77, 99})},
      {364, only({66, 95})},
      {381, only({61, 62, 63, 66, 87, 95, 96, 97})},
      {394, only({63})},
      {395, only({66, 95})},
      {351, only({82, 84})},
      {369, only({82, 84})},
      {244, allBut({})},
      {46, allBut({77})},
      {378, allBut({77, 99})},
      {50, allBut({})},
      {184, allBut({77})},
      {182, allBut({})},
      {9, allBut({48, 50, 70, 76, 77, 78, 82, 84, 89, 93, 94})},
      {10000, allBut({48, 50, 70, 76, 77, 82, 84, 86, 89, 90, 91, 93, 94})},
  };
  for (const auto& c : kCases) EXPECT_EQ(modelsHolding(c.number), c.models) << c.number;
}

TEST(ModelTables, DescriptorsCarryTheirPlaceEncodingAndEditorKind) {
  // A null address marks a setting that the model's table must not contain; the other columns of
  // such a row aren't looked at.
  struct Case {
    int model;
    int number;
    const char* address;
    int type, firstBit, lastBit;
    const char* uiType;
    int64_t min, max;
    bool hidden;
  };
  // One number can be stored differently from model to model, so rows name the model too. Setting
  // 50 is at "minipos:40:68:100:0" with a minimum of 1 on model 82, but at "user:32773" with a
  // minimum of 0 on model 57.
  const Case kCases[] = {
      {57, 276, "0:40:65:97:0", 0, 0, 0, "list", 1, 5, false},
      {57, 373, "0:40:65:97:1", 0, 0, 0, "int", 0, 15, true},
      {57, 392, "0:40:65:97:1", 3, 3, 3, "bool", 0, 1, false},
      {57, 71, "0:40:68:100:2", 10, 0, 0, "string", 0, 15, false},
      {57, 269, "0:40:69:101:1", 18, 0, 0, "string", 0, 64, false},
      {57, 8, "0:41:65:97:0", 0, 0, 0, "int", 0, 100, false},
      {57, 76, "0:41:65:97:3", 3, 4, 4, "list", 1, 2, false},
      {48, 336, "0:41:65:97:5", 3, 0, 3, "list", 0, 30, false},
      {57, 293, "0:41:66:98:3", 3, 0, 2, "int", 0, 7, false},
      {48, 377, "0:41:66:98:5", 23, 0, 0, "string", 0, 4, false},
      {57, 20000, nullptr, 0, 0, 0, nullptr, 0, 0, false},
      {48, 20000, "0:41:66:98:2", 3, 15, 15, "bool", 0, 1, true},
      {66, 364, "0:41:70:102:0", 22, 0, 0, "color", 0, 16777215, false},
      {63, 394, "0:48:65:97:1", 0, 0, 0, "int", -128, 127, false},
      {82, 80, "minipos:40:67:99:2", 3, 11, 12, "list", 0, 3, false},
      {82, 50, "minipos:40:68:100:0", 0, 0, 0, "list", 1, 32, false},
      {57, 50, "user:32773", 0, 0, 0, "list", 0, 32, false},
      {57, 46, "user:32775", 3, 0, 0, "bool", 0, 1, false},
      {57, 244, "user:768", 4, 0, 0, "string", 0, 15, false},
      {57, 1013, "user:1028", 4, 0, 0, "string", 0, 15, false},
      {57, 193, "cliche:10", 15, 0, 0, "string", 0, 250, false},
      {57, 183, "file", 4, 0, 0, "string", 0, 12, false},
      {57, 10000, "file", 4, 0, 0, "string", 0, 64, true},
      {57, 253, "file", 0, 0, 0, "list", 2, 5, false},
  };
  for (const auto& c : kCases) {
    const KKTParameter* record = find(c.model, c.number);
    // Rows for absent settings end here, before the assertion below that would demand a record.
    if (!c.address) {
      EXPECT_EQ(record, nullptr) << c.number;
      continue;
    }
    ASSERT_NE(record, nullptr) << c.model << "/" << c.number;
    // Addresses and editor kinds are C strings, so their characters are compared and not their
    // pointers.
    EXPECT_STREQ(record->address, c.address) << c.number;
    EXPECT_EQ(record->type, c.type) << c.number;
    EXPECT_EQ(record->firstBit, c.firstBit) << c.number;
    EXPECT_EQ(record->lastBit, c.lastBit) << c.number;
    EXPECT_STREQ(record->uiType, c.uiType) << c.number;
    EXPECT_EQ(record->minValue, c.min) << c.number;
    EXPECT_EQ(record->maxValue, c.max) << c.number;
    EXPECT_EQ(record->hidden, c.hidden) << c.number;
  }
  EXPECT_STREQ(find(48, 20000)->name, L"");
}

TEST(ModelTables, ValueListsMapCallerValuesToDeviceValues) {
  using Values = std::vector<std::pair<int, std::wstring>>;
  // key * 1000 + device value, then the text.
  struct Case {
    // An empty list stands for a setting that the model doesn't have. A setting that exists but
    // has no values can't be written as a row and is checked by itself at the end of the test.
    int model;
    int number;
    Values values;
  };
  // The pairs keep the order of the descriptor, so a list in another order fails: setting 55 gives
  // key 1 before key 0. Texts may depend on the model, as for 285, where key 1 is the extended 57
  // mm on model 62 but 80 mm on model 48.
  const Case kCases[] = {
      {57, 46, {{1, L"Не печатать"}, {1000, L"Печатать"}}},
      {57, 55, {{1000, L"Да"}, {1, L"Нет"}}},
      {48, 20000, {{1001, L"Да"}, {0, L"Нет"}}},
      {57, 76, {{1001, L"По команде"}, {2000, L"По кнопке и по команде"}}},
      {57, 268, {{1, L"Клиент"}, {1002, L"Точка доступа"}}},
      {57, 347, {{255000, L"По умолчанию"}, {256, L"0"}, {1257, L"1"}, {2258, L"2"}, {3259, L"3"}}},
      {48, 384, {}},
      {82, 384, {{0, L"Печатать"}, {1001, L"Не печатать"}, {2003, L"Запрашивать печать"}}},
      {48, 336, {{0, L"Нет"}, {10001, L"На 10 мм"}, {20003, L"На 20 мм"}, {30006, L"На 40 мм"}}},
      {57,
       253,
       {{2001, L"Безналичными"},
        {3002, L"Предварительная оплата (аванс)"},
        {4003, L"Последующая оплата (кредит)"},
        {5004, L"Иная форма оплаты (встречное предоставление)"}}},
      {77, 276, {{2002, L"Ethernet"}, {5000, L"EthernetOverTransport"}}},
      {89, 276, {{5000, L"EthernetOverTransport"}, {6005, L"TCP/IP стек ОС"}}},
      {86, 276, {{5000, L"EthernetOverTransport"}}},
      {78, 276, {{1001, L"USB (EoU)"}, {3003, L"Wi-Fi"}, {5000, L"EthernetOverTransport"}}},
      {82, 276, {{2002, L"Ethernet"}, {3003, L"Wi-Fi"}, {4004, L"GSM-модем"}, {5000, L"EthernetOverTransport"}}},
      {62, 285, {{0, L"По умолчанию"}, {1001, L"57мм (расширенная)"}, {2002, L"57мм"}}},
      {48, 285, {{0, L"По умолчанию"}, {1001, L"80мм"}, {2002, L"57мм"}}},
      {66, 395, {{0, L"Исполнение 1"}, {1001, L"Исполнение 2"}}},
      {95, 395, {{0, L"Исполнение 1"}, {1001, L"Исполнение 2"}, {2002, L"Исполнение 3"}}},
  };
  for (const auto& c : kCases) {
    const KKTParameter* record = find(c.model, c.number);
    if (c.values.empty()) {
      EXPECT_EQ(record, nullptr);
      continue;
    }
    ASSERT_NE(record, nullptr) << c.model << "/" << c.number;
    EXPECT_EQ(valuesOf(*record), c.values) << c.model << "/" << c.number;
  }
  // Tax systems: "not chosen" only where the setting lives in a user string.
  EXPECT_EQ(find(57, 50)->values[0].key, 0);
  // On model 84 the same setting is at a device address and its list starts straight at key 1.
  EXPECT_EQ(find(84, 50)->values[0].key, 1);
  EXPECT_EQ(valuesOf(*find(57, 50)).size(), 6u);
  // The longest list fills the descriptor but for its end entry.
  EXPECT_EQ(valuesOf(*find(82, 63)).size(), 31u);
  // With 31 values at indexes 0 to 30, the end entry takes index 31, so a further value would
  // leave no room for it.
  EXPECT_EQ(find(82, 63)->values[31].key, -1);
  // A setting without a list: a null text in the first entry.
  EXPECT_EQ(find(57, 8)->values[0].text, nullptr);
}

// Compares form and table in both directions, then writes the parsed form out again to check the
// stored text character by character.
TEST(ModelTables, FormsHoldTheVisibleSettingsInTheirSectionsAsCompactSortedJson) {
  // Position and leading number go together: index 2 is "3 Оплаты". The merge of a pattern finds
  // the section for a group by that first word, so a changed number would send pattern settings
  // elsewhere.
  const char* kTitles[] = {"1 Основные",
                           "2 Канал связи",
                           "3 Оплаты",
                           "4 Скидки/надбавки",
                           "5 Печать",
                           "6 Настройки отчетов",
                           "7 Шрифт",
                           "8 Пользователи и пароли",
                           "9 Клише",
                           "10 Служебные документы",
                           "11 Wi-Fi",
                           "12 GSM",
                           "13 Настройки ТПМ",
                           "14 Налоги",
                           "15 ОФД",
                           "16 ФН",
                           "17 Автономная касса",
                           "18 Секции",
                           "19 Диагностика",
                           "20 ЕГАИС",
                           "21 Периферийные устройства",
                           "22 Электронный журнал",
                           "23 Энергосбережение",
                           "24 Презентор и Ретрактор",
                           "25 Подсветка",
                           "26 Работа с КМ",
                           "27 Название секций",
                           "28 Денежный ящик"};
  for (int model : kModels) {
    const std::string text = formOf(model);
    Json::Value form;
    ASSERT_TRUE(Utils::JsonUtils::parseJson(text, form)) << model;
    // An assertion, because the loop below indexes kTitles by the form's own length.
    ASSERT_EQ(form.size(), 28u) << model;
    // A multiset keeps repeats, so a setting shown in two sections differs from the table, where
    // it stands once.
    std::multiset<int> shown;
    for (Json::ArrayIndex i = 0; i < form.size(); ++i) {
      EXPECT_EQ(form[i]["section"].asString(), kTitles[i]) << model;
      ASSERT_TRUE(form[i]["parameters"].isArray());
      for (const auto& parameter : form[i]["parameters"]) {
        shown.insert(parameter["number"].asInt());
        const KKTParameter* record = find(model, parameter["number"].asInt());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(parameter["type"].asString(), record->uiType);
      }
    }
    std::multiset<int> visible;
    for (const KKTParameter* record = tableOf(model); record->number >= 0; ++record) {
      // Hidden records stay in the table for reading and writing but must be in no section, so
      // they are left out of the expected side.
      if (!record->hidden) visible.insert(record->number);
    }
    EXPECT_EQ(shown, visible) << model;
    // The library writes members in ascending order and compactly: the
    // stored text must be exactly what it writes back.
    std::string written = Utils::JsonUtils::jsonToCStringFast(form);
    // The writer ends its text with a newline that the stored form doesn't have.
    written.pop_back();
    EXPECT_EQ(written, text) << model;
  }
}

// Compares whole objects as text, so a member too many, a missing one or another order shows up as
// well as a wrong value.
TEST(ModelTables, FormObjectsAsTheFrontEndsReceiveThem) {
  struct Case {
    int model;
    int number;
    const char* text;
  };
  // Between them the rows show which members are optional. Setting 383 is a bool with "min" and
  // "max" while 9 is a bool without them, and only 377 has a "mask".
  const Case kCases[] = {
      {57, 71,
       R"j({"is_cliche":false,"max_length":15,"name":"IP-адрес (Ethernet)","number":71,"type":"string","validator":"IPv4"})j"},
      {57, 184,
       R"j({"can_alignment":true,"can_double_width":true,"can_font":true,"can_line_feed":true,"can_picture":true,"is_cliche":true,"max_length":250,"name":"Строка клише 1","number":184,"type":"string"})j"},
      {57, 9,
       R"j({"is_cliche":false,"is_local":true,"name":"Открывать ДЯ при закрытии чека","number":9,"type":"bool","values":[{"description":"Нет","key":0},{"description":"Да","key":1}]})j"},
      {57, 383,
       R"j({"is_cliche":false,"max":1,"min":0,"name":"Печать чека диагностики при отсутствии ошибок","number":383,"type":"bool","values":[{"description":"Не печатать","key":0},{"description":"Печатать","key":1}]})j"},
      {57, 8, R"j({"is_cliche":false,"max":100,"min":0,"name":"Яркость печати ЧЛ","number":8,"type":"int"})j"},
      {66, 364,
       R"j({"is_cliche":false,"max":16777215,"min":0,"name":"Цвет индикатора состояния «Включено»","number":364,"type":"color"})j"},
      {48, 377,
       R"j({"is_cliche":false,"mask":"99:99;_","max_length":4,"name":"Время автозакрытия смены","number":377,"type":"string"})j"},
      {57, 292,
       R"j({"is_cliche":false,"name":"Использовать загружаемые шаблоны","number":292,"on_change_warning":"При изменении настройки может быть нарушена работа регистров ККТ. Продолжить?","type":"list","values":[{"description":"Нет","key":0},{"description":"Да (блокировать работу без них)","key":1},{"description":"Да (не блокировать работу без них)","key":2}]})j"},
      {77, 276,
       R"j({"is_cliche":false,"name":"Канал обмена с ОФД","number":276,"type":"list","values":[{"description":"Ethernet","key":2},{"description":"EthernetOverTransport","key":5}]})j"},
  };
  for (const auto& c : kCases) EXPECT_EQ(formObjectOf(c.model, c.number), c.text) << c.model << "/" << c.number;
  // Hidden settings are in no form; the time mask only where 377 exists.
  for (int model : kModels) {
    const std::string form = formOf(model);
    EXPECT_EQ(form.find("\"number\":347,"), std::string::npos) << model;
    EXPECT_EQ(form.find("\"number\":10000,"), std::string::npos) << model;
    EXPECT_EQ(form.find("99:99;_") != std::string::npos, model == 48 || model == 70 || model == 76) << model;
    // A section without settings keeps its place with an empty array, which holds the count of 28
    // sections for every model.
    EXPECT_NE(form.find(R"j({"parameters":[],"section":"10 Служебные документы"})j"), std::string::npos);
  }
  // The expected text includes the bracket that closes the form, so it also proves that section 28
  // is the last one and holds exactly these two settings on model 61.
  EXPECT_NE(
      formOf(61).find(
          R"j({"parameters":[{"is_cliche":false,"name":"Режим ДЯ","number":381,"type":"list","values":[{"description":"Quen","key":0},{"description":"ШТРИХ","key":1}]},{"is_cliche":false,"name":"Заземление ДЯ","number":382,"type":"bool","values":[{"description":"Выключено","key":0},{"description":"Включено","key":1}]}],"section":"28 Денежный ящик"}])j"),
      std::string::npos);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
