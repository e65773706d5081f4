// The data types of libplix_query_data as rows: the selectors, what the
// simulated register is changed to, and every output in order as
// "id kind text". The in-process tests compare whole output lists; the
// tests over the C interface read each output back with its getter.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/capi/libplix10.h"
#include "tools/p5sim/register_model.h"

namespace DeviceDataCases {

using Selectors = std::vector<std::pair<int, uint32_t>>;
using Setup = std::function<void(P5Sim::RegisterState&)>;

// One case of a data type query. The tables fill it by position, so the order of the fields is
// part of every row: a new field can only go at the end, or all rows change with it. The setup
// functions keep nothing between calls; whatever they change lives in the state handed to them, so
// a row can be run again on another state.
struct Row {
  // Points to a string literal, so nothing owns or frees it.
  const char* name;
  // Kept at 32 bits on purpose. The row "type cut to 16 bits" passes 65536 + LIBPLIX_DT_DATE_TIME
  // and expects the plain date-time output; a 16-bit field would drop the excess here and the row
  // would prove nothing.
  uint32_t dataType;
  // Parameter id and value. An empty list means the type is asked without selectors. Values need
  // not be named constants: "unknown source is mains" passes 5, and the department rows pass plain
  // numbers.
  Selectors selectors;
  // Has to run after seed() when both touch the same data: "shift totals of one field" cuts the
  // sale counters to {"5"} and expects 0, whereas the seeded counters would give 11.75. It must
  // hold a callable, since calling an empty std::function throws.
  Setup setup;
  // The order is that in which the query appends its outputs, not that of the ids: the battery row
  // has 65658, 65659 and 65660 before 65657 and 65656. An empty list is a real expectation too, as
  // in "requisites of two", where no output may appear. Doubles are written without trailing
  // zeros, so 100.50 is expected as "100.5".
  std::vector<std::string> outputs;
};

// Stands in for "nothing to change", so that a test can call the setup of a row without first
// checking that there is one.
inline void noSetup(P5Sim::RegisterState&) {}

// The register's report on its last exchange ("05", "07"): date-time and
// four codes, the command, then when the last document or notice went out.
inline std::vector<P5Sim::Bytes> exchangeReport(const std::string& lastSent) {
  // Builds a report of seven fields, with the moment under test at index 6. Times are twelve
  // digits, day first: "150126101500" must come back as 2026.01.15 10:15:00.
  std::vector<P5Sim::Bytes> fields;
  // The first field is a valid time as well, 10:30:00, but differs from the 10:15:00 and 10:20:00
  // that the rows pass as lastSent. A query that took its time from field 0 would therefore give a
  // wrong output, not a lucky match.
  for (const char* field : {"150126103000", "0", "0", "0", "0", "0"}) fields.push_back(P5Sim::bytesOf(field));
  // Has to stay the last one added: the six fields before it fix its position in the answer.
  fields.push_back(P5Sim::bytesOf(lastSent));
  return fields;
}

// Counters, sums and scripts the rows read, beyond the model's defaults.
inline void seed(P5Sim::RegisterState& state) {
  // A reference, because the writes below must reach the state; a copy would take them and be
  // dropped at the end of the function. Values are the text the register answers with, and the
  // keys are the full register numbers that the counter queries compose.
  auto& registers = state.info.registers;
  // The drawer: three cash-ins of 200.00 in all, two cash-outs of 50.50.
  state.receipts.cashInDrawer = 150075;
  // Counts are plain numbers, while the drawer and the sums beside them are in hundredths: 150075
  // is read back as 1500.75.
  state.receipts.cashInCount = 3;
  // 20000 hundredths, which the row "cash in" expects as 200.
  state.receipts.cashInSum = 20000;
  state.receipts.cashOutCount = 2;
  // 5050 hundredths, expected as 50.5. All five drawer values differ, so a query that reads a
  // neighbouring register fails its row.
  state.receipts.cashOutSum = 5050;
  // The sum that is never reset, for sale returns: these registers are numbered by receipt kind
  // alone, and a sale return is kind 1.
  registers[0x0001] = "999.99";
  // Payment 6 of a buy return: 0x100 for payments, kind 3 in the second hex digit, and 0 in the
  // last because payment 6 is the first type with a register.
  registers[0x0130] = "77.7";
  // Payment 10 of a sale: kind 0, and 4 in the last digit, four types after payment 6.
  registers[0x0104] = "10.1";
  // Department slot 0 of a sale. Two rows read it, one asking for department 0 and one for
  // department 1.
  registers[0x0200] = "1.25";
  // Department 3 of a buy: 0x200, kind 2 in the second digit, slot 2 in the last, as slots count
  // from 0.
  registers[0x0222] = "33.3";
  // Sales of the shift: the count, then the sums from cash to other. "payment cash" takes 10.50 at
  // index 1, "payment other" takes 1 at index 5, and "shift totals" adds all but the count: 10.50
  // + 0.25 + 1 = 11.75.
  state.info.shiftCounters["1"] = {"5", "10.50", "0.25", "0", "0", "1"};
  // Cancelled receipts have just a count and one sum. The count is reached in two ways, through
  // the cancellation count and through the receipt count with LIBPLIX_RT_CLOSED, and both rows
  // expect 2.
  state.info.shiftCounters["8"] = {"2", "30.5"};
  // The key is the receipt kind plus one, so "3" is a buy. Each of the twelve places has its own
  // value, which shows the place that was read: "shift tax" asks for LIBPLIX_TAX_NO and expects
  // 6.6, the sixth.
  state.info.shiftTaxSums["3"] = {"1.1", "2.2", "3.3", "4.4", "5.5", "6.6", "7.7", "8.8", "9.9", "10", "11", "12"};
  // The same twelve places for the open receipt, at other values than the shift's, so that a
  // mix-up of the two questions shows. LIBPLIX_TAX_VAT10 is expected at the second place, 0.2.
  state.info.receiptTaxSums = {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1", "1.1", "1.2"};
  // Read by the row "script package", which sends no script number; with a number, the query
  // describes that one script instead.
  state.settingsPattern.packageName = "package";
  state.settingsPattern.identifier = P5Sim::Bytes{0xAB, 0xCD};
  // Name, identifier and a flag of script 3. The row "one script" expects the flag text "1" to
  // come out as bool 0.
  state.info.scripts[3] = {P5Sim::bytesOf("s3"), {0x01, 0x02}, P5Sim::bytesOf("1")};
}

// A settings pattern whose registers answer data types of no reading of
// their own: the revenue by receipt and payment (0x300), a department's
// count by department and receipt (0x400), a text (0x500) and a register of
// a type the driver cannot convert (0x600).
inline const char* const kRegistersPattern = R"j({"id": 9,
  "settings": [{"name": "Уровень", "description": "яркость", "number": 700, "address": 40, "group": 3,
                "param": {"type": "int", "ui": "spinbox", "var": {"min": 1, "max": 9}}}],
  "registers": [
    {"name": "Выручка", "description": "по оплатам", "address": 768, "number": 12, "type": "double",
     "UISubAddress": [{"number": 0, "type": "receipt"}, {"number": 1, "type": "payment"},
                      {"number": 2, "type": "unknown"}]},
    {"name": "Отдел", "address": 1024, "number": 58, "type": "int",
     "UISubAddress": [{"number": 0, "type": "department"}, {"number": 1, "type": "receipt"}]},
    {"name": "Имя", "address": 1280, "number": 59, "type": "string"},
    {"name": "Старый", "address": 1536, "number": 60, "type": "float"}],
  "tags": [{"name": "Тег", "description": "свой", "number": 1008}]})j";

// The register publishing that pattern, with values at the addresses the
// rows below read.
inline void publishRegistersPattern(P5Sim::RegisterState& state) {
  // Replaces the whole pattern text, so the default pattern's settings and registers are gone for
  // a state prepared here.
  state.settingsPattern.text = kRegistersPattern;
  // Base 0x300 (768 in the pattern) with the receipt in the lowest hex digit and the payment in
  // the next: 2 is a buy and 1 is cash. The third sub-address, of an unknown type, adds 0.
  state.info.registers[0x312] = "12.34";
  // Base 0x400 with the two selectors the other way round: slot 2 is department 3, and 1 in the
  // next digit is a sale return. A reader that assumed a fixed order of receipt and department
  // would miss this address.
  state.info.registers[0x412] = "42";
  // No sub-addresses here, so the base 1280 is the whole number. The blank before the 1 also ends
  // the last hex escape; without it the compiler would read \xA01 as one character. Nothing is
  // stored for 0x600, since its type is refused before any read.
  state.info.registers[0x500] = "\x8A\xA0\xE1\xE1\xA0 1";  // "Касса 1" in code page 866
}

// The state, identity, hardware and network data types.
inline const std::vector<Row>& dataQueryRows() {
  // Built on the first call and kept until the program ends, so references to the rows stay valid.
  // As the function is inline, all sources that include this header share one table. It is const
  // because a test that altered a row would change it for the tests after it.
  static const std::vector<Row> rows = {
      {"date-time", LIBPLIX_DT_DATE_TIME, {}, noSetup, {"65590 datetime 2026.01.15 10:30:00"}},
      {"type cut to 16 bits", 65536 + LIBPLIX_DT_DATE_TIME, {}, noSetup, {"65590 datetime 2026.01.15 10:30:00"}},
      {"serial", LIBPLIX_DT_SERIAL_NUMBER, {}, noSetup, {"65559 string 00106100000123"}},
      {"model", LIBPLIX_DT_MODEL_INFO, {}, noSetup, {"65544 int 69", "65603 string QUEN-50F", "65604 string 5.8.100"}},
      {"firmware",
       LIBPLIX_DT_UNIT_VERSION,
       {{LIBPLIX_PARAM_UNIT_TYPE, LIBPLIX_UT_FIRMWARE}},
       noSetup,
       {"65604 string 5.8.100"}},
      {"templates",
       LIBPLIX_DT_UNIT_VERSION,
       {{LIBPLIX_PARAM_UNIT_TYPE, LIBPLIX_UT_TEMPLATES}},
       noSetup,
       {"65604 string 5.8.1"}},
      {"configuration",
       LIBPLIX_DT_UNIT_VERSION,
       {{LIBPLIX_PARAM_UNIT_TYPE, LIBPLIX_UT_CONFIGURATION}},
       noSetup,
       {"65604 string 5.8.2"}},
      {"boot", LIBPLIX_DT_UNIT_VERSION, {{LIBPLIX_PARAM_UNIT_TYPE, LIBPLIX_UT_BOOT}}, noSetup, {"65604 string 5.8.0"}},
      {"control unit",
       LIBPLIX_DT_UNIT_VERSION,
       {{LIBPLIX_PARAM_UNIT_TYPE, LIBPLIX_UT_CONTROL_UNIT}},
       noSetup,
       {"65604 string 2.1.7"}},
      {"fatal status",
       LIBPLIX_DT_FATAL_STATUS,
       {},
       [](P5Sim::RegisterState& s) { s.status.fatal = 0x10101; },
       {"65671 bool 1", "65672 bool 0", "65673 bool 0", "65674 bool 0", "65675 bool 0", "65676 bool 0", "65677 bool 0",
        "65678 bool 0", "65679 bool 1", "65680 bool 0", "65681 bool 0", "65682 bool 0", "65684 bool 0", "65822 bool 0",
        "65840 bool 1"}},
      {"available operations",
       LIBPLIX_DT_AVAILABLE_OPERATIONS,
       {},
       [](P5Sim::RegisterState& s) { s.status.availableOperations = 0x25; },
       {"65908 bool 1", "65909 bool 0", "65910 bool 1", "65911 bool 0", "65912 bool 0", "65913 bool 1"}},
      {"shift closed",
       LIBPLIX_DT_SHIFT_STATE,
       {},
       [](P5Sim::RegisterState& s) { s.fiscalStorage.shift.number = 6; },
       {"65592 int 0", "65599 int 6"}},
      {"shift open",
       LIBPLIX_DT_SHIFT_STATE,
       {},
       [](P5Sim::RegisterState& s) {
         // An open shift adds an output: the date-time comes first, ahead of the state and the
         // number. A closed shift gives the last two only.
         s.status.shiftOpen = true;
         // The number is kept with the fiscal storage while the open flag is in the status, so a
         // setup has to change both to describe one shift.
         s.fiscalStorage.shift.number = 7;
       },
       {"65590 datetime 2026.01.16 08:30:00", "65592 int 1", "65599 int 7"}},
      {"shift expired",
       LIBPLIX_DT_SHIFT_STATE,
       {},
       [](P5Sim::RegisterState& s) {
         // Expired is state 2 only together with this flag; the row for a closed shift below sets
         // the expired bit alone.
         s.status.shiftOpen = true;
         s.status.shiftExpired = true;
         s.fiscalStorage.shift.number = 7;
       },
       {"65590 datetime 2026.01.16 08:30:00", "65592 int 2", "65599 int 7"}},
      {"expired bit of a closed shift",
       LIBPLIX_DT_SHIFT_STATE,
       {},
       [](P5Sim::RegisterState& s) {
         // Left over without an open shift, the bit must not count: state 0 is expected, and no
         // date-time.
         s.status.shiftExpired = true;
         s.fiscalStorage.shift.number = 6;
       },
       {"65592 int 0", "65599 int 6"}},
      {"receipt adding positions",
       LIBPLIX_DT_RECEIPT_STATE,
       {},
       [](P5Sim::RegisterState& s) {
         // Comes back unchanged as output 65545, the receipt type.
         s.status.documentType = 2;
         // Bit 2 alone. With it set, output 65600 is expected to be the second sum, 40.25, rather
         // than the first, 100.50. The next row leaves the operations alone and expects the first
         // sum there.
         s.status.availableOperations = 0x04;
         // The second and third sums are also outputs of their own, 65566 and 65567, so 40.25 is
         // expected twice.
         s.info.receiptSums = {"100.50", "40.25", "0"};
       },
       {"65545 int 2", "65597 int 0", "65598 int 1", "65600 double 40.25", "65566 double 40.25", "65567 double 0"}},
      {"receipt being paid",
       LIBPLIX_DT_RECEIPT_STATE,
       {},
       [](P5Sim::RegisterState& s) {
         s.status.documentType = 1;
         // The zero now stands in the second place, so 65600 can only be 100.5 if it was taken
         // from the first. The 9.50 in the third must appear under 65567 alone.
         s.info.receiptSums = {"100.50", "0", "9.50"};
       },
       {"65545 int 1", "65597 int 0", "65598 int 1", "65600 double 100.5", "65566 double 0", "65567 double 9.5"}},
      {"cutter rollup",
       LIBPLIX_DT_CUTTER_RESOURCE,
       {{LIBPLIX_PARAM_COUNTER_TYPE, LIBPLIX_CT_ROLLUP}},
       noSetup,
       {"65614 int 404"}},
      {"cutter resettable",
       LIBPLIX_DT_CUTTER_RESOURCE,
       {{LIBPLIX_PARAM_COUNTER_TYPE, LIBPLIX_CT_RESETTABLE}},
       noSetup,
       {"65614 int 33"}},
      {"head rollup",
       LIBPLIX_DT_TERMAL_RESOURCE,
       {{LIBPLIX_PARAM_COUNTER_TYPE, LIBPLIX_CT_ROLLUP}},
       noSetup,
       {"65614 int 2002"}},
      {"head resettable",
       LIBPLIX_DT_TERMAL_RESOURCE,
       {{LIBPLIX_PARAM_COUNTER_TYPE, LIBPLIX_CT_RESETTABLE}},
       noSetup,
       {"65614 int 101"}},
      {"tape strings",
       LIBPLIX_DT_RECEIPT_TAPE_PATH_LENGTH,
       {{LIBPLIX_PARAM_PRINT_ENTITY_TYPE, LIBPLIX_PET_STRINGS}},
       noSetup,
       {"65932 int 505"}},
      {"tape pictures",
       LIBPLIX_DT_RECEIPT_TAPE_PATH_LENGTH,
       {{LIBPLIX_PARAM_PRINT_ENTITY_TYPE, LIBPLIX_PET_PICTURES}},
       noSetup,
       {"65932 int 606"}},
      {"tape documents",
       LIBPLIX_DT_RECEIPT_TAPE_PATH_LENGTH,
       {{LIBPLIX_PARAM_PRINT_ENTITY_TYPE, LIBPLIX_PET_FISCAL_DOCUMENT}},
       noSetup,
       {"65932 int 707"}},
      {"battery",
       LIBPLIX_DT_POWER_SOURCE_STATE,
       {{LIBPLIX_PARAM_POWER_SOURCE_TYPE, LIBPLIX_PST_BATTERY}},
       noSetup,
       {"65658 bool 1", "65659 bool 1", "65660 bool 1", "65657 double 7.4", "65656 int 87"}},
      {"clock battery",
       LIBPLIX_DT_POWER_SOURCE_STATE,
       {{LIBPLIX_PARAM_POWER_SOURCE_TYPE, LIBPLIX_PST_RTC_BATTERY}},
       noSetup,
       {"65657 double 3.012", "65658 bool 0", "65660 bool 1"}},
      {"mains",
       LIBPLIX_DT_POWER_SOURCE_STATE,
       {{LIBPLIX_PARAM_POWER_SOURCE_TYPE, LIBPLIX_PST_POWER_SUPPLY}},
       noSetup,
       {"65657 double 24.15", "65660 bool 1"}},
      {"unknown source is mains",
       LIBPLIX_DT_POWER_SOURCE_STATE,
       {{LIBPLIX_PARAM_POWER_SOURCE_TYPE, 5}},
       noSetup,
       {"65657 double 24.15", "65660 bool 1"}},
      {"printer temperature", LIBPLIX_DT_PRINTER_TEMPERATURE, {}, noSetup, {"65667 double 36.5"}},
      {"mcu temperature", LIBPLIX_DT_MCU_TEMPERATURE, {}, noSetup, {"65906 double 41.25"}},
      {"mac", LIBPLIX_DT_MAC_ADDRESS, {}, noSetup, {"65661 mac 00:1A:2B:3C:4D:5E"}},
      {"uptime", LIBPLIX_DT_DEVICE_UPTIME, {}, noSetup, {"65694 int 3600"}},
      {"last ofd",
       LIBPLIX_DT_LAST_SENT_OFD_DOCUMENT_DATE_TIME,
       {},
       [](P5Sim::RegisterState& s) { s.fnReports.operatorErrors = exchangeReport("150126101500"); },
       {"65590 datetime 2026.01.15 10:15:00"}},
      {"last ism",
       LIBPLIX_DT_LAST_SENT_ISM_NOTICE_DATE_TIME,
       {},
       [](P5Sim::RegisterState& s) { s.fnReports.markingErrors = exchangeReport("150126102000"); },
       {"65590 datetime 2026.01.15 10:20:00"}},
      {"no picture memory", LIBPLIX_DT_PICTURES_ARRAY_INFO, {}, noSetup, {"65614 int 0"}},
      {"ethernet",
       LIBPLIX_DT_ETHERNET_INFO,
       {},
       noSetup,
       {"65727 int 30", "65728 bool 1", "65729 string 192.168.1.50", "65730 string 255.255.255.0",
        "65731 string 192.168.1.1", "65732 int 5555", "65733 string 8.8.8.8", "65734 bool 0"}},
      {"ethernet without dns flag",
       LIBPLIX_DT_ETHERNET_INFO,
       {},
       [](P5Sim::RegisterState& s) { s.systemInfo.network["2"].resize(7); },
       {"65727 int 30", "65728 bool 1", "65729 string 192.168.1.50", "65730 string 255.255.255.0",
        "65731 string 192.168.1.1", "65732 int 5555", "65733 string 8.8.8.8"}},
      {"ethernet of six fields",
       LIBPLIX_DT_ETHERNET_INFO,
       {},
       [](P5Sim::RegisterState& s) { s.systemInfo.network["2"].resize(6); },
       {"65727 int 30", "65728 bool 1", "65729 string 192.168.1.50", "65730 string 255.255.255.0",
        "65731 string 192.168.1.1", "65732 int 5555"}},
      {"wifi",
       LIBPLIX_DT_WIFI_INFO,
       {},
       noSetup,
       {"65776 int 45", "65777 bool 0", "65778 string 10.0.0.7", "65779 string 255.0.0.0", "65780 string 10.0.0.1",
        "65781 int 6666"}},
      {"script package", LIBPLIX_DT_SCRIPTS_INFO, {}, noSetup, {"65762 string package", "65763 bytes AB CD"}},
      {"one script",
       LIBPLIX_DT_SCRIPTS_INFO,
       {{LIBPLIX_PARAM_SCRIPT_NUMBER, 3}},
       noSetup,
       {"65762 string s3", "65763 bytes 01 02", "65943 bool 0"}},
      {"mcu",
       LIBPLIX_DT_MCU_INFO,
       {},
       noSetup,
       {"65875 bytes 32 30 31 30", "65876 bytes 03 02 01", "65877 string STM32F4", "65941 string PRN-80",
        "65925 int 15745048", "65926 string W25Q64", "65927 int 8388608", "65928 string FM25V02", "65929 int 32768"}},
      {"mcu answering little",
       LIBPLIX_DT_MCU_INFO,
       {},
       [](P5Sim::RegisterState& s) {
         // Each part of this query answers for itself: with no fields for question "11", the
         // serial number is left out and the part id after it is still expected.
         s.systemInfo.hardware["11"] = {};
         // Two fields are one short of what the flash outputs need. All three are then left out,
         // even those whose own field is present.
         s.systemInfo.dataFlash.resize(2);
         // One field of the two needed, so the memory's name is dropped along with its size.
         s.systemInfo.fram.resize(1);
       },
       {"65876 bytes 03 02 01", "65877 string STM32F4", "65941 string PRN-80"}},
      {"module address", LIBPLIX_DT_MODULE_ADDRESS, {}, noSetup, {"65891 int 12", "65890 int 34"}},
      {"requisites",
       LIBPLIX_DT_CACHE_REQUISITES,
       {},
       noSetup,
       {"65893 string 9999078900012345", "65894 string 0000000001012345", "65895 string 7704211201",
        "65896 string www.nalog.gov.ru", "65629 int 120", "65897 string MN-1"}},
      {"requisites of five",
       LIBPLIX_DT_CACHE_REQUISITES,
       {},
       [](P5Sim::RegisterState& s) { s.info.requisites.resize(5); },
       {"65893 string 9999078900012345", "65894 string 0000000001012345", "65895 string 7704211201",
        "65896 string www.nalog.gov.ru", "65629 int 120"}},
      {"requisites of two",
       LIBPLIX_DT_CACHE_REQUISITES,
       {},
       [](P5Sim::RegisterState& s) { s.info.requisites.resize(2); },
       {}},
  };
  return rows;
}

// The money and document counters.
inline const std::vector<Row>& counterRows() {
  // Nearly all values expected here come from seed(), so these rows hold only for a seeded state.
  // The single row with a setup of its own shortens the sale counters afterwards. When a seeded
  // value changes, look for every row that reads it: the sale counters alone serve four.
  static const std::vector<Row> rows = {
      {"cash", LIBPLIX_DT_CASH_SUM, {}, noSetup, {"65613 double 1500.75"}},
      {"cash in", LIBPLIX_DT_CASHIN_SUM, {}, noSetup, {"65613 double 200"}},
      {"cash ins", LIBPLIX_DT_CASHIN_COUNT, {}, noSetup, {"65625 int 3"}},
      {"cash out", LIBPLIX_DT_CASHOUT_SUM, {}, noSetup, {"65613 double 50.5"}},
      {"cash outs", LIBPLIX_DT_CASHOUT_COUNT, {}, noSetup, {"65625 int 2"}},
      {"non-nullable",
       LIBPLIX_DT_NON_NULLABLE_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL_RETURN}},
       noSetup,
       {"65613 double 999.99"}},
      {"payment cash",
       LIBPLIX_DT_PAYMENT_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL}, {LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_CASH}},
       noSetup,
       {"65613 double 10.5"}},
      {"payment other",
       LIBPLIX_DT_PAYMENT_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL}, {LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_OTHER}},
       noSetup,
       {"65613 double 1"}},
      {"payment 6 of buy return",
       LIBPLIX_DT_PAYMENT_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_BUY_RETURN}, {LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_6}},
       noSetup,
       {"65613 double 77.7"}},
      {"payment 10 of sale",
       LIBPLIX_DT_PAYMENT_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL}, {LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_10}},
       noSetup,
       {"65613 double 10.1"}},
      {"shift tax",
       LIBPLIX_DT_SHIFT_TAX_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_BUY}, {LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_NO}},
       noSetup,
       {"65613 double 6.6"}},
      {"receipt tax",
       LIBPLIX_DT_RECEIPT_TAX_SUM,
       {{LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_VAT10}},
       noSetup,
       {"65613 double 0.2"}},
      {"receipts", LIBPLIX_DT_RECEIPT_COUNT, {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL}}, noSetup, {"65625 int 5"}},
      {"cancelled as receipts",
       LIBPLIX_DT_RECEIPT_COUNT,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_CLOSED}},
       noSetup,
       {"65625 int 2"}},
      {"cancellations", LIBPLIX_DT_CANCELLATION_COUNT_ALL, {}, noSetup, {"65625 int 2"}},
      {"cancelled sum", LIBPLIX_DT_CANCELLATION_SUM_ALL, {}, noSetup, {"65613 double 30.5"}},
      {"shift totals",
       LIBPLIX_DT_SHIFT_TOTALS,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL}},
       noSetup,
       {"65613 double 11.75"}},
      {"shift totals of one field",
       LIBPLIX_DT_SHIFT_TOTALS,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL}},
       [](P5Sim::RegisterState& s) { s.info.shiftCounters["1"] = {"5"}; },
       {"65613 double 0"}},
      {"department 3 of buy",
       LIBPLIX_DT_DEPARTMENT_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_BUY}, {LIBPLIX_PARAM_DEPARTMENT, 3}},
       noSetup,
       {"65613 double 33.3"}},
      {"department 0 shares slot 0",
       LIBPLIX_DT_DEPARTMENT_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL}, {LIBPLIX_PARAM_DEPARTMENT, 0}},
       noSetup,
       {"65613 double 1.25"}},
      {"department 1 shares slot 0",
       LIBPLIX_DT_DEPARTMENT_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL}, {LIBPLIX_PARAM_DEPARTMENT, 1}},
       noSetup,
       {"65613 double 1.25"}},
  };
  return rows;
}

}  // namespace DeviceDataCases
