// The catalogue itself. Settings are listed by where they live, group by
// group, in the order of their fields; each group names the models that
// carry it, and a setting adds its own exception where it has one.
#include <string>
#include <utility>
#include <vector>

#include "tools/p5catalogue/settings_catalogue.h"

namespace P5Catalogue {

namespace {

using Values = std::vector<CatalogueValue>;

// Address texts: the command codes in decimal, read code, write code (the
// lowercase letter), then the field.
std::string systemField(char code1, char group, int field) {
  // The char codes go through int so that to_string prints numbers, and adding 32 turns an ASCII
  // capital into its lowercase letter. For example, code '(' with group 'A' and field 0 gives
  // "0:40:65:97:0". A group passed in lowercase or as a digit would yield a wrong write code, so
  // callers must pass a capital.
  return "0:" + std::to_string(int(code1)) + ":" + std::to_string(int(group)) + ":" + std::to_string(int(group) + 32) +
         ":" + std::to_string(field);
}
// The first code is fixed at 40, the character '(', so only group and field vary. Group 'C' with
// field 2 becomes "minipos:40:67:99:2". The prefix keeps these addresses distinct from system
// fields that have the same group letter and field number.
std::string miniPosField(char group, int field) {
  return "minipos:40:" + std::to_string(int(group)) + ":" + std::to_string(int(group) + 32) + ":" +
         std::to_string(field);
}
// The number is used as it stands, so userString(768) is "user:768". Nothing is range-checked
// here.
std::string userString(int n) { return "user:" + std::to_string(n); }

// Two entries 0 and 1; "inverted" stores 1 for the caller's 0 and back;
// "oneFirst" lists the entry 1 first.
Values two(const char* text0, const char* text1) { return {{0, 0, text0}, {1, 1, text1}}; }
// Keys and device values are the same as in two(); only the list order differs. Since entries are
// offered in list order, swapping one helper for the other changes what a user sees but not what
// is stored.
Values twoOneFirst(const char* text0, const char* text1) { return {{1, 1, text1}, {0, 0, text0}}; }
// For fields whose set bit means "off". Setting 300 uses it with "Нет" and "Да": the caller's 1,
// "Да", is stored as 0. Replacing it with two() would keep the texts and silently reverse the
// meaning on the device.
Values inverted(const char* text0, const char* text1) { return {{0, 1, text0}, {1, 0, text1}}; }
// Combines the reversed storage with the reversed order, so the first entry offered is key 1
// stored as 0. Setting 55 uses it: "Да" comes first and clears bit 2.
Values invertedOneFirst(const char* text0, const char* text1) { return {{1, 0, text1}, {0, 1, text0}}; }
// For lists where the caller's key is already the device's value. The keys need not be
// consecutive, and the order given is the order kept. Entries made here carry the default rule, so
// a list that varies by model has to be written out in full.
Values identity(std::vector<std::pair<int, const char*>> entries) {
  Values values;
  for (auto& [key, text] : entries) values.push_back({key, key, text});
  return values;
}

// One entry under construction; the setters read as the catalogue does.
class Def {
 public:
  // Only the three parts each entry must have are taken here. Whatever the chained setters leave
  // alone keeps the defaults of CatalogueSetting: type 0, no bit range, visible, no value list and
  // present in all models.
  Def(int32_t number, std::string name, std::string address) {
    s_.number = number;
    s_.name = std::move(name);
    s_.address = std::move(address);
  }
  // The comma expression runs the two assignments and then returns the object, which is what lets
  // the setters chain. The type is left alone, so range() works both on a plain number of type 0
  // and after bits(), as in setting 293, where bits 0 to 2 hold 0 to 7.
  Def& range(int64_t min, int64_t max) { return s_.minValue = min, s_.maxValue = max, *this; }
  // The limit goes into maxValue, the same member range() writes, so the later of the two calls
  // wins. For text it is a length, but the type 22 settings pass 16777215 here, the largest 24-bit
  // number, as a limit on the value.
  Def& text(int32_t type, int64_t maxLength) { return s_.type = type, s_.maxValue = maxLength, *this; }
  // Both bit positions are inclusive and counted from 0, so bits(4, 5) is a two-bit field. Type 3
  // replaces any type set earlier in the chain, so a call to text() on the same entry would
  // conflict with it.
  Def& bits(int32_t first, int32_t last) { return s_.type = 3, s_.firstBit = first, s_.lastBit = last, *this; }
  Def& bit(int32_t which) { return bits(which, which); }
  // The explicit mark is needed where the shape alone would not give a bool. Setting 49 fills a
  // whole field rather than one bit, so with values() its two entries would make it a list.
  Def& boolean(Values values) { return s_.mark = Mark::Bool, setValues(std::move(values)); }
  // Forces the list editor even on a single bit. Setting 76 has one bit and two entries, which
  // would otherwise count as a bool, yet its keys are 1 and 2 rather than 0 and 1.
  Def& list(Values values) { return s_.mark = Mark::List, setValues(std::move(values)); }
  // Leaves the mark at Derived, so the editor follows the shape: setting 390, one bit with two
  // entries, becomes a bool, while setting 384, two bits with three entries, becomes a list.
  Def& values(Values values) { return setValues(std::move(values)); }
  Def& hidden() { return s_.hidden = true, *this; }
  Def& secret() { return s_.secret = true, *this; }
  // Replaces the setting's own rule instead of narrowing it, so a second call discards the first.
  // The group's rule is kept apart and still applies.
  Def& models(ModelRule rule) { return s_.ownModels = std::move(rule), *this; }
  // Flags are added to those already set, so several calls accumulate, unlike the other setters,
  // where the last call wins.
  Def& extra(unsigned extras) { return s_.formExtras |= extras, *this; }
  // The group's rule is stamped on a copy, so the Def itself stays unchanged and has no group
  // until it is placed. The setting's own rule is kept next to it, because inModel() tests the two
  // separately.
  CatalogueSetting in(const ModelRule& group) const {
    CatalogueSetting setting = s_;
    setting.groupModels = group;
    return setting;
  }

 private:
  // A list's range comes from the entries a model offers (rangeFor).
  Def& setValues(Values values) { return s_.values = std::move(values), *this; }
  CatalogueSetting s_;
};

// Everything belongs to a group; the group gives the models.
class Catalogue {
 public:
  // Appends in the order given, so the sequence of group() calls and of the entries inside them is
  // the order in which settings() returns them. No check is made for a repeated number; the data
  // has to keep the model rules of such entries disjoint.
  void group(const ModelRule& models, std::vector<Def> defs) {
    for (const auto& def : defs) settings_.push_back(def.in(models));
  }
  // Moves the list out instead of copying it, so it belongs at the very end: the catalogue should
  // not be relied on to hold its entries afterwards.
  std::vector<CatalogueSetting> take() { return std::move(settings_); }

 private:
  std::vector<CatalogueSetting> settings_;
};

// The two sets share no model and differ in one channel: both are offered USB, Wi-Fi and GSM for
// setting 276, but only this one also gets Ethernet. A model added to one of them changes its
// choices in ofdChannels() and nothing else.
const std::vector<int> kTableModels276A = {48, 57, 62, 63, 64, 66, 69, 70, 76, 87, 95, 98, 99};
const std::vector<int> kTableModels276B = {61, 67, 80, 81, 96, 97};

// Flattens the parts in order, without sorting or removing duplicates. It exists because only()
// takes one flat list, while the channel rules are put together from named sets and a few single
// models.
std::vector<int> joined(std::vector<std::vector<int>> parts) {
  std::vector<int> models;
  for (auto& part : parts) models.insert(models.end(), part.begin(), part.end());
  return models;
}

// Keys and device values agree up to 4 and then part: key 5 is stored as 0 and key 6 as 5. The
// rules decide what each model sees. Model 48 gets keys 1 to 5, model 61 gets 1, 3, 4 and 5, model
// 77 gets 2 and 5, model 50 gets 5 and 6, and model 86 only 5.
Values ofdChannels() {
  const auto& a = kTableModels276A;
  const auto& b = kTableModels276B;
  return {
      {1, 1, "USB (EoU)", only(joined({a, b, {78}}))},
      {2, 2, "Ethernet", only(joined({a, {82, 84}, {77}}))},
      {3, 3, "Wi-Fi", only(joined({a, b, {78}, {82, 84}}))},
      {4, 4, "GSM-модем", only(joined({a, b, {82, 84}}))},
      {5, 0, "EthernetOverTransport"},
      {6, 5, "TCP/IP стек ОС", only({50, 89})},
  };
}

// The key is the speed itself, but the device value is its position in the array: 4800 is 0,
// 115200 is 5 and 921600 is 8. Inserting or reordering a rate therefore renumbers those after it
// and changes what is written to the device.
Values baudRates() {
  Values values;
  const int rates[] = {4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
  int device = 0;
  for (int rate : rates) values.push_back({rate, device++, std::to_string(rate) + " бод"});
  return values;
}

// The device value is one less than the key, so key 2 is stored as 1. The caller's keys start at 2
// and there is no entry for 1.
Values paymentForms() {
  return {{2, 1, "Безналичными"},
          {3, 2, "Предварительная оплата (аванс)"},
          {4, 3, "Последующая оплата (кредит)"},
          {5, 4, "Иная форма оплаты (встречное предоставление)"}};
}

// Key 255 stands for the default and is stored as 0; a real font number is stored with 256 added,
// so font 0 becomes 256 and font 3 becomes 259. That keeps an explicit choice of font 0 distinct
// from no choice at all.
Values fonts() { return {{255, 0, "По умолчанию"}, {0, 256, "0"}, {1, 257, "1"}, {2, 258, "2"}, {3, 259, "3"}}; }

// The keys are single bits, not a running count, which is why 8 is absent between 4 and 16. With
// withNone the list gains key 0 at the front, so its smallest key drops from 1 to 0. The user
// string entry of setting 50 asks for that, the mini-POS entry does not.
Values taxSystems(bool withNone) {
  Values values = identity({{1, "Общая"},
                            {2, "Упрощенная доход"},
                            {4, "Упрощенная доход минус расход"},
                            {16, "Единый сельскохозяйственный налог"},
                            {32, "Патентная система налогообложения"}});
  if (withNone) values.insert(values.begin(), {0, 0, "Не выбрана"});
  return values;
}

// The keys have a gap: 28 and 29 are not offered. A range taken from the smallest and largest key,
// 1 to 33, spans that gap, so only the list itself tells whether a number is a valid choice. From
// 30 on, the position in the list no longer follows the key either.
Values paymentObjects() {
  return identity({{1, "Товар"},
                   {2, "Подакцизный товар"},
                   {3, "Работа"},
                   {4, "Услуга"},
                   {5, "Ставка азартной игры"},
                   {6, "Выигрыш азартной игры"},
                   {7, "Лотерейный билет"},
                   {8, "Выигрыш лотереи"},
                   {9, "Предоставление РИД"},
                   {10, "Платеж"},
                   {11, "Агентское вознаграждение"},
                   {12, "Выплата"},
                   {13, "Иной предмет расчета"},
                   {14, "Имущественное право"},
                   {15, "Внереализационный доход"},
                   {16, "Иные платежи и взносы"},
                   {17, "Торговый сбор"},
                   {18, "Туристический налог"},
                   {19, "Залог"},
                   {20, "Расход"},
                   {21, "Взносы на ОПС ИП"},
                   {22, "Взносы на ОПС"},
                   {23, "Взносы на ОМС ИП"},
                   {24, "Взносы на ОМС"},
                   {25, "Взносы на ОСС"},
                   {26, "Платеж казино"},
                   {27, "Выдача денежных средств"},
                   {30, "Подакцизный товар, не имеющий КМ"},
                   {31, "Подакцизный товар, имеющий КМ"},
                   {32, "Товар, не имеющий КМ, за исключением подакцизного"},
                   {33, "Товар, имеющий КМ, за исключением подакцизного"}});
}

// Each key is the zone's distance from Moscow plus 2: key 1 is one hour behind, key 2 is Moscow
// itself and key 11 is nine hours ahead.
Values timeZones() {
  return identity({{1, "1 МСК-1 (UTC+2)"},
                   {2, "2 МСК (UTC+3)"},
                   {3, "3 МСК+1 (UTC+4)"},
                   {4, "4 МСК+2 (UTC+5)"},
                   {5, "5 МСК+3 (UTC+6)"},
                   {6, "6 МСК+4 (UTC+7)"},
                   {7, "7 МСК+5 (UTC+8)"},
                   {8, "8 МСК+6 (UTC+9)"},
                   {9, "9 МСК+7 (UTC+10)"},
                   {10, "10 МСК+8 (UTC+11)"},
                   {11, "11 МСК+9 (UTC+12)"}});
}

Values vatRates() {
  return identity({{1, "НДС 20%"},
                   {2, "НДС 10%"},
                   {3, "НДС 20/120"},
                   {4, "НДС 10/110"},
                   {5, "НДС 0%"},
                   {6, "Без НДС"},
                   {7, "НДС 5%"},
                   {8, "НДС 7%"},
                   {9, "НДС 5/105"},
                   {10, "НДС 7/107"}});
}

// Key 1 appears twice under opposite rules, so a model is offered just one of the two: 62 and 66
// see the extended 57 mm width, the others 80 mm. A change to one model list must be mirrored in
// the other, or a model ends up with two entries for key 1, or none.
Values paperWidths() {
  return {{0, 0, "По умолчанию"},
          {1, 1, "80мм", allBut({62, 66})},
          {1, 1, "57мм (расширенная)", only({62, 66})},
          {2, 2, "57мм"}};
}

// The variants of the print mechanism a model can be built with.
Values printMechanisms() {
  // Setting 395 is carried by models 66 and 95. Because the third entry is limited to 95, model 66
  // offers keys 0 and 1 while model 95 offers 0 to 2.
  return {{0, 0, "Исполнение 1"}, {1, 1, "Исполнение 2"}, {2, 2, "Исполнение 3", only({95})}};
}

// The text promises that 0 switches the wait off and 255 waits without limit, so the settings
// named with it, 295 to 298, must keep the range 0 to 255.
constexpr const char* kWaitNote = ", с. (0 - деактивация, 255 - ожидание без ограничений)";
// One operand has to become a std::string first, since two plain character pointers cannot be
// added.
std::string waitName(const char* what) { return std::string(what) + kWaitNote; }

// Puts the catalogue together group by group and hands it over at the end. An entry is carried by
// a model only if the group's rule and its own rule both admit it, so a group's rule has to be
// wide enough for all its members; the setting's own rule can only narrow it.
std::vector<CatalogueSetting> build() {
  Catalogue c;
  // Field numbers count from 0 within one command and group. The same group letter under sys and
  // sys2 is a different place, because the first command code differs, 40 against 41.
  const auto sys = [](char group, int field) { return systemField('(', group, field); };
  const auto sys2 = [](char group, int field) { return systemField(')', group, field); };

  // System groups "(X".
  const std::vector<int> noHostBits = {89, 94};
  // Setting 373 is the whole of field 1, and 389 to 392 are its bits 0 to 3, which is why its
  // range ends at 15. They share storage: a value of 5 for 373 means 389 and 391 are set and the
  // other two are clear. Models 89 and 94 carry only the whole number.
  c.group(all(), {
                     Def(276, "Канал обмена с ОФД", sys('A', 0)).list(ofdChannels()),
                     Def(373, "Флаги разрешённых хостовых каналов", sys('A', 1)).range(0, 15).hidden(),
                     Def(389, "Настройка хостового канала RS-232", sys('A', 1))
                         .bit(0)
                         .values(two("Только обмен с внешним устройством", "Только обмен с хостом"))
                         .models(allBut(noHostBits))
                         .extra(kMinMaxInForm),
                     Def(390, "Настройка хостового канала Ethernet", sys('A', 1))
                         .bit(1)
                         .values(two("Заблокирован", "Разрешен"))
                         .models(allBut(noHostBits))
                         .extra(kMinMaxInForm),
                     Def(391, "Настройка хостового канала Bluetooth", sys('A', 1))
                         .bit(2)
                         .values(two("Заблокирован", "Разрешен"))
                         .models(allBut(noHostBits))
                         .extra(kMinMaxInForm),
                     Def(392, "Настройка хостового канала Wi-Fi", sys('A', 1))
                         .bit(3)
                         .values(two("Заблокирован", "Разрешен"))
                         .models(allBut(noHostBits))
                         .extra(kMinMaxInForm),
                 });
  // Shows the two rules at work: model 48 passes the group's rule and so has the speed, setting
  // 236, but the exception on 294 removes the RS232 switch from it.
  c.group(allBut({50, 61, 77, 78, 80, 81, 82, 84, 89, 93, 94, 96, 97}),
          {
              Def(294, "Использовать RS232", sys('B', 0))
                  .boolean(two("Нет", "Да"))
                  .models(allBut({48, 70, 76, 86, 90, 91})),
              Def(236, "Скорость ККТ", sys('B', 1)).list(baudRates()),
          });
  c.group(all(), {
                     Def(278, "Адрес личного кабинета", sys('C', 0)).text(4, 64),
                     Def(279, "IP-порт личного кабинета", sys('C', 1)).range(1, 65535),
                 });
  // The address texts are limited to 15 characters, the length of the longest dotted IPv4 address,
  // 255.255.255.255. The validator flag adds a form check on top of that length.
  c.group(allBut({50, 61, 67, 78, 80, 81, 86, 89, 90, 91, 93, 94, 96, 97}),
          {
              Def(295, waitName("Ожидание получения сетевых настроек по Ethernet"), sys('D', 0)).range(0, 255),
              Def(49, "Получать IP-адреса от DHCP (Ethernet)", sys('D', 1)).boolean(two("Нет", "Да")),
              Def(71, "IP-адрес (Ethernet)", sys('D', 2)).text(10, 15).extra(kIpv4Validator),
              Def(72, "Маска подсети (Ethernet)", sys('D', 3)).text(10, 15).extra(kIpv4Validator),
              Def(73, "Шлюз по умолчанию (Ethernet)", sys('D', 4)).text(10, 15).extra(kIpv4Validator),
              Def(74, "IP-порт (Ethernet)", sys('D', 5)).range(1, 65535),
              Def(284, "Адрес DNS", sys('D', 6)).text(10, 15).extra(kIpv4Validator),
              Def(283, "Статичный DNS", sys('D', 7)).boolean(two("Выключен", "Включен")),
          });
  // Named because the Wi-Fi and the Bluetooth groups below must cover the same models; editing it
  // changes both.
  const ModelRule wifiAndBluetooth = allBut({50, 77, 86, 89, 90, 91, 93, 94});
  // The setting numbers do not follow the fields here: gateway 328 is field 8 and mask 327 is
  // field 9, the reverse of the Ethernet group, where the mask comes first. Setting 268 stores its
  // keys 0 and 1 as 1 and 2, and setting 272 has no key 1.
  c.group(wifiAndBluetooth,
          {
              Def(296, waitName("Ожидание подключения по Wi-Fi"), sys('E', 0)).range(0, 255),
              Def(269, "Имя точки доступа для работы по Wi-Fi", sys('E', 1)).text(18, 64),
              Def(270, "Пароль доступа к точке доступа", sys('E', 2)).text(4, 64).secret(),
              Def(268, "Режим Wi-Fi", sys('E', 3)).list({{0, 1, "Клиент"}, {1, 2, "Точка доступа"}}),
              Def(271, "Номер канала Wi-Fi в режиме точки доступа", sys('E', 4)).range(1, 13),
              Def(272, "Тип шифрования Wi-Fi", sys('E', 5))
                  .list(identity({{0, "Open"}, {2, "WPA"}, {3, "WPA2"}, {4, "WPA/WPA2"}})),
              Def(325, "Получение IP-адреса от DHCP (Wi-Fi)", sys('E', 6)).boolean(two("Отключено", "Включено")),
              Def(326, "IP-адрес (Wi-Fi)", sys('E', 7)).text(10, 15).extra(kIpv4Validator),
              Def(328, "Шлюз по умолчанию (Wi-Fi)", sys('E', 8)).text(10, 15).extra(kIpv4Validator),
              Def(327, "Маска подсети (Wi-Fi)", sys('E', 9)).text(10, 15).extra(kIpv4Validator),
              Def(329, "IP-порт (Wi-Fi)", sys('E', 10)).range(1, 65535),
          });
  // The Wi-Fi rule with model 78 excluded as well. This matches ofdChannels(), where 78 is offered
  // USB and Wi-Fi but no GSM.
  c.group(allBut({50, 77, 78, 86, 89, 90, 91, 93, 94}),
          {
              Def(297, waitName("Ожидание подключения по GSM"), sys('F', 0)).range(0, 255),
          });
  c.group(wifiAndBluetooth, {
                                Def(298, waitName("Ожидание подключения по Bluetooth"), sys('G', 0)).range(0, 255),
                                Def(331, "Сопряжение по Bluetooth", sys('G', 1)).list(two("Запрещено", "Разрешено")),
                            });

  // System groups ")X".
  const std::vector<int> presenterModels = {48, 70, 76};
  // Fields 3 and 5 are packed. Field 3 holds single-bit settings, among them 300, where a set bit
  // means the cutter is off. Field 5 holds the presenter's settings: extending by key 20 puts 3
  // into bits 0 to 3, and action key 1 puts 2 into bits 4 and 5, so together they make 3 + 2 * 16
  // = 35. A write to one setting must preserve its neighbours' bits.
  c.group(
      allBut({77}),
      {
          Def(8, "Яркость печати ЧЛ", sys2('A', 0)).range(0, 100),
          Def(12, "Межстрочный интервал ЧЛ (в пикселях)", sys2('A', 1)).range(0, 15),
          Def(285, "Ширина бумаги", sys2('A', 2))
              .list(paperWidths())
              .models(only({48, 57, 62, 63, 64, 66, 69, 70, 76, 81, 87, 95, 98, 99})),
          Def(322, "Отрезать документы полностью", sys2('A', 3))
              .bit(0)
              .values(two("Нет", "Да"))
              .models(only({48, 57, 62, 63, 64, 66, 69, 70, 76, 80, 81, 86, 91, 95})),
          Def(286, "Приоритет качества печати перед скоростью", sys2('A', 3))
              .bit(1)
              .values(two("Нет", "Да"))
              .models(allBut({94})),
          Def(300, "Включить отрезчик", sys2('A', 3))
              .bit(2)
              .values(inverted("Нет", "Да"))
              .models(allBut({50, 61, 67, 78, 82, 84, 89, 90, 93, 94, 96, 97})),
          Def(76, "Выключение / перезагрузка ККТ", sys2('A', 3))
              .bit(4)
              .list({{1, 1, "По команде"}, {2, 0, "По кнопке и по команде"}})
              .models(only({57, 66, 69, 78, 82, 84, 93, 95, 96})),
          Def(396, "Включить датчик крышки", sys2('A', 3)).bit(5).values(two("Отключен", "Включен")).models(only({67})),
          Def(343, "Модель подключенного принтера", sys2('A', 4))
              .list(identity({{0, "Принтер не выбран"}, {1, "CUSTOM VKP-80II"}, {2, "CUSTOM VKP-80II SX"}}))
              .models(only(presenterModels)),
          Def(336, "Выдвигать чек", sys2('A', 5))
              .bits(0, 3)
              .values({{0, 0, "Нет"}, {10, 1, "На 10 мм"}, {20, 3, "На 20 мм"}, {30, 6, "На 40 мм"}})
              .models(only(presenterModels)),
          Def(337, "Действия с чеком после отрезки", sys2('A', 5))
              .bits(4, 5)
              .values(
                  {{0, 0, "Проглотить"}, {1, 2, "Выдвинуть на заданное расстояние"}, {2, 3, "Выбросить из принтера"}})
              .models(only(presenterModels)),
          Def(338, "Действия с предыдущим чеком, если его не забрали", sys2('A', 5))
              .bit(6)
              .values(two("Проглотить", "Выбросить"))
              .models(only(presenterModels)),
          Def(339, "Чек делает петлю", sys2('A', 5)).bit(7).values(inverted("Нет", "Да")).models(only(presenterModels)),
          Def(386, "Компенсация промотки", sys2('A', 6)).range(0, 24).models(allBut({94, 99})),
      });
  // Shared by the two sound settings, 39 and 37, so that both disappear from the same models.
  const std::vector<int> beepless = {50, 89, 90, 94};
  // The group admits all models, so each entry's own rule alone decides. Field 2 is a set of flags
  // with mixed polarity: 383, 55, 376 and 15000 store 0 for the caller's 1, the others store the
  // key unchanged. Check which helper an entry uses before copying it. Field 3 is packed too, with
  // 293 in bits 0 to 2 and 380 in bits 4 and 5.
  c.group(
      all(),
      {
          Def(292, "Использовать загружаемые шаблоны", sys2('B', 0))
              .bits(0, 1)
              .list(identity(
                  {{0, "Нет"}, {1, "Да (блокировать работу без них)"}, {2, "Да (не блокировать работу без них)"}}))
              .models(allBut({77}))
              .extra(kOnChangeWarning),
          Def(39, "Звуковой сигнал при включении", sys2('B', 1))
              .bit(0)
              .values(two("Нет", "Да"))
              .models(allBut(beepless)),
          Def(37, "Звуковой сигнал при ошибке", sys2('B', 1)).bit(1).values(two("Нет", "Да")).models(allBut(beepless)),
          Def(383, "Печать чека диагностики при отсутствии ошибок", sys2('B', 2))
              .bit(0)
              .values(inverted("Не печатать", "Печатать"))
              .models(allBut({77, 99}))
              .extra(kMinMaxInForm),
          Def(62, "Не печатать клише автоматически при закрытии чека", sys2('B', 2))
              .bit(1)
              .values(two("Печатать", "Не печатать"))
              .models(allBut({77})),
          Def(55, "Пересчитывать суммы налогов после скидки на итог", sys2('B', 2))
              .bit(2)
              .values(invertedOneFirst("Нет", "Да"))
              .models(allBut({82, 84, 98})),
          Def(374, "Автозакрытие смены по времени", sys2('B', 2))
              .bit(3)
              .values(two("Отключено", "Включено"))
              .models(only(presenterModels))
              .extra(kMinMaxInForm),
          Def(375, "Автозакрытие смены по истечении 24 часов", sys2('B', 2))
              .bit(4)
              .values(two("Отключено", "Включено"))
              .models(only(presenterModels))
              .extra(kMinMaxInForm),
          Def(376, "Печать отчета при автозакрытии смены", sys2('B', 2))
              .bit(5)
              .values(inverted("Отключено", "Включено"))
              .models(only(presenterModels))
              .extra(kMinMaxInForm),
          Def(387, "Блокировка потоков при чтении документа из ФН", sys2('B', 2))
              .bit(7)
              .values(two("Не блокировать", "Блокировать"))
              .models(allBut({99}))
              .extra(kMinMaxInForm),
          Def(388, "Режим мини ЭЖ", sys2('B', 2))
              .bit(8)
              .values(two("Отключен", "Включен"))
              .hidden()
              .models(allBut({99})),
          Def(15000, "Режим отправки в ФН команды B5h", sys2('B', 2))
              .bit(9)
              .list(invertedOneFirst("Не отправлять", "Отправлять"))
              .hidden()
              .models(allBut({77})),
          Def(393, "Универсальные счетчики", sys2('B', 2)).bit(10).values(two("Отключен", "Включен")).hidden(),
          Def(20000, "", sys2('B', 2))
              .bit(15)
              .boolean(twoOneFirst("Нет", "Да"))
              .hidden()
              .models(only({48, 70, 76, 77, 99})),
          Def(293, "Скорость обмена с ФН", sys2('B', 3)).bits(0, 2).range(0, 7),
          Def(380, "Интерфейс ФН", sys2('B', 3))
              .bits(4, 5)
              .list(identity({{0, "По умолчанию"}, {1, "I2C"}, {2, "UART"}}))
              .models(only({48, 61, 62, 63, 66, 87, 94, 95, 96, 97})),
          Def(372, "Передавать реквизит Сумма НДС за товар", sys2('B', 4))
              .bit(0)
              .values(two("Не передавать", "Передавать"))
              .extra(kMinMaxInForm),
          Def(385, "Передавать реквизит Наименование пользователя", sys2('B', 4))
              .bit(1)
              .values(two("Не передавать", "Передавать"))
              .models(allBut({99}))
              .extra(kMinMaxInForm),
          Def(377, "Время автозакрытия смены", sys2('B', 5)).text(23, 4).models(only(presenterModels)).extra(kTimeMask),
      });
  // Ports here may be 0, unlike ports 279, 74 and 329, whose range starts at 1. Setting 350 is
  // stored inverted, so "Да" clears bit 0 of field 3.
  c.group(all(), {
                     Def(273, "Адрес ОФД", sys2('C', 0)).text(4, 64),
                     Def(274, "Порт ОФД", sys2('C', 1)).range(0, 65535),
                     Def(281, "Интервал ожидания квитанции ОФД (в мин.)", sys2('C', 2)).range(0, 5),
                     Def(350, "Останавливать отправку документов в ОФД при открытом документе", sys2('C', 3))
                         .bit(0)
                         .values(invertedOneFirst("Нет", "Да")),
                     Def(1000, "Адрес ИСМ", sys2('C', 4)).text(4, 64),
                     Def(1001, "Порт ИСМ", sys2('C', 5)).range(0, 65535),
                     Def(1002, "Адрес ОКП", sys2('C', 6)).text(4, 64),
                     Def(1003, "Порт ОКП", sys2('C', 7)).range(0, 65535),
                 });
  c.group(only({66, 95}), {
                              Def(364, "Цвет индикатора состояния «Включено»", sys2('F', 0)).text(22, 16777215),
                              Def(365, "Цвет индикатора состояния «Ошибка»", sys2('F', 1)).text(22, 16777215),
                              Def(366, "Цвет индикатора состояния «Нет бумаги»", sys2('F', 2)).text(22, 16777215),
                              Def(367, "Цвет индикатора состояния «Открыта крышка»", sys2('F', 3)).text(22, 16777215),
                          });
  // Numbers 1004 to 1008 continue 1000 to 1003 from the group with the server addresses. The form
  // lists them as one unbroken span, so the numbering has to stay consecutive.
  c.group(all(), {
                     Def(1004, "Количество повторов при проверке КМ", sys2('G', 0)).range(0, 10),
                     Def(1005, "Время открытия соединения при проверке КМ", sys2('G', 1)).range(0, 60),
                     Def(1006, "Время ожидания ответа при проверке КМ", sys2('G', 2)).range(0, 180),
                     Def(1007, "Время задержки перед повтором при проверке КМ", sys2('G', 3)).range(0, 30),
                     Def(1008, "Время открытого соединения при проверке КМ", sys2('G', 4)).range(0, 300),
                 });
  // Both fields hold a whole number with two entries, so the shape would make each of them a list.
  // Only 382 is meant as a switch and is therefore marked as a bool.
  c.group(only({61, 62, 63, 66, 87, 95, 96, 97}),
          {
              Def(381, "Режим ДЯ", sys2('H', 0)).list(two("Quen", "ШТРИХ")),
              Def(382, "Заземление ДЯ", sys2('H', 1)).boolean(two("Выключено", "Включено")),
          });
  // These fields sit under a third command code, the character '0', so the addresses begin
  // "0:48:65:97". The group's rule is the union of what its two members need, and their own rules
  // split it: 66 and 95 carry only 395, and 63 carries only 394, whose range is that of a signed
  // byte.
  c.group(only({63, 66, 95}),
          {
              Def(395, "Исполнение ТПМ", systemField('0', 'A', 0)).list(printMechanisms()).models(only({66, 95})),
              Def(394, "Смещение отрезчика", systemField('0', 'A', 1)).range(-128, 127).models(only({63})),
          });

  // Mini-POS groups: the autonomous cash desk models only.
  const ModelRule miniPos = only({82, 84});
  // Field 2 of group C packs many settings, up to bit 16, so it does not fit into 16 bits. Setting
  // 384 lies in bits 15 and 16 and stores its key 2 as 3. In field 1, setting 358 has seven bits,
  // enough for 127, but its range stops at 32, and bit 7 belongs to 359.
  c.group(
      miniPos,
      {
          Def(351, "Звуковой сигнал при нажатии кнопок на матричной клавиатуре", miniPosField('A', 0))
              .bit(0)
              .values(twoOneFirst("Нет", "Да")),
          Def(352, "Звуковой сигнал при нажатии кнопок на USB клавиатуре", miniPosField('A', 0))
              .bit(1)
              .values(twoOneFirst("Нет", "Да")),
          Def(353, "Яркость дисплея", miniPosField('B', 0)).range(0, 100),
          Def(354, "Контрастность дисплея", miniPosField('B', 1)).range(0, 100),
          Def(370, "Таймаут на выключение подсветки дисплея, сек.", miniPosField('B', 2)).range(0, 65535),
          Def(355, "Режим ФР", miniPosField('C', 0)).bit(0).values(twoOneFirst("Выключен", "Включен")),
          Def(356, "Билетный режим", miniPosField('C', 0)).bit(1).values(twoOneFirst("Выключен", "Включен")).hidden(),
          Def(357, "Терминальный режим", miniPosField('C', 0))
              .bit(2)
              .values(twoOneFirst("Выключен", "Включен"))
              .hidden(),
          Def(358, "Пользователь по умолчанию", miniPosField('C', 1)).bits(0, 6).range(0, 32),
          Def(359, "Автовход пользователя по умолчанию", miniPosField('C', 1))
              .bit(7)
              .values(twoOneFirst("Выключен", "Включен")),
          Def(78, "Работа по кодам товаров", miniPosField('C', 2))
              .bit(0)
              .values(two("Запрещена", "Разрешена"))
              .hidden(),
          Def(346, "Передавать код товара в реквизите «Наименование предмета расчета»", miniPosField('C', 2))
              .bit(1)
              .values(two("Не передавать", "Передавать")),
          Def(360, "Записывать ШК из базы товаров в реквизит 1162", miniPosField('C', 2))
              .bit(2)
              .values(twoOneFirst("Нет", "Да")),
          Def(318, "Запрашивать абонентский номер клиента", miniPosField('C', 2))
              .bit(3)
              .values(two("Не запрашивать", "Запрашивать")),
          Def(314, "Вести журнал товаров", miniPosField('C', 2)).bit(4).values(two("Не вести", "Вести")),
          Def(315, "Очищать журнал товаров", miniPosField('C', 2))
              .bit(5)
              .values(two("При закрытии смены", "При открытии смены")),
          Def(361, "Использовать банковский терминал", miniPosField('C', 2)).bit(6).values(two("Нет", "Да")),
          Def(362, "Использовать электронные весы", miniPosField('C', 2)).bit(7).values(two("Нет", "Да")),
          Def(363, "Разрешить ввод количества вручную при работе с весами", miniPosField('C', 2))
              .bit(10)
              .values(two("Нет", "Да")),
          Def(80, "Работа со скидками/надбавками", miniPosField('C', 2))
              .bits(11, 12)
              .values(identity({{0, "Скидки запрещены"},
                                {1, "Разрешены скидки на весь чек"},
                                {2, "Разрешены скидки на позицию"},
                                {3, "Разрешены все скидки"}})),
          Def(384, "Печать чека с абонентским номером клиента", miniPosField('C', 2))
              .bits(15, 16)
              .values({{0, 0, "Печатать"}, {1, 1, "Не печатать"}, {2, 3, "Запрашивать печать"}}),
          Def(317, "Тип чека по умолчанию", miniPosField('C', 3))
              .list(identity({{1, "Приход"}, {2, "Возврат прихода"}, {3, "Расход"}, {4, "Возврат расхода"}})),
          Def(319, "Способ расчета по умолчанию", miniPosField('C', 4))
              .list(identity({{1, "Наличными"},
                              {2, "Безналичными"},
                              {3, "Предварительная оплата (аванс)"},
                              {4, "Последующая оплата (кредит)"},
                              {5, "Иная форма оплаты (встречное предоставление)"}})),
          Def(79, "Разрядность вводимых сумм", miniPosField('C', 5)).range(1, 12),
          Def(397, "Часовая зона", miniPosField('C', 6)).list(timeZones()),
          Def(50, "Система налогообложения по умолчанию", miniPosField('D', 0)).list(taxSystems(false)),
          Def(368, "Ставка НДС по умолчанию", miniPosField('D', 1)).list(vatRates()),
          Def(369, "Секция по умолчанию", miniPosField('D', 2)).range(1, 5),
          Def(63, "Признак предмета расчета по умолчанию", miniPosField('D', 3)).list(paymentObjects()),
          Def(52, "Признак способа расчета по умолчанию", miniPosField('D', 4))
              .list(identity({{1, "Предоплата 100%"},
                              {2, "Предоплата"},
                              {3, "Аванс"},
                              {4, "Полный расчет"},
                              {5, "Частичный расчет и кредит"},
                              {6, "Передача в кредит"},
                              {7, "Оплата кредита"}})),
      });

  // User strings, read and written through the device script.
  std::vector<Def> user;
  // Number, name and address advance together: i = 0 gives setting 244, name ending in 6, at
  // "user:768", and i = 4 gives 248, ending in 10, at "user:772". Settings 253 to 257 below carry
  // the same endings, and the form shows the two sets in pairs.
  for (int i = 0; i < 5; ++i) {
    user.push_back(
        Def(244 + i, "Наименование способа расчета " + std::to_string(6 + i), userString(768 + i)).text(4, 15));
  }
  // Yields settings 1009 to 1013 for sections 1 to 5 at "user:1024" to "user:1028". The form
  // refers to them as span(1009, 1013), so another section needs both places changed.
  for (int i = 0; i < 5; ++i) {
    user.push_back(
        Def(1009 + i, "Наименование секций пользователя " + std::to_string(1 + i), userString(1024 + i)).text(4, 15));
  }
  const ModelRule not77 = allBut({77});
  const ModelRule not77or99 = allBut({77, 99});
  // One string holds a word of flags, and the entries using this address differ only in their
  // bits. Settings 46 and 56 are inverted: their key 1 is stored as a cleared bit.
  const std::string flags = userString(32775);
  // Setting 50 has its second place here. Its rule leaves out 82 and 84, exactly the models of the
  // mini-POS group, which has the other entry, so a given model finds one entry for number 50.
  // Widening either rule would break that.
  user.insert(
      user.end(),
      {
          Def(50, "Система налогообложения по умолчанию", userString(32773))
              .list(taxSystems(true))
              .models(allBut({82, 84})),
          Def(347, "Шрифт для чеков", userString(32774)).list(fonts()).hidden().models(not77),
          Def(46, "Печатать нулевые суммы", flags).bit(0).values(inverted("Не печатать", "Печатать")).models(not77),
          Def(4, "Производить инкассацию", flags).bit(1).values(two("Нет", "Да")).models(not77),
          Def(56, "Учет наличности", flags).bit(2).values(inverted("Отключен", "Включен")).models(not77),
          Def(16, "Печатать номер секции", flags).bit(3).values(two("Не печатать", "Печатать")).models(not77),
          Def(58, "Печатать признак предмета расчета", flags)
              .bit(4)
              .values(two("Не печатать", "Печатать"))
              .hidden()
              .models(not77),
          Def(57, "Печатать признак способа расчета", flags)
              .bit(5)
              .values(two("Не печатать", "Печатать"))
              .hidden()
              .models(not77),
          Def(371, "Печатать телефон или электронный адрес покупателя", flags)
              .bit(6)
              .values(two("По умолчанию", "Печатать"))
              .hidden()
              .models(not77),
          Def(378, "Печатать пользовательское название секции в чеке", flags)
              .bit(6)
              .values(two("Не печатать", "Печатать"))
              .models(not77or99),
          Def(379, "Печать НДС не облагается", flags).bit(7).values(two("Печатать", "Не печатать")).models(not77or99),
          Def(348, "Шрифт для X- и Z-отчетов и отчетов по секциям", userString(32776)).list(fonts()).models(not77),
      });
  // The group adds no limit of its own, because the entries differ in their exceptions and state
  // them one by one.
  c.group(all(), user);

  // Cliché lines.
  std::vector<Def> cliche;
  // Counts from 1, unlike the loops above, because the line number goes into both the name and the
  // address: i = 1 gives setting 184 at "cliche:1" and i = 10 gives 193. The form's span(184, 193)
  // depends on these bounds.
  for (int i = 1; i <= 10; ++i) {
    cliche.push_back(Def(183 + i, "Строка клише " + std::to_string(i), "cliche:" + std::to_string(i)).text(15, 250));
  }
  c.group(allBut({77}), cliche);

  // Kept by the driver in its own file per register.
  const ModelRule drawerModels = allBut({48, 50, 70, 76, 77, 78, 82, 84, 89, 93, 94});
  // The address is the same word for all of these, so it cannot tell them apart as a device
  // address would; the setting number has to. In setting 65 the name itself is negative, so key 1
  // means that the drawer stays closed.
  std::vector<Def> local = {
      Def(9, "Открывать ДЯ при закрытии чека", "file").boolean(two("Нет", "Да")).models(drawerModels),
      Def(65, "Не открывать ДЯ при отсутствии наличного способа расчета в чеке", "file")
          .boolean(two("Открывать", "Не открывать"))
          .models(drawerModels),
      Def(182, "Имя кассира по умолчанию", "file").text(4, 64),
      Def(183, "ИНН кассира по умолчанию", "file").text(4, 12),
  };
  // Pairs with settings 244 to 248: the form number for payment method 6 is 253 and its name is
  // 244. Both loops must run over the same count for the pairs to stay complete.
  for (int i = 0; i < 5; ++i) {
    local.push_back(Def(253 + i, "Номер формы расчета " + std::to_string(6 + i), "file").list(paymentForms()));
  }
  local.push_back(Def(299, "Регистрировать секции", "file").boolean(two("Нет", "Да")));
  local.push_back(Def(10000, "Приписка к 1021", "file")
                      .text(4, 64)
                      .hidden()
                      .models(allBut({48, 50, 70, 76, 77, 82, 84, 86, 89, 90, 91, 93, 94})));
  // Must come before take() on the next line, which empties the builder; a group added after that
  // would be lost.
  c.group(all(), local);
  return c.take();
}

// Both ends are included, so span(1009, 1013) has five numbers. If first is greater than last, the
// result is empty.
std::vector<int32_t> span(int32_t first, int32_t last) {
  std::vector<int32_t> numbers;
  for (int32_t n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

// Takes the first list by value and appends to that copy, so the order is a, then b. The cliché
// section uses it to put setting 62 ahead of 184 to 193.
std::vector<int32_t> cat(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// The list is built on the first call and kept for the rest of the run. Initialising a
// function-local static is thread-safe, and later calls return the same object, so references to
// its entries stay valid between calls.
const std::vector<CatalogueSetting>& settings() {
  static const std::vector<CatalogueSetting> catalogue = build();
  return catalogue;
}

// Sections refer to settings by number only and know nothing of models, so whoever builds a form
// has to filter by model; number 50 is listed once although it has two entries. None of the
// settings marked hidden is listed. Sections without numbers stay in place so that the numbered
// titles run from 1 to 28 without gaps. A new visible setting has to be added here as well as in
// build().
const std::vector<FormSection>& formSections() {
  static const std::vector<FormSection> sections = {
      {"1 Основные",
       {4, 9, 65, 37, 39, 50, 52, 56, 63, 76, 285, 292, 293, 380, 299, 317, 368, 369, 374, 375, 376, 377, 387}},
      {"2 Канал связи", {331, 49, 71, 72, 73, 74, 236, 283, 284, 294, 295, 296, 297, 298, 389, 390, 391, 392}},
      {"3 Оплаты", {319, 244, 253, 245, 254, 246, 255, 247, 256, 248, 257}},
      {"4 Скидки/надбавки", {80}},
      {"5 Печать", {16, 378, 379, 383}},
      {"6 Настройки отчетов", {46}},
      {"7 Шрифт", {8, 12, 348, 386}},
      {"8 Пользователи и пароли", {182, 183, 358, 359}},
      {"9 Клише", cat({62}, span(184, 193))},
      {"10 Служебные документы", {}},
      {"11 Wi-Fi", {268, 269, 270, 271, 272, 325, 326, 327, 328, 329}},
      {"12 GSM", {}},
      {"13 Настройки ТПМ", {286, 300, 322, 394, 395, 396}},
      {"14 Налоги", {55, 372}},
      {"15 ОФД", {273, 274, 276, 350, 281, 346, 385}},
      {"16 ФН", {}},
      {"17 Автономная касса", {79, 314, 315, 318, 351, 352, 353, 354, 355, 360, 361, 362, 363, 370, 384, 397}},
      {"18 Секции", {}},
      {"19 Диагностика", {278, 279}},
      {"20 ЕГАИС", {}},
      {"21 Периферийные устройства", {343}},
      {"22 Электронный журнал", {}},
      {"23 Энергосбережение", {}},
      {"24 Презентор и Ретрактор", {336, 337, 338, 339}},
      {"25 Подсветка", {364, 365, 366, 367}},
      {"26 Работа с КМ", span(1000, 1008)},
      {"27 Название секций", span(1009, 1013)},
      {"28 Денежный ящик", {381, 382}},
  };
  return sections;
}

}  // namespace P5Catalogue
