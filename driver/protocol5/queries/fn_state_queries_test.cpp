// The fiscal-storage query's data types about the storage and its
// exchanges, each against the simulated register: the exact outputs in
// order, with their kinds, from the listed fields and block bytes.
#include <functional>

#include <gtest/gtest.h>

#include "driver/protocol5/link/device_errors.h"
#include "driver/protocol5/queries/fn_query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

using P5Sim::Bytes;

// The same moment reaches the query in two encodings: the bytes 26, 1, 15, 10, 30 from the storage
// and the text 150126103000 from the register. Both must decode to this one number.
constexpr time_t k150126_1030 = 1768473000;  // 2026-01-15 10:30
constexpr time_t k150127 = 1799971200;       // 2027-01-15 00:00

// Fixture for the whole file. The counters it answers come back in the cases below: shift number
// 7, last document 42, receipt number 3 and 9 documents in the shift. Changing one of them means
// changing the expected lines too.
class FnStateQueryTest : public FnQueryRig {
 protected:
  void SetUp() override {
    FnQueryRig::SetUp();
    start();
    // The register's counters: shift, last document, receipt, documents
    // in the shift. Another layer of the register answers them.
    layer.answer(kFiscal, "11", {bytes("7"), bytes("42"), bytes("3"), bytes("9")});
  }
};

// One query and its full expected output. An empty setup means the simulator's default state is
// queried as it is. Since want is compared as a whole list, a missing, extra or reordered output
// fails the case.
struct Case {
  const char* name;
  uint32_t dataType;
  std::function<void(FnStateQueryTest&)> setup;
  Lines want;
};

TEST_F(FnStateQueryTest, EachDataTypeAppendsItsOutputsInOrder) {
  // Text of code 0, which the four-field errors case expects as the storage error text. The texts
  // come from the driver's own tables, so the cases check which table and code are used, not the
  // wording.
  const std::wstring noErrors = fnErrorText_50(0);
  const Case kCases[] = {
      {"exchange status",
       LIBPLIX_FNDT_OFD_EXCHANGE_STATUS,
       [](FnStateQueryTest& t) {
         t.storage([](P5Sim::FiscalStorage& s) {
           s.queries.exchangeStatus = 0x05;
           s.queries.operatorMessageRead = true;
           // The two bytes differ, so byte order is checked as well: 0x0102 is 258, while a
           // reversed read would give 513. The document number below uses four different bytes for
           // the same reason.
           s.queries.unsentDocuments = 0x0102;
           s.queries.firstUnsentDocument = 0x01020304;
           // Year without the century, month, day, hour and minute, five bytes without seconds.
           // The case expects them as k150126_1030.
           const uint8_t when[5] = {26, 1, 15, 10, 30};
           std::copy(when, when + 5, s.queries.firstUnsentDateTime);
         });
       },
       {num(LIBPLIX_PARAM_OFD_EXCHANGE_STATUS, 5), flag(LIBPLIX_PARAM_OFD_MESSAGE_READ, true),
        num(LIBPLIX_PARAM_DOCUMENTS_COUNT, 0x0102), num(LIBPLIX_PARAM_DOCUMENT_NUMBER, 0x01020304),
        at(LIBPLIX_PARAM_DATE_TIME, k150126_1030), at(LIBPLIX_PARAM_LAST_SUCCESSFUL_OKP, 1768382100)}},
      {"no unsent document: zero date",
       LIBPLIX_FNDT_OFD_EXCHANGE_STATUS,
       nullptr,
       {num(LIBPLIX_PARAM_OFD_EXCHANGE_STATUS, 0), flag(LIBPLIX_PARAM_OFD_MESSAGE_READ, false),
        num(LIBPLIX_PARAM_DOCUMENTS_COUNT, 0), num(LIBPLIX_PARAM_DOCUMENT_NUMBER, 0), at(LIBPLIX_PARAM_DATE_TIME, 0),
        at(LIBPLIX_PARAM_LAST_SUCCESSFUL_OKP, 1768382100)}},
      {"storage info with keys server",
       LIBPLIX_FNDT_FN_INFO,
       [](FnStateQueryTest& t) { t.storage([](P5Sim::FiscalStorage& s) { s.status.warnings = 0x8B; }); },
       {num(LIBPLIX_PARAM_FN_FLAGS, 0x8B), num(LIBPLIX_PARAM_FN_STATE, 3),
        flag(LIBPLIX_PARAM_FN_NEED_REPLACEMENT, true), flag(LIBPLIX_PARAM_FN_RESOURCE_EXHAUSTED, true),
        flag(LIBPLIX_PARAM_FN_MEMORY_OVERFLOW, false), flag(LIBPLIX_PARAM_FN_OFD_TIMEOUT, true),
        flag(LIBPLIX_PARAM_FN_CRITICAL_ERROR, true), text(LIBPLIX_PARAM_SERIAL_NUMBER, L"9999078900012345"),
        text(LIBPLIX_PARAM_FN_VERSION, L"FN-FW 2.0.17    "), num(LIBPLIX_PARAM_FN_TYPE, 1),
        text(LIBPLIX_PARAM_FN_EXECUTION, L"FN-1.2 ККТ"), flag(LIBPLIX_PARAM_FN_CONTAINS_KEYS_UPDATER_SERVER_URI, true),
        text(LIBPLIX_PARAM_FN_KEYS_UPDATER_SERVER_URI, L"keys.test:7790")}},
      {"debug storage without keys server",
       LIBPLIX_FNDT_FN_INFO,
       [](FnStateQueryTest& t) {
         // Two independent changes to the storage info answer. Clearing release turns FN_TYPE from
         // 1 to 0, and text "6" set to "0" turns the keys server flag false. With that flag false
         // the server address is left out altogether, so twelve outputs are expected instead of
         // thirteen.
         t.storage([](P5Sim::FiscalStorage& s) { s.queries.release = false; });
         t.reports([](P5Sim::FnReports& r) { r.storageTexts["6"] = bytes("0"); });
       },
       {num(LIBPLIX_PARAM_FN_FLAGS, 0), num(LIBPLIX_PARAM_FN_STATE, 3), flag(LIBPLIX_PARAM_FN_NEED_REPLACEMENT, false),
        flag(LIBPLIX_PARAM_FN_RESOURCE_EXHAUSTED, false), flag(LIBPLIX_PARAM_FN_MEMORY_OVERFLOW, false),
        flag(LIBPLIX_PARAM_FN_OFD_TIMEOUT, false), flag(LIBPLIX_PARAM_FN_CRITICAL_ERROR, false),
        text(LIBPLIX_PARAM_SERIAL_NUMBER, L"9999078900012345"), text(LIBPLIX_PARAM_FN_VERSION, L"FN-FW 2.0.17    "),
        num(LIBPLIX_PARAM_FN_TYPE, 0), text(LIBPLIX_PARAM_FN_EXECUTION, L"FN-1.2 ККТ"),
        flag(LIBPLIX_PARAM_FN_CONTAINS_KEYS_UPDATER_SERVER_URI, false)}},
      {"last registration",
       LIBPLIX_FNDT_LAST_REGISTRATION,
       nullptr,
       {num(LIBPLIX_PARAM_REGISTRATIONS_COUNT, 1), at(LIBPLIX_PARAM_DATE_TIME, k150126_1030),
        num(LIBPLIX_PARAM_DOCUMENT_NUMBER, 1)}},
      {"last document",
       LIBPLIX_FNDT_LAST_DOCUMENT,
       [](FnStateQueryTest& t) {
         // The date text carries seconds here, so the expected time is 1768473045, 45 seconds
         // after k150126_1030. The fiscal sign stays text and keeps its leading zeros. Document
         // number 42 does not come from this answer but from the counters set in SetUp.
         t.reports([](P5Sim::FnReports& r) { r.lastDocument = {bytes("150126103045"), bytes("0000012345")}; });
       },
       {num(LIBPLIX_PARAM_DOCUMENT_NUMBER, 42), at(LIBPLIX_PARAM_DATE_TIME, 1768473045),
        text(LIBPLIX_PARAM_FISCAL_SIGN, L"0000012345")}},
      {"shift",
       LIBPLIX_FNDT_SHIFT,
       nullptr,
       {num(LIBPLIX_PARAM_SHIFT_NUMBER, 7), num(LIBPLIX_PARAM_RECEIPT_NUMBER, 3)}},
      {"validity",
       LIBPLIX_FNDT_VALIDITY,
       nullptr,
       {num(LIBPLIX_PARAM_REGISTRATIONS_REMAIN, 29), at(LIBPLIX_PARAM_DATE_TIME, k150127),
        num(LIBPLIX_PARAM_REGISTRATIONS_COUNT, 1)}},
      {"documents in the shift",
       LIBPLIX_FNDT_DOCUMENTS_COUNT_IN_SHIFT,
       nullptr,
       {num(LIBPLIX_PARAM_DOCUMENTS_COUNT, 9)}},
      {"errors, four fields",
       LIBPLIX_FNDT_ERRORS,
       nullptr,
       {at(LIBPLIX_PARAM_DATE_TIME, k150126_1030), num(LIBPLIX_PARAM_NETWORK_ERROR, 0),
        text(LIBPLIX_PARAM_NETWORK_ERROR_TEXT, networkErrorText_50(0)), num(LIBPLIX_PARAM_OFD_ERROR, 0),
        text(LIBPLIX_PARAM_OFD_ERROR_TEXT, ofdErrorText_50(0)), num(LIBPLIX_PARAM_FN_ERROR, 0),
        text(LIBPLIX_PARAM_FN_ERROR_TEXT, noErrors)}},
      {"errors, eight fields",
       LIBPLIX_FNDT_ERRORS,
       [](FnStateQueryTest& t) {
         t.reports([](P5Sim::FnReports& r) {
           // The longer answer adds three outputs to the seven of the four-field one: document
           // number, command code and the empty-data flag. A document number of -1 is expected as
           // 0, and the fields 9 and 3 at the end give no numbers of their own.
           r.operatorErrors = {bytes("150126103000"), bytes("1"),  bytes("2"), bytes("3"),
                               bytes("-1"),           bytes("48"), bytes("9"), bytes("3")};
         });
       },
       {at(LIBPLIX_PARAM_DATE_TIME, k150126_1030), num(LIBPLIX_PARAM_NETWORK_ERROR, 1),
        text(LIBPLIX_PARAM_NETWORK_ERROR_TEXT, networkErrorText_50(1)), num(LIBPLIX_PARAM_OFD_ERROR, 2),
        text(LIBPLIX_PARAM_OFD_ERROR_TEXT, ofdErrorText_50(2)), num(LIBPLIX_PARAM_FN_ERROR, 3),
        text(LIBPLIX_PARAM_FN_ERROR_TEXT, fnErrorText_50(3)), num(LIBPLIX_PARAM_DOCUMENT_NUMBER, 0),
        num(LIBPLIX_PARAM_COMMAND_CODE, 48), flag(LIBPLIX_PARAM_DATA_FOR_SEND_IS_EMPTY, true)}},
      {"marking errors",
       LIBPLIX_FNDT_ISM_ERRORS,
       [](FnStateQueryTest& t) {
         t.reports([](P5Sim::FnReports& r) {
           // The document number 77 passes through unchanged here, unlike the -1 of the case
           // above. The text of error 5 is expected from ofdErrorText_50, the table the OFD errors
           // use too.
           r.markingErrors = {bytes("150126103000"), bytes("4"), bytes("5"), bytes("6"), bytes("77"), bytes("49")};
         });
       },
       {at(LIBPLIX_PARAM_DATE_TIME, k150126_1030), num(LIBPLIX_PARAM_NETWORK_ERROR, 4),
        text(LIBPLIX_PARAM_NETWORK_ERROR_TEXT, networkErrorText_50(4)), num(LIBPLIX_PARAM_ISM_ERROR, 5),
        text(LIBPLIX_PARAM_ISM_ERROR_TEXT, ofdErrorText_50(5)), num(LIBPLIX_PARAM_FN_ERROR, 6),
        text(LIBPLIX_PARAM_FN_ERROR_TEXT, fnErrorText_50(6)), num(LIBPLIX_PARAM_DOCUMENT_NUMBER, 77),
        num(LIBPLIX_PARAM_COMMAND_CODE, 49)}},
      {"error detail", LIBPLIX_FNDT_ERROR_DETAIL, nullptr, {line(LIBPLIX_PARAM_FN_ERROR_DATA, L"arr 01 02 03")}},
      {"free memory",
       LIBPLIX_FNDT_FREE_MEMORY,
       [](FnStateQueryTest& t) {
         t.storage([](P5Sim::FiscalStorage& s) {
           // Two four-byte numbers, low byte first: 70 11 01 00 is 0x00011170, or 70000, and 10 27
           // 00 00 is 0x2710, or 10000. The first one needs more than 16 bits, so a two-byte read
           // would return 4464 and fail.
           s.queries.blocks[0x3D] = {0x70, 0x11, 0x01, 0x00, 0x10, 0x27, 0x00, 0x00};
         });
       },
       {num(LIBPLIX_PARAM_DOCUMENTS_COUNT, 70000), num(LIBPLIX_PARAM_FREE_MEMORY, 10000)}},
      {"marking exchange",
       LIBPLIX_FNDT_ISM_EXCHANGE_STATUS,
       [](FnStateQueryTest& t) {
         t.reports([](P5Sim::FnReports& r) { r.markingExchange = {bytes("3"), bytes("150126103000"), bytes("21")}; });
       },
       {num(LIBPLIX_PARAM_DOCUMENTS_COUNT, 3), at(LIBPLIX_PARAM_DATE_TIME, k150126_1030),
        num(LIBPLIX_PARAM_DOCUMENT_NUMBER, 21)}},
      {"marking mode",
       LIBPLIX_FNDT_MARKING_MODE_STATUS,
       nullptr,
       {num(LIBPLIX_PARAM_MARKING_MODE_CHECKING_STATUS, 1), num(LIBPLIX_PARAM_MARK_CHECKING_COUNT, 2),
        num(LIBPLIX_PARAM_MARK_SOLD_COUNT, 3), flag(LIBPLIX_PARAM_NOTICE_IS_BEGIN, true),
        num(LIBPLIX_PARAM_NOTICE_FREE_MEMORY, 4096), num(LIBPLIX_PARAM_NOTICE_COUNT, 5),
        num(LIBPLIX_PARAM_MARK_CHECKING_STATUS_IN_CASH, 0), num(LIBPLIX_PARAM_MARK_CHECKING_TYPE_IN_CASH, 1),
        num(LIBPLIX_PARAM_MARK_CHECKING_STAGE_IN_CASH, 2)}},
      {"mark times, four fields",
       LIBPLIX_FNDT_CHECK_MARK_TIME,
       nullptr,
       {num(LIBPLIX_PARAM_FN_CHECK_MARK_TIME, 10), num(LIBPLIX_PARAM_SENDING_MARK_TIME, 20),
        num(LIBPLIX_PARAM_MARKING_SERVER_EXCHANGE_TIME, 30), num(LIBPLIX_PARAM_FULL_SENDING_MARK_TIME, 40)}},
      {"mark times, three fields",
       LIBPLIX_FNDT_CHECK_MARK_TIME,
       [](FnStateQueryTest& t) {
         // The meaning of a field depends on how many there are. With four, the second is the
         // sending time and the fourth the full time; with three, the first and second take those
         // roles. The third value, 33, is expected nowhere.
         t.reports([](P5Sim::FnReports& r) { r.markingTimes = {bytes("11"), bytes("22"), bytes("33")}; });
       },
       {num(LIBPLIX_PARAM_SENDING_MARK_TIME, 11), num(LIBPLIX_PARAM_FULL_SENDING_MARK_TIME, 22)}},
      {"receipt size, eight bytes",
       LIBPLIX_FNDT_RECEIPT_SIZE,
       nullptr,
       {num(LIBPLIX_PARAM_MARK_SIZE, 1000 + 2048), num(LIBPLIX_PARAM_RECEIPT_SIZE, 10000 + 2048)}},
      {"receipt size, four zero bytes",
       LIBPLIX_FNDT_RECEIPT_SIZE,
       [](FnStateQueryTest& t) {
         // A four-byte block holds no mark size, so only the receipt size is expected. The 2048 is
         // added even to zero, just as the eight-byte case expects 10000 + 2048.
         t.storage([](P5Sim::FiscalStorage& s) { s.queries.receiptSizeBlock = {0, 0, 0, 0}; });
       },
       {num(LIBPLIX_PARAM_RECEIPT_SIZE, 2048)}},
      {"receipt size, seven bytes",
       LIBPLIX_FNDT_RECEIPT_SIZE,
       [](FnStateQueryTest& t) {
         // Seven bytes are too few for a second four-byte number, so the block counts as the short
         // form. The size is 1 + 2048 = 2049 and the three trailing 9s must leave no trace in the
         // output.
         t.storage([](P5Sim::FiscalStorage& s) { s.queries.receiptSizeBlock = {1, 0, 0, 0, 9, 9, 9}; });
       },
       {num(LIBPLIX_PARAM_RECEIPT_SIZE, 2049)}},
      {"notices",
       LIBPLIX_FNDT_NOTIFICATION_STATUS,
       nullptr,
       {num(LIBPLIX_PARAM_DOCUMENTS_COUNT, 2), num(LIBPLIX_PARAM_DOCUMENT_NUMBER, 17)}},
      {"keys update",
       LIBPLIX_FNDT_FNM_KEYS_UPDATE_DATE_TIME,
       nullptr,
       {at(LIBPLIX_PARAM_LAST_ATTEMPTION_FNM_UPDATE_KEYS_DATE_TIME, 1768381200),
        at(LIBPLIX_PARAM_LAST_SUCCESS_FNM_UPDATE_KEYS_DATE_TIME, 1768382100)}},
  };
  // All cases run against one simulated register, so each pass first puts the reports, the query
  // blocks and the warnings back to their defaults. Without that, a case with an empty setup would
  // see what an earlier case left behind.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    P5Sim::FnReports defaults;
    reports([&defaults](P5Sim::FnReports& r) { r = defaults; });
    storage([](P5Sim::FiscalStorage& s) {
      // Replacing the whole structure also drops entries added to blocks, such as the 0x3D block
      // of the free memory case.
      s.queries = P5Sim::FnQueryBlocks();
      // The warnings live outside queries and need their own reset. The storage info case leaves
      // 0x8B here, while the debug storage case after it expects flags of 0 and five false
      // warnings.
      s.status.warnings = 0;
    });
    // A case built with nullptr holds an empty std::function, and calling that would throw
    // std::bad_function_call.
    if (c.setup) c.setup(*this);
    EXPECT_EQ(run(c.dataType), c.want);
  }
}

TEST_F(FnStateQueryTest, FfdVersionsComeFromTheRegisterAndTheStorage) {
  // The answer fields are version codes: the device's highest, the storage's version in use, the
  // device's version in use, and optionally a fourth that comes out as LIBPLIX_PARAM_VERSION.
  // There -2 is expected as the unsigned 0xFFFFFFFE. A storage code of 9, outside the known codes,
  // is expected as 110.
  struct FfdCase {
    std::vector<std::string> answer;
    uint8_t storageMaxCode;
    Lines tail;  // outputs after the fixed date-time and minimum
    bool asksStorage;
  };
  const FfdCase kCases[] = {
      // Device 1.1, storage 1.1 in use 1.1: the storage names its highest.
      {{"4", "3", "3"},
       4,
       {num(LIBPLIX_PARAM_DEVICE_MAX_FFD_VERSION, 120), num(LIBPLIX_PARAM_FN_MAX_FFD_VERSION, 120)},
       true},
      {{"4", "4", "4", "-2"},
       9,
       {num(LIBPLIX_PARAM_DEVICE_MAX_FFD_VERSION, 120), num(LIBPLIX_PARAM_VERSION, 0xFFFFFFFE),
        num(LIBPLIX_PARAM_FN_MAX_FFD_VERSION, 110)},
       true},
      // A storage of 1.05 does not know the command: 1.05 is its highest.
      {{"2", "2", "2"},
       4,
       {num(LIBPLIX_PARAM_DEVICE_MAX_FFD_VERSION, 105), num(LIBPLIX_PARAM_FN_MAX_FFD_VERSION, 105)},
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.answer[1]);
    std::vector<Bytes> fields;
    for (const auto& f : c.answer) fields.push_back(bytes(f));
    layer.answer(kFiscal, "34", fields);
    storage([&c](P5Sim::FiscalStorage& s) {
      s.queries.maxFfdCode = c.storageMaxCode;
      // Drops the calls recorded by earlier passes. The last case expects no 0x3A call at all,
      // which would fail if those of the first two were still counted.
      s.calls.clear();
    });
    // Turns the version code in field i into the number the driver reports, for example "3" into
    // 110. Only codes 0 to 4 have an entry, so it must not be used on the fourth field, which can
    // hold -2.
    const auto code = [&c](size_t i) -> uint32_t {
      static const uint32_t kVersions[] = {0, 100, 105, 110, 120};
      return kVersions[std::stoi(c.answer[i])];
    };
    // Field 2 is expected twice, as the device's version and as the plain FFD version, while field
    // 1 gives the storage's. In the first case they are all 110.
    Lines want = {num(LIBPLIX_PARAM_DEVICE_FFD_VERSION, code(2)), num(LIBPLIX_PARAM_FN_FFD_VERSION, code(1)),
                  num(LIBPLIX_PARAM_FFD_VERSION, code(2)), at(LIBPLIX_PARAM_DATE_TIME, 1490054400),
                  num(LIBPLIX_PARAM_DEVICE_MIN_FFD_VERSION, 105)};
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(run(LIBPLIX_FNDT_FFD_VERSIONS), want);
    EXPECT_EQ(fnCalls(0x3A).size(), c.asksStorage ? 1u : 0u);
  }
  // The versions are read for the caller only; the cached version in use
  // is neither read nor filled here.
  const size_t asked = sent("34");
  // Asking for the version after the query must send "34" once more. Had the query filled the
  // cache, this call would be answered from it and the count would stay at asked.
  device->ffdVersion();
  EXPECT_EQ(sent("34"), asked + 1);
}

TEST_F(FnStateQueryTest, ValidityDaysAsksForTheGivenDate) {
  OwnedList in;
  in.addTime(LIBPLIX_PARAM_DATE_TIME, 1769904000);  // 2026-02-01
  EXPECT_EQ(run(LIBPLIX_FNDT_VALIDITY_DAYS, in), Lines{num(LIBPLIX_PARAM_FN_DAYS_REMAIN, 400)});
  // The date goes out as year without the century, month, day, hour and minute. The given time is
  // midnight, so the last two bytes are zero.
  EXPECT_EQ(fnCalls(0x3B), (std::vector<Bytes>{{26, 2, 1, 0, 0}}));
}

TEST_F(FnStateQueryTest, TotalsFollowTheStoredReceipts) {
  // Builds a document paid with 100 kopecks electronically and the rest in cash, so 20000 splits
  // into 199 and 1 rouble. The sum must be at least 100, as the unsigned subtraction would wrap
  // below that.
  const auto receipt = [](uint8_t type, uint8_t operation, uint64_t sum, uint16_t shift) {
    P5Sim::FnDocument document;
    document.type = type;
    document.operation = operation;
    document.sum = sum;
    document.shiftNumber = shift;
    document.payments = {{0, sum - 100}, {1, 100}};
    return document;
  };
  // Shift 2 is made the current one, so the first receipt, from shift 1, counts only in the
  // running totals. The return has operation 2 and must stay out of the sell totals; type 31 must
  // appear among the corrections only.
  storage([](P5Sim::FiscalStorage& s) { s.shift.number = 2; });
  store(receipt(3, 1, 10050, 1));
  store(receipt(3, 1, 20000, 2));
  store(receipt(3, 2, 500, 2));
  store(receipt(31, 1, 777, 2));
  struct TotalsCase {
    uint32_t counters;
    uint32_t receipts;
    const wchar_t* sum;
    const wchar_t* cash;
    const wchar_t* electronic;
  };
  // The shift holds one sale, 200 roubles. The running totals add the 100.50 of shift 1: 300.5 in
  // all, with 99.5 + 199 = 298.5 in cash and 1 + 1 = 2 electronically.
  const TotalsCase kCases[] = {{LIBPLIX_FNCT_SHIFT, 1, L"200", L"199", L"1"},
                               {LIBPLIX_FNCT_NON_NULLABLE, 2, L"300.5", L"298.5", L"2"}};
  for (const auto& c : kCases) {
    OwnedList in;
    in.add(LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL).add(LIBPLIX_PARAM_FN_COUNTERS_TYPE, c.counters);
    const Lines out = run(LIBPLIX_FNDT_TOTALS, in);
    // One receipt count, twelve sums, a correction count and a correction sum make fifteen. This
    // is an ASSERT because the checks below index up to 14, and a shorter list would be read past
    // its end.
    ASSERT_EQ(out.size(), 15u);
    EXPECT_EQ(out[0], num(LIBPLIX_PARAM_RECEIPTS_COUNT, c.receipts));
    EXPECT_EQ(out[1], money(LIBPLIX_PARAM_RECEIPTS_SUM, c.sum));
    EXPECT_EQ(out[2], money(LIBPLIX_PARAM_PAYMENTS_SUM_CASH, c.cash));
    EXPECT_EQ(out[3], money(LIBPLIX_PARAM_PAYMENTS_SUM_ELECTRONICALLY, c.electronic));
    EXPECT_EQ(out[4], money(LIBPLIX_PARAM_PAYMENTS_SUM_PREPAID, L"0"));
    EXPECT_EQ(out[12], money(LIBPLIX_PARAM_TAXES_SUM_VAT110, L"0"));
    EXPECT_EQ(out[13], num(LIBPLIX_PARAM_CORRECTIONS_COUNT, 1));
    EXPECT_EQ(out[14], money(LIBPLIX_PARAM_CORRECTIONS_SUM, L"7.77"));
  }
  // The arguments are the counters type and then the operation code, where 1 stands for a sale.
  // The order of the calls follows the two cases.
  EXPECT_EQ(fnCalls(0x38), (std::vector<Bytes>{{0, 1}, {1, 1}}));

  // Six-byte sums: the top byte counts.
  storage([](P5Sim::FiscalStorage& s) {
    // The block needs 86 bytes: 4 for the count, 12 sums of 6, then 4 and 6 for the corrections.
    // Byte 4 + 5 is the highest of the first sum, so 2^40 = 1099511627776 kopecks reads as
    // 10995116277.76 roubles.
    Bytes block(86, 0);
    block[4 + 5] = 0x01;  // 2^40 kopecks
    s.queries.blocks[0x38] = block;
  });
  OwnedList in;
  in.add(LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_BUY_RETURN).add(LIBPLIX_PARAM_FN_COUNTERS_TYPE, 0);
  EXPECT_EQ(run(LIBPLIX_FNDT_TOTALS, in)[1], money(LIBPLIX_PARAM_RECEIPTS_SUM, L"10995116277.76"));
  EXPECT_EQ(fnCalls(0x38).back(), (Bytes{0, 4}));
}

TEST_F(FnStateQueryTest, RefusalsComeBeforeAnyCommand) {
  // A query that must fail on its inputs alone. Error 8 is expected for a missing input and 48 for
  // a receipt type that has no operation code, such as a correction.
  struct Refusal {
    const char* name;
    uint32_t dataType;
    std::function<void(OwnedList&)> inputs;
    int error;
  };
  const Refusal kCases[] = {
      {"tag value without a tag", LIBPLIX_FNDT_TAG_VALUE, [](OwnedList&) {}, 8},
      {"days without a date", LIBPLIX_FNDT_VALIDITY_DAYS, [](OwnedList&) {}, 8},
      {"totals without a receipt type", LIBPLIX_FNDT_TOTALS,
       [](OwnedList& in) { in.add(LIBPLIX_PARAM_FN_COUNTERS_TYPE, 0); }, 8},
      {"totals without a counters type", LIBPLIX_FNDT_TOTALS,
       [](OwnedList& in) { in.add(LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL); }, 8},
      {"totals of a correction", LIBPLIX_FNDT_TOTALS,
       [](OwnedList& in) {
         in.add(LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL_CORRECTION).add(LIBPLIX_PARAM_FN_COUNTERS_TYPE, 0);
       },
       48},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The check at the end of the pass looks at the recorded commands, so those of earlier cases
    // have to go first.
    layer.clearCommands();
    OwnedList in;
    c.inputs(in);
    int error = 0;
    EXPECT_TRUE(run(c.dataType, in, &error).empty());
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(sentOnlyStatusReads());
  }
  // Error 8 names the receipt type first when both are missing.
  EXPECT_EQ(failure(LIBPLIX_FNDT_TOTALS), std::make_pair(8, missing(LIBPLIX_PARAM_RECEIPT_TYPE)));
}

TEST_F(FnStateQueryTest, ShortAnswersEndTheQueryWithTheirErrors) {
  // A block too short for its query. outputsBefore counts the values already appended when the
  // read fails; they stay in the output next to the error.
  struct Short {
    const char* name;
    uint32_t dataType;
    uint8_t command;
    Bytes block;
    int error;
    size_t outputsBefore;
  };
  const Short kCases[] = {
      {"receipt size of three bytes", LIBPLIX_FNDT_RECEIPT_SIZE, 0xA7, {1, 2, 3}, 116, 0},
      {"free memory of seven bytes", LIBPLIX_FNDT_FREE_MEMORY, 0x3D, {1, 0, 0, 0, 1, 0, 0}, 6, 1},
      {"exchange status without its date", LIBPLIX_FNDT_OFD_EXCHANGE_STATUS, 0x20, Bytes(12, 0), 6, 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The override stays in place for later passes. That does no harm here because each case uses
    // a different command.
    storage([&c](P5Sim::FiscalStorage& s) { s.queries.blocks[c.command] = c.block; });
    int error = 0;
    EXPECT_EQ(run(c.dataType, &error).size(), c.outputsBefore);
    EXPECT_EQ(error, c.error);
  }
  // Older firmware does not count the shift's documents.
  layer.clear(kFiscal, "11");
  // Only three fields now, so the document count that was the fourth is absent, and error 11 is
  // expected instead of a count.
  layer.answer(kFiscal, "11", {bytes("7"), bytes("42"), bytes("3")});
  int error = 0;
  run(LIBPLIX_FNDT_DOCUMENTS_COUNT_IN_SHIFT, &error);
  EXPECT_EQ(error, 11);
}

TEST_F(FnStateQueryTest, TagValueIsTheRegistrationParameter) {
  OwnedList in;
  in.add(LIBPLIX_PARAM_TAG_NUMBER, 1048);
  // The value is expected as raw bytes printed in hex, not as text. The prefix is fnarr, while the
  // error detail case expects arr, so the kind of output is checked along with the bytes.
  EXPECT_EQ(run(LIBPLIX_FNDT_TAG_VALUE, in), Lines{line(LIBPLIX_PARAM_TAG_VALUE, L"fnarr 4F 4F 4F 20 54 65 73 74")});
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
