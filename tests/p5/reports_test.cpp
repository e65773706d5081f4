// Reports through the shared library's C interface against the register
// model on 127.0.0.1: what each report type sends, the types the register
// does not have, the required parameters, and the two fiscal reports moving
// the register's shift and its fiscal storage.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/p5/document_commands.h"
#include "tests/p5/model_register_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// Drives libplix_report on an open handle and checks both ends of the call: the commands recorded
// in layer and the state the register model is left in. SetUp puts the model in the middle of an
// open shift, since the shift-close report needs one to close. A test sets its parameters with
// libplix_set_param calls, runs the report, then compares documentCommands with the expected list.
// The record accumulates, so a test that makes several reports clears it before the one it
// measures. The later tests make the model interrupt, fail, refuse or restart around the shift
// close.
class ReportsThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  // A fatal assertion inside a helper returns from that helper alone, so HasFatalFailure is asked
  // after both steps; otherwise the model would be changed after a failed set-up.
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    openAutomaticModel();
    if (HasFatalFailure()) return;
    model.with([](P5Sim::RegisterState& state) {
      // The model keeps the shift twice, as a status flag and in the fiscal storage, and both must
      // say open. The 12 is the shift number that the closing document is later expected to carry.
      state.status.shiftOpen = true;
      state.fiscalStorage.shift = {true, 12, 3};
    });
  }
};

// Rows run in order on one handle, so a row must not depend on leftovers. The document-by-number
// type comes twice, first with 15 and then with no number: the second must fail, which shows that
// a number given for one report does not serve the next.
TEST_F(ReportsThroughCInterface, EveryReportType) {
  struct Row {
    int type;
    Strings sent;  // empty with an error
    int error;
    // Empty means that the parameter is not set, which is different from setting zero.
    std::optional<unsigned> documentNumber;
  };
  const Row rows[] = {
      {LIBPLIX_RT_X, {"b1:20,0,0", "Q2:1004", "b2:0"}, 0, {}},
      {LIBPLIX_RT_LAST_DOCUMENT, {"e4:0"}, 0, {}},
      {LIBPLIX_RT_OFD_EXCHANGE_STATUS, {"e1:0", "e2:0"}, 0, {}},
      {LIBPLIX_RT_KKT_DEMO, {"ra:"}, 0, {}},
      {LIBPLIX_RT_KKT_INFO, {"rb:"}, 0, {}},
      {LIBPLIX_RT_OFD_TEST, {"rc:0"}, 0, {}},
      {LIBPLIX_RT_FN_DOC_BY_NUMBER, {"e3:15"}, 0, 15},
      {LIBPLIX_RT_FN_DOC_BY_NUMBER, {}, LIBPLIX_ERROR_NO_REQUIRED_PARAM, {}},
      {LIBPLIX_RT_QUANTITY, {}, LIBPLIX_ERROR_NOT_SUPPORTED, {}},
      {LIBPLIX_RT_DEPARTMENTS, {"Q2:1005"}, 0, {}},
      {LIBPLIX_RT_OPERATORS, {}, LIBPLIX_ERROR_NOT_SUPPORTED, {}},
      {LIBPLIX_RT_HOURS, {}, LIBPLIX_ERROR_NOT_SUPPORTED, {}},
      {LIBPLIX_RT_FN_REGISTRATIONS, {"e6:0"}, 0, {}},
      {13, {}, LIBPLIX_ERROR_NOT_SUPPORTED, {}},
      {14, {}, LIBPLIX_ERROR_NOT_SUPPORTED, {}},
      {15, {}, LIBPLIX_ERROR_NOT_SUPPORTED, {}},
      {16, {}, LIBPLIX_ERROR_NOT_SUPPORTED, {}},
      {17, {}, LIBPLIX_ERROR_NOT_SUPPORTED, {}},
      {18, {}, LIBPLIX_ERROR_NOT_SUPPORTED, {}},
      {19, {}, LIBPLIX_ERROR_NOT_SUPPORTED, {}},
      {20, {}, LIBPLIX_ERROR_NOT_SUPPORTED, {}},
      {LIBPLIX_RT_JOURNAL_DOCUMENT_BY_NUMBERS, {}, LIBPLIX_ERROR_NO_REQUIRED_PARAM, 1},
      {LIBPLIX_RT_JOURNAL_DOCUMENT_BY_SHIFTS, {}, LIBPLIX_ERROR_NO_REQUIRED_PARAM, {}},
      {LIBPLIX_RT_CLOSE_SHIFT_REPORTS, {"e5:"}, 0, {}},
      {LIBPLIX_RT_CLICHE_PICTURES, {"C4:"}, 0, {}},
      {25, {}, LIBPLIX_ERROR_NOT_SUPPORTED, {}},
      // The shift-close report last: it closes the shift.
      {LIBPLIX_RT_CLOSE_SHIFT, {"cA:0", "cB:0"}, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("type " + std::to_string(row.type));
    // Drops the previous row's commands, so that the comparison below sees this report alone.
    layer.clearCommands();
    libplix_set_param_int(handle, LIBPLIX_PARAM_REPORT_TYPE, static_cast<unsigned>(row.type));
    if (row.documentNumber) libplix_set_param_int(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER, *row.documentNumber);
    // The cashier logs in first for every report, supported or not.
    libplix_set_param_str(handle, 1021, L"Кассир");
    const int result = libplix_report(handle);
    EXPECT_EQ(libplix_error_code(handle), row.error) << errorText();
    // The return value says only that the call failed; the reason is in the handle's error code.
    EXPECT_EQ(result, row.error == 0 ? 0 : -1);
    EXPECT_EQ(P5Test::documentCommands(layer), row.sent);
    const bool missing = row.error == LIBPLIX_ERROR_NO_REQUIRED_PARAM;
    // Tells the two kinds of failure apart. A missing parameter is found before anything goes out,
    // so the fiscal channel stays empty. An unsupported type is refused after the cashier's login,
    // so the channel has codes although documentCommands gives an empty list.
    EXPECT_EQ(layer.codes(P5Sim::kFiscalChannel).empty(), missing);
  }
}

// The first call has no report type and must fail without touching the fiscal channel. The handle
// stays usable: the same handle then makes a report once the type is set.
TEST_F(ReportsThroughCInterface, WithoutATypeOrACashierOfItsOwn) {
  EXPECT_EQ(libplix_report(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  EXPECT_TRUE(layer.codes(P5Sim::kFiscalChannel).empty());

  // Without cashier parameters the report goes on.
  libplix_set_param_int(handle, LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_KKT_INFO);
  EXPECT_EQ(libplix_report(handle), 0) << errorText();
  EXPECT_EQ(P5Test::documentCommands(layer), Strings{"rb:"});
}

TEST_F(ReportsThroughCInterface, TheShiftCloseReportClosesTheShiftInTheStorage) {
  // Taken before the report, so that the later comparison with one more proves that exactly one
  // document was added.
  const uint32_t documentsBefore = model.state().fiscalStorage.status.lastDocumentNumber;
  libplix_set_param_int(handle, LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_CLOSE_SHIFT);
  libplix_set_param_str(handle, LIBPLIX_PARAM_ADDITIONAL_ATTRIBUTE, L"A");
  ASSERT_EQ(libplix_report(handle), 0) << errorText();
  const P5Sim::RegisterState state = model.state();
  EXPECT_FALSE(state.status.shiftOpen);
  EXPECT_FALSE(state.fiscalStorage.shift.open);
  EXPECT_EQ(state.fiscalStorage.status.lastDocumentNumber, documentsBefore + 1);
  ASSERT_FALSE(state.fiscalStorage.documents.empty());
  EXPECT_EQ(state.fiscalStorage.documents.back().type, 5);
  // The number of the shift that SetUp opened, so the document belongs to the shift being closed.
  EXPECT_EQ(state.fiscalStorage.documents.back().shiftNumber, 12);
  // Tag 1278 with the attribute, in the document.
  ASSERT_EQ(state.tags.document.size(), 1u);
  // Tag and length are two bytes each, low byte first: 1278 is 0x04FE, written FE 04, then length
  // 1 as 01 00, then the one byte of the text.
  EXPECT_EQ(state.tags.document[0].tlv, (P5Sim::Bytes{0xFE, 0x04, 0x01, 0x00, 'A'}));

  // Electronically: the opening flag says so.
  model.with([](P5Sim::RegisterState& s) { s.status.shiftOpen = true; });
  // Without this the list would still begin with the first report's cA:0 and cB:0.
  layer.clearCommands();
  libplix_set_param_int(handle, LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_CLOSE_SHIFT);
  libplix_set_param_bool(handle, LIBPLIX_PARAM_REPORT_ELECTRONICALLY, 1);
  ASSERT_EQ(libplix_report(handle), 0) << errorText();
  EXPECT_EQ(P5Test::documentCommands(layer), (Strings{"cA:1", "cB:0"}));
}

// With a closing document already left unfinished, the report must send cB:1 and no cA. A new cA
// would begin a second closing document for the same shift.
TEST_F(ReportsThroughCInterface, AShiftCloseInterruptedWhilePrintingIsFinishedAndNotMadeAgain) {
  model.with([](P5Sim::RegisterState& state) { P5Sim::leaveInterruptedDocument(state, 6, false); });
  // Counted after the interrupted document is in place, so equality at the end means that the
  // report added nothing to the storage.
  const size_t stored = model.state().fiscalStorage.documents.size();
  libplix_set_param_int(handle, LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_CLOSE_SHIFT);
  ASSERT_EQ(libplix_report(handle), 0) << errorText();
  EXPECT_EQ(P5Test::documentCommands(layer), Strings{"cB:1"});
  EXPECT_EQ(model.state().fiscalStorage.documents.size(), stored);
}

// The storage has closed the shift by the time the paper runs out, so the report answers success.
// An error here would invite the caller to close a shift that is no longer open.
TEST_F(ReportsThroughCInterface, AShiftCloseWhosePrintingFailsCountsAsMade) {
  model.with([](P5Sim::RegisterState& state) { state.documents.paperOutOnClose = true; });
  libplix_set_param_int(handle, LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_CLOSE_SHIFT);
  EXPECT_EQ(libplix_report(handle), 0) << errorText();
  EXPECT_EQ(P5Test::documentCommands(layer), (Strings{"cA:0", "cB:0"}));
  EXPECT_FALSE(model.state().fiscalStorage.shift.open);
}

TEST_F(ReportsThroughCInterface, AShiftCloseThatTheRegisterRefusesIsCancelled) {
  // Refused a single time and on cB, after cA has been accepted, so a document is open when the
  // error arrives. The driver must then send a1 to cancel it, and the shift stays open for another
  // try.
  layer.refuse(P5Sim::kFiscalChannel, "cB", P5Sim::WireCode::of(0x3231), P5Sim::Times::once());
  libplix_set_param_int(handle, LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_CLOSE_SHIFT);
  EXPECT_EQ(libplix_report(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_PAPER);
  EXPECT_EQ(P5Test::documentCommands(layer), (Strings{"cA:0", "cB:0", "a1:"}));
  EXPECT_TRUE(model.state().fiscalStorage.shift.open);
}

TEST_F(ReportsThroughCInterface, ASilentRebootAfterTheShiftCloseRestartsTheRegisterAndWaitsForIt) {
  const std::wstring settings = L"{\"Model\":500,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" +
                                std::to_wstring(port) + L",\"SilentReboot\":1}";
  ASSERT_EQ(libplix_set_settings(handle, settings.c_str()), 0) << errorText();
  // Keeps the register away for 100 ms after the restart, so the final check that the handle is
  // open means something: the report has to outlast that gap before it returns.
  model.with([](P5Sim::RegisterState& s) { s.firmwareLoading.restartDelayMs = 100; });
  layer.clearCommands();
  libplix_set_param_int(handle, LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_CLOSE_SHIFT);
  EXPECT_EQ(libplix_report(handle), 0) << errorText();
  EXPECT_FALSE(model.state().fiscalStorage.shift.open);
  // Restarted without a report of its own, and answering again.
  const P5Sim::FirmwareLoading loading = model.state().firmwareLoading;
  // Must hold before restarts[0] is read below; it also shows that the register was restarted once
  // and not again while the driver waited.
  ASSERT_EQ(loading.restarts.size(), 1u);
  EXPECT_EQ(loading.restarts[0], std::vector<P5Sim::Bytes>{P5Sim::bytesOf("1")});
  EXPECT_EQ(model.state().startup.restarts, 1);
  EXPECT_EQ(libplix_is_opened(handle), 1);
}

}  // namespace
