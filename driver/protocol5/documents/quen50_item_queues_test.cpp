/*
 * Checks what the driver prints around a document, in which order, and what becomes of the queued
 * items when printing succeeds or fails. The first group of tests swaps the device's printer for a
 * recorder, which notes each printed piece and can be told to fail on chosen ones. The second
 * group runs non-fiscal documents against a simulated register and compares the commands sent, so
 * it also covers where the content falls relative to the opening and closing commands. In the
 * records "PE 2" is the opening part of the cliché and "PE 1" the closing part.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/frame/operation_test_support.h"
#include "driver/logging/log_capture_test_util.h"
#include "driver/protocol5/documents/recording_document_printer.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using Strings = std::vector<std::string>;
using Quen::Testing::barcodeItem;
using Quen::Testing::PrintRecord;
using Quen::Testing::RecordingDocumentPrinter;
using Quen::Testing::textItem;

// An item of a kind the queues do not print.
class OtherItem : public Receipt::Item {
 public:
  OtherItem() : Item(3) {}
};

// The device has no link, so these tests call the printing steps directly. The record is shared
// with the recorder: a test sets header lines, footer lines and failures in it beforehand and
// reads the printed pieces from it afterwards.
class ItemQueuesTest : public ::testing::Test {
 protected:
  void SetUp() override { device.setDocumentPrinter(std::make_unique<RecordingDocumentPrinter>(record)); }
  void queue(ItemList& list, const std::vector<std::wstring>& texts) {
    for (const auto& text : texts) list.push_back(textItem(text));
  }
  ItemList& pre() { return device.itemQueues().preItems; }
  ItemList& post() { return device.itemQueues().postItems; }

  std::shared_ptr<PrintRecord> record = std::make_shared<PrintRecord>();
  Quen50FiscalPrinter device{nullptr, Settings(), MarkingTable()};
};

TEST_F(ItemQueuesTest, PrintsTheOpeningAndClosingContentInTheOrderOfTheTable) {
  struct Row {
    bool pre;         // printPreItemsFull, else printPostItemsFull
    bool extraLines;  // header lines (pre) or footer lines (post)
    bool printItems;
    bool queued;  // two texts wait in the step's queue
    Strings printed;
    size_t leftQueued;
  };
  // Opening and closing differ on an empty queue: with items requested and no extra lines, the
  // opening prints nothing while the closing still prints "PE 1". Extra lines bring the cliché
  // part with them, and it is printed once even when items follow. Where printItems is false, the
  // two queued texts stay.
  const Row rows[] = {
      {true, false, false, true, {}, 2},
      {true, false, true, false, {}, 0},
      {true, false, true, true, {"PE 2", "text:a", "text:b"}, 0},
      {true, true, false, true, {"PE 2", "header"}, 2},
      {true, true, true, true, {"PE 2", "header", "text:a", "text:b"}, 0},
      {true, true, true, false, {"PE 2", "header"}, 0},
      {false, false, false, true, {}, 2},
      {false, false, true, false, {"PE 1"}, 0},
      {false, false, true, true, {"text:a", "text:b", "PE 1"}, 0},
      {false, true, false, true, {"footer", "PE 1"}, 2},
      {false, true, true, true, {"text:a", "text:b", "footer", "PE 1"}, 0},
      {false, true, true, false, {"footer", "PE 1"}, 0},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    // One device serves all rows, and some rows leave two texts queued, so the queues are emptied
    // before each.
    device.clearAllItemQueues();
    *record = PrintRecord{};
    (row.pre ? record->headerLines : record->footerLines) = row.extraLines;
    ItemList& list = row.pre ? pre() : post();
    if (row.queued) queue(list, {L"a", L"b"});
    if (row.pre) {
      device.printPreItemsFull(row.printItems);
    } else {
      device.printPostItemsFull(row.printItems);
    }
    EXPECT_EQ(record->printed, row.printed);
    EXPECT_EQ(list.size(), row.leftQueued);
  }
}

// The cliché and "a" are printed, "b" throws and "c" is never tried. The queue is emptied on the
// error path too, so the leftovers cannot turn up before a later document.
TEST_F(ItemQueuesTest, AFailingPreItemStopsTheOpeningAndEmptiesTheQueue) {
  queue(pre(), {L"a", L"b", L"c"});
  record->failing = {"text:b"};
  try {
    device.printPreItemsFull(true);
    FAIL() << "no error";
  } catch (const Utils::Exception& error) {
    // The code of the printer's error is kept, while its text is placed in brackets inside the
    // driver's own message.
    EXPECT_EQ(error.code(), 44);
    EXPECT_EQ(error.description(), L"Ошибка при печати дополнительного клише (нет бумаги)");
  }
  EXPECT_EQ(record->printed, (Strings{"PE 2", "text:a"}));
  EXPECT_TRUE(pre().empty());
}

// The header lines are printed before the queue is touched, so their failure leaves the function
// ahead of the step that clears it.
TEST_F(ItemQueuesTest, FailingHeaderLinesKeepThePreItemsQueued) {
  queue(pre(), {L"a"});
  record->headerLines = true;
  record->failing = {"header"};
  try {
    device.printPreItemsFull(true);
    FAIL() << "no error";
  } catch (const Utils::Exception& error) {
    EXPECT_EQ(error.code(), 44);
    EXPECT_EQ(error.description(), L"Ошибка при печати дополнительного клише (нет бумаги)");
  }
  EXPECT_EQ(pre().size(), 1u);
}

// A failing item is skipped without a word and a failing footer is logged, yet "c" and the closing
// cliché are still printed.
TEST_F(ItemQueuesTest, ClosingContentFailuresAreIgnoredOrOnlyWarned) {
  LogTest::LogCapture log;
  queue(post(), {L"a", L"b", L"c"});
  record->footerLines = true;
  record->failing = {"text:b", "footer"};
  device.printPostItemsFull(true);
  EXPECT_EQ(record->printed, (Strings{"text:a", "text:c", "PE 1"}));
  EXPECT_TRUE(post().empty());
  EXPECT_TRUE(log.contains(L"Ошибка печати нижней части дополнительного клише (нет бумаги)", "FiscalPrinter"));

  *record = PrintRecord{};
  record->failing = {"PE 1"};
  // The queue is already empty here, so the cliché is the only thing attempted; false reports that
  // it was not printed.
  EXPECT_FALSE(device.doPrintPostItems(true));
  EXPECT_TRUE(log.contains(L"Ошибка печати нижней части клише (нет бумаги)", "FiscalPrinter"));
}

// An item that cannot be printed is passed over without an error and does not hold back the
// barcode behind it. It leaves the queue together with the rest.
TEST_F(ItemQueuesTest, ItemsOfOtherKindsAreDroppedUnprinted) {
  pre().push_back(std::make_unique<OtherItem>());
  pre().push_back(barcodeItem(L"123"));
  post().push_back(std::make_unique<OtherItem>());
  device.printPreItemsFull(true);
  device.printPostItemsFull(true);
  EXPECT_EQ(record->printed, (Strings{"PE 2", "barcode:123", "PE 1"}));
  EXPECT_TRUE(pre().empty());
  EXPECT_TRUE(post().empty());
}

TEST_F(ItemQueuesTest, TheQuestionsOnTheQueues) {
  EXPECT_FALSE(device.hasPreDocumentItems());
  EXPECT_FALSE(device.hasPostDocumentItems());
  // Header lines alone are enough for a yes, with the queue still empty.
  record->headerLines = true;
  EXPECT_TRUE(device.hasPreDocumentItems());
  queue(post(), {L"a"});
  EXPECT_TRUE(device.isNeedPostItems());
  EXPECT_TRUE(device.hasPostDocumentItems());
  queue(device.itemQueues().overlayBarcodeTexts, {L"o"});
  queue(device.itemQueues().afterPositionTexts, {L"p"});
  queue(pre(), {L"q"});
  EXPECT_TRUE(device.isNeedOverlayBarcodeText());
  // Empties the queues around the document only; the overlay texts must survive until
  // clearAllItemQueues.
  device.clearPrePostItems();
  EXPECT_FALSE(device.isNeedPreItems());
  EXPECT_FALSE(device.isNeedPostItems());
  EXPECT_TRUE(device.isNeedOverlayBarcodeText());
  device.clearAllItemQueues();
  EXPECT_FALSE(device.isNeedOverlayBarcodeText());
  EXPECT_TRUE(device.itemQueues().afterPositionTexts.empty());
}

// Against the simulated register with the device's own printer: the
// register's cliché and the register's scripts are what it prints itself.
class NonFiscalDocumentTest : public QueryTest::Rig {
 protected:
  // Commands sent while the device starts are dropped, so each test sees only those it causes
  // itself.
  void SetUp() override {
    Rig::SetUp();
    start(QueryTest::kSomeRealModel);
    layer.clearCommands();
  }
  Strings fiscalCodes() {
    Strings codes;
    for (const auto& code : layer.codes(QueryTest::kFiscal)) {
      // Code 01 is left out, so the expected lists need not mention it.
      if (code != "01") codes.push_back(code);
    }
    return codes;
  }
  // Joins the fields of the first command with this code by commas. The text for a missing command
  // keeps it apart from one sent without fields, which gives an empty string.
  std::string fieldsOf(const std::string& code) {
    for (const auto& command : layer.commands(QueryTest::kFiscal)) {
      if (command.code != code) continue;
      std::string out;
      for (size_t i = 0; i < command.fields.size(); ++i) out += (i ? "," : "") + command.text(i);
      return out;
    }
    return "(not sent)";
  }
  // Runs one device operation and returns its error code, 0 for success; the output properties are
  // discarded.
  int call(void (Quen50FiscalPrinter::*operation)(const Utils::Properties&, Utils::Properties&,
                                                  const Utils::Properties&),
           const Utils::Properties& in = Utils::Properties()) {
    Utils::Properties out;
    return QueryTest::errorOf([&] { (device.get()->*operation)(in, out, Utils::Properties()); });
  }
};

TEST_F(NonFiscalDocumentTest, EmptyQueuesPrintNothingOfTheDriversOwn) {
  ASSERT_EQ(call(&Quen50FiscalPrinter::beginNonFiscalDocument), 0);
  // With nothing queued the second field is 0; the next test queues a script and expects 4 there.
  EXPECT_EQ(fieldsOf("b1"), "20,0,0");
  ASSERT_EQ(call(&Quen50FiscalPrinter::endNonFiscalDocument), 0);
  EXPECT_EQ(fieldsOf("b2"), "8");
  EXPECT_EQ(fiscalCodes(), (Strings{"b1", "b2"}));
  EXPECT_TRUE(model.state().clichePartsPrinted.empty());
}

TEST_F(NonFiscalDocumentTest, AQueuedScriptRunsAfterTheRegistersClicheAndBeforeTheDocumentOpens) {
  device->itemQueues().preItems.push_back(std::make_unique<Receipt::ItemScript>("1005", Utils::CmdBuf()));
  ASSERT_EQ(call(&Quen50FiscalPrinter::beginNonFiscalDocument), 0);
  EXPECT_EQ(fiscalCodes(), (Strings{"PE", "Q2", "b1"}));
  EXPECT_EQ(fieldsOf("b1"), "20,4,0");
  EXPECT_EQ(model.state().clichePartsPrinted, (std::vector<int>{2}));
  EXPECT_FALSE(device->isNeedPreItems());

  // Only the command log starts afresh. The model's list of cliché parts goes on growing, which is
  // why the last check expects 2 and then 1.
  layer.clearCommands();
  device->itemQueues().postItems.push_back(std::make_unique<Receipt::ItemScript>("1004", Utils::CmdBuf()));
  Plix10::FiscalPrinter::Testing::OwnedProperties footerOff;
  footerOff.boolean(65721, false);  // LIBPLIX_PARAM_PRINT_FOOTER
  ASSERT_EQ(call(&Quen50FiscalPrinter::endNonFiscalDocument, footerOff), 0);
  // The closing command goes first and the queued script and cliché follow it, the reverse of the
  // opening.
  EXPECT_EQ(fiscalCodes(), (Strings{"b2", "Q2", "PE"}));
  EXPECT_EQ(fieldsOf("b2"), "4");
  EXPECT_EQ(model.state().clichePartsPrinted, (std::vector<int>{2, 1}));
}

// The script fails before b1 is sent, so the register never opens a document, and the failed item
// is not kept for the next attempt.
TEST_F(NonFiscalDocumentTest, AFailingPreScriptKeepsTheDocumentClosed) {
  device->itemQueues().preItems.push_back(std::make_unique<Receipt::ItemScript>("9999", Utils::CmdBuf()));
  EXPECT_NE(call(&Quen50FiscalPrinter::beginNonFiscalDocument), 0);
  EXPECT_EQ(sent("b1"), 0u);
  EXPECT_EQ(model.state().status.documentType, 0u);
  EXPECT_FALSE(device->isNeedPreItems());
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
