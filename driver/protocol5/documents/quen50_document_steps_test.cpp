/*
 * Drives the document steps of the driver against a simulated register: opening, closing,
 * cancelling, finishing an interrupted document, judging a printing error, caching the document
 * number, and cash documents. A test puts the register into a state through the model, makes the
 * layer refuse or answer chosen commands, and calls one step on the device. It then compares the
 * commands the layer logged, the items the recording printer noted and the receipt state the
 * driver kept. The command log and the print record grow across steps, so tests clear them before
 * the part they look at.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/frame/document_memo.h"
#include "driver/logging/log_capture_test_util.h"
#include "driver/protocol5/documents/owned_values_test_util.h"
#include "driver/protocol5/documents/recording_document_printer.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using QueryTest::errorOf;
using QueryTest::kFiscal;
using Strings = std::vector<std::string>;

// These are codes as they travel on the wire, not the driver's error numbers: a "b2" refused with
// kPaperOut surfaces as 44, one refused with kNegativeResult as 80.
constexpr P5Sim::WireCode kPaperOut = P5Sim::WireCode::of(0x3231);
constexpr P5Sim::WireCode kNegativeResult = P5Sim::WireCode::of(0x6232);
constexpr P5Sim::WireCode kRecordNotFound = P5Sim::WireCode::of(0x4631);
constexpr P5Sim::WireCode kNoStorage = P5Sim::WireCode::of(0x613E);

// Gives each test a started device with an open shift, an empty command log and a printer that
// records instead of printing.
class DocumentStepsTest : public QueryTest::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    // The device has to be started before its printer can be replaced by the recording one.
    start(QueryTest::kSomeRealModel);
    device->setDocumentPrinter(std::make_unique<Quen::Testing::RecordingDocumentPrinter>(record));
    // The open shift is set both in the register's status and in its fiscal storage, so that the
    // two agree.
    model.with([](P5Sim::RegisterState& state) {
      state.status.shiftOpen = true;
      state.fiscalStorage.shift = {true, 3, 0};
    });
    // The start sends commands of its own; dropping them leaves the tests with just what they
    // cause.
    layer.clearCommands();
  }
  // The fields of the last `code` the register received, joined by ",".
  std::string fieldsOf(const std::string& code) {
    // The marker keeps a command that was never sent apart from one sent without fields, which
    // gives an empty string. A later match clears the text of an earlier one, so the last command
    // wins.
    std::string found = "(not sent)";
    for (const auto& command : layer.commands(kFiscal)) {
      if (command.code != code) continue;
      found.clear();
      for (size_t i = 0; i < command.fields.size(); ++i) found += (i ? "," : "") + command.text(i);
    }
    return found;
  }
  // The document commands the register received, status reads left out.
  Strings documentCodes() {
    Strings codes;
    for (const auto& code : layer.codes(kFiscal)) {
      // Drops "01" and the codes that begin with '4'; the others keep their order and their
      // repeats.
      if (code != "01" && code[0] != '4') codes.push_back(code);
    }
    return codes;
  }
  // Puts one item into each of the four queues, so that queuesEmpty() fails if a step forgets even
  // one of them.
  void queueAll() {
    auto& queues = device->itemQueues();
    queues.preItems.push_back(Quen::Testing::textItem(L"pre"));
    queues.postItems.push_back(Quen::Testing::textItem(L"post"));
    queues.overlayBarcodeTexts.push_back(Quen::Testing::textItem(L"overlay"));
    queues.afterPositionTexts.push_back(Quen::Testing::textItem(L"after"));
  }
  bool queuesEmpty() {
    const auto& queues = device->itemQueues();
    return queues.preItems.empty() && queues.postItems.empty() && queues.overlayBarcodeTexts.empty() &&
           queues.afterPositionTexts.empty();
  }

  // A cash document as the handle makes it: its record follows the document.
  int cash(bool in, const wchar_t* sum) {
    // The memo learns the kind before the operation runs, and the same `in` picks the operation
    // below, so the two cannot disagree.
    device->documentMemo().begin(in ? DocumentKind::CashIn : DocumentKind::CashOut);
    Quen::Testing::OwnedValues input;
    input.text(LIBPLIX_PARAM_SUM, sum);
    Quen::Testing::OwnedValues out;
    const Utils::Properties user;
    return errorOf(
        [&] { in ? device->cashIncome(input.list, out.list, user) : device->cashOutcome(input.list, out.list, user); });
  }
  // The fiscal commands in order, a script with its number, "b1" with its
  // fields.
  Strings commandsWithScripts() {
    Strings out;
    for (const auto& command : layer.commands(kFiscal)) {
      std::string line = command.code;
      // "Q2" shows its first field alone, because the argument after it is binary, and "b1" shows
      // them all. The results look like "Q2 1002", "b1 20,0,0" and plain "b2".
      const size_t shown = command.code == "Q2" ? 1 : command.code == "b1" ? command.fields.size() : 0;
      for (size_t i = 0; i < shown; ++i) line += (i ? "," : " ") + command.text(i);
      out.push_back(line);
    }
    return out;
  }

  // Shared between the test and the printer that the device owns: the printer writes to it, the
  // test reads and resets it.
  std::shared_ptr<Quen::Testing::PrintRecord> record = std::make_shared<Quen::Testing::PrintRecord>();
};

// The second field of "b1" is the caller's flags, plus 4 when the driver prints the opening
// itself. Flags 0 thus give 0 or 4, and flags 2 give 2 + 4 = 6. With flag 1 the 4 is left out and
// a queued item is not printed.
TEST_F(DocumentStepsTest, OpeningFlagsSayWhoPrintsTheOpening) {
  struct Case {
    int flags;
    bool devicePrintsOpening;
    bool queued;
    std::string fields;
    Strings printed;
  };
  const Case cases[] = {
      {0, true, false, "1,0,2", {}},
      {0, false, true, "1,4,2", {"PE 2", "text:pre"}},
      {2, false, false, "1,6,2", {}},
      // Electronic: nothing printed, no flag of the driver's.
      {1, false, true, "1,1,2", {}},
  };
  for (const Case& c : cases) {
    // The record and the queues live as long as the fixture, so what one case leaves there would
    // show up in the next.
    SCOPED_TRACE(c.fields);
    *record = {};
    device->clearAllItemQueues();
    if (c.queued) device->itemQueues().preItems.push_back(Quen::Testing::textItem(L"pre"));
    ASSERT_EQ(errorOf([&] { device->doBeginDocument(1, c.devicePrintsOpening, std::nullopt, c.flags, 2); }), 0);
    EXPECT_EQ(fieldsOf("b1"), c.fields);
    EXPECT_EQ(record->printed, c.printed);
    // Cancelling leaves no document open, which the next case needs for its own opening.
    ASSERT_EQ(errorOf([&] { device->doCancelDocument(false); }), 0);
  }
}

// The field of "b2" is a sum: 1 for a continuing document, 8 for the footer, 4 for content the
// driver prints. Footer lines with the footer give 8 + 4 = 12. An electronic document loses the 4,
// so with everything set it is 8 + 1 = 9.
TEST_F(DocumentStepsTest, ClosingFlagsAndTheQueuesEmptiedAlsoOnError) {
  struct Case {
    bool electronic, footer, continuing, postItems, footerLines;
    std::string flags;
  };
  const Case cases[] = {
      {false, false, false, false, false, "0"}, {false, true, false, false, false, "8"},
      {false, false, true, false, false, "1"},  {false, false, false, true, false, "4"},
      {false, true, false, false, true, "12"},  {true, true, true, true, true, "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ASSERT_EQ(errorOf([&] { device->doBeginDocument(20, true, std::nullopt, 0, 0); }), 0);
    record->footerLines = c.footerLines;
    // A post item is queued in each case, yet the first one still expects "0": the 4 follows the
    // postItems argument, not what the queue holds.
    queueAll();
    ASSERT_EQ(errorOf([&] { device->doEndDocument(c.electronic, c.footer, c.continuing, c.postItems); }), 0);
    EXPECT_EQ(fieldsOf("b2"), c.flags);
    EXPECT_TRUE(queuesEmpty());
    // Lowered again because the record is shared by the cases, and the next one opens a document
    // before it sets its own value.
    record->footerLines = false;
  }
  // A refused closing empties them too; a negative cash result is the lack
  // of cash.
  ASSERT_EQ(errorOf([&] { device->doBeginDocument(20, true, std::nullopt, 0, 0); }), 0);
  queueAll();
  layer.refuse(kFiscal, "b2", kNegativeResult, P5Sim::Times::once());
  EXPECT_EQ(errorOf([&] { device->doEndDocument(false, false, false, true); }), 80);
  EXPECT_TRUE(queuesEmpty());
  // The failure before has emptied the queues, so they are filled again to prove the second one. A
  // refusal other than the negative result keeps its usual error, 44 here.
  queueAll();
  layer.refuse(kFiscal, "b2", kPaperOut, P5Sim::Times::once());
  EXPECT_EQ(errorOf([&] { device->doEndDocument(false, false, false, true); }), 44);
  EXPECT_TRUE(queuesEmpty());
}

// With no document open the cancel fails with 81, yet the queues and mergePositions are already
// cleared. The kept correction sum survives that failure and goes only when the call succeeds,
// here because a closed document is allowed.
TEST_F(DocumentStepsTest, CancelEmptiesTheQueuesAndMayIgnoreAClosedDocument) {
  queueAll();
  device->receiptState().mergePositions = true;
  device->receiptState().correctionSum.kept = true;
  EXPECT_EQ(errorOf([&] { device->doCancelDocument(false); }), 81);
  EXPECT_TRUE(queuesEmpty());
  EXPECT_FALSE(device->receiptState().mergePositions);
  EXPECT_TRUE(device->receiptState().correctionSum.kept);
  EXPECT_EQ(errorOf([&] { device->doCancelDocument(true); }), 0);
  EXPECT_FALSE(device->receiptState().correctionSum.kept);

  ASSERT_EQ(errorOf([&] { device->doBeginDocument(1, true, std::nullopt, 0, 0); }), 0);
  // Set by hand to a value other than 0, so that the reset after the cancel can be seen.
  device->receiptState().cachedReceiptType = 1;
  EXPECT_EQ(errorOf([&] { device->doCancelDocument(false); }), 0);
  EXPECT_EQ(device->receiptState().cachedReceiptType, 0);
  EXPECT_EQ(model.state().status.documentType, 0u);
}

// Every document type of the continue-print table, interrupted with and
// without the register's own electronic bit, with and without the fifth
// status field.
TEST_F(DocumentStepsTest, ContinuePrintFinishesEveryInterruptedDocument) {
  struct Case {
    uint32_t type;
    const char* closing;  // null: nothing is sent
  };
  // Types 9, 10, 17 and 21 have no closing command: the driver sends nothing for them and reports
  // the document as not finished.
  const Case cases[] = {{1, "b2"},  {2, "b2"},    {3, "b2"},     {4, "b2"},     {12, "b2"},   {15, "b2"},
                        {5, "c2"},  {6, "cB"},    {7, "d2"},     {16, "d2"},    {8, "dB"},    {11, "e2"},
                        {20, "b2"}, {9, nullptr}, {10, nullptr}, {17, nullptr}, {21, nullptr}};
  for (const Case& c : cases) {
    for (const bool hasExtra : {false, true}) {
      for (const bool ownElectronicBit : {false, true}) {
        // The electronic bit is tried only where the extra status field exists, which leaves three
        // rounds for each type.
        if (!hasExtra && ownElectronicBit) continue;
        SCOPED_TRACE("type " + std::to_string(c.type) + (hasExtra ? " extra " : " ") +
                     (ownElectronicBit ? "electronic" : "printed"));
        model.with([&](P5Sim::RegisterState& state) {
          state.status.shiftOpen = c.type != 5;
          state.status.extra = hasExtra ? std::optional<uint32_t>(0) : std::nullopt;
          P5Sim::leaveInterruptedDocument(state, c.type, ownElectronicBit);
        });
        *record = {};
        record->footerLines = true;
        layer.clearCommands();
        // Starts as true, so the types without a closing command pass only if the call really
        // writes false.
        bool finished = true;
        Quen50FiscalPrinter::Status after;
        ASSERT_EQ(errorOf([&] { after = device->doContinuePrintIfNeeded(&finished); }), 0);
        if (c.closing == nullptr) {
          EXPECT_EQ(documentCodes(), Strings{});
          EXPECT_FALSE(finished);
          // Nothing has closed this document, so the test removes it before the next round leaves
          // another one.
          model.with([](P5Sim::RegisterState& state) { state.status.documentType = 0; });
          continue;
        }
        ASSERT_EQ(documentCodes(), Strings{c.closing});
        // The driver prints the closing content (here the footer lines)
        // unless the register made the document electronically; a service
        // document is always printed.
        const bool printed = !ownElectronicBit || c.type == 20;
        // Type 20 closes with "b2" too but is no receipt, so its flags follow the other rule
        // below.
        const bool receipt = std::string(c.closing) == "b2" && c.type != 20;
        // The 1 is set when neither the register made the document electronic nor the type is 20.
        // The 4 is missing just for an electronic receipt. Type 1 gives 1 + 4 = 5 when printed and
        // 0 when electronic; type 5 gives 5 and 4; type 20 gives 4 both times.
        const int flags = (ownElectronicBit || c.type == 20 ? 0 : 1) + (receipt && !printed ? 0 : 4);
        EXPECT_EQ(fieldsOf(c.closing), std::to_string(flags));
        EXPECT_EQ(record->printed, printed ? (Strings{"footer", "PE 1"}) : Strings{});
        EXPECT_TRUE(finished);
        EXPECT_EQ(after.documentType, 0u);
        EXPECT_EQ(device->receiptState().cachedReceiptType, 0);
        device->clearAllItemQueues();
      }
    }
  }
}

// When the status lacks the extra field, the driver falls back on electronicReceipt in its own
// receipt state. The queued item is then not printed, while "c2" still carries 1 + 4 = 5, since
// type 5 is no receipt.
TEST_F(DocumentStepsTest, ContinuePrintUsesTheReceiptsElectronicFlagWithoutAFifthField) {
  model.with([](P5Sim::RegisterState& state) {
    state.status.extra = std::nullopt;
    P5Sim::leaveInterruptedDocument(state, 5, false);
  });
  device->receiptState().electronicReceipt = true;
  device->itemQueues().postItems.push_back(Quen::Testing::textItem(L"post"));
  ASSERT_EQ(errorOf([&] { device->doContinuePrintIfNeeded(); }), 0);
  EXPECT_EQ(fieldsOf("c2"), "5");
  EXPECT_EQ(record->printed, Strings{});
}

// Both documents are opened in the normal way and not interrupted while closing. The service
// document is cancelled with "a1", unlike an interrupted one, which is closed with "b2"; the
// receipt stays open and untouched.
TEST_F(DocumentStepsTest, ContinuePrintCancelsAServiceDocumentAndLeavesAReceiptBeingFilled) {
  ASSERT_EQ(errorOf([&] { device->doBeginDocument(20, true, std::nullopt, 0, 0); }), 0);
  layer.clearCommands();
  bool finished = false;
  ASSERT_EQ(errorOf([&] { device->doContinuePrintIfNeeded(&finished); }), 0);
  EXPECT_EQ(documentCodes(), Strings{"a1"});
  EXPECT_TRUE(finished);

  // `finished` still holds true from the first half, so the false expected below must come from
  // this call.
  ASSERT_EQ(errorOf([&] { device->doBeginDocument(1, true, std::nullopt, 0, 0); }), 0);
  layer.clearCommands();
  ASSERT_EQ(errorOf([&] { device->doContinuePrintIfNeeded(&finished); }), 0);
  EXPECT_EQ(documentCodes(), Strings{});
  EXPECT_FALSE(finished);
}

TEST_F(DocumentStepsTest, ContinuePrintAbsorbsAnAnswerThatTheDocumentIsGone) {
  model.with([](P5Sim::RegisterState& state) { P5Sim::leaveInterruptedDocument(state, 1, false); });
  // The document has to vanish while "b2" is being answered. Were it gone earlier, the driver
  // would find nothing to close and the refusal would never happen.
  layer.onCommand(
      kFiscal, "b2",
      [this](const P5Sim::Command&) {
        // The register has dropped the document it could not find.
        model.with([](P5Sim::RegisterState& state) { state.status.documentType = 0; });
        return P5Sim::Reply::refused(kRecordNotFound.value());
      },
      P5Sim::Times::once());
  bool finished = false;
  ASSERT_EQ(errorOf([&] { device->doContinuePrintIfNeeded(&finished); }), 0);
  EXPECT_TRUE(finished);

  // The first half ended with no document, so another is left interrupted. A refusal for lack of
  // paper is not absorbed and reaches the caller as 44.
  model.with([](P5Sim::RegisterState& state) { P5Sim::leaveInterruptedDocument(state, 1, false); });
  layer.refuse(kFiscal, "b2", kPaperOut, P5Sim::Times::once());
  EXPECT_EQ(errorOf([&] { device->doContinuePrintIfNeeded(&finished); }), 44);
}

// An error is passed on while the open document can still be cancelled or a fatal status is set;
// otherwise a printing error counts as a finished document. After a lost link with nothing open,
// the storage decides: a number past the cached one means success, an unchanged one gives 249.
TEST_F(DocumentStepsTest, ThePrintResultCheckTakesEveryBranch) {
  const Utils::Exception lostLink(2, L"");
  const Utils::Exception paperOut(44, L"");
  struct Case {
    const char* name;
    uint32_t documentType, operations, fatal;
    const Utils::Exception* error;
    bool storageMoved;
    int expected;
  };
  const Case cases[] = {
      {"open and cancellable", 1, 0x3F, 0, &paperOut, false, 44},
      {"open with a fatal status", 1, 0, 0x80, &paperOut, false, 44},
      {"open past cancelling", 1, 0, 0, &paperOut, false, 0},
      {"nothing open, printing error", 0, 0, 0, &paperOut, false, 0},
      {"nothing open, lost link, stored", 0, 0, 0, &lostLink, true, 0},
      {"nothing open, lost link, not stored", 0, 0, 0, &lostLink, false, 249},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The number is cached before the state changes, so that storeDocument() below moves the
    // storage past it. It is read anew for each case because an earlier one may have stored a
    // document.
    ASSERT_EQ(errorOf([&] { device->cacheDocumentNumberAndKind(); }), 0);
    model.with([&](P5Sim::RegisterState& state) {
      state.status.documentType = c.documentType;
      state.status.availableOperations = c.operations;
      state.status.fatal = c.fatal;
      if (c.storageMoved) state.fiscalStorage.storeDocument({});
    });
    EXPECT_EQ(errorOf([&] { device->doCheckDocumentPrintResult(*c.error); }), c.expected);
  }
}

TEST_F(DocumentStepsTest, PaperOutWhileClosingCountsAsClosedAndIsFinishedLater) {
  ASSERT_EQ(errorOf([&] { device->doBeginDocument(1, true, std::nullopt, 0, 0); }), 0);
  ASSERT_EQ(errorOf([&] { device->cacheDocumentNumberAndKind(); }), 0);
  model.with([](P5Sim::RegisterState& state) { state.documents.paperOutOnClose = true; });
  // The check needs the exception itself and not just its code, so it is caught here instead of
  // through errorOf().
  try {
    device->doEndDocument(false, false, false, false);
    FAIL() << "closing succeeded";
  } catch (const Utils::Exception& error) {
    EXPECT_EQ(errorOf([&] { device->doCheckDocumentPrintResult(error); }), 0);
  }
  // Removes the failed "b2", so that the one found below is the one sent by the continued print.
  // Its flags are 1 without the 4, as no footer lines or post items are waiting.
  layer.clearCommands();
  ASSERT_EQ(errorOf([&] { device->doContinuePrintIfNeeded(); }), 0);
  EXPECT_EQ(fieldsOf("b2"), "1");
  EXPECT_EQ(model.state().status.documentType, 0u);
}

// The number is cached with a log line both when the storage answers and when there is none; a
// damaged answer is an error instead of a 0.
TEST_F(DocumentStepsTest, TheCachedDocumentNumberAndItsLogLine) {
  LogTest::LogCapture log;
  const uint32_t last = model.state().fiscalStorage.status.lastDocumentNumber;
  ASSERT_EQ(errorOf([&] { device->cacheDocumentNumberAndKind(); }), 0);
  EXPECT_EQ(device->documentNumberBefore(), last);
  EXPECT_TRUE(log.contains(L"Записываем в кеш номер последнего открытого документа в ФН: " + std::to_wstring(last)));

  // No storage: 0, with the same line.
  layer.refuse(kFiscal, P5Sim::fnCode(P5Sim::FnCommand::kStatus), kNoStorage, P5Sim::Times::once());
  ASSERT_EQ(errorOf([&] { device->cacheDocumentNumberAndKind(); }), 0);
  EXPECT_EQ(device->documentNumberBefore(), 0u);
  EXPECT_TRUE(log.contains(L"Записываем в кеш номер последнего открытого документа в ФН: 0"));

  // A block too short for the number ends the operation as a read past a
  // checked buffer does.
  layer.answer(kFiscal, P5Sim::fnCode(P5Sim::FnCommand::kStatus), {P5Sim::Bytes{1, 2, 3}}, P5Sim::Times::n(2));
  EXPECT_EQ(errorOf([&] { device->cacheDocumentNumberAndKind(); }), LIBPLIX_ERROR_INTERNAL);
  // Error 2 with no document open makes the check read the storage too, which is why the short
  // block above is answered twice.
  EXPECT_EQ(errorOf([&] { device->doCheckDocumentPrintResult(Utils::Exception(2, L"")); }), LIBPLIX_ERROR_INTERNAL);
}

// The document type is held by the register and outlives the closed connection, so a new start can
// read it from the status.
TEST_F(DocumentStepsTest, StartUpLearnsTheOpenReceipt) {
  model.with([](P5Sim::RegisterState& state) { state.status.documentType = 2; });
  device->close();
  start(QueryTest::kSomeRealModel);
  EXPECT_EQ(device->receiptState().cachedReceiptType, 2);

  // A status read that fails does not stop the start.
  layer.refuse(kFiscal, "01", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  device->close();
  EXPECT_EQ(errorOf([&] { start(QueryTest::kSomeRealModel); }), 0);
  // The register still has type 2 open, but with the status refused the driver cannot know it and
  // begins with 0.
  EXPECT_EQ(device->receiptState().cachedReceiptType, 0);
}

// A cash document reads the register's count of its kind before it opens,
// so that the count tells later whether the register closed it.
TEST_F(DocumentStepsTest, CashDocumentCommandsInTheirOrder) {
  for (const bool in : {true, false}) {
    SCOPED_TRACE(in ? "cash in" : "cash out");
    layer.clearCommands();
    ASSERT_EQ(cash(in, L"100"), 0);
    // The first script reads the count, the second runs between opening and closing. Both
    // directions give the same list and differ in the script arguments.
    EXPECT_EQ(commandsWithScripts(), (Strings{"01", "Q2 1002", "01", "b1 20,0,0", "Q2 1003", "b2", "q2"}));
    const auto commands = layer.commands(kFiscal);
    ASSERT_GE(commands.size(), 2u);
    // The entry at index 1 is "Q2 1002"; the first byte of its argument selects the count, 0x01
    // for cash in and 0x03 for cash out.
    EXPECT_EQ(commands[1].fields.at(1), (P5Sim::Bytes{static_cast<uint8_t>(in ? 0x01 : 0x03), 0x80, 0, 0}));
  }
}

// The script ran but its answer never came, and the link came back: the
// register still holds the document open with a sum the driver never
// heard of. The operation cancels it rather than close it, and fails with
// the link's error: the register counted nothing and the drawer is as it
// was.
TEST_F(DocumentStepsTest, CashDocumentOpenAfterALostScriptAnswerIsCancelled) {
  for (const bool in : {true, false}) {
    SCOPED_TRACE(in ? "cash in" : "cash out");
    ASSERT_EQ(cash(true, L"100"), 0);  // the drawer holds what a cash out takes
    // Taken after the deposit of 100, so the comparison below covers just the failed operation.
    const P5Sim::ReceiptModel before = model.state().receipts;
    layer.clearCommands();
    // The script is the fifth command; every repeat request of its answer
    // loses the connection too.
    reg.addFault({P5Sim::FaultKind::CloseBeforeAnswer, -1, 0, 0, P5Sim::FaultTarget::Command, 4});
    for (int i = 0; i < 6; ++i)
      reg.addFault({P5Sim::FaultKind::CloseConnection, -1, 0, 0, P5Sim::FaultTarget::RepeatRequest, 0});
    EXPECT_EQ(cash(in, L"40"), LIBPLIX_ERROR_NO_CONNECTION);
    // The list matches a normal cash document up to "Q2 1003". Then a status read finds the
    // document still open, "a1" takes the place of "b2", and another status read follows.
    EXPECT_EQ(commandsWithScripts(), (Strings{"01", "Q2 1002", "01", "b1 20,0,0", "Q2 1003", "01", "a1", "01"}));
    const P5Sim::ReceiptModel after = model.state().receipts;
    EXPECT_EQ(model.state().status.documentType, 0u);
    EXPECT_EQ(after.cashInCount, before.cashInCount);
    EXPECT_EQ(after.cashOutCount, before.cashOutCount);
    EXPECT_EQ(after.cashInDrawer, before.cashInDrawer);
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
