/*
 * Runs reports and one storage operation on a device connected to a simulated register, then
 * checks the commands that reached the link layer, the state left in the register model and what
 * the document printer was asked to print. The fixture opens a shift in the model and swaps in a
 * recording printer. A test may then queue items or script the register's answer before it runs
 * its one operation.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/frame/operation_test_support.h"
#include "driver/protocol5/documents/recording_document_printer.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using QueryTest::errorOf;
using QueryTest::kFiscal;
using Strings = std::vector<std::string>;
using Properties = Plix10::FiscalPrinter::Testing::OwnedProperties;

class ReportsTest : public QueryTest::Rig {
 protected:
  // The device must exist before its printer is replaced, and the command log is cleared last so
  // that fieldsOf finds nothing sent during the start.
  void SetUp() override {
    Rig::SetUp();
    start(QueryTest::kSomeRealModel);
    device->setDocumentPrinter(std::make_unique<Quen::Testing::RecordingDocumentPrinter>(record));
    model.with([](P5Sim::RegisterState& state) { state.status.shiftOpen = true; });
    layer.clearCommands();
  }
  int report(const Properties& in) {
    Utils::Properties out;
    return errorOf([&] { device->report(in, out, Utils::Properties()); });
  }
  // Looks only at the first fiscal command with this code and returns its first field.
  std::string fieldsOf(const std::string& code) {
    for (const auto& command : layer.commands(kFiscal)) {
      if (command.code == code) return command.text(0);
    }
    return "(not sent)";
  }

  // Shared with the printer, which is handed over to the device, so the test can still read the
  // record.
  std::shared_ptr<Quen::Testing::PrintRecord> record = std::make_shared<Quen::Testing::PrintRecord>();
};

TEST_F(ReportsTest, AnElectronicShiftCloseSaysSoAndPrintsNothingOfItsOwn) {
  device->itemQueues().preItems.push_back(Quen::Testing::textItem(L"pre"));
  device->itemQueues().postItems.push_back(Quen::Testing::textItem(L"post"));
  Properties in;
  in.integer(LIBPLIX_PARAM_REPORT_TYPE, 0).boolean(LIBPLIX_PARAM_REPORT_ELECTRONICALLY, true);
  ASSERT_EQ(report(in), 0);
  // Both shift-close tests queue the same items; the electronic one sends 5 here and the printed
  // one 4, so the electronic flag adds 1.
  EXPECT_EQ(fieldsOf("cA"), "5");
  EXPECT_EQ(fieldsOf("cB"), "4");
  EXPECT_EQ(record->printed, Strings{});
  // The queues go with the report.
  EXPECT_FALSE(device->isNeedPreItems());
  EXPECT_FALSE(device->isNeedPostItems());
}

TEST_F(ReportsTest, ThePrintedShiftCloseHasTheDriversOpeningAndClosing) {
  device->itemQueues().preItems.push_back(Quen::Testing::textItem(L"pre"));
  device->itemQueues().postItems.push_back(Quen::Testing::textItem(L"post"));
  Properties in;
  in.integer(LIBPLIX_PARAM_REPORT_TYPE, 0);
  ASSERT_EQ(report(in), 0);
  EXPECT_EQ(fieldsOf("cA"), "4");
  EXPECT_EQ(fieldsOf("cB"), "4");
  EXPECT_EQ(record->printed, (Strings{"PE 2", "text:pre", "text:post", "PE 1"}));
}

TEST_F(ReportsTest, TheAssistantLearnsThatTheShiftIsClosed) {
  // A register whose status still shows the shift: only the report says so.
  layer.answer(kFiscal, "cB", {});
  Properties in;
  in.integer(LIBPLIX_PARAM_REPORT_TYPE, 0);
  ASSERT_EQ(report(in), 0);
  EXPECT_FALSE(device->assistantCache().data().sessionOpened);
}

TEST_F(ReportsTest, AnErrorBeforeTheClosingLeavesTheReportOpenAndTheQueuesEmpty) {
  device->itemQueues().postItems.push_back(Quen::Testing::textItem(L"post"));
  // The refusal strikes between opening and closing: document type 11 is still open in the model
  // afterwards.
  layer.refuse(kFiscal, "aA", P5Sim::WireCode::of(0x4453));
  Properties in;
  in.integer(LIBPLIX_PARAM_REPORT_TYPE, 3).text(65936, L"attribute");
  EXPECT_EQ(report(in), 148);
  EXPECT_FALSE(device->isNeedPostItems());
  EXPECT_EQ(model.state().status.documentType, 11u);
  EXPECT_EQ(fieldsOf("a1"), "(not sent)");
}

TEST_F(ReportsTest, TheArchiveClosingWritesItsAttributesBeforeTheStoragesTags) {
  Properties in;
  // Tag 1018 is given first but must be stored second. In the expected bytes 1282 is 0x0502, low
  // byte first, followed by the length 1 in two bytes; 1018 is 0x03FA, hence the leading 0xFA.
  in.integer(65647, 3).text(1018, L"7701234567").text(65936, L"A");
  Utils::Properties out;
  ASSERT_EQ(errorOf([&] { device->fnOperation(in, out, Utils::Properties()); }), 0);
  const auto tags = model.state().tags.document;
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].tlv, (P5Sim::Bytes{0x02, 0x05, 0x01, 0x00, 'A'}));  // 1282
  EXPECT_EQ(tags[1].tlv[0], 0xFA);                                      // 1018
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
