// libplix_fn_query_data through the shared library against the simulated
// register's storage on 127.0.0.1: one table per group of data types, each
// row the outputs a caller reads back by id and kind.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/p5/model_register_fixture.h"

namespace {

using P5Sim::Bytes;

// One output as a caller reads it: kind 'i' integer, 'b' boolean, 'd'
// double, 's' string, 't' date-time "YYYY-MM-DD hh:mm:ss", 'a' bytes in hex.
struct Want {
  // Either a library parameter or a bare fiscal tag number such as 1020; both are read through the
  // same calls.
  int id;
  char kind;
  // Values of every kind are held as text, so one table can mix them; a double is written with two
  // decimals, as in "300.50".
  std::wstring value;
};

struct Row {
  const char* name;
  unsigned dataType;
  // May be null when the query needs nothing besides its data type; check() tests for that before
  // calling it.
  std::function<void(libplix_handle)> inputs;
  std::vector<Want> want;
  // Outputs that the query must leave unavailable, which a list of wanted values alone could not
  // show.
  std::vector<int> absent;
};

class FnQueryDataThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    configure(57);
    // The register's counters: shift, last document, receipt, documents in
    // the shift.
    layer.answer(P5Sim::kFiscalChannel, "11",
                 {P5Sim::bytesOf("7"), P5Sim::bytesOf("4"), P5Sim::bytesOf("3"), P5Sim::bytesOf("9")});
    // The open comes after the counters are in place, so a counters request made while opening
    // would already get these values.
    ASSERT_EQ(libplix_open(handle), 0) << libplix_error_code(handle);
  }

  // Turns one output into text in the form the tables use. The kind selects the getter, so the
  // same id can be read as a string in one row and as bytes in another.
  std::wstring read(const Want& want) {
    switch (want.kind) {
      case 'i':
        return std::to_wstring(libplix_get_param_int(handle, want.id));
      case 'b':
        return libplix_get_param_bool(handle, want.id) ? L"1" : L"0";
      case 'd': {
        wchar_t text[64];
        // Two decimals hide the binary rounding of sums, so they can be compared as text.
        std::swprintf(text, 64, L"%.2f", libplix_get_param_double(handle, want.id));
        return text;
      }
      case 's': {
        // The buffer starts zero-filled, so it reads as an empty string if nothing is written to
        // it.
        std::vector<wchar_t> text(512);
        libplix_get_param_str(handle, want.id, text.data(), static_cast<int>(text.size()));
        return text.data();
      }
      case 't': {
        // Starting from zeros, a date that was never filled in reads "0000-00-00 00:00:00" and
        // fails the comparison in a repeatable way.
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        libplix_get_param_datetime(handle, want.id, &y, &mo, &d, &h, &mi, &s);
        wchar_t text[32];
        std::swprintf(text, 32, L"%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
        return text;
      }
      // Takes 'a' and also a kind letter not listed above. With a size of zero or less the loop
      // does not run and the text is empty.
      default: {
        std::vector<unsigned char> bytes(256);
        const int size = libplix_get_param_bytearray(handle, want.id, bytes.data(), static_cast<int>(bytes.size()));
        std::wstring hex;
        for (int i = 0; i < size; ++i) {
          wchar_t byte[4];
          std::swprintf(byte, 4, L"%02X", bytes[i]);
          // The space goes before each byte except the first, so two bytes read "5A 5A" with
          // nothing trailing.
          hex += (i ? L" " : L"") + std::wstring(byte);
        }
        return hex;
      }
    }
  }

  // Sets the data type, then the row's inputs, queries once and compares the outputs. A failed
  // query leaves this function but not the caller's loop, so later rows still run; the trace names
  // the row that failed.
  void check(const Row& row) {
    SCOPED_TRACE(row.name);
    libplix_set_param_int(handle, LIBPLIX_PARAM_FN_DATA_TYPE, row.dataType);
    if (row.inputs) row.inputs(handle);
    ASSERT_EQ(libplix_fn_query_data(handle), 0) << libplix_error_code(handle) << " " << errorText().c_str();
    for (const Want& want : row.want) {
      // Availability is checked apart from the value, because a missing integer that read as 0
      // would otherwise pass where "0" is wanted.
      EXPECT_EQ(libplix_is_param_available(handle, want.id), 1) << want.id;
      EXPECT_EQ(read(want), want.value) << want.id;
    }
    for (int id : row.absent) EXPECT_EQ(libplix_is_param_available(handle, id), 0) << id;
  }

  // Puts a document into the model's storage and returns the number it was given. Sums are in
  // hundredths, so 12345 is read back as 123.45, and the whole sum is booked as one payment of
  // kind 0.
  uint32_t store(uint8_t type, uint8_t operation = 0, uint64_t sum = 0) {
    return model.with([&](P5Sim::RegisterState& state) {
      P5Sim::FnDocument document;
      document.type = type;
      document.operation = operation;
      document.sum = sum;
      document.payments = {{0, sum}};
      const uint32_t number = state.fiscalStorage.storeDocument(document).number;
      // Set on the stored entry after storeDocument, so this is the value that stays. It relies on
      // the new document being the last in the list; the queries show it with ten digits as
      // "0000012345".
      state.fiscalStorage.documents.back().fiscalSign = 12345;
      return number;
    });
  }
};

TEST_F(FnQueryDataThroughCInterface, StorageStateAndExchanges) {
  model.with([](P5Sim::RegisterState& state) {
    // Two four-byte numbers, low byte first: 70 11 01 00 is 0x11170, or 70000 documents, and 10 27
    // 00 00 is 0x2710, or 10000 of free memory. The "free memory" row expects both.
    state.fiscalStorage.queries.blocks[0x3D] = {0x70, 0x11, 0x01, 0x00, 0x10, 0x27, 0x00, 0x00};
    // The first field is day, month, year, hour, minute and second in two digits each, so it comes
    // back as 2026-01-15 10:30:00.
    state.fnReports.operatorErrors = {P5Sim::bytesOf("150126103000"), P5Sim::bytesOf("0"), P5Sim::bytesOf("0"),
                                      P5Sim::bytesOf("0"), P5Sim::bytesOf("-1")};
  });
  const Row kRows[] = {
      {"shift",
       LIBPLIX_FNDT_SHIFT,
       nullptr,
       {{LIBPLIX_PARAM_SHIFT_NUMBER, 'i', L"7"}, {LIBPLIX_PARAM_RECEIPT_NUMBER, 'i', L"3"}},
       {}},
      {"last registration",
       LIBPLIX_FNDT_LAST_REGISTRATION,
       nullptr,
       {{LIBPLIX_PARAM_REGISTRATIONS_COUNT, 'i', L"1"},
        {LIBPLIX_PARAM_DATE_TIME, 't', L"2026-01-15 10:30:00"},
        {LIBPLIX_PARAM_DOCUMENT_NUMBER, 'i', L"1"}},
       {}},
      {"FFD versions",
       LIBPLIX_FNDT_FFD_VERSIONS,
       nullptr,
       {{LIBPLIX_PARAM_DEVICE_FFD_VERSION, 'i', L"120"},
        {LIBPLIX_PARAM_FN_FFD_VERSION, 'i', L"120"},
        {LIBPLIX_PARAM_FFD_VERSION, 'i', L"120"},
        {LIBPLIX_PARAM_DATE_TIME, 't', L"2017-03-21 00:00:00"},
        {LIBPLIX_PARAM_DEVICE_MIN_FFD_VERSION, 'i', L"105"},
        {LIBPLIX_PARAM_DEVICE_MAX_FFD_VERSION, 'i', L"120"},
        {LIBPLIX_PARAM_FN_MAX_FFD_VERSION, 'i', L"120"}},
       {LIBPLIX_PARAM_VERSION}},
      {"errors",
       LIBPLIX_FNDT_ERRORS,
       nullptr,
       {{LIBPLIX_PARAM_DATE_TIME, 't', L"2026-01-15 10:30:00"},
        {LIBPLIX_PARAM_FN_ERROR, 'i', L"0"},
        {LIBPLIX_PARAM_FN_ERROR_TEXT, 's', L"Ошибок нет"},
        {LIBPLIX_PARAM_DOCUMENT_NUMBER, 'i', L"0"}},
       {LIBPLIX_PARAM_COMMAND_CODE, LIBPLIX_PARAM_DATA_FOR_SEND_IS_EMPTY}},
      {"free memory",
       LIBPLIX_FNDT_FREE_MEMORY,
       nullptr,
       {{LIBPLIX_PARAM_DOCUMENTS_COUNT, 'i', L"70000"}, {LIBPLIX_PARAM_FREE_MEMORY, 'i', L"10000"}},
       {}},
      {"receipt size",
       LIBPLIX_FNDT_RECEIPT_SIZE,
       nullptr,
       {{LIBPLIX_PARAM_RECEIPT_SIZE, 'i', L"12048"}, {LIBPLIX_PARAM_MARK_SIZE, 'i', L"3048"}},
       {}},
      {"validity days",
       LIBPLIX_FNDT_VALIDITY_DAYS,
       [](libplix_handle h) { libplix_set_param_datetime(h, LIBPLIX_PARAM_DATE_TIME, 2026, 2, 1, 0, 0, 0); },
       {{LIBPLIX_PARAM_FN_DAYS_REMAIN, 'i', L"400"}},
       {}},
      {"keys update",
       LIBPLIX_FNDT_FNM_KEYS_UPDATE_DATE_TIME,
       nullptr,
       {{LIBPLIX_PARAM_LAST_ATTEMPTION_FNM_UPDATE_KEYS_DATE_TIME, 't', L"2026-01-14 09:00:00"},
        {LIBPLIX_PARAM_LAST_SUCCESS_FNM_UPDATE_KEYS_DATE_TIME, 't', L"2026-01-14 09:15:00"}},
       {}},
      {"marking mode",
       LIBPLIX_FNDT_MARKING_MODE_STATUS,
       nullptr,
       {{LIBPLIX_PARAM_NOTICE_IS_BEGIN, 'b', L"1"}, {LIBPLIX_PARAM_MARK_CHECKING_STAGE_IN_CASH, 'i', L"2"}},
       {}},
  };
  // The rows run in table order on one handle, and the check below depends on that order.
  for (const auto& row : kRows) check(row);
  // The two rows after "validity days" must add no storage call, or the last one would no longer
  // be the dated request. A new row that asks the storage has to go before it. The date 2026-02-01
  // 00:00 travels as 26, 2, 1, 0, 0, the year counted from 2000.
  EXPECT_EQ(model.with([](P5Sim::RegisterState& s) { return s.fiscalStorage.calls.back().data; }),
            (Bytes{26, 2, 1, 0, 0}));  // the last storage request: the days left at the given date
}

TEST_F(FnQueryDataThroughCInterface, TotalsFollowTheReceiptsTheStorageHolds) {
  // The two documents of type 3 make 100.50 + 200.00 = 300.50 with a count of 2. The one of type
  // 31 must be counted apart, as a single correction of 1.00, and must not raise the receipt
  // totals.
  store(3, 1, 10050);
  store(3, 1, 20000);
  store(31, 1, 100);
  check({"totals",
         LIBPLIX_FNDT_TOTALS,
         [](libplix_handle h) {
           libplix_set_param_int(h, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
           libplix_set_param_int(h, LIBPLIX_PARAM_FN_COUNTERS_TYPE, LIBPLIX_FNCT_NON_NULLABLE);
         },
         {{LIBPLIX_PARAM_RECEIPTS_COUNT, 'i', L"2"},
          {LIBPLIX_PARAM_RECEIPTS_SUM, 'd', L"300.50"},
          {LIBPLIX_PARAM_PAYMENTS_SUM_CASH, 'd', L"300.50"},
          {LIBPLIX_PARAM_CORRECTIONS_COUNT, 'i', L"1"},
          {LIBPLIX_PARAM_CORRECTIONS_SUM, 'd', L"1.00"}},
         {}});
}

TEST_F(FnQueryDataThroughCInterface, StoredDocuments) {
  // The shift document is stored after the receipt, so the newest document is not a receipt and
  // the "last receipt" row has to find the earlier one.
  const uint32_t receipt = store(3, 1, 12345);
  const uint32_t shift = store(5);
  model.with([&](P5Sim::RegisterState& state) {
    // The long form returns this attribute padded with trailing spaces, so the wanted text for
    // 1192 has them as well.
    state.fiscalStorage.queries.additionalAttribute[receipt] = "TAG-1192";
    // The ticket keeps its default contents; the date-time and signature bytes wanted in the
    // "ticket" row are those defaults. The receipt row still expects no HAS_OFD_TICKET output.
    state.fiscalStorage.queries.tickets[receipt] = P5Sim::FnTicket();
  });
  // The counters given in SetUp are cleared first, so that the new ones, which name the shift
  // document as the last, are what the register answers.
  layer.clear(P5Sim::kFiscalChannel, "11");
  layer.answer(P5Sim::kFiscalChannel, "11",
               {P5Sim::bytesOf("1"), P5Sim::bytesOf(std::to_string(shift)), P5Sim::bytesOf("1")});
  const Row kRows[] = {
      {"receipt by number, long form",
       LIBPLIX_FNDT_DOCUMENT_BY_NUMBER,
       [receipt](libplix_handle h) { libplix_set_param_int(h, LIBPLIX_PARAM_DOCUMENT_NUMBER, receipt); },
       {{LIBPLIX_PARAM_DATE_TIME, 't', L"2026-01-15 10:30:00"},
        {LIBPLIX_PARAM_DOCUMENT_NUMBER, 'i', std::to_wstring(receipt)},
        {LIBPLIX_PARAM_FISCAL_SIGN, 's', L"0000012345"},
        {LIBPLIX_PARAM_FN_DOCUMENT_TYPE, 'i', L"3"},
        {LIBPLIX_PARAM_RECEIPT_TYPE, 'i', L"1"},
        {1020, 'd', L"123.45"},
        {1031, 'd', L"123.45"},
        {LIBPLIX_PARAM_HAS_ADDITIONAL_DATA, 'b', L"1"},
        {1192, 's', L"TAG-1192        "}},
       {LIBPLIX_PARAM_HAS_OFD_TICKET}},
      {"ticket",
       LIBPLIX_FNDT_TICKET_BY_DOC_NUMBER,
       [receipt](libplix_handle h) { libplix_set_param_int(h, LIBPLIX_PARAM_DOCUMENT_NUMBER, receipt); },
       {{LIBPLIX_PARAM_DATE_TIME, 't', L"2026-01-15 11:00:00"},
        {LIBPLIX_PARAM_OFD_FISCAL_SIGN, 'a', L"5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A"},
        {LIBPLIX_PARAM_DOCUMENT_NUMBER, 'i', std::to_wstring(receipt)}},
       {}},
      {"last receipt",
       LIBPLIX_FNDT_LAST_RECEIPT,
       nullptr,
       {{LIBPLIX_PARAM_DOCUMENT_NUMBER, 'i', std::to_wstring(receipt)},
        {LIBPLIX_PARAM_FISCAL_SIGN, 's', L"0000012345"},
        {LIBPLIX_PARAM_RECEIPT_TYPE, 'i', L"1"},
        {LIBPLIX_PARAM_RECEIPT_SUM, 'd', L"123.45"}},
       {}},
  };
  for (const auto& row : kRows) check(row);
}

TEST_F(FnQueryDataThroughCInterface, Registration) {
  const Row kRows[] = {
      {"registration info",
       LIBPLIX_FNDT_REG_INFO,
       nullptr,
       {{1037, 's', L"0000000001012345"},
        {1018, 's', L"770000000001"},
        {1048, 's', L"OOO Test"},
        {1062, 'i', L"1"},
        {1209, 'i', L"120"},
        {1002, 'b', L"0"},
        {LIBPLIX_PARAM_VENDING, 'b', L"0"}},
       {1017}},
      {"one tag",
       LIBPLIX_FNDT_REGISTRATION_TLV,
       [](libplix_handle h) {
         // Both inputs are needed to pick one record. The bytes wanted for 1048 spell "OOO Test",
         // the same value the row above reads as a string.
         libplix_set_param_int(h, LIBPLIX_PARAM_REGISTRATION_NUMBER, 1);
         libplix_set_param_int(h, LIBPLIX_PARAM_TAG_NUMBER, 1048);
       },
       {{LIBPLIX_PARAM_TAG_VALUE, 'a', L"4F 4F 4F 20 54 65 73 74"},
        {LIBPLIX_PARAM_TAG_TYPE, 'i', L"1"},
        {LIBPLIX_PARAM_TAG_NAME, 's', L"Наименование пользователя"}},
       {}},
  };
  for (const auto& row : kRows) check(row);
}

TEST_F(FnQueryDataThroughCInterface, RefusalsOfTheDataType) {
  // Nothing has been set on the handle, so the data type itself is missing.
  EXPECT_EQ(libplix_fn_query_data(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), 8);
  // A data type that is given but not supported has its own code, 11, distinct from the 8 of a
  // missing one.
  libplix_set_param_int(handle, LIBPLIX_PARAM_FN_DATA_TYPE, 26);
  EXPECT_EQ(libplix_fn_query_data(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), 11);
  libplix_set_param_int(handle, LIBPLIX_PARAM_FN_DATA_TYPE, LIBPLIX_FNDT_DOCUMENT_BY_NUMBER);
  EXPECT_EQ(libplix_fn_query_data(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), 8);
  // Code 8 was also the answer to a missing data type, so the text has to name the parameter to
  // tell the two cases apart.
  EXPECT_NE(errorText().find(L"DOCUMENT_NUMBER"), std::wstring::npos);
}

}  // namespace
