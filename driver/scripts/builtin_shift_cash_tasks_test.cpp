// The tasks of a cashier's day around the receipts: shifts, reports, cash in
// and out, non-fiscal documents and the printer's small operations, on the
// recording register.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/scripts/document_tasks_test_util.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {
namespace {

using Operations = std::vector<std::string>;

// Fixture for running whole tasks: a test puts the register's replies into `answers` by operation
// name, runs a task written as JSON, then checks the answer text and the recorded operations with
// their parameters. An answer reads as a code, a colon and a space, then a result or a message.
// Clearing the recorder drops the recorded calls but leaves `answers` alone, so a failure set in
// one step stays in force for the next until it is replaced or erased.
class ShiftAndCashTasks : public DocumentTaskTest {
 protected:
  // The register's answer to the document check after a failure.
  void documentClosed(bool closed) {
    // Assigning replaces the whole reply list, so a second call with the other value takes over
    // from the first, as the loop in FailedShiftDocuments needs.
    answers["checkDocumentClosed"] = {outputs({flag(LIBPLIX_PARAM_DOCUMENT_CLOSED, closed)})};
  }
  // The operations up to the first of the fiscal result's queries.
  Operations operationsBefore(const std::string& last) const {
    // The result includes `last` itself: with cancelReceipt, report and queryDeviceData recorded,
    // asking for "report" gives the first two. When `last` was not called the full record comes
    // back, so a comparison fails and shows what did run.
    Operations names;
    for (const std::string& name : registerOperations()) {
      names.push_back(name);
      if (name == last) break;
    }
    return names;
  }
};

// Each row breaks one field and expects code 501 with the field's full path, down to an index such
// as preItems[0].alignment. A type that ends in "|undefined" belongs to a field that may be left
// out; cashSum has no such ending, so both its absence and the string "10" are faults.
TEST_F(ShiftAndCashTasks, FieldFaultsNeverReachTheRegister) {
  const struct {
    const wchar_t* task;
    const wchar_t* want;
  } kCases[] = {
      {L"{\"type\":\"openShift\",\"operator\":{\"vatin\":\"1\"}}", L"501: Поле \"operator.name\" отсутствует"},
      {L"{\"type\":\"closeShift\",\"electronically\":1}",
       L"501: Поле \"electronically\" имеет неверный тип (ожидается \"boolean|undefined\")"},
      {L"{\"type\":\"reportOfdExchangeStatus\",\"additionalAttribute\":{\"name\":5}}",
       L"501: Поле \"additionalAttribute.name\" имеет неверный тип (ожидается \"string|undefined\")"},
      {L"{\"type\":\"reportX\",\"preItems\":[{\"type\":\"text\",\"alignment\":\"up\"}]}",
       L"501: Некорректное значение поля \"preItems[0].alignment\" (up)"},
      {L"{\"type\":\"printDocumentsFromJournal\",\"filter\":\"date\",\"from\":1,\"to\":2}",
       L"501: Некорректное значение поля \"filter\" (date)"},
      {L"{\"type\":\"printFnDocument\"}", L"501: Поле \"fiscalDocumentNumber\" отсутствует"},
      {L"{\"type\":\"cashIn\"}", L"501: Поле \"cashSum\" отсутствует"},
      {L"{\"type\":\"cashOut\",\"cashSum\":\"10\"}",
       L"501: Поле \"cashSum\" имеет неверный тип (ожидается \"number\")"},
      {L"{\"type\":\"nonFiscal\"}", L"501: Поле \"items\" отсутствует"},
      {L"{\"type\":\"uploadPictureCliche\",\"fileName\":\"/p.png\",\"overwrite\":\"yes\"}",
       L"501: Поле \"overwrite\" имеет неверный тип (ожидается \"boolean|undefined\")"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(runTask(c.task), c.want) << c.task;
    // Validation without running must refuse the same task, so the two ways in cannot disagree
    // about a faulty field.
    EXPECT_EQ(handle.validate(c.task), -1) << c.task;
  }
  // One check after the loop is enough because the recorder is not cleared between rows: an
  // operation caused by either call of a row would still be there.
  EXPECT_TRUE(registerOperations().empty());
}

TEST_F(ShiftAndCashTasks, OpenShiftSteps) {
  // The first capability is what lets an electronic opening skip the preItems text. CloseShift
  // turns it off and sees its text printed.
  answers["readModelFlags"] = {outputs(
      {flag(LIBPLIX_PARAM_CAP_DISABLE_PRINT_REPORTS, true), flag(LIBPLIX_PARAM_CAP_MANUAL_CLICHE_CONTROL, true)})};
  const std::wstring answer = runTask(
      L"{\"type\":\"openShift\",\"operator\":{\"name\":\"Ann\"},\"electronically\":true,"
      L"\"preItems\":[{\"type\":\"text\",\"text\":\"pre\"}],\"additionalAttribute\":{\"name\":\"n\",\"value\":\"AQI=\"}"
      L","
      L"\"address\":\"\",\"paymentAddress\":\"here\"}");
  // Nineteen characters reach just past the fiscalParams key, so this checks the code and the
  // shape of the result but not the fiscal values.
  EXPECT_EQ(answer.substr(0, 19), L"0: {\"fiscalParams\":") << answer;
  // An electronic shift on a register that can leave reports unprinted prints no extras.
  EXPECT_EQ(operationsBefore("openShift"),
            (Operations{"cancelReceipt", "operatorLogin", "readModelFlags", "openShift"}));
  // No vatin is given here, so 1203 must be absent; ReportX covers a login with both parameters.
  EXPECT_EQ(inputsOf("operatorLogin"), sets({{1021, "Ann"}}));
  // AQI= is base64 for the bytes 01 02, and they are passed as bytes, not as text. The empty
  // address is still passed, as an empty 1009, so an empty string is not treated like a field left
  // out.
  EXPECT_EQ(inputsOf("openShift"), sets({{LIBPLIX_PARAM_REPORT_ELECTRONICALLY, "1"},
                                         {LIBPLIX_PARAM_ADDITIONAL_ATTRIBUTE, "n"},
                                         {LIBPLIX_PARAM_ADDITIONAL_DATA, "[01 02]"},
                                         {1009, ""},
                                         {1187, "here"}}));
}

// A value that decodes as base64 is passed as bytes, and one that does not is passed unchanged as
// text. An empty value sets no parameter at all, unlike the empty address in OpenShiftSteps.
TEST_F(ShiftAndCashTasks, AdditionalDataDecodedOrTaken) {
  const struct {
    const wchar_t* value;
    std::string sets;
  } kCases[] = {
      {L"AQI=", sets({{LIBPLIX_PARAM_ADDITIONAL_DATA, "[01 02]"}})},
      {L"не base64", sets({{LIBPLIX_PARAM_ADDITIONAL_DATA, "не base64"}})},
      {L"", ""},
  };
  for (const auto& c : kCases) {
    // Drops the previous row's openShift, so the inputs compared below belong to this row's call.
    device.recorder.clear();
    // The attribute carries a value but no name, so the expected inputs hold no
    // LIBPLIX_PARAM_ADDITIONAL_ATTRIBUTE.
    runTask(std::wstring(L"{\"type\":\"openShift\",\"additionalAttribute\":{\"value\":\"") + c.value + L"\"}}");
    EXPECT_EQ(inputsOf("openShift"), c.sets) << c.value;
  }
}

// A failed opening or closing: when the storage holds the document anyway
// the task answers its result, otherwise the cliché goes back on.
TEST_F(ShiftAndCashTasks, FailedShiftDocuments) {
  for (const wchar_t* type : {L"openShift", L"closeShift"}) {
    // A closing reaches the register as its report operation with type 0, as CloseShift checks, so
    // the failure has to be set under that name.
    const std::string operation = std::wstring(type) == L"openShift" ? "openShift" : "report";
    answers[operation] = {failure(LIBPLIX_ERROR_NO_PAPER)};
    // The two passes differ in the reply to the document check alone, so the change from an error
    // to code 0 must come from that check.
    for (bool closed : {false, true}) {
      device.recorder.clear();
      documentClosed(closed);
      const std::wstring answer = runTask(std::wstring(L"{\"type\":\"") + type + L"\"}");
      if (closed) {
        EXPECT_EQ(answer.substr(0, 3), L"0: ") << answer;
      } else {
        // Four characters hold a two-digit code with its colon and space. The answer must keep the
        // error of the failed operation, although the document check ran after it.
        EXPECT_EQ(answer.substr(0, 4), std::to_wstring(LIBPLIX_ERROR_NO_PAPER) + L": ") << answer;
        EXPECT_EQ(registerOperations().back(), "enableAutoCliche") << type;
      }
      // Holds for both passes: the task asks about the document after the failure, whichever reply
      // it is going to get.
      EXPECT_TRUE(calledInOrder({operation, "checkDocumentClosed"})) << type;
    }
  }
}

TEST_F(ShiftAndCashTasks, CloseShift) {
  // Replies are given in order: 7 for the first read, 0 for the next. A task that read the count
  // after closing would answer 0, which is how line-up mistakes show in the receiptsCount check.
  answers[fn(LIBPLIX_FNDT_SHIFT)] = {outputs({integer(LIBPLIX_PARAM_RECEIPT_NUMBER, 7)}),
                                     outputs({integer(LIBPLIX_PARAM_RECEIPT_NUMBER, 0)})};
  answers["readModelFlags"] = {outputs({flag(LIBPLIX_PARAM_CAP_DISABLE_PRINT_REPORTS, false)})};
  withoutTemplates();
  // The count read before the closing; electronic on a register that must
  // print reports still prints the extras.
  const std::wstring answer =
      runTask(L"{\"type\":\"closeShift\",\"electronically\":true,\"preItems\":[{\"type\":\"text\",\"text\":\"a\"}]}");
  EXPECT_NE(answer.find(L"\"receiptsCount\":7"), std::wstring::npos) << answer;
  // The shift query must stand before the report, because closing the shift resets the count it
  // reads. The text is printed earlier still, ahead of the query.
  EXPECT_EQ(operationsBefore("report"),
            (Operations{"cancelReceipt", "readModelFlags", "printText", "queryFNData", "report"}));
  // Closing electronically is still passed to the register, even though the register must print
  // reports and the extras went to paper.
  EXPECT_EQ(inputsOf("report"), sets({{LIBPLIX_PARAM_REPORT_ELECTRONICALLY, "1"}, {LIBPLIX_PARAM_REPORT_TYPE, "0"}}));

  // On a closed shift: the cliché back on and no document check.
  device.recorder.clear();
  answers["report"] = {failure(LIBPLIX_ERROR_DENIED_IN_CLOSED_SHIFT)};
  // With code 73 the shift was already closed, so there is no new document to ask about. The
  // no-paper failure in FailedShiftDocuments takes the other path and does make the check.
  EXPECT_EQ(runTask(L"{\"type\":\"closeShift\"}").substr(0, 4), L"73: ");
  EXPECT_EQ(registerOperations().back(), "enableAutoCliche");
  EXPECT_TRUE(callsOf("checkDocumentClosed").empty());

  // The receipt count cannot be read: nothing is closed.
  device.recorder.clear();
  // Replaces both earlier replies, so the first read of the count fails. The report failure set
  // above is still in place but is not reached.
  answers[fn(LIBPLIX_FNDT_SHIFT)] = {failure(LIBPLIX_ERROR_FN_QUERY_INTERRUPTED)};
  EXPECT_EQ(runTask(L"{\"type\":\"closeShift\"}").substr(0, 5), L"178: ");
  EXPECT_TRUE(callsOf("report").empty());
}

TEST_F(ShiftAndCashTasks, ReportX) {
  withoutTemplates();
  // A preItems line that cannot be printed does not stop the task: the report still follows and
  // the answer is code 0 with no error.
  answers["printText"] = {failure(LIBPLIX_ERROR_NO_PAPER)};
  EXPECT_EQ(runTask(L"{\"type\":\"reportX\",\"operator\":{\"name\":\"A\",\"vatin\":\"12\"},"
                    L"\"preItems\":[{\"type\":\"text\",\"text\":\"a\"}]}"),
            L"0: ");
  EXPECT_EQ(registerOperations(), (Operations{"cancelReceipt", "operatorLogin", "printText", "report"}));
  EXPECT_EQ(inputsOf("operatorLogin"), sets({{1021, "A"}, {1203, "12"}}));
  // The same report operation as a shift closing, told apart by type 1 instead of 0, so a wrong
  // type here would close the shift.
  EXPECT_EQ(inputsOf("report"), sets({{LIBPLIX_PARAM_REPORT_TYPE, "1"}}));

  device.recorder.clear();
  answers["report"] = {failure(LIBPLIX_ERROR_NO_PAPER)};
  EXPECT_EQ(runTask(L"{\"type\":\"reportX\"}").substr(0, 4), std::to_wstring(LIBPLIX_ERROR_NO_PAPER) + L": ");
  // The full list shows two things: without an operator there is no login, and a failed X report
  // puts the cliché back without a document check, since it makes no fiscal document.
  EXPECT_EQ(registerOperations(), (Operations{"cancelReceipt", "report", "enableAutoCliche"}));

  // A cancel refused with a code that is not a normal one ends the task.
  device.recorder.clear();
  answers["cancelReceipt"] = {failure(LIBPLIX_ERROR_NO_CONNECTION)};
  EXPECT_EQ(runTask(L"{\"type\":\"reportX\"}").substr(0, 3), std::to_wstring(LIBPLIX_ERROR_NO_CONNECTION) + L": ");
  // After this refusal nothing more is sent, not even enableAutoCliche.
  EXPECT_EQ(registerOperations(), (Operations{"cancelReceipt"}));
  // With no open receipt to cancel the refusal is expected, so the task goes on to the report.
  answers["cancelReceipt"] = {failure(LIBPLIX_ERROR_DENIED_IN_CLOSED_RECEIPT)};
  // Without this the no-paper failure set earlier would still answer the report and hide whether
  // the cancel was accepted.
  answers.erase("report");
  EXPECT_EQ(runTask(L"{\"type\":\"reportX\"}"), L"0: ");
}

TEST_F(ShiftAndCashTasks, SimpleReports) {
  const struct {
    const wchar_t* type;
    int report;
    // Decides two expectations at once: whether cancelReceipt is called, and whether a failed
    // report is followed by enableAutoCliche.
    bool cancels;
  } kCases[] = {
      {L"reportTestPrint", LIBPLIX_RT_KKT_DEMO, false},
      {L"reportInfo", LIBPLIX_RT_KKT_INFO, false},
      {L"reportOfdConnectionStatus", LIBPLIX_RT_OFD_TEST, false},
      {L"printLastReceiptCopy", LIBPLIX_RT_LAST_DOCUMENT, false},
      {L"reportDepartments", LIBPLIX_RT_DEPARTMENTS, true},
      {L"reportFnRegistrations", LIBPLIX_RT_FN_REGISTRATIONS, true},
  };
  for (const auto& c : kCases) {
    const std::wstring task = std::wstring(L"{\"type\":\"") + c.type + L"\"}";
    // Removes the failure that the previous row left for the report, so each row begins with a
    // success.
    answers.erase("report");
    device.recorder.clear();
    EXPECT_EQ(runTask(task), L"0: ") << c.type;
    EXPECT_EQ(inputsOf("report"), sets({{LIBPLIX_PARAM_REPORT_TYPE, std::to_string(c.report)}})) << c.type;
    EXPECT_EQ(callsOf("cancelReceipt").size(), c.cancels ? 1u : 0u) << c.type;

    answers["report"] = {failure(LIBPLIX_ERROR_NO_PAPER)};
    device.recorder.clear();
    EXPECT_EQ(runTask(task).substr(0, 4), std::to_wstring(LIBPLIX_ERROR_NO_PAPER) + L": ") << c.type;
    // Reports that do not cancel a receipt first also leave the cliché alone, so the failed report
    // is the last call.
    EXPECT_EQ(registerOperations().back(), c.cancels ? "enableAutoCliche" : "report") << c.type;
  }
}

TEST_F(ShiftAndCashTasks, DocumentCopies) {
  EXPECT_EQ(runTask(L"{\"type\":\"printFnDocument\",\"fiscalDocumentNumber\":12}"), L"0: ");
  EXPECT_EQ(inputsOf("report"), sets({{LIBPLIX_PARAM_REPORT_TYPE, "7"}, {LIBPLIX_PARAM_DOCUMENT_NUMBER, "12"}}));
  const struct {
    const wchar_t* filter;
    // The filter chooses both the report type and the pair of parameters that takes the range:
    // from 3 to 9 becomes a document number and its end for type 21, or a shift number and its end
    // for type 22.
    std::string sets;
  } kCases[] = {
      {L"fiscalDocumentNumber", sets({{LIBPLIX_PARAM_REPORT_TYPE, "21"},
                                      {LIBPLIX_PARAM_DOCUMENT_NUMBER, "3"},
                                      {LIBPLIX_PARAM_DOCUMENT_NUMBER_END, "9"}})},
      {L"shiftNumber", sets({{LIBPLIX_PARAM_REPORT_TYPE, "22"},
                             {LIBPLIX_PARAM_SHIFT_NUMBER, "3"},
                             {LIBPLIX_PARAM_SHIFT_NUMBER_END, "9"}})},
  };
  for (const auto& c : kCases) {
    device.recorder.clear();
    EXPECT_EQ(runTask(std::wstring(L"{\"type\":\"printDocumentsFromJournal\",\"filter\":\"") + c.filter +
                      L"\",\"from\":3,\"to\":9}"),
              L"0: ");
    EXPECT_EQ(registerOperations(), (Operations{"cancelReceipt", "report"}));
    EXPECT_EQ(inputsOf("report"), c.sets) << c.filter;
  }
}

TEST_F(ShiftAndCashTasks, ExchangeStatusReport) {
  const std::wstring task = L"{\"type\":\"reportOfdExchangeStatus\",\"address\":\"A\"}";
  const std::wstring answer = runTask(task);
  EXPECT_EQ(answer.substr(0, 3), L"0: ") << answer;
  // Both storage queries come before the report and the device query after it, so a failure can
  // strike on either side of the printing. The checks below cover a failure at the report and one
  // after it.
  EXPECT_EQ(operationsBefore("queryDeviceData"),
            (Operations{"cancelReceipt", "queryFNData", "queryFNData", "report", "queryDeviceData"}));
  EXPECT_EQ(inputsOf("report"), sets({{LIBPLIX_PARAM_REPORT_TYPE, "3"}, {1009, "A"}}));

  // The cash query after the report fails on a closed shift: the cliché back on.
  device.recorder.clear();
  answers[deviceData(LIBPLIX_DT_CASH_SUM)] = {failure(LIBPLIX_ERROR_DENIED_IN_CLOSED_SHIFT)};
  EXPECT_EQ(runTask(task).substr(0, 4), L"73: ");
  EXPECT_EQ(registerOperations().back(), "enableAutoCliche");
  // A failed report itself leaves the cliché as it is.
  device.recorder.clear();
  // The failing cash query is still set, but the report fails first, so the answer carries the
  // report's code and no query follows.
  answers["report"] = {failure(LIBPLIX_ERROR_NO_PAPER)};
  EXPECT_EQ(runTask(task).substr(0, 4), std::to_wstring(LIBPLIX_ERROR_NO_PAPER) + L": ");
  EXPECT_EQ(registerOperations().back(), "report");
}

TEST_F(ShiftAndCashTasks, CashInAndOut) {
  answers["cashOutcome"] = {outputs({flag(LIBPLIX_PARAM_SHIFT_AUTO_OPENED, true)})};
  // The sum in the answer is this reading of the drawer, not something worked out from the 9.5
  // paid out.
  answers[deviceData(LIBPLIX_DT_CASH_SUM)] = {outputs({real(LIBPLIX_PARAM_SUM, 90.5)})};
  EXPECT_EQ(runTask(L"{\"type\":\"cashOut\",\"cashSum\":9.5,\"electronically\":false}"),
            L"0: {\"counters\":{\"cashSum\":90.5}}");
  // The flag came with cashOutcome, and the caller must still find it on the handle although
  // queryDeviceData ran afterwards.
  EXPECT_EQ(libplix_get_param_bool(handle.get(), LIBPLIX_PARAM_SHIFT_AUTO_OPENED), 1);
  EXPECT_EQ(registerOperations(), (Operations{"cancelReceipt", "cashOutcome", "queryDeviceData"}));
  // An explicit false is passed as "0" and not dropped.
  EXPECT_EQ(inputsOf("cashOutcome"), sets({{LIBPLIX_PARAM_SUM, "9.5"}, {LIBPLIX_PARAM_DOCUMENT_ELECTRONICALLY, "0"}}));

  // The extras print whatever `electronically` says.
  device.recorder.clear();
  withoutTemplates();
  answers["cashIncome"] = {failure(LIBPLIX_ERROR_NO_PAPER)};
  EXPECT_EQ(runTask(L"{\"type\":\"cashIn\",\"cashSum\":1,\"electronically\":true,"
                    L"\"preItems\":[{\"type\":\"text\",\"text\":\"a\"}]}")
                .substr(0, 4),
            std::to_wstring(LIBPLIX_ERROR_NO_PAPER) + L": ");
  // The cash operation failed, so the drawer is not queried and the cliché goes back on.
  EXPECT_EQ(registerOperations(), (Operations{"cancelReceipt", "printText", "cashIncome", "enableAutoCliche"}));

  // The money moved, but the drawer's sum cannot be read.
  device.recorder.clear();
  answers.erase("cashIncome");
  answers[deviceData(LIBPLIX_DT_CASH_SUM)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  // The error comes from the query after cashIncome, so an error answer here does not mean the
  // cash operation was not done.
  EXPECT_EQ(runTask(L"{\"type\":\"cashIn\",\"cashSum\":1}").substr(0, 4), L"11: ");
}

TEST_F(ShiftAndCashTasks, NonFiscalDocument) {
  withoutTemplates();
  EXPECT_EQ(runTask(L"{\"type\":\"nonFiscal\",\"printFooter\":true,\"items\":[{\"type\":\"text\",\"text\":\"a\"},"
                    L"{\"type\":\"pictureFromMemory\",\"pictureNumber\":2}]}"),
            L"0: ");
  // The cliché is switched on before the document begins, not as a repair after a failure as in
  // the other tasks.
  EXPECT_EQ(registerOperations(), (Operations{"cancelReceipt", "enableAutoCliche", "beginNonFiscalDocument",
                                              "printText", "printPictureByNumber", "endNonFiscalDocument"}));
  EXPECT_EQ(inputsOf("endNonFiscalDocument"), sets({{LIBPLIX_PARAM_PRINT_FOOTER, "1"}}));
  // The item is printed inside the open document, so it must not carry the defer parameter.
  EXPECT_EQ(callsOf("printText")[0].inputValue(LIBPLIX_PARAM_DEFER), nullptr);

  // The second element fails: the document is cancelled, its error returned.
  device.recorder.clear();
  answers["printPictureByNumber"] = {failure(LIBPLIX_ERROR_NO_PAPER)};
  EXPECT_EQ(runTask(L"{\"type\":\"nonFiscal\",\"items\":[{\"type\":\"text\",\"text\":\"a\"},"
                    L"{\"type\":\"pictureFromMemory\",\"pictureNumber\":2},{\"type\":\"text\",\"text\":\"b\"}]}")
                .substr(0, 4),
            std::to_wstring(LIBPLIX_ERROR_NO_PAPER) + L": ");
  // One printText means the third element was never tried, and the closing cancelReceipt stands in
  // place of endNonFiscalDocument.
  EXPECT_EQ(registerOperations(), (Operations{"cancelReceipt", "enableAutoCliche", "beginNonFiscalDocument",
                                              "printText", "printPictureByNumber", "cancelReceipt"}));

  // Ending fails: cancelled, and the ending's error is the answer.
  device.recorder.clear();
  answers["endNonFiscalDocument"] = {failure(LIBPLIX_ERROR_NO_PAPER)};
  // This also makes the clean-up cancel fail. The answer must still be the ending's code, so the
  // result of that cancel may not replace it.
  answers["cancelReceipt"] = {failure(LIBPLIX_ERROR_DENIED_IN_CLOSED_RECEIPT)};
  // An empty items list is accepted and gives an empty document; leaving items out is a 501 fault.
  EXPECT_EQ(runTask(L"{\"type\":\"nonFiscal\",\"items\":[]}").substr(0, 4),
            std::to_wstring(LIBPLIX_ERROR_NO_PAPER) + L": ");
  EXPECT_EQ(registerOperations().back(), "cancelReceipt");

  // A faulty third element: nothing reaches the register.
  device.recorder.clear();
  // The first two elements are valid, so an empty record proves that the whole list is checked
  // before the first operation and not element by element while printing.
  EXPECT_EQ(runTask(L"{\"type\":\"nonFiscal\",\"items\":[{\"type\":\"text\"},{\"type\":\"line\"},"
                    L"{\"type\":\"barcode\",\"barcode\":\"1\",\"barcodeType\":\"AZTEC\"}]}"),
            L"501: Некорректное значение поля \"items[2].barcodeType\" (AZTEC)");
  EXPECT_TRUE(registerOperations().empty());

  // A document that cannot begin is not cancelled.
  answers["beginNonFiscalDocument"] = {failure(LIBPLIX_ERROR_DENIED_IN_OPENED_RECEIPT)};
  EXPECT_EQ(runTask(L"{\"type\":\"nonFiscal\",\"items\":[]}").substr(0, 4),
            std::to_wstring(LIBPLIX_ERROR_DENIED_IN_OPENED_RECEIPT) + L": ");
  // There is no open document of this task to cancel, and a cancel here could hit one that was
  // already open.
  EXPECT_EQ(registerOperations().back(), "beginNonFiscalDocument");
}

TEST_F(ShiftAndCashTasks, PrinterTasks) {
  // This single reply serves both uploads below.
  answers["uploadPictureCliche"] = {outputs({integer(LIBPLIX_PARAM_PICTURE_NUMBER, 5)})};
  EXPECT_EQ(runTask(L"{\"type\":\"uploadPictureCliche\",\"fileName\":\"../pics/logo.png\"}"),
            L"0: {\"pictureNumber\":5}");
  // The relative path is passed as written, and optional fields that were not given set no
  // parameters.
  EXPECT_EQ(inputsOf("uploadPictureCliche"), sets({{LIBPLIX_PARAM_FILENAME, "../pics/logo.png"}}));
  device.recorder.clear();
  EXPECT_EQ(
      runTask(L"{\"type\":\"uploadPictureCliche\",\"fileName\":\"/p.png\",\"scalePercent\":50,\"overwrite\":false,"
              L"\"pictureOffset\":8}"),
      L"0: {\"pictureNumber\":5}");
  // pictureOffset becomes the left margin, and an overwrite of false is passed as "0".
  EXPECT_EQ(inputsOf("uploadPictureCliche"), sets({{LIBPLIX_PARAM_FILENAME, "/p.png"},
                                                   {LIBPLIX_PARAM_SCALE_PERCENT, "50"},
                                                   {LIBPLIX_PARAM_OVERWRITE, "0"},
                                                   {LIBPLIX_PARAM_LEFT_MARGIN, "8"}}));

  const struct {
    const wchar_t* type;
    const char* operation;
  } kCases[] = {{L"openCashDrawer", "openDrawer"}, {L"continuePrint", "continuePrint"}, {L"lineFeed", "lineFeed"}};
  for (const auto& c : kCases) {
    const std::wstring task = std::wstring(L"{\"type\":\"") + c.type + L"\"}";
    device.recorder.clear();
    answers.erase(c.operation);
    EXPECT_EQ(runTask(task), L"0: ") << c.type;
    // These tasks send one operation and nothing around it: no receipt is cancelled first, and the
    // cliché is not touched.
    EXPECT_EQ(registerOperations(), (Operations{c.operation})) << c.type;
    answers[c.operation] = {failure(LIBPLIX_ERROR_NO_PAPER)};
    EXPECT_EQ(runTask(task).substr(0, 4), std::to_wstring(LIBPLIX_ERROR_NO_PAPER) + L": ") << c.type;
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Tasks::Testing
