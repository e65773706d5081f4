// The built-in task that reads one fiscal document back from the fiscal
// storage: its full form from the document's records (composite tags inside
// composite tags, repeatable tags, the raw records), its short form when the
// storage gives no records, and the receipt's QR-code line of both.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/params/array_property.h"
#include "driver/scripts/keyed_register_test_util.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {
namespace {

// 2021-03-04 05:06:07 on the register's clock.
constexpr time_t kFnDocumentTime = 1614834367;
// The same moment as the storage keeps it, low byte first: BF 6A 40 60 is 0x60406ABF, which is
// 1614834367.
const std::string kDocumentTimeBytes("\xBF\x6A\x40\x60", 4);

// Builds one reply to readNextRecord from a tag, its type and its raw value. The repeatable flag
// decides whether the answer shows the tag as an array.
ScenarioAnswer record(int tag, int type, const std::string& value, bool repeatable = false) {
  // The string serves as a byte container. Values with zero bytes must be passed with an explicit
  // length, or the literal would end at the first zero.
  const Utils::CmdBuf bytes(std::vector<uint8_t>(value.begin(), value.end()));
  PropertyValue tagValue;
  // Only VLN values get a property class of their own; other types, FVLN among them, travel as
  // plain storage bytes.
  if (type == LIBPLIX_TAG_TYPE_VLN) {
    tagValue = std::make_shared<Utils::VLNProperty>(LIBPLIX_PARAM_TAG_VALUE, bytes);
  } else {
    tagValue = std::make_shared<Utils::FNArrayProperty>(LIBPLIX_PARAM_TAG_VALUE, bytes);
  }
  return outputs({integer(LIBPLIX_PARAM_TAG_NUMBER, tag), integer(LIBPLIX_PARAM_TAG_TYPE, type),
                  flag(LIBPLIX_PARAM_TAG_IS_REPEATABLE, repeatable), tagValue});
}

class FnDocument : public KeyedRegisterTest {
 protected:
  // A comma follows the type, so the fields passed in must hold at least one member for the task
  // to remain valid JSON.
  std::wstring run(const std::wstring& fields) { return runTask(L"{\"type\":\"getFnDocument\"," + fields + L"}"); }
  // Lists the ids in call order, so an index into the result is the position of that call among
  // calls of the same operation.
  std::vector<std::wstring> recordSetIds(const std::string& operation) const {
    std::vector<std::wstring> ids;
    for (const RecordedCall& call : deviceCalls())
      if (call.operation == operation) ids.push_back(call.inputValue(LIBPLIX_PARAM_RECORDS_ID)->asString());
    return ids;
  }
  // A receipt in the short form: no records, the document by number.
  void shortFormReceipt() {
    // This failure code is what sends the task to the short form. LIBPLIX_ERROR_NOT_SUPPORTED at
    // the same place ends the task instead.
    answers["records/" + std::to_string(LIBPLIX_RT_FN_DOCUMENT_TLVS)] = {failure(LIBPLIX_ERROR_FN_NO_MORE_DATA)};
    answers[fn(LIBPLIX_FNDT_FFD_VERSIONS)] = {outputs({integer(LIBPLIX_PARAM_DEVICE_FFD_VERSION, LIBPLIX_FFD_1_0_5)})};
    // The short form has no tag 1041 to read, so the storage number in the QR line comes from this
    // query.
    answers[fn(LIBPLIX_FNDT_FN_INFO)] = {outputs({text(LIBPLIX_PARAM_SERIAL_NUMBER, L"9999078900001234")})};
    // A sign whose hexadecimal form has an odd number of digits.
    answers[fn(LIBPLIX_FNDT_DOCUMENT_BY_NUMBER)] = {
        outputs({integer(LIBPLIX_PARAM_FN_DOCUMENT_TYPE, LIBPLIX_FN_DOC_RECEIPT),
                 moment(LIBPLIX_PARAM_DATE_TIME, kFnDocumentTime), integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, 12),
                 integer(LIBPLIX_PARAM_FISCAL_SIGN, 0xABCDE), integer(1054, 2), real(1020, 150.5)})};
  }
};

TEST_F(FnDocument, AReceiptInFullFormWithNestedAndRepeatableTags) {
  // The document's type comes with the opening of its records, not from one of them.
  answers["records/" + std::to_string(LIBPLIX_RT_FN_DOCUMENT_TLVS)] = {outputs(
      {text(LIBPLIX_PARAM_RECORDS_ID, L"doc"), integer(LIBPLIX_PARAM_FN_DOCUMENT_TYPE, LIBPLIX_FN_DOC_RECEIPT)})};
  // Sets are handed out in the order they are opened: the first for 1059, the second for the 1223
  // found inside it.
  answers["records/" + std::to_string(LIBPLIX_RT_PARSE_COMPLEX_ATTR)] = {
      outputs({text(LIBPLIX_PARAM_RECORDS_ID, L"outer")}), outputs({text(LIBPLIX_PARAM_RECORDS_ID, L"inner")})};
  // The records in reading order: the composite 1059 opens its own set,
  // whose 1223 opens one more.
  const std::vector<ScenarioAnswer> records{record(1012, LIBPLIX_TAG_TYPE_UNIX_TIME, kDocumentTimeBytes),
                                            record(1040, LIBPLIX_TAG_TYPE_UINT_32, std::string("\x0C\x00\x00\x00", 4)),
                                            record(1041, LIBPLIX_TAG_TYPE_STRING, "9999078900001234"),
                                            record(1077, LIBPLIX_TAG_TYPE_ARRAY, "\x31\x04\xE4\x17\x9A\x15"),
                                            record(1054, LIBPLIX_TAG_TYPE_BYTE, "\x01"),
                                            record(1020, LIBPLIX_TAG_TYPE_VLN, "\xCA\x3A"),
                                            record(1059, LIBPLIX_TAG_TYPE_STLV, std::string("\x06\x04\x04\x00Milk", 8)),
                                            record(1030, LIBPLIX_TAG_TYPE_STRING, "  Milk  "),
                                            record(1223, LIBPLIX_TAG_TYPE_STLV, "\x05\x04"),
                                            record(1005, LIBPLIX_TAG_TYPE_STRING, "addr"),
                                            failure(LIBPLIX_ERROR_NO_MORE_DATA),
                                            record(1023, LIBPLIX_TAG_TYPE_FVLN, std::string("\x03\xE8\x03", 3)),
                                            failure(LIBPLIX_ERROR_NO_MORE_DATA),
                                            record(1008, LIBPLIX_TAG_TYPE_STRING, "a@b.ru", true),
                                            record(1008, LIBPLIX_TAG_TYPE_STRING, "c@d.ru", true),
                                            record(1056, LIBPLIX_TAG_TYPE_BOOL, "\x01"),
                                            record(1999, 77, "\x07"),  // a type the answer has no form for
                                            failure(LIBPLIX_ERROR_NO_MORE_DATA)};
  // Answers are given out in turn: the document is read twice below.
  answers["readNextRecord"] = records;
  // The range comes from the separate copy because a vector must not be given its own elements as
  // an insert range.
  answers["readNextRecord"].insert(answers["readNextRecord"].end(), records.begin(), records.end());
  // With both additions the queue holds outer, inner, outer, inner, one pair for each reading of
  // the document.
  answers["records/" + std::to_string(LIBPLIX_RT_PARSE_COMPLEX_ATTR)].push_back(
      answers["records/" + std::to_string(LIBPLIX_RT_PARSE_COMPLEX_ATTR)][0]);
  answers["records/" + std::to_string(LIBPLIX_RT_PARSE_COMPLEX_ATTR)].push_back(
      answers["records/" + std::to_string(LIBPLIX_RT_PARSE_COMPLEX_ATTR)][1]);

  // Values follow the tag type. The bytes CA 3A of 1020 are 0x3ACA, 15050 kopecks, shown as 150.5
  // and as 150.50 in the QR line. In 1023 the first byte gives three decimals, and E8 03 is 1000,
  // so the quantity is 1. The line's fp is the last four bytes of 1077, high byte first: E4179A15
  // is 3826752021. The spaces around "Milk" are trimmed, and tag 1999 is left out because of its
  // unknown type.
  const std::wstring tlv =
      L"{\"1008\":[\"a@b.ru\",\"c@d.ru\"],\"1012\":\"2021-03-04T05:06:07+03:00\",\"1020\":150.5,\"1040\":12,"
      L"\"1041\":\"9999078900001234\",\"1054\":1,\"1056\":true,\"1059\":{\"1023\":1,\"1030\":\"Milk\","
      L"\"1223\":{\"1005\":\"addr\"}},\"1077\":\"3104E4179A15\",\"fiscalDocumentType\":\"receipt\","
      L"\"qr\":\"t=20210304T0506&s=150.50&fn=9999078900001234&i=12&fp=3826752021&n=1\",\"short\":false}";
  EXPECT_EQ(
      run(L"\"fiscalDocumentNumber\":12,\"withRawData\":true"),
      L"0: {\"documentTLV\":" + tlv +
          L",\"rawData\":\"9AMEAL9qQGAQBAQADAAAABEEEAA5OTk5MDc4OTAwMDAxMjM0NQQGADEE5BeaFR4EAQAB/AMCAMo6IwQIAAYEBABNaWxr"
          L"8AMGAGFAYi5ydfADBgBjQGQucnUgBAEAAc8HAQAH\"}");
  // Each set is read and closed by its own id; the composite's bytes open it.
  EXPECT_EQ(recordSetIds("endReadRecords"), (std::vector<std::wstring>{L"inner", L"outer", L"doc"}));
  // The document's first seven reads have indexes 0 to 6, the last being 1059. Index 7 is 1030 in
  // the outer set, 8 is 1223, 9 and 10 are the inner set's only tag and its end, and 11 returns to
  // the outer set. Reading must resume in the parent set with the parent's id, or the tags that
  // follow a nested composite would be lost.
  const std::vector<std::wstring> reads = recordSetIds("readNextRecord");
  EXPECT_EQ(reads[7], L"outer");
  EXPECT_EQ(reads[9], L"inner");
  EXPECT_EQ(reads[11], L"outer");
  EXPECT_EQ(reads.back(), L"doc");
  for (const RecordedCall& call : deviceCalls()) {
    if (call.operation == "beginReadRecords" &&
        call.inputValue(LIBPLIX_PARAM_RECORDS_TYPE)->asInteger() == LIBPLIX_RT_FN_DOCUMENT_TLVS) {
      EXPECT_EQ(call.inputValue(LIBPLIX_PARAM_DOCUMENT_NUMBER)->asInteger(), 12u);
    }
  }
  // The storage's number came from the document: no query for it.
  EXPECT_EQ(count("queryFNData"), 0u);

  // Without raw data the same document has no such member.
  device.recorder.clear();
  // This run uses up the second copy of the records. The expected text shares the same tlv, so
  // only rawData may differ.
  EXPECT_EQ(run(L"\"fiscalDocumentNumber\":12"), L"0: {\"documentTLV\":" + tlv + L"}");
}

// Sign 0xABCDE is printed two ways: tag 1077 shows the five digits ABCDE without padding, and the
// QR line carries the decimal 703710. The line's n=2 is the value of tag 1054.
TEST_F(FnDocument, AReceiptInShortFormKeepsItsQrLineWhole) {
  shortFormReceipt();
  // The sign's own value goes into the line, and the sum with its kopecks.
  EXPECT_EQ(run(L"\"fiscalDocumentNumber\":12"),
            L"0: {\"documentTLV\":{\"1012\":\"2021-03-04T05:06:07+03:00\",\"1020\":150,\"1040\":12,\"1054\":2,"
            L"\"1077\":\"ABCDE\",\"fiscalDocumentType\":\"receipt\","
            L"\"qr\":\"t=20210304T0506&s=150.50&fn=9999078900001234&i=12&fp=703710&n=2\",\"short\":true}}");
  // The reply is scripted whatever number is asked for, so the requested number has to be checked
  // on the recorded call.
  for (const RecordedCall& call : deviceCalls()) {
    if (call.operation == "queryFNData" &&
        call.inputValue(LIBPLIX_PARAM_FN_DATA_TYPE)->asInteger() == LIBPLIX_FNDT_DOCUMENT_BY_NUMBER) {
      EXPECT_EQ(call.inputValue(LIBPLIX_PARAM_DOCUMENT_NUMBER)->asInteger(), 12u);
    }
  }

  // The raw records cannot be had: the task says so and asks nothing more.
  device.recorder.clear();
  // Asking for raw data rules out the short form: the failure that led to it above is now the
  // task's own error.
  EXPECT_EQ(run(L"\"fiscalDocumentNumber\":12,\"withRawData\":true"), L"123: В ФН нет запрошенных данных");
  EXPECT_EQ(operations(), std::vector<std::string>{"beginReadRecords"});
  EXPECT_EQ(handle.results(), std::vector<std::wstring>{L""});  // no answer data
}

// The register offers the same tags for each kind of document, so a missing member shows that the
// task chose by kind and format, not that the value was unavailable.
TEST_F(FnDocument, ShortFormTagsByKindAndFormat) {
  // This code differs from the one in shortFormReceipt(), and both lead to the short form.
  answers["records/" + std::to_string(LIBPLIX_RT_FN_DOCUMENT_TLVS)] = {failure(LIBPLIX_ERROR_NO_MORE_DATA)};
  struct Case {
    int kind;
    unsigned ffdVersion;
    std::vector<const wchar_t*> present;
    std::vector<const wchar_t*> absent;
  };
  // Re-registration shows 1101 on format 1.05 but 1205 on 1.1, and a first registration shows
  // neither. Kind 40 has no name in the answer, so fiscalDocumentType is absent while common
  // members such as the sign remain.
  const Case kCases[] = {
      {LIBPLIX_FN_DOC_REREGISTRATION,
       LIBPLIX_FFD_1_0_5,
       {L"\"1018\":\"7700000000\"", L"\"1062\":33", L"\"1002\":true", L"\"1101\":4",
        L"\"fiscalDocumentType\":\"changeRegistrationParameters\""},
       {L"\"1205\"", L"\"1017\"", L"\"1207\"", L"\"qr\""}},
      {LIBPLIX_FN_DOC_REREGISTRATION,
       LIBPLIX_FFD_1_1,
       {L"\"1205\":4", L"\"1017\":\"7700000000\"", L"\"1207\":true"},
       {L"\"1101\""}},
      {LIBPLIX_FN_DOC_REGISTRATION,
       LIBPLIX_FFD_1_2,
       {L"\"1017\"", L"\"fiscalDocumentType\":\"registration\""},
       {L"\"1205\"", L"\"1101\""}},
      {LIBPLIX_FN_DOC_EXCHANGE_STATUS,
       LIBPLIX_FFD_1_2,
       {L"\"1097\":4", L"\"1098\":\"2021-03-04T05:06:07+03:00\"", L"\"fiscalDocumentType\":\"ofdExchangeStatus\""},
       {L"\"1018\""}},
      {LIBPLIX_FN_DOC_CLOSE_SHIFT,
       LIBPLIX_FFD_1_2,
       {L"\"1038\":4", L"\"fiscalDocumentType\":\"closeShift\""},
       {L"\"1018\""}},
      {40, LIBPLIX_FFD_1_2, {L"\"short\":true", L"\"1077\":\"ABCDE\""}, {L"fiscalDocumentType", L"\"1038\""}},
  };
  for (const Case& c : kCases) {
    answers[fn(LIBPLIX_FNDT_FFD_VERSIONS)] = {outputs({integer(LIBPLIX_PARAM_DEVICE_FFD_VERSION, c.ffdVersion)})};
    // The spaces around the value of 1018 are there to be trimmed: the expected member is
    // "7700000000" without them.
    std::vector<PropertyValue> document{integer(LIBPLIX_PARAM_FN_DOCUMENT_TYPE, c.kind),
                                        moment(LIBPLIX_PARAM_DATE_TIME, kFnDocumentTime),
                                        integer(LIBPLIX_PARAM_FISCAL_SIGN, 0xABCDE),
                                        text(1018, L" 7700000000 "),
                                        text(1017, L"7700000000"),
                                        integer(1062, 33),
                                        flag(1002, true),
                                        flag(1207, true),
                                        moment(1098, kFnDocumentTime)};
    // These tags share the value 4, so the expected members differ by their tag numbers alone.
    for (int tag : {1101, 1205, 1097, 1038}) document.push_back(integer(tag, 4));
    answers[fn(LIBPLIX_FNDT_DOCUMENT_BY_NUMBER)] = {outputs(document)};
    const std::wstring answer = run(L"\"fiscalDocumentNumber\":3");
    // The searches cover parts of the answer, so members outside a case's two lists are not
    // checked.
    for (const wchar_t* member : c.present) EXPECT_NE(answer.find(member), std::wstring::npos) << answer << member;
    for (const wchar_t* member : c.absent) EXPECT_EQ(answer.find(member), std::wstring::npos) << answer << member;
  }
}

TEST_F(FnDocument, RefusalsOfTheStorageAndOfTheFields) {
  // Unlike the end-of-data codes, this failure is not answered with the short form.
  answers["records/" + std::to_string(LIBPLIX_RT_FN_DOCUMENT_TLVS)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  EXPECT_EQ(run(L"\"fiscalDocumentNumber\":12"), L"11: Не поддерживается в данной версии");
  // No set was opened, so none is closed, and the document is not asked for by number either.
  EXPECT_EQ(count("endReadRecords") + count("queryFNData"), 0u);

  // The helper replaces the records' failure with one that allows the short form, so that the task
  // gets as far as the document query failing below.
  shortFormReceipt();
  answers[fn(LIBPLIX_FNDT_DOCUMENT_BY_NUMBER)] = {failure(LIBPLIX_ERROR_INVALID_MODE)};
  EXPECT_EQ(run(L"\"fiscalDocumentNumber\":12").rfind(std::to_wstring(LIBPLIX_ERROR_INVALID_MODE) + L": ", 0), 0u);

  // Clears the calls of the two runs above, so that the empty list expected below speaks for the
  // refused tasks alone.
  device.recorder.clear();
  const struct {
    const wchar_t* fields;
    const wchar_t* want;
  } kCases[] = {
      {L"\"withRawData\":true", L"501: Поле \"fiscalDocumentNumber\" отсутствует"},
      {L"\"fiscalDocumentNumber\":\"12\"",
       L"501: Поле \"fiscalDocumentNumber\" имеет неверный тип (ожидается \"number\")"},
      {L"\"fiscalDocumentNumber\":12,\"withRawData\":1",
       L"501: Поле \"withRawData\" имеет неверный тип (ожидается \"boolean|undefined\")"},
  };
  for (const auto& c : kCases) expectRefused(L"{\"type\":\"getFnDocument\"," + std::wstring(c.fields) + L"}", c.want);
  EXPECT_TRUE(operations().empty());
  // Leaving out withRawData is valid, as "undefined" among its accepted types says; only the
  // document number is required.
  EXPECT_EQ(handle.validate(L"{\"type\":\"getFnDocument\",\"fiscalDocumentNumber\":1}"), 0);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Tasks::Testing
