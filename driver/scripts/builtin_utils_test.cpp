// The shared module of the built-in task scripts: its value tables, the
// parsers over them and its small pure functions, run in a script context.
#include <string>

#include <gtest/gtest.h>

#include "driver/scripts/script_engine_test_support.h"
#include "driver/scripts/zone_scope_test_util.h"

namespace Plix10::Scripts {
namespace {

using Testing::ScriptContextTest;

// Runs short script bodies against the shared module. The tables and parsers are reached through
// `u`, and each body returns a value that comes back as text for comparison, arrays in their JSON
// form.
class UtilsModule : public ScriptContextTest {
 protected:
  std::wstring run(const std::wstring& body) {
    // The context is made on first use and kept, so later calls within one test run in the same
    // context instead of building a new one.
    if (!context_) context_ = make();
    return exec(*context_, L"var u = require('plix10_utils');" + body);
  }

 private:
  std::unique_ptr<Context> context_;
};

// The size catches an entry added or lost, and the sampled entries catch a changed value. Sizes
// count keys, not distinct values: vat0 and 0 are two keys of TAX_TYPES for the value 5, as are
// composite and pay of PAYMENT_OBJECTS for 12.
TEST_F(UtilsModule, EveryTableIsCompleteWithItsValues) {
  struct Case {
    const wchar_t* table;
    int size;
    const wchar_t* entries;  // a few entries, as "key=value" joined with ","
    const wchar_t* want;
  };
  const Case kCases[] = {
      {L"FFD_VERSIONS", 3, L"['1.05','1.1','1.2']", L"[105,110,120]"},
      {L"TAXATION_TYPES", 5, L"['osn','usnIncomeOutcome','esn','patent']", L"[1,4,16,32]"},
      {L"AGENT_TYPES", 7, L"['bankPayingAgent','attorney','another']", L"[1,16,64]"},
      {L"TAX_TYPES", 27, L"['none','vat0','0','vat20','20','vat122','vat5','vat7']", L"[6,5,5,7,7,14,9,10]"},
      {L"CORRECTION_TYPES", 4, L"['sellCorrection','buyReturnCorrection']", L"[7,10]"},
      {L"RECEIPT_TYPES", 4, L"['sell','sellReturn','buy','buyReturn']", L"[1,2,4,5]"},
      {L"PAYMENT_TYPES", 5, L"['cash','electronically','other']", L"[0,1,4]"},
      {L"PAYMENT_METHODS", 7, L"['fullPrepayment','creditPayment']", L"[1,7]"},
      {L"PAYMENT_OBJECTS", 34,
       L"['composite','pay','insuranceContributions','otherContributions','resortFee','touristTax','fundsIssuance',"
       L"'exciseWithoutMarking','commodityWithMarking']",
       L"[12,12,16,16,18,18,27,30,33]"},
      {L"MARKING_CODE_TYPES", 3, L"['other','egais30']", L"[0,2]"},
      {L"MARKING_CODE_TYPES_1_2", 7, L"['auto','imcUnrecognized','imcVerifyCode4']", L"[256,0,5]"},
      {L"MARKING_ESTIMATED_STATUS", 7, L"['itemPieceSold','itemStatusUnchanged']", L"[1,255]"},
      {L"ITEM_UNITS", 24, L"['piece','gram','gkal','terabyte','otherUnits']", L"[0,10,51,83,255]"},
      {L"MARKING_OPERATOR_ITEM_STATUS", 3, L"['itemSaleStopped']", L"[3]"},
      {L"MARKING_FN_CHECK_ERROR_REASON", 5, L"['checked','noGS1','other']", L"[0,3,4]"},
      {L"MARKING_OPERATOR_RESPONSE_RESULT", 3, L"['unrecognized']", L"[2]"},
      {L"MARKING_MODE_CHECKING_STATUS", 5, L"['blocked','receivedImcStatus']", L"[0,4]"},
      {L"NOTICE_FREE_MEMORY", 5, L"['less50','outOfMemory']", L"[0,4]"},
      {L"MARK_CHECKING_STATUS_IN_CASH", 4, L"['notExecuted','recievedResult']", L"[0,3]"},
      {L"MARK_CHECKING_TYPE_IN_CASH", 5, L"['modeStandAlone','notFormRequest']", L"[0,4]"},
      {L"MARK_CHECKING_STAGE_IN_CASH", 8, L"['waitForTask','waitForRepeat']", L"[0,7]"},
      {L"REGISTRATION_POSITION_FORM", 3, L"['electronicAndPrint','onlyPrint']", L"[0,2]"},
  };
  for (const Case& c : kCases) {
    const std::wstring table = std::wstring(L"u.") + c.table;
    EXPECT_EQ(run(L"return Object.keys(" + table + L").length;"), std::to_wstring(c.size)) << c.table;
    // Looks the sampled names up in order. A name missing from the table would leave a gap in the
    // array, so it fails the comparison too.
    EXPECT_EQ(run(L"return " + std::wstring(c.entries) + L".map(function (k) { return " + table + L"[k]; });"), c.want)
        << c.table;
  }
}

// A parser looks for the text among its table's names before reading it as a number. '20' is a
// name in TAX_TYPES and gives 7, while '9' is not and gives 9. Leading spaces and trailing letters
// are tolerated in a number, but text without leading digits gives undefined. 'toString' is
// refused although every plain script object inherits it, so inherited properties must not count
// as names.
TEST_F(UtilsModule, ParsersTakeNamesThenLeadingIntegers) {
  struct Case {
    const wchar_t* call;
    const wchar_t* want;
  };
  // The reverse lookup compares without converting types: the number 5 finds vat0, while the
  // string '5' finds nothing and gives an empty string. Where two names share a value, the
  // expected one is fixed here: vat0 rather than 0, composite rather than pay. A driver error
  // without a name, such as 420, shows as null in the JSON.
  const Case kCases[] = {
      {L"u.parseTaxType('vat20')", L"7"},
      {L"u.parseTaxType('20')", L"7"},
      {L"u.parseTaxType('9')", L"9"},
      {L"u.parseTaxType('  9x')", L"9"},
      {L"u.parseTaxType(9.7)", L"9"},
      // A number's integer part is cut toward zero, not floored.
      {L"u.parseTaxType(-2.5)", L"-2"},
      {L"u.parsePaymentMethod(-0.5)", L"0"},
      {L"u.parseTaxType(-3)", L"-3"},
      {L"u.parseTaxType(Infinity)", L"undefined"},
      {L"u.parseTaxType('abc')", L"undefined"},
      {L"u.parseTaxType('')", L"undefined"},
      {L"u.parseTaxType(undefined)", L"undefined"},
      {L"u.parsePaymentType('electronically')", L"1"},
      {L"u.parsePaymentMethod('fullPayment')", L"4"},
      {L"u.parsePaymentMethod('7x')", L"7"},
      {L"u.parsePaymentObject('touristTax')", L"18"},
      {L"u.parsePaymentObject('toString')", L"undefined"},
      {L"u.parseMarkingCodeType('egais20')", L"1"},
      {L"u.parseMarkingCodeTypeFfd_1_2('auto')", L"256"},
      {L"u.parseMarkingEstimatedStatus('itemDrySold')", L"6"},
      {L"u.parseItemUnits('liter')", L"41"},
      {L"u.makeDotPath('phones[0]', '')", L"phones[0]"},
      {L"u.makeDotPath('agentInfo', 'phones[1]')", L"agentInfo.phones[1]"},
      {L"u.makeDotPath('a', undefined)", L"a"},
      {L"u.extractKeyValue(u.TAX_TYPES, 5)", L"vat0"},
      {L"u.extractKeyValue(u.TAX_TYPES, '5')", L""},
      {L"u.extractKeyValue(u.PAYMENT_OBJECTS, 12)", L"composite"},
      {L"[81, 12, 34, 68, 175, 174, 32, 176, 177, 173, 151].every(u.isNormalCancelError)", L"true"},
      {L"[0, 1, 2, 3, 123, 178, 501].some(u.isNormalCancelError)", L"false"},
      {L"JSON.stringify(u.driverErrorObject(411, 'нет связи'))",
       L"{\"code\":411,\"description\":\"нет связи\",\"error\":\"serverNoConnect\"}"},
      {L"JSON.stringify([401, 403, 410, 421, 422, 420].map(function (c) { return u.driverErrorObject(c, '').error; }))",
       L"[\"imcCheckIsRun\",\"imcCheckBreak\",\"imcCheckWrongState\",\"responseTimeout\",\"noImcInTable\",null]"},
  };
  // String() makes undefined comparable as text. It also writes negative zero as 0, so the row for
  // -0.5 does not tell the two zeros apart.
  for (const Case& c : kCases) EXPECT_EQ(run(std::wstring(L"return String(") + c.call + L");"), c.want) << c.call;
}

// The date's fields are the register's wall clock (UTC getters); only the
// suffix comes from the host's zone.
TEST_F(UtilsModule, IsoDatesCarryTheHostOffset) {
  struct Case {
    const char* zone;
    const wchar_t* date;
    const wchar_t* want;
  };
  // Zone strings of this form count hours west of UTC, so their sign is the reverse of the suffix:
  // XYZ-3 gives +03:00 and XYZ+5:30 gives -05:30. Script months start at 0, so month 2 is March.
  // The year is written without padding, as 999 shows.
  const Case kCases[] = {
      {"XYZ-3", L"Date.UTC(2021, 2, 4, 5, 6, 7)", L"2021-03-04T05:06:07+03:00"},
      {"XYZ+5:30", L"Date.UTC(2021, 11, 31, 23, 59, 59)", L"2021-12-31T23:59:59-05:30"},
      {"UTC0", L"0", L"1970-01-01T00:00:00+00:00"},
      {"XYZ-3", L"Date.UTC(999, 0, 2, 3, 4, 5)", L"999-01-02T03:04:05+03:00"},
  };
  for (const Case& c : kCases) {
    // Must be in place before the script runs and last until it returns. The context is kept from
    // row to row, so the offset has to follow the zone set for the current row, not the one in
    // force when the context was made.
    Plix10::Testing::ZoneScope zone(c.zone);
    EXPECT_EQ(run(std::wstring(L"return u.dateToIsoString(new Date(") + c.date + L"));"), c.want) << c.zone;
  }
}

}  // namespace
}  // namespace Plix10::Scripts
