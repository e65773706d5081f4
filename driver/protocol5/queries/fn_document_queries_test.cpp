// Stored documents through the fiscal-storage query: each document type in
// the plain and the extended form, the operator's ticket, and the search
// for the newest receipt.
#include <gtest/gtest.h>

#include "driver/protocol5/queries/fn_query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

using P5Sim::Bytes;

// Runs the document queries against a simulated register and storage, and compares the complete
// output lists, order included. A test stores documents in the model, adjusts the simulated
// storage's answers where it needs an unusual one, then runs a query through the rig and checks
// its lines, its error or the storage commands sent. The device remembers what it has learnt about
// the register, so a test that changes the format or the document command after a read must reset
// that cache first. The last part has a fixture of its own, which scripts the register's answer
// naming the last document.
constexpr time_t kStoredAt = 1768473000;  // 2026-01-15 10:30, the storage's last document time

// The sum is in kopecks, so 12345 comes out as 123.45. Fields left at zero suit types whose body
// has no operation, sum or shift.
P5Sim::FnDocument documentOf(uint8_t type, uint8_t operation = 0, uint64_t sum = 0, uint16_t shift = 0) {
  P5Sim::FnDocument document;
  document.type = type;
  document.operation = operation;
  document.sum = sum;
  document.shiftNumber = shift;
  return document;
}

// Common ground for the document tests: storing with a fixed fiscal sign, querying by number, and
// building the header lines that each document type begins with.
class FnDocumentQueryTest : public FnQueryRig {
 protected:
  void SetUp() override {
    FnQueryRig::SetUp();
    start();
  }
  // Stores the document with a known fiscal sign.
  uint32_t storeSigned(P5Sim::FnDocument document, uint32_t sign = 12345) {
    // Storing and signing happen in one access to the model, so back() is the document just
    // stored. The returned number is what the queries ask for.
    return model.with([&](P5Sim::RegisterState& state) {
      const uint32_t number = state.fiscalStorage.storeDocument(document).number;
      state.fiscalStorage.documents.back().fiscalSign = sign;
      return number;
    });
  }
  Lines byNumber(uint32_t number, int* error = nullptr) {
    OwnedList in;
    in.add(LIBPLIX_PARAM_DOCUMENT_NUMBER, number);
    return run(LIBPLIX_FNDT_DOCUMENT_BY_NUMBER, in, error);
  }
  // Makes the extended command 0x50 fail as unknown, so the device falls back to the plain 0x40.
  // If a document was already read in the extended form, the cached attributes need a reset as
  // well.
  void plainOnly() {
    storage([](P5Sim::FiscalStorage& s) { s.errors[0x50] = P5Sim::ResultCode::kFnInvalidCommand; });
  }
  // Code "4" leads to the single tag 1290 for work modes, "3" to separate tags. The version is
  // cached, so without the reset a second call in one test would have no effect.
  void ffdInUse(const char* code) {
    model.with([code](P5Sim::RegisterState& state) { state.registration.usedFfd = code; });
    device->resetCachedAttrubutes();
  }
  // The ticket flag exists just in the plain layout, where it comes first; the extended one has
  // its tag-1192 flag in that place, which gives no output line. Expects the default sign 12345,
  // padded to ten digits, and no stored ticket.
  Lines header(uint32_t number, uint8_t type, bool plain) {
    Lines out;
    if (plain) out.push_back(flag(LIBPLIX_PARAM_HAS_OFD_TICKET, false));
    out.push_back(at(LIBPLIX_PARAM_DATE_TIME, kStoredAt));
    out.push_back(num(LIBPLIX_PARAM_DOCUMENT_NUMBER, number));
    out.push_back(text(LIBPLIX_PARAM_FISCAL_SIGN, L"0000012345"));
    out.push_back(num(LIBPLIX_PARAM_FN_DOCUMENT_TYPE, type));
    return out;
  }
  // Takes the first list by value, so the caller's expected lines can be used again in a later
  // check.
  static Lines joined(Lines first, const Lines& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  }
};

TEST_F(FnDocumentQueryTest, PlainReceiptYieldsItsHeaderOperationAndSum) {
  plainOnly();
  const uint32_t number = storeSigned(documentOf(3, 2, 12345));
  // A stored ticket sets the header's second byte, which turns the first line to true.
  storage([number](P5Sim::FiscalStorage& s) { s.queries.tickets[number] = P5Sim::FnTicket(); });
  EXPECT_EQ(byNumber(number),
            (Lines{flag(LIBPLIX_PARAM_HAS_OFD_TICKET, true), at(LIBPLIX_PARAM_DATE_TIME, kStoredAt),
                   num(LIBPLIX_PARAM_DOCUMENT_NUMBER, number), text(LIBPLIX_PARAM_FISCAL_SIGN, L"0000012345"),
                   num(LIBPLIX_PARAM_FN_DOCUMENT_TYPE, 3), num(1054, 2),
                   num(LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL_RETURN), money(1020, L"123.45"),
                   flag(LIBPLIX_PARAM_HAS_ADDITIONAL_DATA, false)}));
}

TEST_F(FnDocumentQueryTest, ExtendedReceiptAddsTheArchiveTheSumsAndTag1192) {
  // Distinct amounts under payment kinds 0, 1 and 4 show that each sum is read from its own
  // five-byte slot: 10000 kopecks at offset 18 gives 100 for tag 1031, 15000 at 23 gives 150 for
  // 1081, and 5000 at 38 gives 50 for 1217.
  P5Sim::FnDocument receipt = documentOf(3, 1, 30000);
  receipt.payments = {{0, 10000}, {1, 15000}, {4, 5000}};
  // The largest 32-bit sign already has ten digits and would come out negative if it were handled
  // as signed.
  const uint32_t number = storeSigned(receipt, 0xFFFFFFFF);
  const Lines sums = {money(1031, L"100"), money(1081, L"150"), money(1215, L"0"), money(1216, L"0"),
                      money(1217, L"50"),  money(1102, L"0"),   money(1103, L"0"), money(1104, L"0"),
                      money(1105, L"0"),   money(1106, L"0"),   money(1107, L"0")};
  const Lines start = {at(LIBPLIX_PARAM_DATE_TIME, kStoredAt),
                       num(LIBPLIX_PARAM_DOCUMENT_NUMBER, number),
                       text(LIBPLIX_PARAM_FISCAL_SIGN, L"4294967295"),
                       num(LIBPLIX_PARAM_FN_DOCUMENT_TYPE, 3),
                       num(1054, 1),
                       num(LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL),
                       money(1020, L"300"),
                       flag(LIBPLIX_PARAM_HAS_ADDITIONAL_DATA, true),
                       line(LIBPLIX_PARAM_FISCAL_SIGN_ARCHIVE, L"arr FF FF FF FF 02 00 00 00 A5 A5 A5 A5")};
  EXPECT_EQ(byNumber(number), joined(start, sums));

  // Tag 1192 only when the header's flag says so, untrimmed.
  storage([number](P5Sim::FiscalStorage& s) { s.queries.additionalAttribute[number] = "EXTRA 1192"; });
  // The text takes the full 16 bytes from offset 73, right after eleven sums of five bytes from
  // offset 18, so ten characters come back with six spaces.
  EXPECT_EQ(byNumber(number), joined(joined(start, sums), {text(1192, L"EXTRA 1192      ")}));

  // Another form code: the rest is the plain layout, without the extra data.
  storage([](P5Sim::FiscalStorage& s) { s.queries.extendedForm = 3; });
  EXPECT_EQ(byNumber(number).back(), flag(LIBPLIX_PARAM_HAS_ADDITIONAL_DATA, false));
}

TEST_F(FnDocumentQueryTest, ReceiptTypeFollowsTheOperationAndTheCorrectionMark) {
  struct Case {
    uint8_t type;
    uint8_t operation;
    int want;  // 0: no receipt type
  };
  // Covers the four receipt document types and all four operations. Operation 5 has no receipt
  // type, so that line is left out, while tag 1054 still reports the raw 5.
  const Case kCases[] = {{3, 1, LIBPLIX_RT_SELL},
                         {4, 4, LIBPLIX_RT_BUY_RETURN},
                         {31, 3, LIBPLIX_RT_BUY_CORRECTION},
                         {41, 2, LIBPLIX_RT_SELL_RETURN_CORRECTION},
                         {31, 5, 0}};
  plainOnly();
  for (const auto& c : kCases) {
    // Type and operation in one number: 4102 is type 41 with operation 2.
    SCOPED_TRACE(int(c.type) * 100 + c.operation);
    const uint32_t number = storeSigned(documentOf(c.type, c.operation, 100));
    Lines want = joined(header(number, c.type, true), {num(1054, c.operation)});
    if (c.want) want.push_back(num(LIBPLIX_PARAM_RECEIPT_TYPE, static_cast<uint32_t>(c.want)));
    want.push_back(money(1020, L"1"));
    want.push_back(flag(LIBPLIX_PARAM_HAS_ADDITIONAL_DATA, false));
    EXPECT_EQ(byNumber(number), want);
  }
}

TEST_F(FnDocumentQueryTest, AnEmptyOperationIsTakenFromThePlainDocument) {
  const uint32_t number = storeSigned(documentOf(3, 0, 100));
  // Byte 15 is the operation, 4, followed by the five-byte sum. This block answers every 0x40
  // command, whichever number is asked for.
  Bytes plain = {3, 0, 26, 1, 15, 10, 30, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0x64, 0, 0, 0, 0};
  storage([&plain](P5Sim::FiscalStorage& s) { s.queries.blocks[0x40] = plain; });
  const Lines out = byNumber(number);
  ASSERT_GE(out.size(), 7u);
  EXPECT_EQ(out[4], num(1054, 4));
  EXPECT_EQ(out[5], num(LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_BUY_RETURN));
  // The document itself came by the extended command; the one plain read is the fallback for the
  // empty operation.
  EXPECT_EQ(fnCalls(0x40).size(), 1u);
}

TEST_F(FnDocumentQueryTest, RegistrationFlagsDependOnTheFormatInUse) {
  storage([](P5Sim::FiscalStorage& s) {
    s.registrations[1].workMode = 0x3D;  // bits 0, 2, 3, 4, 5
    s.queries.extendedWorkMode = 0x55;   // bits 0, 2, 4, 6
  });
  const uint32_t number = storeSigned(documentOf(1));
  const Lines identity = {text(1018, L"770000000001"),
                          text(1037, L"0000000001012345"),
                          num(1062, 1),
                          flag(1056, true),
                          flag(1002, false),
                          flag(1001, true)};

  ffdInUse("4");
  // Work mode bits 3, 4 and 5 give 0x200, 0x04 and 0x20, together 0x224. Extended bits 0, 2, 4 and
  // 6 give 0x40, 0x800, 0x100 and 0x2000, together 0x2940. Joined they make 0x2B64.
  EXPECT_EQ(byNumber(number),
            joined(joined(header(number, 1, false), identity),
                   {flag(LIBPLIX_PARAM_HAS_ADDITIONAL_DATA, true), num(1290, 0x2B64), text(1017, L"7704211201")}));
  ffdInUse("3");
  // Extended bits 4 and 6 are set too but have no tag of their own in this format, so nothing
  // reports them.
  EXPECT_EQ(
      byNumber(number),
      joined(joined(header(number, 1, false), identity),
             {flag(1109, true), flag(1110, true), flag(1108, true), flag(LIBPLIX_PARAM_HAS_ADDITIONAL_DATA, true),
              flag(1207, true), flag(1193, false), flag(1126, true), flag(1221, false), text(1017, L"7704211201")}));
  // The plain form of 34 bytes has no additional data.
  plainOnly();
  // The reads above settled on the extended command; the reset makes the device choose again and
  // meet the error.
  device->resetCachedAttrubutes();
  EXPECT_EQ(byNumber(number),
            joined(joined(header(number, 1, true), identity), {flag(1109, true), flag(1110, true), flag(1108, true),
                                                               flag(LIBPLIX_PARAM_HAS_ADDITIONAL_DATA, false)}));
}

TEST_F(FnDocumentQueryTest, ReregistrationCarriesItsReasons) {
  ffdInUse("4");
  const uint32_t number = storeSigned(documentOf(11));
  // Four different bytes, so a wrong byte order or offset would change the value.
  storage([](P5Sim::FiscalStorage& s) { s.queries.reregistrationReasons = 0x00010204; });
  const Lines identity = {text(1018, L"770000000001"),
                          text(1037, L"0000000001012345"),
                          num(1062, 1),
                          flag(1056, false),
                          flag(1002, false),
                          flag(1001, false)};
  EXPECT_EQ(byNumber(number), joined(joined(header(number, 11, false), identity),
                                     {flag(LIBPLIX_PARAM_HAS_ADDITIONAL_DATA, true), num(1290, 0),
                                      text(1017, L"7704211201"), num(1205, 0x00010204)}));
  plainOnly();
  device->resetCachedAttrubutes();
  // The format is still "4", yet tag 1290 is absent: a 35-byte body ends the decoding before that
  // tag is written. Its last byte, not zero here, becomes tag 1101.
  EXPECT_EQ(byNumber(number), joined(joined(header(number, 11, true), identity),
                                     {flag(LIBPLIX_PARAM_HAS_ADDITIONAL_DATA, false), flag(1101, true)}));
}

TEST_F(FnDocumentQueryTest, ShiftStorageClosingAndExchangeStateDocuments) {
  plainOnly();
  // 0x0102 has two different bytes, so swapped ones would show.
  const uint32_t shift = storeSigned(documentOf(5, 0, 0, 0x0102));
  EXPECT_EQ(byNumber(shift),
            joined(header(shift, 5, true), {num(1038, 0x0102), num(LIBPLIX_PARAM_SHIFT_NUMBER, 0x0102)}));
  const uint32_t closing = storeSigned(documentOf(6));
  EXPECT_EQ(byNumber(closing),
            joined(header(closing, 6, true), {text(1018, L"770000000001"), text(1037, L"0000000001012345")}));

  const uint32_t exchange = storeSigned(documentOf(21));
  storage([](P5Sim::FiscalStorage& s) { s.queries.unsentDocuments = 3; });
  // An all-zero date means nothing is dated as unsent and reads as time 0, not as a calendar date.
  EXPECT_EQ(byNumber(exchange), joined(header(exchange, 21, true), {num(1097, 3), at(1098, 0)}));
  storage([](P5Sim::FiscalStorage& s) {
    const uint8_t date[3] = {26, 2, 1};
    std::copy(date, date + 3, s.queries.oldestUnsentDate);
  });
  // Year 26, month 2, day 1 become midnight of 2026-02-01.
  EXPECT_EQ(byNumber(exchange), joined(header(exchange, 21, true), {num(1097, 3), at(1098, 1769904000)}));

  // A type without a body of its own ends with its type.
  const uint32_t confirmation = storeSigned(documentOf(7));
  EXPECT_EQ(byNumber(confirmation), header(confirmation, 7, true));
}

TEST_F(FnDocumentQueryTest, ShortBlocksFailAndTextIsCutAtTheEnd) {
  plainOnly();
  const uint32_t registration = storeSigned(documentOf(1));
  // A body cut inside the taxpayer number: the texts are what is there,
  // the tax systems byte is missing.
  storage([registration](P5Sim::FiscalStorage& s) { s.queries.bodies[registration] = P5Sim::bytesOf("77000"); });
  int error = 0;
  const Lines out = byNumber(registration, &error);
  EXPECT_EQ(error, 6);
  // Lines appended before the failing read stay in the list, so a failed query can still return
  // part of a document.
  EXPECT_EQ(out, joined(header(registration, 1, true), {text(1018, L"77000"), text(1037, L"")}));

  // Four bytes hold the type, the ticket flag and two bytes of the date. The five-byte date read
  // runs past the end, so at most the ticket flag gets out.
  storage([](P5Sim::FiscalStorage& s) { s.queries.blocks[0x40] = {3, 0, 26, 1}; });
  EXPECT_TRUE(byNumber(registration, &error).size() <= 1u);
  EXPECT_EQ(error, 6);
}

TEST_F(FnDocumentQueryTest, MissingDocumentNumberFailsBeforeAnyCommand) {
  for (uint32_t dataType : {LIBPLIX_FNDT_DOCUMENT_BY_NUMBER, LIBPLIX_FNDT_TICKET_BY_DOC_NUMBER}) {
    int error = 0;
    EXPECT_TRUE(run(dataType, &error).empty());
    EXPECT_EQ(error, 8);
  }
  // Checked after both queries, so neither may have sent a storage command before noticing the
  // missing input.
  EXPECT_TRUE(sentOnlyStatusReads());
}

TEST_F(FnDocumentQueryTest, TicketByDocumentNumber) {
  const uint32_t number = storeSigned(documentOf(3, 1, 100));
  P5Sim::FnTicket ticket;
  ticket.operatorSign = Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  storage([&](P5Sim::FiscalStorage& s) { s.queries.tickets[number] = ticket; });
  OwnedList in;
  in.add(LIBPLIX_PARAM_DOCUMENT_NUMBER, number);
  // The expected time is 11:00, half an hour after the document's own, which shows that the date
  // comes from the ticket.
  EXPECT_EQ(run(LIBPLIX_FNDT_TICKET_BY_DOC_NUMBER, in),
            (Lines{at(LIBPLIX_PARAM_DATE_TIME, 1768474800),
                   line(LIBPLIX_PARAM_OFD_FISCAL_SIGN, L"arr 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12"),
                   num(LIBPLIX_PARAM_DOCUMENT_NUMBER, number)}));
  // The number travels as four bytes, least significant first; it is small enough here to fit the
  // first one.
  EXPECT_EQ(fnCalls(0x41), (std::vector<Bytes>{{static_cast<uint8_t>(number), 0, 0, 0}}));
}

// Adds the register's "11" answer, from which the search takes its starting number.
class LastReceiptTest : public FnDocumentQueryTest {
 protected:
  void SetUp() override {
    FnDocumentQueryTest::SetUp();
    // Clears the storage's own last number, so a passing search must have started from the
    // register's answer.
    storage([](P5Sim::FiscalStorage& s) { s.status.lastDocumentNumber = 0; });
  }
  // The register names the last document in "11".
  void lastIs(uint32_t number) {
    layer.clear(kFiscal, "11");
    // The document number is the second field, index 1 in the query.
    layer.answer(kFiscal, "11", {bytes("1"), bytes(std::to_string(number)), bytes("1"), bytes("1")});
  }
};

TEST_F(LastReceiptTest, WalksBackOverOtherDocumentsToTheNewestReceipt) {
  storeSigned(documentOf(1));
  storeSigned(documentOf(31, 3, 9999));
  storeSigned(documentOf(21));
  const uint32_t last = storeSigned(documentOf(5, 0, 0, 1));
  lastIs(last);
  EXPECT_EQ(
      run(LIBPLIX_FNDT_LAST_RECEIPT),
      (Lines{at(LIBPLIX_PARAM_DATE_TIME, kStoredAt), num(LIBPLIX_PARAM_DOCUMENT_NUMBER, 2),
             text(LIBPLIX_PARAM_FISCAL_SIGN, L"0000012345"), num(LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_BUY_CORRECTION),
             line(LIBPLIX_PARAM_RECEIPT_SUM, L"dbl 99.99")}));
  // Starts at 4, passes the shift and the exchange state, and stops at the correction, number 2.
  // Document 1 is not read.
  EXPECT_EQ(fnCalls(0x40), (std::vector<Bytes>{{4, 0, 0, 0}, {3, 0, 0, 0}, {2, 0, 0, 0}}));
}

TEST_F(LastReceiptTest, EndsWith123WhenNoReceiptIsFound) {
  struct Case {
    const char* name;
    // Needed as a separate flag because an empty receiptBlock already means that the stored
    // documents answer.
    bool emptyBlocks;
    Bytes receiptBlock;
    const wchar_t* description;
  };
  const Case kCases[] = {
      {"no receipt", false, {}, L"В ФН нет запрошенных данных чека"},
      {"only empty blocks", true, {}, L"В ФН нет запрошенных данных чека"},
      {"receipt block too short", false, Bytes{3, 0, 26, 1, 15, 10, 30, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0},
       L"В ФН нет запрошенных данных чека (некорректный ответ от ФН)"},
  };
  storeSigned(documentOf(1));
  storeSigned(documentOf(2));
  lastIs(2);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    storage([&c](P5Sim::FiscalStorage& s) {
      // Calls and the replaced block are cleared for each case, so the count below belongs to this
      // case and no earlier answer carries over.
      s.calls.clear();
      s.queries.blocks.erase(0x40);
      if (c.emptyBlocks) s.queries.blocks[0x40] = {};
      if (!c.receiptBlock.empty()) s.queries.blocks[0x40] = c.receiptBlock;
    });
    EXPECT_EQ(failure(LIBPLIX_FNDT_LAST_RECEIPT), std::make_pair(123, std::wstring(c.description)));
    // Without a receipt both documents are read, 2 and then 1. The short receipt ends the search
    // at the first read and fails there, with no step back to an older document.
    EXPECT_EQ(fnCalls(0x40).size(), c.receiptBlock.empty() ? 2u : 1u);
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
