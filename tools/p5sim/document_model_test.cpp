/*
 * Sends commands on the fiscal channel and checks their result codes against the status word, the
 * fiscal storage and the record of printed documents. Preconditions that are not under test, such
 * as an open shift or a fault mode, are written straight into the state through model.with. A
 * RegisterState held in a local variable is a copy, so it has to be fetched again after a further
 * command. Document numbers are compared with one read beforehand, as the storage's last number
 * need not start at zero.
 */
#include "tools/p5sim/document_model.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/p5sim/register_model.h"

namespace P5Sim {
namespace {

Command command(const std::string& code, std::vector<std::string> fields = {}) {
  Command out;
  out.code = code;
  for (const auto& field : fields) out.fields.push_back(bytesOf(field));
  return out;
}

class DocumentModelTest : public ::testing::Test {
 protected:
  // Use it just for codes the model answers: the reply is dereferenced at once, and the code is
  // what remains of it.
  uint16_t send(const std::string& code, std::vector<std::string> fields = {}) {
    return model.answer(kFiscalChannel, command(code, std::move(fields)))->code;
  }
  RegisterModel model;
};

TEST_F(DocumentModelTest, AShiftCycleMovesTheShiftAndStoresItsDocuments) {
  const uint32_t before = model.state().fiscalStorage.status.lastDocumentNumber;
  ASSERT_EQ(send("c1", {"0"}), ResultCode::kSuccess);
  EXPECT_EQ(model.state().status.documentType, 5u);
  ASSERT_EQ(send("c2", {"1"}), ResultCode::kSuccess);
  ASSERT_EQ(send("b1", {"1", "0", "0"}), ResultCode::kSuccess);
  // A receipt being filled in offers more operations than a report, which shows 0x03 once it is
  // opened.
  EXPECT_EQ(model.state().status.availableOperations, 0x3Fu);
  ASSERT_EQ(send("b2", {"0"}), ResultCode::kSuccess);
  ASSERT_EQ(send("cA", {"0"}), ResultCode::kSuccess);
  ASSERT_EQ(send("cB", {"0"}), ResultCode::kSuccess);

  const RegisterState state = model.state();
  EXPECT_EQ(state.status.documentType, 0u);
  EXPECT_FALSE(state.status.shiftOpen);
  EXPECT_FALSE(state.fiscalStorage.shift.open);
  EXPECT_EQ(state.fiscalStorage.shift.number, 1);
  // Each pair of opening and closing commands stores one document, so c1/c2, b1/b2 and cA/cB make
  // three.
  ASSERT_EQ(state.fiscalStorage.documents.size(), 3u);
  // The storage numbers document types differently from the status word: the shift opening is 5
  // while it is open on the device but 2 in the storage, where 5 is the shift closing.
  EXPECT_EQ(state.fiscalStorage.documents[0].type, 2);
  EXPECT_EQ(state.fiscalStorage.documents[1].type, 3);
  EXPECT_EQ(state.fiscalStorage.documents[2].type, 5);
  EXPECT_EQ(state.fiscalStorage.documents[2].shiftNumber, 1);
  EXPECT_EQ(state.fiscalStorage.status.lastDocumentNumber, before + 3);
  ASSERT_EQ(state.documents.printed.size(), 3u);
  // The receipt is the second document closed, so it carries the second number after the one read
  // at the start.
  EXPECT_EQ(state.documents.printed[1].number, before + 2);
}

// A report prints from its opening on: while its host is there it can be
// cancelled; once the host went away it stays interrupted, and only its
// closing command ends it. A receipt being filled in stays cancellable.
TEST_F(DocumentModelTest, AReportWhoseHostWentAwayCanOnlyBeFinished) {
  const uint32_t before = model.state().fiscalStorage.status.lastDocumentNumber;
  ASSERT_EQ(send("c1", {"0"}), ResultCode::kSuccess);
  EXPECT_EQ(model.state().status.availableOperations, 0x03u);
  model.with(interruptOpenReport);
  // 0x105 is the report's type 5 with bit 8 (0x100) set for the interruption.
  EXPECT_EQ(model.state().status.documentType, 0x105u);
  // Of the 0x03 seen before, bit 0 (closing) stays and bit 1 (cancelling) is gone.
  EXPECT_EQ(model.state().status.availableOperations, 0x01u);
  EXPECT_EQ(send("a1"), 0x6131);  // the cause is in the status word
  ASSERT_EQ(send("c2", {"1"}), ResultCode::kSuccess);
  EXPECT_EQ(model.state().status.documentType, 0u);
  EXPECT_TRUE(model.state().status.shiftOpen);
  // The interruption itself stores nothing more: opening, interrupting and closing the report add
  // one document in all.
  EXPECT_EQ(model.state().fiscalStorage.status.lastDocumentNumber, before + 1);

  ASSERT_EQ(send("b1", {"1", "0", "0"}), ResultCode::kSuccess);
  model.with(interruptOpenReport);
  EXPECT_EQ(model.state().status.documentType, 1u);
  EXPECT_EQ(send("a1"), ResultCode::kSuccess);
}

// The register learns of the host's going from the new connection.
TEST(DocumentModelConnectionTest, ANewConnectionInterruptsTheOpenReport) {
  // The opening goes through the command layer here, so the model has to be attached to it before
  // the first command is handled.
  Register reg;
  CommandLayer layer(reg);
  RegisterModel model;
  model.attach(layer);
  Command opening;
  opening.code = "c1";
  opening.fields = {bytesOf("0")};
  ASSERT_EQ(layer.handle(kFiscalChannel, opening).code, ResultCode::kSuccess);
  EXPECT_EQ(model.state().status.documentType, 5u);
  reg.reconnect();
  EXPECT_EQ(model.state().status.documentType, 0x105u);
}

// The three refusals differ in cause: 0x6136 for a closed shift, 0x6134 for no open document,
// 0x6133 for one already open. Type 20 opens although the shift is closed, which makes it usable
// here without a shift cycle.
TEST_F(DocumentModelTest, RefusesWhatTheRegisterRefuses) {
  EXPECT_EQ(send("b1", {"1", "0", "0"}), 0x6136);  // shift closed
  EXPECT_EQ(send("a1"), 0x6134);                   // nothing open
  EXPECT_EQ(send("b2", {"0"}), 0x6134);
  ASSERT_EQ(send("b1", {"20", "0", "0"}), ResultCode::kSuccess);
  EXPECT_EQ(send("b1", {"20", "0", "0"}), 0x6133);
  EXPECT_EQ(send("e4", {"0"}), 0x6133);
  EXPECT_EQ(send("a1"), ResultCode::kSuccess);
  EXPECT_EQ(send("e4", {"0"}), ResultCode::kSuccess);
  // e4 was sent twice, but the one refused while a document was open must not be recorded as run.
  EXPECT_EQ(model.state().documents.reports.size(), 1u);
  // A service document is not a fiscal document.
  EXPECT_TRUE(model.state().fiscalStorage.documents.empty());
}

TEST_F(DocumentModelTest, PaperOutLeavesTheStoredDocumentOpenUntilItsClosingCommandComesAgain) {
  // Setting the flag directly skips the shift opening document, so the receipt is the first
  // document the storage receives.
  model.with([](RegisterState& state) {
    state.status.shiftOpen = true;
    state.documents.paperOutOnClose = true;
  });
  ASSERT_EQ(send("b1", {"1", "0", "0"}), ResultCode::kSuccess);
  EXPECT_EQ(send("b2", {"0"}), 0x3231);
  RegisterState state = model.state();
  EXPECT_EQ(state.status.documentType, 1u);
  EXPECT_EQ(state.status.availableOperations, 0x01u);  // only its closing (printing) is left
  // The storage closed the document before the printer failed, which is why cancelling is refused
  // below.
  EXPECT_EQ(state.fiscalStorage.documents.size(), 1u);
  EXPECT_EQ(send("a1"), 0x6133);
  // The fault applies to one closing command, so this one succeeds; it finishes the printing and
  // must not store the receipt a second time.
  EXPECT_EQ(send("b2", {"1"}), ResultCode::kSuccess);
  state = model.state();
  EXPECT_EQ(state.status.documentType, 0u);
  EXPECT_EQ(state.fiscalStorage.documents.size(), 1u);
}

TEST_F(DocumentModelTest, ALostClosingLeavesTheStorageCountUnchanged) {
  model.with([](RegisterState& state) {
    state.status.shiftOpen = true;
    state.documents.closeLosesDocument = true;
  });
  const uint32_t before = model.state().fiscalStorage.status.lastDocumentNumber;
  ASSERT_EQ(send("b1", {"1", "0", "0"}), ResultCode::kSuccess);
  // The code is left unchecked because the answer to this closing is the link's to lose; what
  // matters is the state afterwards.
  send("b2", {"0"});
  EXPECT_EQ(model.state().status.documentType, 0u);
  EXPECT_EQ(model.state().fiscalStorage.status.lastDocumentNumber, before);
}

TEST_F(DocumentModelTest, TheJournalImageComesInPiecesAndEndsWithAnEmptyOne) {
  model.with([](RegisterState& state) {
    state.status.shiftOpen = true;
    state.documents.journalImage.pieceSize = 128;
  });
  send("b1", {"1", "0", "0"});
  send("b2", {"0"});
  send("R1");
  Bytes image;
  // The bound ends the test should the empty piece never come.
  for (int i = 0; i < 10; ++i) {
    const Reply reply = *model.answer(kFiscalChannel, command("R2"));
    ASSERT_EQ(reply.fields.size(), 1u);
    if (reply.fields[0].empty()) break;
    image.insert(image.end(), reply.fields[0].begin(), reply.fields[0].end());
  }
  send("R3");
  const RegisterState state = model.state();
  EXPECT_EQ(image, defaultJournalImage(state.fiscalStorage.documents.back()));
  // Every full piece and the short last one, then the end.
  ASSERT_GT(image.size(), 128u);
  // Rounds up to whole pieces and adds the empty read: 300 bytes would take (300 + 127) / 128 = 3
  // pieces and 4 reads, while exactly 256 would take 2 pieces and 3 reads.
  EXPECT_EQ(state.documents.journalImage.reads, static_cast<int>((image.size() + 127) / 128) + 1);
}

TEST_F(DocumentModelTest, TheReprintSinkJoinsThePiecesOfEachDocument) {
  send("RA", {"1", "0"});
  send("RB", {"abc"});
  send("RB", {"def"});
  send("RC", {"4"});
  send("RA", {"1", "4"});
  send("RB", {"x"});
  send("RC", {"0"});
  const RegisterState state = model.state();
  ASSERT_EQ(state.documents.reprint.documents.size(), 2u);
  EXPECT_EQ(state.documents.reprint.documents[0], bytesOf("abcdef"));
  EXPECT_EQ(state.documents.reprint.documents[1], bytesOf("x"));
  // Opening, piece and closing commands are all recorded: four for the first document and three
  // for the second.
  EXPECT_EQ(state.documents.reprint.commands.size(), 7u);
}

TEST_F(DocumentModelTest, AnInterruptedShiftClosingIsStoredAndClosedByItsClosingCommand) {
  model.with([](RegisterState& state) {
    state.status.shiftOpen = true;
    // The storage keeps its own shift state beside the status word, so both are set open; number 4
    // lets the test recognise the shift in the stored document.
    state.fiscalStorage.shift = {true, 4, 0};
    leaveInterruptedDocument(state, 6, false);
  });
  RegisterState state = model.state();
  EXPECT_EQ(state.status.documentType, 6u);
  // The shift is already closed in the storage although the closing document is still open on the
  // device.
  EXPECT_FALSE(state.fiscalStorage.shift.open);
  EXPECT_EQ(state.fiscalStorage.documents.back().shiftNumber, 4);
  const size_t stored = state.fiscalStorage.documents.size();
  EXPECT_EQ(send("cB", {"1"}), ResultCode::kSuccess);
  state = model.state();
  EXPECT_EQ(state.status.documentType, 0u);
  EXPECT_EQ(state.fiscalStorage.documents.size(), stored);
}

}  // namespace
}  // namespace P5Sim
