// Record lists through the shared library against the simulated register on
// 127.0.0.1: the table of open lists, and each reader's traffic and records.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/utils/tlv.h"
#include "tests/p5/model_register_fixture.h"

namespace {

using P5Sim::Bytes;
using P5Sim::kFiscalChannel;
using P5Sim::kSystemChannel;
using P5Sim::Times;
using P5Sim::WireCode;

constexpr uint16_t kInvalidFormat = 0x4232;

// Encodes one TLV the way the storage lays it out: tag and length as two bytes each, low byte
// first, then the value. tlv(1000, {'x'}) gives E8 03 01 00 78, five bytes. Only 16 bits of the
// length are written, so a value must stay below 65536 bytes.
Bytes tlv(uint16_t tag, const Bytes& value) {
  Bytes out{static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(value.size()),
            static_cast<uint8_t>(value.size() >> 8)};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

// Gives each test an opened library handle and an empty command log. Inputs go in as parameters
// before a begin, next or end call and outputs are read after it; the simulated register is
// prepared and inspected through model, its traffic through layer.
class RecordListsThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // code below would go on with a fixture that failed to start.
    if (HasFatalFailure()) return;
    configure(57);
    ASSERT_EQ(libplix_open(handle), 0) << libplix_error_code(handle);
    // Drops whatever opening the connection logged. Tests that expect no traffic, or an exact list
    // of codes, rely on starting from an empty log.
    layer.clearCommands();
  }

  // Sets the list type and begins. Any other input of the list has to be set before this call, and
  // the result is the library's own: 0 on success, -1 on failure.
  int begin(int type) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_RECORDS_TYPE, static_cast<unsigned>(type));
    return libplix_begin_read_records(handle);
  }
  // The buffer starts zeroed and the result stops at the first null character, so a call that
  // writes nothing yields an empty string. Texts are expected to fit in 512 characters with their
  // terminator.
  std::wstring text(int id) {
    std::vector<wchar_t> value(512);
    libplix_get_param_str(handle, id, value.data(), static_cast<int>(value.size()));
    return value.data();
  }
  // The library's return value is the length, and only that many bytes are kept. A result of zero
  // or less becomes an empty array, so a failed read and an empty value look the same to the
  // caller. Values are expected to fit in 4096 bytes.
  Bytes bytes(int id) {
    std::vector<unsigned char> value(4096);
    const int size = libplix_get_param_bytearray(handle, id, value.data(), static_cast<int>(value.size()));
    return size > 0 ? Bytes(value.begin(), value.begin() + size) : Bytes{};
  }
  // With an empty id the parameter is left unset and the library reads from the list last begun. A
  // given id applies to this one call and does not change which list later calls without an id
  // use.
  int next(const std::wstring& id = L"") {
    if (!id.empty()) libplix_set_param_str(handle, LIBPLIX_PARAM_RECORDS_ID, id.c_str());
    return libplix_read_next_record(handle);
  }
  // Chooses the list as next() does: without an id it closes the one last begun.
  int end(const std::wstring& id = L"") {
    if (!id.empty()) libplix_set_param_str(handle, LIBPLIX_PARAM_RECORDS_ID, id.c_str());
    return libplix_end_read_records(handle);
  }
  // Every record of the list last begun, each as the given output's bytes.
  std::vector<Bytes> drain(int id) {
    // Reads until the first failure and leaves the list open. One output parameter is kept per
    // record, so tests that need several outputs of a record loop over next() themselves.
    std::vector<Bytes> records;
    while (next() == 0) records.push_back(bytes(id));
    // Any failure stops the loop, so this check tells a proper end of the list from a read that
    // broke off. It has to follow the loop directly, because another library call could replace
    // the error code.
    EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_MORE_DATA);
    return records;
  }
  // Returns a copy made inside model.with, so the test can go through the calls while the register
  // carries on.
  std::vector<P5Sim::FnCall> storageCalls() {
    return model.with([](P5Sim::RegisterState& s) { return s.fiscalStorage.calls; });
  }
  // Puts a document into the simulated storage without going through the library. The number it
  // receives is not passed on; tests take it from lastDocumentNumber() before anything else is
  // stored.
  void storeDocument(uint8_t type, const Bytes& body) {
    model.with([&](P5Sim::RegisterState& s) {
      P5Sim::FnDocument document;
      document.type = type;
      document.tlv = body;
      return s.fiscalStorage.storeDocument(document).number;
    });
  }
  uint32_t lastDocumentNumber() {
    return model.with([](P5Sim::RegisterState& s) { return s.fiscalStorage.status.lastDocumentNumber; });
  }
};

TEST_F(RecordListsThroughCInterface, UnknownTypesAndMissingParametersFailBeforeAnyTraffic) {
  // 0 and 13 lie on either side of the types used in these tests, and 4 is the gap between 3 and
  // 5.
  for (int type : {0, 4, 13}) {
    EXPECT_EQ(begin(type), -1) << type;
    EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NOT_SUPPORTED) << type;
  }
  // No type is set here, and the 13 from the loop's last begin must not be carried over: the call
  // has to report the missing parameter, not an unsupported type.
  EXPECT_EQ(libplix_begin_read_records(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  // Each type without its parameter; a raw command names the first missing
  // of subsystem, group and code.
  for (int type : {1, 2, 5, 6, 7, 8, 11}) {
    EXPECT_EQ(begin(type), -1) << type;
    EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_REQUIRED_PARAM) << type;
  }
  // Subsystem and code are given and only the group is left out, so the error text has to name
  // exactly that parameter.
  libplix_set_param_int(handle, LIBPLIX_PARAM_COMMAND_SUBSYSTEM, 0xC3);
  libplix_set_param_int(handle, LIBPLIX_PARAM_COMMAND_CODE, 0x30);
  EXPECT_EQ(begin(11), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  EXPECT_NE(errorText().find(L"LIBPLIX_PARAM_COMMAND_GROUP"), std::wstring::npos) << errorText();
  // All the refusals above must come from the library alone. The log was emptied in SetUp, so a
  // single command on either channel would show here.
  EXPECT_TRUE(layer.commands(kFiscalChannel).empty());
  EXPECT_TRUE(layer.commands(kSystemChannel).empty());
}

TEST_F(RecordListsThroughCInterface, StoredDocumentReadsBackAsItsTLVs) {
  // Two TLVs back to back: 4 + 1 bytes and 4 + 150 bytes, 159 in total.
  const Bytes body = [] {
    Bytes all = tlv(1000, {'x'});
    const Bytes second = tlv(1037, Bytes(150, '7'));
    all.insert(all.end(), second.begin(), second.end());
    return all;
  }();
  storeDocument(3, body);
  libplix_set_param_int(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER, lastDocumentNumber());
  ASSERT_EQ(begin(1), 0) << libplix_error_code(handle) << errorText();
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_FN_DOCUMENT_TYPE), 3u);
  // The count is the document's length in bytes, 159 here, and not the number of TLVs, which is 2.
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_COUNT), body.size());
  EXPECT_FALSE(text(LIBPLIX_PARAM_RECORDS_ID).empty());
  ASSERT_EQ(next(), 0);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_TAG_NUMBER), 1000u);
  EXPECT_EQ(bytes(LIBPLIX_PARAM_TAG_VALUE), Bytes{'x'});
  ASSERT_EQ(next(), 0);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_TAG_NUMBER), 1037u);
  EXPECT_EQ(bytes(LIBPLIX_PARAM_TAG_VALUE), Bytes(150, '7'));
  EXPECT_EQ(next(), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_MORE_DATA);
  // Reading past the end can be repeated with the same answer. The list is not closed by it, which
  // is why end() below still succeeds.
  EXPECT_EQ(next(), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_MORE_DATA);

  const std::vector<P5Sim::FnCall> calls = storageCalls();
  ASSERT_GE(calls.size(), 4u);  // start, two pieces, the refusal that ends them
  const uint32_t number = lastDocumentNumber();
  EXPECT_EQ(calls[0].command, 0x45);
  // The document number travels as four bytes, low byte first. The two upper ones are expected as
  // zero, which holds for numbers below 65536; 258 would go out as 02 01 00 00.
  EXPECT_EQ(calls[0].data, (Bytes{static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8), 0, 0}));
  EXPECT_EQ(calls.back().command, 0x46);
  EXPECT_EQ(end(), 0);
}

TEST_F(RecordListsThroughCInterface, ShiftClosedThroughTheLibraryReadsBackAsItsTLVs) {
  // The model holds the shift both in the register's status and in the fiscal storage. Both are
  // set so that the close report finds the same open shift in each.
  model.with([](P5Sim::RegisterState& s) {
    s.status.shiftOpen = true;
    s.fiscalStorage.shift = {true, 12, 3};
    return 0;
  });
  libplix_set_param_int(handle, LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_CLOSE_SHIFT);
  ASSERT_EQ(libplix_report(handle), 0) << errorText();
  // Taken after the report, because closing the shift is what stores the document read back below.
  const uint32_t number = lastDocumentNumber();

  libplix_set_param_int(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER, number);
  ASSERT_EQ(begin(LIBPLIX_RT_FN_DOCUMENT_TLVS), 0) << libplix_error_code(handle) << errorText();
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_FN_DOCUMENT_TYPE), 5u);
  std::vector<unsigned> tags;
  // Stays empty if tag 1040 never comes, which a plain byte could not tell from a value of zero.
  // An empty value for the tag makes at(0) throw and fails the test.
  std::optional<uint8_t> documentNumberByte;  // tag 1040's first byte
  while (next() == 0) {
    tags.push_back(libplix_get_param_int(handle, LIBPLIX_PARAM_TAG_NUMBER));
    if (tags.back() == 1040) documentNumberByte = bytes(LIBPLIX_PARAM_TAG_VALUE).at(0);
  }
  EXPECT_EQ(tags, (std::vector<unsigned>{1012, 1040, 1077}));
  ASSERT_TRUE(documentNumberByte.has_value());
  // Only the lowest byte is compared: for document 300 it would be 0x2C.
  EXPECT_EQ(*documentNumberByte, static_cast<uint8_t>(number));

  // The register's own journal rebuilds the same document.
  ASSERT_EQ(libplix_get_last_document_journal(handle), 0) << libplix_error_code(handle) << errorText();
  const std::vector<Plix10::Utils::TLV> outer = Plix10::Utils::TLV::decode(bytes(LIBPLIX_PARAM_TLV_LIST));
  // The journal is one TLV that wraps the whole document, with the document type 5 as its tag.
  ASSERT_EQ(outer.size(), 1u);
  EXPECT_EQ(outer[0].tag, 5);
}

TEST_F(RecordListsThroughCInterface, TwoListsStayOpenAndAnEndedIdIsUnknown) {
  // The literal 5 is the encoded size, four bytes of header and one of value. The temporary array
  // lives only until the end of this statement, before begin(6) runs.
  libplix_set_param_bytearray(handle, LIBPLIX_PARAM_TAG_VALUE, tlv(1030, {'a'}).data(), 5);
  ASSERT_EQ(begin(6), 0);
  const std::wstring first = text(LIBPLIX_PARAM_RECORDS_ID);
  const Bytes two = [] {
    Bytes all = tlv(1031, {'b'});
    const Bytes more = tlv(1032, {'c'});
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }();
  libplix_set_param_bytearray(handle, LIBPLIX_PARAM_TAG_VALUE, two.data(), static_cast<int>(two.size()));
  ASSERT_EQ(begin(6), 0);
  const std::wstring second = text(LIBPLIX_PARAM_RECORDS_ID);
  EXPECT_NE(first, second);

  ASSERT_EQ(next(), 0);  // no id: the list last begun
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_TAG_NUMBER), 1031u);
  // Naming the first list must not make it the default. The three reads give 1031 from the second
  // list, 1030 from the first, then 1032 from the second again, each list keeping its own
  // position.
  ASSERT_EQ(next(first), 0);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_TAG_NUMBER), 1030u);
  ASSERT_EQ(next(), 0);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_TAG_NUMBER), 1032u);

  ASSERT_EQ(end(), 0);
  // After the default list is closed, a call without an id does not fall back to the older list,
  // although that one is still open, as the last end(first) shows.
  EXPECT_EQ(next(), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_RECORDS_ID);
  EXPECT_EQ(end(), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_RECORDS_ID);
  EXPECT_EQ(next(L"never-given"), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_RECORDS_ID);
  EXPECT_EQ(end(first), 0);
}

TEST_F(RecordListsThroughCInterface, FailedBeginHandsOutNoIdAndKeepsTheLastOne) {
  libplix_set_param_bytearray(handle, LIBPLIX_PARAM_TAG_VALUE, tlv(1030, {'a'}).data(), 5);
  ASSERT_EQ(begin(6), 0);
  // Cuts the counters answer to 353 bytes, too few for list type 7, so the second begin fails
  // while the first list is already open.
  model.with([](P5Sim::RegisterState& s) { return s.fiscalStorage.counters.truncateTo = 353; });
  libplix_set_param_int(handle, LIBPLIX_PARAM_FN_COUNTERS_TYPE, 0);
  EXPECT_EQ(begin(7), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INTERNAL);
  // A failed begin must not offer an id, since a caller could take it for an open list.
  EXPECT_EQ(libplix_is_param_available(handle, LIBPLIX_PARAM_RECORDS_ID), 0);
  ASSERT_EQ(next(), 0);  // still the first list
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_TAG_NUMBER), 1030u);
}

TEST_F(RecordListsThroughCInterface, InterruptedDocumentQueriesAreRetriedFiveTimes) {
  storeDocument(3, tlv(1000, {'x'}));
  const unsigned number = lastDocumentNumber();
  // Four interruptions leave the fifth and last attempt to succeed.
  model.with([](P5Sim::RegisterState& s) { return s.fiscalStorage.tlvReading.interruptions = 4; });
  libplix_set_param_int(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER, number);
  ASSERT_EQ(begin(1), 0) << libplix_error_code(handle);
  EXPECT_EQ(drain(LIBPLIX_PARAM_TAG_VALUE).size(), 1u);

  // One more interruption uses up all five attempts, so the error reaches the caller.
  model.with([](P5Sim::RegisterState& s) { return s.fiscalStorage.tlvReading.interruptions = 5; });
  layer.clearCommands();
  libplix_set_param_int(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER, number);
  EXPECT_EQ(begin(1), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_FN_QUERY_INTERRUPTED);
  // Exactly five start queries and nothing else: no sixth attempt, and no piece of the document
  // asked for after a start that failed.
  EXPECT_EQ(layer.codes(kFiscalChannel), std::vector<std::string>(5, P5Sim::fnCode(0x45)));
}

TEST_F(RecordListsThroughCInterface, DocumentOfAnotherSizeThanDeclaredIsInterrupted) {
  storeDocument(3, tlv(1000, {'x'}));
  // The storage declares one byte more than it hands out.
  layer.onCommand(kFiscalChannel, P5Sim::fnCode(0x45), [](const P5Sim::Command&) {
    // Replaces the model's own answer to the start query. It gives type 3 and, in the last two
    // bytes, a size of 6, while the stored TLV has 5.
    return P5Sim::Reply::ok({Bytes{3, 0, 6, 0}});
  });
  libplix_set_param_int(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER, lastDocumentNumber());
  EXPECT_EQ(begin(1), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_FN_QUERY_INTERRUPTED);
}

TEST_F(RecordListsThroughCInterface, RegistrationTLVsAskForEveryTag) {
  model.with([](P5Sim::RegisterState& s) {
    // Removes the parameters the model starts with, so that the list holds just the two set here.
    s.fiscalStorage.parameters.clear();
    s.fiscalStorage.setParameter(2, 1048, {'O', 'O', 'O'});
    s.fiscalStorage.setParameter(2, 1018, Bytes(12, '7'));
    return 0;
  });
  // The request carries the registration number in one byte. 258 is 0x102, so 0x02 goes out and
  // the parameters stored for registration 2 come back.
  libplix_set_param_int(handle, LIBPLIX_PARAM_REGISTRATION_NUMBER, 258);
  ASSERT_EQ(begin(5), 0) << libplix_error_code(handle);
  std::vector<unsigned> tags;
  while (next() == 0) tags.push_back(libplix_get_param_int(handle, LIBPLIX_PARAM_TAG_NUMBER));
  // The tags come back in ascending order, although 1048 was stored before 1018.
  EXPECT_EQ(tags, (std::vector<unsigned>{1018, 1048}));
  const std::vector<P5Sim::FnCall> calls = storageCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].command, 0x44);
  // The registration number is followed by FF FF in place of a tag, which asks for all tags at
  // once.
  EXPECT_EQ(calls[0].data, (Bytes{0x02, 0xFF, 0xFF}));
  EXPECT_EQ(calls.back().command, 0x47);
}

TEST_F(RecordListsThroughCInterface, CountersComeInReceiptTypeOrder) {
  model.with([](P5Sim::RegisterState& s) {
    P5Sim::FnCounters& c = s.fiscalStorage.counters;
    c.shift = 12;
    // The amounts differ by index where a mix-up between receipt types should show. Sums are in
    // hundredths: index 0 has 10005, read back as 100.05, and index 1 has 20005, read back as
    // 200.05.
    for (int i = 0; i < 4; ++i) {
      c.types[i].receipts = 10 + i;
      c.types[i].sum = 10000 * (i + 1) + 5;
      // The first payment is cash and the fifth is the other kind: 100 + i becomes 1.00 to 1.03,
      // and 7 becomes 0.07. In the next line the sixth tax entry is the one without tax, 3.00 to
      // 3.03.
      c.types[i].payments = {100u + i, 0, 0, 0, 7};
      c.types[i].taxes = {0, 0, 0, 0, 0, 300u + i};
      c.types[i].corrections = i;
      c.types[i].correctionsSum = 50 * i;
      c.types[i].unsent = 20 + i;
      c.types[i].unsentSum = 99 + i;
    }
    return 0;
  });
  libplix_set_param_int(handle, LIBPLIX_PARAM_FN_COUNTERS_TYPE, LIBPLIX_FNCT_NON_NULLABLE);
  ASSERT_EQ(begin(7), 0) << libplix_error_code(handle);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_SHIFT_NUMBER), 12u);
  // Outputs of begin are totals over the four types: 10 + 11 + 12 + 13 receipts and, below, 0 + 1
  // + 2 + 3 corrections. The same parameters are then overwritten by each record.
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_RECEIPTS_COUNT), 46u);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_CORRECTIONS_COUNT), 6u);
  // Receipt types by storage index. The numbering skips 3, so a record's type cannot be computed
  // as index plus one.
  const unsigned types[] = {1, 2, 4, 5};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(next(), 0);
    EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE), types[i]);
    EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_RECEIPTS_COUNT), 10u + i);
    EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, LIBPLIX_PARAM_RECEIPTS_SUM), 100.0 * (i + 1) + 0.05);
    EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, LIBPLIX_PARAM_PAYMENTS_SUM_CASH), (100 + i) / 100.0);
    EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, LIBPLIX_PARAM_PAYMENTS_SUM_OTHER), 0.07);
    EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, LIBPLIX_PARAM_TAXES_SUM_NO), (300 + i) / 100.0);
    EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_CORRECTIONS_COUNT), static_cast<unsigned>(i));
    EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, LIBPLIX_PARAM_CORRECTIONS_SUM), i / 2.0);
  }
  EXPECT_EQ(next(), -1);
  // The query has a single argument byte, and LIBPLIX_FNCT_NON_NULLABLE is sent as 1.
  EXPECT_EQ(storageCalls().back().data, Bytes{1});

  libplix_set_param_int(handle, LIBPLIX_PARAM_FN_COUNTERS_TYPE, LIBPLIX_FNCT_SHIFT);
  ASSERT_EQ(begin(8), 0);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_RECEIPTS_COUNT), 46u);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(next(), 0);
    EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE), types[i]);
    EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_RECEIPTS_COUNT), 10u + i);
    EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_CORRECTIONS_COUNT), static_cast<unsigned>(i));
  }

  // This list is begun without setting a counters type. It reports the unsent receipts, in total
  // 20 + 21 + 22 + 23 = 86.
  ASSERT_EQ(begin(9), 0);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_RECEIPTS_COUNT), 86u);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(next(), 0);
    EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE), types[i]);
    EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_RECEIPTS_COUNT), 20u + i);
    EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, LIBPLIX_PARAM_RECEIPTS_SUM), (99 + i) / 100.0);
  }
}

TEST_F(RecordListsThroughCInterface, CounterAnswersShorterThanTheirLayoutsFail) {
  // Pairs a list type with the number of bytes its answer is cut to. The three types are separate
  // queries with layouts of their own, so each needs its own limit.
  struct Case {
    int type;
    size_t size;
  } cases[] = {{7, 353}, {8, 41}, {9, 43}};
  libplix_set_param_int(handle, LIBPLIX_PARAM_FN_COUNTERS_TYPE, 0);
  for (const Case& c : cases) {
    model.with([&](P5Sim::RegisterState& s) { return s.fiscalStorage.counters.truncateTo = c.size; });
    // Set again in each round, like the other inputs of a begin, instead of counting on the value
    // given for the call before.
    libplix_set_param_int(handle, LIBPLIX_PARAM_FN_COUNTERS_TYPE, 0);
    EXPECT_EQ(begin(c.type), -1) << c.type;
    EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INTERNAL) << c.type;
  }
}

TEST_F(RecordListsThroughCInterface, RawCommandSendsFieldsByValueType) {
  // The handler below writes here through a reference, so the vector has to exist whenever "Z9"
  // may arrive. begin waits for the answer, and the vector is read only after that.
  std::vector<P5Sim::Command> seen;
  layer.onCommand(kFiscalChannel, "Z9", [&](const P5Sim::Command& command) {
    seen.push_back(command);
    return P5Sim::Reply::ok({P5Sim::bytesOf("a"), Bytes{0x01, 0x02}});
  });
  libplix_set_param_int(handle, LIBPLIX_PARAM_COMMAND_SUBSYSTEM, 0xC3);
  libplix_set_param_int(handle, LIBPLIX_PARAM_COMMAND_GROUP, 'Z');
  libplix_set_param_int(handle, LIBPLIX_PARAM_COMMAND_CODE, '9');
  // Setting this parameter again adds a field and does not replace the last one. The five calls
  // become five fields in the same order, and the setter used decides the form: true is sent as
  // "1", 15 as its decimal digits, the array unchanged, and the date as day, month, two-digit year
  // and time, 050324140709.
  libplix_set_param_bool(handle, LIBPLIX_PARAM_COMMAND_BUFFER, 1);
  libplix_set_param_int(handle, LIBPLIX_PARAM_COMMAND_BUFFER, 15);
  const unsigned char raw[] = {0x00, 0xFF};
  libplix_set_param_bytearray(handle, LIBPLIX_PARAM_COMMAND_BUFFER, raw, 2);
  libplix_set_param_datetime(handle, LIBPLIX_PARAM_COMMAND_BUFFER, 2024, 3, 5, 14, 7, 9);
  libplix_set_param_str(handle, LIBPLIX_PARAM_COMMAND_BUFFER, L"Яч");
  ASSERT_EQ(begin(11), 0) << libplix_error_code(handle) << errorText();
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_ERROR_CODE), 0x3030u);
  ASSERT_EQ(seen.size(), 1u);
  // Texts go in the register's code page 866.
  EXPECT_EQ(seen[0].fields, (std::vector<Bytes>{P5Sim::bytesOf("1"), P5Sim::bytesOf("15"), Bytes{0x00, 0xFF},
                                                P5Sim::bytesOf("050324140709"), Bytes{0x9F, 0xE7}}));
  // Each field of the answer is one record, with its bytes unchanged.
  EXPECT_EQ(drain(LIBPLIX_PARAM_ANSWER_BUFFER), (std::vector<Bytes>{P5Sim::bytesOf("a"), Bytes{0x01, 0x02}}));
}

TEST_F(RecordListsThroughCInterface, RawCommandRefusalWritesTheCodeThenFails) {
  layer.refuse(kSystemChannel, "Z9", WireCode::of(kInvalidFormat));
  // Subsystem 0xC5 goes to the system channel, where 0xC3 went to the fiscal one. The refusal is
  // registered on that channel, so a wrong route would miss it.
  libplix_set_param_int(handle, LIBPLIX_PARAM_COMMAND_SUBSYSTEM, 0xC5);
  libplix_set_param_int(handle, LIBPLIX_PARAM_COMMAND_GROUP, 'Z');
  libplix_set_param_int(handle, LIBPLIX_PARAM_COMMAND_CODE, '9');
  EXPECT_EQ(begin(11), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_COMMAND_FORMAT);
  // A refused command is sent once and not repeated.
  EXPECT_EQ(layer.codes(kSystemChannel), std::vector<std::string>{"Z9"});

  // All three parts are given again, so the failure can only come from subsystem 0xC4 and not from
  // a missing parameter.
  libplix_set_param_int(handle, LIBPLIX_PARAM_COMMAND_SUBSYSTEM, 0xC4);
  libplix_set_param_int(handle, LIBPLIX_PARAM_COMMAND_GROUP, 'Z');
  libplix_set_param_int(handle, LIBPLIX_PARAM_COMMAND_CODE, '9');
  EXPECT_EQ(begin(11), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NOT_SUPPORTED);
}

TEST_F(RecordListsThroughCInterface, RawCommandWithoutAnswerHasNoRecords) {
  // The register does have an answer ready. That the list is still empty shows the library leaves
  // it aside when no answer is wanted.
  layer.answer(kFiscalChannel, "Z9", {P5Sim::bytesOf("ignored")});
  libplix_set_param_int(handle, LIBPLIX_PARAM_COMMAND_SUBSYSTEM, 0xC3);
  libplix_set_param_int(handle, LIBPLIX_PARAM_COMMAND_GROUP, 'Z');
  libplix_set_param_int(handle, LIBPLIX_PARAM_COMMAND_CODE, '9');
  libplix_set_param_bool(handle, LIBPLIX_PARAM_NO_NEED_ANSWER, 1);
  ASSERT_EQ(begin(11), 0) << libplix_error_code(handle);
  EXPECT_TRUE(drain(LIBPLIX_PARAM_ANSWER_BUFFER).empty());
  // Nothing waits for the register: it may run the command after the call.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The loop ends as soon as the command is logged. The ten seconds only limit a failing run, in
  // which the comparison below then reports the empty log.
  while (layer.codes(kFiscalChannel).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(layer.codes(kFiscalChannel), std::vector<std::string>{"Z9"});
}

TEST_F(RecordListsThroughCInterface, UserScriptResultsAreTheRecords) {
  model.with([](P5Sim::RegisterState& s) {
    s.scripts.answers["77"] = P5Sim::Reply::ok({P5Sim::bytesOf("r1"), P5Sim::bytesOf("r2")});
    return 0;
  });
  libplix_set_param_str(handle, LIBPLIX_PARAM_USER_SCRIPT_ID, L"77");
  const unsigned char parameter[] = {0x05};
  libplix_set_param_bytearray(handle, LIBPLIX_PARAM_USER_SCRIPT_PARAMETER, parameter, 1);
  ASSERT_EQ(begin(2), 0) << libplix_error_code(handle);
  // The same parameter serves both ways: it carries the script's argument into begin and each
  // result out of next().
  EXPECT_EQ(drain(LIBPLIX_PARAM_USER_SCRIPT_PARAMETER),
            (std::vector<Bytes>{P5Sim::bytesOf("r1"), P5Sim::bytesOf("r2")}));
  const std::vector<P5Sim::ScriptCall> calls = model.state().scripts.calls;
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].id, "77");
  EXPECT_EQ(calls[0].parameter, Bytes{0x05});
}

// The register lists its scripts by index and refuses the index past the
// last one, which ends the list; with none stored the list is empty.
TEST_F(RecordListsThroughCInterface, ScriptListEndsOnTheFormatError) {
  // Having no scripts is not an error of begin. It shows only at the first read, as the ordinary
  // end of the list.
  ASSERT_EQ(begin(12), 0) << libplix_error_code(handle) << errorText();
  EXPECT_EQ(next(), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_MORE_DATA);
  ASSERT_EQ(end(), 0);

  model.with([](P5Sim::RegisterState& s) {
    // Each entry is name, hash and a third field that decides the embedded flag: "1" reads back as
    // false and "x2" as true.
    s.info.scripts[0] = {P5Sim::bytesOf("печать"), Bytes{0xAA}, P5Sim::bytesOf("1")};
    s.info.scripts[1] = {P5Sim::bytesOf("base"), Bytes{0xBB}, P5Sim::bytesOf("x2")};
    return 0;
  });
  layer.clearCommands();
  ASSERT_EQ(begin(12), 0) << libplix_error_code(handle) << errorText();
  ASSERT_EQ(next(), 0);
  EXPECT_EQ(text(LIBPLIX_PARAM_SCRIPT_NAME), L"печать");
  EXPECT_EQ(bytes(LIBPLIX_PARAM_SCRIPT_HASH), Bytes{0xAA});
  EXPECT_FALSE(libplix_get_param_bool(handle, LIBPLIX_PARAM_SCRIPT_EMBEDDED));
  ASSERT_EQ(next(), 0);
  EXPECT_EQ(text(LIBPLIX_PARAM_SCRIPT_NAME), L"base");
  EXPECT_TRUE(libplix_get_param_bool(handle, LIBPLIX_PARAM_SCRIPT_EMBEDDED));
  EXPECT_EQ(next(), -1);
  const std::vector<P5Sim::Command> sent = layer.commands(kFiscalChannel);
  // Two scripts take three requests, with the indexes 0, 1 and 2 sent as decimal text. The third
  // is the refused one that ends the list.
  ASSERT_EQ(sent.size(), 3u);
  for (size_t i = 0; i < sent.size(); ++i)
    EXPECT_EQ(sent[i].fields, std::vector<Bytes>{P5Sim::bytesOf(std::to_string(i))});
}

// The register's firmware store, as the reads of "\x22\x34" see it.
using StoreReads = std::vector<std::pair<size_t, size_t>>;

// The register runs an image behind the 0xF82C91F2 header; without a chunk
// size asked, the records are 256-byte pieces of it.
TEST_F(RecordListsThroughCInterface, TheRegistersOwnFirmwareInPiecesOf256) {
  const Bytes store = model.state().firmwareLoading.store.bytes;
  ASSERT_GT(store.size(), 8u);
  const Bytes image(store.begin() + 8, store.end());
  // The size check below takes the remainder as the length of the last piece. With an exact
  // multiple of 256 it would expect 0 for a piece that is full.
  ASSERT_NE(image.size() % 256, 0u);
  ASSERT_EQ(begin(3), 0) << libplix_error_code(handle) << errorText();
  Bytes read;
  const std::vector<Bytes> chunks = drain(LIBPLIX_PARAM_FIRMWARE_CHUNK_DATA);
  // Rounds up, so a remainder counts as a piece of its own: 600 bytes would make (600 + 255) / 256
  // = 3.
  ASSERT_EQ(chunks.size(), (image.size() + 255) / 256);
  for (size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i].size(), i + 1 < chunks.size() ? 256u : image.size() % 256) << i;
    read.insert(read.end(), chunks[i].begin(), chunks[i].end());
  }
  EXPECT_EQ(read, image);
}

TEST_F(RecordListsThroughCInterface, FirmwareOfUnknownKindEndsWithTheShortBlock) {
  Bytes image(600);
  // The image begins 00 07 0E 15, which is not the known header, so the reader has no declared
  // size to go by.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  model.with([&](P5Sim::RegisterState& s) {
    s.firmwareLoading.store.bytes = image;
    return 0;
  });
  ASSERT_EQ(begin(3), 0) << libplix_error_code(handle);
  // Offset and length of each read, all done within begin before a record is asked for. Four bytes
  // are probed first, then blocks of 256 follow. The block at 516 finds only 84 bytes left of 600,
  // and that short block ends the reading.
  EXPECT_EQ(model.state().firmwareLoading.store.reads, (StoreReads{{0, 4}, {4, 256}, {260, 256}, {516, 256}}));
  Bytes read;
  for (const Bytes& chunk : drain(LIBPLIX_PARAM_FIRMWARE_CHUNK_DATA)) {
    EXPECT_LE(chunk.size(), 256u);
    read.insert(read.end(), chunk.begin(), chunk.end());
  }
  // The four probed bytes belong to an image without a header, so they must be in the records too:
  // 4 + 256 + 256 + 84 = 600.
  EXPECT_EQ(read, image);
}

TEST_F(RecordListsThroughCInterface, FirmwareWithHeaderReadsItsDeclaredSize) {
  // The header is F2 91 2C F8, which is 0xF82C91F2 with its low byte first, then the size in the
  // same order: 2C 01 00 00 is 300. start is where the image begins behind these eight bytes.
  struct Case {
    Bytes header;
    size_t start;
    size_t size;
  } cases[] = {
      {{0xF2, 0x91, 0x2C, 0xF8, 0x00, 0x00, 0x00, 0x00}, 8, 0},
      {{0xF2, 0x91, 0x2C, 0xF8, 0x2C, 0x01, 0x00, 0x00}, 8, 300},
  };
  for (const Case& c : cases) {
    Bytes image = c.header;
    image.resize(c.start + c.size + 50, 0x5A);  // bytes behind the image are not read
    model.with([&](P5Sim::RegisterState& s) {
      // The empty second member clears the log of reads, so the count at the end of the round
      // covers this image alone.
      s.firmwareLoading.store = {image, {}};
      return 0;
    });
    libplix_set_param_int(handle, LIBPLIX_PARAM_FIRMWARE_CHUNK_SIZE, 100);
    ASSERT_EQ(begin(3), 0) << libplix_error_code(handle);
    size_t total = 0;
    for (const Bytes& chunk : drain(LIBPLIX_PARAM_FIRMWARE_CHUNK_DATA)) total += chunk.size();
    EXPECT_EQ(total, c.size) << c.size;
    // An image of size 0 costs two reads, and 300 bytes cost two more. Reads of the 100 bytes
    // asked for would need three, so the chunk size shapes the records and not the traffic.
    EXPECT_EQ(model.state().firmwareLoading.store.reads.size(), c.size == 0 ? 2u : 4u) << c.size;
  }
}

TEST_F(RecordListsThroughCInterface, SettingsListHoldsTheModelsSettingsWithTheRegistersValues) {
  ASSERT_EQ(begin(10), 0) << libplix_error_code(handle);
  std::vector<unsigned> ids;
  std::wstring setting37;
  while (next() == 0) {
    const unsigned id = libplix_get_param_int(handle, LIBPLIX_PARAM_SETTING_ID);
    ids.push_back(id);
    // The value has to be taken while its record is the current one, since the next read replaces
    // the outputs.
    if (id == 37) setting37 = text(LIBPLIX_PARAM_SETTING_VALUE);
  }
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_MORE_DATA);
  // Only a lower bound, so the test does not depend on the exact number of settings the model has.
  // The order check that follows would accept equal neighbouring ids.
  EXPECT_GT(ids.size(), 10u);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  // The value comes from the simulated register's settings group.
  EXPECT_EQ(setting37, L"0");
  EXPECT_EQ(end(), 0);
}

}  // namespace
