// The register's own journal through the shared library against the
// simulated register: the last document rebuilt as one TLV document, and
// journal documents found by number or GUID.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/utils/tlv.h"
#include "tests/p5/model_register_fixture.h"

namespace {

using P5Sim::Bytes;
using P5Sim::kFiscalChannel;

class JournalSearchThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    configure(57);
    ASSERT_EQ(libplix_open(handle), 0) << libplix_error_code(handle);
    // Drops what the opening sent, so that the tests can compare the exact number and order of
    // their own commands.
    layer.clearCommands();
  }
  // The buffer is large because a whole document can come back in one parameter. A size of zero or
  // less gives empty bytes.
  Bytes bytes(int id) {
    std::vector<unsigned char> value(65536);
    const int size = libplix_get_param_bytearray(handle, id, value.data(), static_cast<int>(value.size()));
    return size > 0 ? Bytes(value.begin(), value.begin() + size) : Bytes{};
  }
  std::wstring text(int id) {
    std::vector<wchar_t> value(256);
    libplix_get_param_str(handle, id, value.data(), static_cast<int>(value.size()));
    return value.data();
  }
  // Counts the commands whose code starts with 'R', so "R3" and "RR" both count. Reading code[0]
  // is valid even for an empty string, where it yields the zero character.
  size_t journalReads() const {
    size_t reads = 0;
    for (const std::string& code : layer.codes(kFiscalChannel)) reads += code[0] == 'R' ? 1 : 0;
    return reads;
  }
};

TEST_F(JournalSearchThroughCInterface, LastReceiptComesBackAsOneDocument) {
  const uint32_t number = model.with([](P5Sim::RegisterState& s) {
    P5Sim::FnDocument receipt;
    receipt.type = 3;
    receipt.operation = 1;
    receipt.sum = 12345;
    receipt.payments[0] = 12345;
    return s.fiscalStorage.storeDocument(receipt).number;
  });
  ASSERT_EQ(libplix_get_last_document_journal(handle), 0) << libplix_error_code(handle) << errorText();
  // The list is nested: one outer record tagged with the document type, 3 for a receipt, whose
  // value is itself a TLV list and is decoded again below.
  const std::vector<Plix10::Utils::TLV> outer = Plix10::Utils::TLV::decode(bytes(LIBPLIX_PARAM_TLV_LIST));
  ASSERT_EQ(outer.size(), 1u);
  EXPECT_EQ(outer[0].tag, 3);
  // The flags are needed because a record that is absent would just skip its check inside the
  // loop.
  bool numberSeen = false, totalSeen = false;
  for (const Plix10::Utils::TLV& record : Plix10::Utils::TLV::decode(outer[0].value)) {
    if (record.tag == 1040) {
      numberSeen = true;
      // Compares one byte with the low eight bits of the number, which relies on the low byte
      // coming first in the record.
      EXPECT_EQ(record.value[0], static_cast<uint8_t>(number));
    }
    if (record.tag == 1020) totalSeen = true;
  }
  EXPECT_TRUE(numberSeen);
  EXPECT_TRUE(totalSeen);
  const std::vector<std::string> codes = layer.codes(kFiscalChannel);
  EXPECT_NE(std::find(codes.begin(), codes.end(), "R3"), codes.end());
}

TEST_F(JournalSearchThroughCInterface, NoDocumentOrRefusedStatusEndsSilently) {
  // With no last document the call still returns 0; the caller can tell by the missing TLV list,
  // and no journal read is made.
  model.with([](P5Sim::RegisterState& s) { return s.fiscalStorage.status.lastDocumentNumber = 0; });
  ASSERT_EQ(libplix_get_last_document_journal(handle), 0);
  EXPECT_EQ(libplix_is_param_available(handle, LIBPLIX_PARAM_TLV_LIST), 0);
  EXPECT_EQ(journalReads(), 0u);

  model.with([](P5Sim::RegisterState& s) {
    // A number other than 0 makes sure that the second silent ending comes from the refused 0x30
    // and not from an empty storage.
    s.fiscalStorage.status.lastDocumentNumber = 5;
    return s.fiscalStorage.errors[0x30] = 0x3431;
  });
  ASSERT_EQ(libplix_get_last_document_journal(handle), 0) << libplix_error_code(handle);
  EXPECT_EQ(libplix_is_param_available(handle, LIBPLIX_PARAM_TLV_LIST), 0);
  EXPECT_EQ(journalReads(), 0u);
}

TEST_F(JournalSearchThroughCInterface, FindByNumberOrGuid) {
  // The same sixteen bytes as the text form used below, in plain reading order: "01234567" is 01
  // 23 45 67, with no group reversed.
  const Bytes guid{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  model.with([&](P5Sim::RegisterState& s) {
    // A second document with another GUID and date, so that an answer taken from the wrong entry
    // would show.
    s.journalSearch.documents[76] = {Bytes(16, 0x76), "010126000000"};
    s.journalSearch.documents[77] = {guid, "150126103000"};
    return 0;
  });

  libplix_set_param_int(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER, 1);
  // The later value replaces the earlier one: the first command is expected to carry the single
  // field "77".
  libplix_set_param_int(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER, 77);
  ASSERT_EQ(libplix_find_document_in_journal(handle), 0) << libplix_error_code(handle) << errorText();
  EXPECT_EQ(bytes(LIBPLIX_PARAM_GUID), guid);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER), 77u);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  libplix_get_param_datetime(handle, LIBPLIX_PARAM_DATE_TIME, &y, &mo, &d, &h, &mi, &s);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi}), (std::vector<int>{2026, 1, 15, 10, 30}));

  // A GUID given as text is also read back as text, in braces and lower case; given as bytes, it
  // is read back as bytes.
  libplix_set_param_str(handle, LIBPLIX_PARAM_GUID, L"{01234567-89ab-cdef-0123-456789abcdef}");
  ASSERT_EQ(libplix_find_document_in_journal(handle), 0) << libplix_error_code(handle) << errorText();
  EXPECT_EQ(text(LIBPLIX_PARAM_GUID), L"{01234567-89ab-cdef-0123-456789abcdef}");
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER), 77u);

  libplix_set_param_bytearray(handle, LIBPLIX_PARAM_GUID, guid.data(), static_cast<int>(guid.size()));
  ASSERT_EQ(libplix_find_document_in_journal(handle), 0) << libplix_error_code(handle);
  EXPECT_EQ(bytes(LIBPLIX_PARAM_GUID), guid);

  const std::vector<P5Sim::Command> sent = layer.commands(kFiscalChannel);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].fields, std::vector<Bytes>{P5Sim::bytesOf("77")});
  // The text form must reach the register as the sixteen raw bytes, so this command and the next
  // carry the same field.
  EXPECT_EQ(sent[1].fields, std::vector<Bytes>{guid});
  EXPECT_EQ(sent[2].fields, std::vector<Bytes>{guid});
}

TEST_F(JournalSearchThroughCInterface, FindRefusesBadInputsBeforeAnyCommandAndShortAnswers) {
  EXPECT_EQ(libplix_find_document_in_journal(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  libplix_set_param_int(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER, 1);
  // The number alone would be enough for a search, but a malformed GUID beside it still fails the
  // call.
  libplix_set_param_str(handle, LIBPLIX_PARAM_GUID, L"0123");
  EXPECT_EQ(libplix_find_document_in_journal(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_PARAM);
  // Covers both calls above: the inputs are judged before the fiscal channel is used.
  EXPECT_TRUE(layer.commands(kFiscalChannel).empty());

  // A document the journal does not hold is the register's refusal.
  libplix_set_param_int(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER, 5);
  EXPECT_EQ(libplix_find_document_in_journal(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_FN_NO_MORE_DATA);

  // An answer without the date-time cannot describe the document.
  layer.answer(kFiscalChannel, "RR", {P5Sim::bytesOf("guid")});
  libplix_set_param_int(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER, 1);
  EXPECT_EQ(libplix_find_document_in_journal(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INTERNAL);
}

}  // namespace
