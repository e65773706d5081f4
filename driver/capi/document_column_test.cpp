// The document each exported device function makes, as the handle's record
// takes it up before the device runs: every function of the operation list
// is called once on the test device, and only those below (with the input
// that decides) leave the record following a document.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/capi_test_support.h"
#include "driver/capi/libplix10.h"
#include "driver/frame/document_memo.h"

namespace {

using Plix10::FiscalPrinter::DocumentKind;

struct Function {
  const char* name;
  int (*call)(libplix_handle);
};
const Function kFunctions[] = {
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document) {#cFunction, &cFunction},
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION
};

// An input a call is made with: integer parameters in the order given.
using Input = std::vector<std::pair<int, unsigned>>;

struct Expected {
  const char* function;
  const char* what;
  Input input;
  DocumentKind kind;
};

const Expected kDocuments[] = {
    {"libplix_open_shift", "", {}, DocumentKind::ShiftOpening},
    {"libplix_cash_income", "", {}, DocumentKind::CashIn},
    {"libplix_cash_outcome", "", {}, DocumentKind::CashOut},
    {"libplix_open_receipt", "with its type", {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL}}, DocumentKind::Receipt},
    {"libplix_open_receipt",
     "a correction",
     {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_BUY_CORRECTION}},
     DocumentKind::Receipt},
    // A size estimate sells nothing, nor does an opening without a type.
    {"libplix_open_receipt",
     "estimate only",
     {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL}, {LIBPLIX_PARAM_MODE, 1}},
     DocumentKind::None},
    {"libplix_open_receipt", "without a type", {}, DocumentKind::None},
    {"libplix_report",
     "shift closing",
     {{LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_CLOSE_SHIFT}},
     DocumentKind::ShiftClosing},
    {"libplix_report", "X report", {{LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_X}}, DocumentKind::XReport},
    {"libplix_report",
     "state of settlements",
     {{LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_OFD_EXCHANGE_STATUS}},
     DocumentKind::FiscalReport},
    // The report reads the first type given.
    {"libplix_report",
     "two types, the X report first",
     {{LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_X}, {LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_CLOSE_SHIFT}},
     DocumentKind::XReport},
    {"libplix_report",
     "a report that prints what is stored",
     {{LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_KKT_DEMO}},
     DocumentKind::None},
    {"libplix_report", "without a type", {}, DocumentKind::None},
    {"libplix_fn_operation", "", {{LIBPLIX_PARAM_FN_OPERATION_TYPE, LIBPLIX_FNOP_REGISTRATION}}, DocumentKind::Other},
};

class DocumentColumn : public Plix10::CApi::Testing::CApiTest {
 protected:
  // The kind the record follows after the call, from a record that knew
  // of no document.
  DocumentKind kindAfter(const Function& function, const Input& input) {
    live()->documentMemo().startFor(L"");
    for (const auto& [id, value] : input) libplix_set_param_int(handle, id, value);
    function.call(handle);
    return live()->documentMemo().kind;
  }
};

TEST_F(DocumentColumn, OnlyTheFunctionsThatMakeADocumentFollowOne) {
  ASSERT_EQ(libplix_open(handle), 0) << description();
  std::map<std::string, int> rows;
  for (const Expected& expected : kDocuments) ++rows[expected.function];
  for (const Function& function : kFunctions) {
    if (rows.count(function.name) != 0) continue;
    EXPECT_EQ(kindAfter(function, {}), DocumentKind::None) << function.name;
  }
  for (const Expected& expected : kDocuments) {
    const Function* function = nullptr;
    for (const Function& candidate : kFunctions) {
      if (std::string(candidate.name) == expected.function) function = &candidate;
    }
    ASSERT_NE(function, nullptr) << expected.function;
    EXPECT_EQ(kindAfter(*function, expected.input), expected.kind) << expected.function << ", " << expected.what;
  }
}

}  // namespace
