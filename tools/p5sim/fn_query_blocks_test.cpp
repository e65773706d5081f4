// The simulated storage's document blocks, byte by byte as a storage lays
// them out, so that the driver's decoding is checked against the layout and
// not merely against itself.
#include "tools/p5sim/fn_query_blocks.h"

#include <gtest/gtest.h>

#include "tools/p5sim/fiscal_storage.h"

namespace P5Sim {
namespace {

FnDocument receipt() {
  FnDocument document;
  document.type = 3;
  document.operation = 2;
  document.sum = 0x0102030405;
  document.payments = {{1, 0x0A}};
  return document;
}

TEST(FnQueryBlocks, ReceiptInThePlainAndTheExtendedForm) {
  FiscalStorage storage;
  storage.status.lastDocumentNumber = 6;
  const FnDocument& stored = storage.storeDocument(receipt());
  storage.documents.back().fiscalSign = 0x11223344;
  storage.queries.tickets[7] = FnTicket();
  EXPECT_EQ(fnDocumentBlock(storage, stored),
            (Bytes{3, 1, 26, 1, 15, 10, 30, 7, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 2, 0x05, 0x04, 0x03, 0x02, 0x01}));

  storage.queries.additionalAttribute[7] = "X";
  const Bytes extended = fnExtendedDocumentBlock(storage, stored);
  const Bytes head = {1, 1, 3, 26, 1, 15, 10, 30, 7, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 2, 0x05, 0x04, 0x03, 0x02, 0x01};
  ASSERT_EQ(extended.size(), 16u + 73u + 16u);
  EXPECT_EQ(Bytes(extended.begin(), extended.begin() + head.size()), head);
  // Electronic payment, the second five-byte sum after the 12-byte archive.
  EXPECT_EQ(extended[16 + 23], 0x0A);
  EXPECT_EQ(extended[16 + 73], 'X');
  EXPECT_EQ(extended.back(), ' ');
}

// Tag 1077 as the storage hands it out: the document's kind, 0x04, then the
// sign with its most significant byte first.
TEST(FnQueryBlocks, TheFiscalSignTagHoldsSixBytes) {
  struct Case {
    uint8_t type;
    Bytes record;
  };
  const Case kCases[] = {
      {3, {0x35, 0x04, 0x06, 0x00, 0x31, 0x04, 0x11, 0x22, 0x33, 0x44}},
      {31, {0x35, 0x04, 0x06, 0x00, 0x33, 0x04, 0x11, 0x22, 0x33, 0x44}},
      {2, {0x35, 0x04, 0x06, 0x00, 0x23, 0x04, 0x11, 0x22, 0x33, 0x44}},
      {5, {0x35, 0x04, 0x06, 0x00, 0x24, 0x04, 0x11, 0x22, 0x33, 0x44}},
      {21, {0x35, 0x04, 0x06, 0x00, 0x28, 0x04, 0x11, 0x22, 0x33, 0x44}},
      {9, {0x35, 0x04, 0x06, 0x00, 0x00, 0x04, 0x11, 0x22, 0x33, 0x44}},
  };
  for (const Case& c : kCases) {
    FnDocument document = receipt();
    document.type = c.type;
    document.fiscalSign = 0x11223344;
    const Bytes tlv = documentTlv(document);
    // After the date-time (1012) and the number (1040), four bytes each.
    ASSERT_GE(tlv.size(), 16u + c.record.size()) << int{c.type};
    EXPECT_EQ(Bytes(tlv.begin() + 16, tlv.begin() + 16 + static_cast<long>(c.record.size())), c.record) << int{c.type};
  }
}

TEST(FnQueryBlocks, DocumentRequestsNeedFourBytesAndAKnownNumber) {
  FiscalStorage storage;
  EXPECT_EQ(storage.run(FnCommand::kDocument, {1, 0, 0}).code, ResultCode::kFnInvalidFormat);
  EXPECT_EQ(storage.run(FnCommand::kDocument, {9, 0, 0, 0}).code, ResultCode::kFnNoMoreData);
  EXPECT_EQ(storage.run(FnCommand::kTicket, {9, 0, 0, 0}).code, ResultCode::kFnNoMoreData);
  storage.storeDocument(receipt());
  EXPECT_EQ(storage.run(FnCommand::kDocumentExtended, {2, 0, 0, 0}).code, ResultCode::kSuccess);
}

}  // namespace
}  // namespace P5Sim
