// The library's own catalogue holds exactly the task types, the executable
// script and the library modules the driver answers to.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "driver/scripts/builtin_catalogue.h"
#include "driver/scripts/script_engine_test_support.h"

namespace Plix10::Scripts {
namespace {

// Collects the names of one kind from the generated rows themselves, not through the lookup
// functions, so it also sees names nobody thought to look up. The set folds repeats: two rows with
// the same kind and name count as one here.
std::set<std::string> namesOf(BuiltInKind kind) {
  size_t count = 0;
  // The call sets count without the closing row, whose name is null. The loop must stop there,
  // because building a string from that null would be undefined behaviour.
  const BuiltInScript* rows = libraryBuiltInScripts(count);
  std::set<std::string> names;
  for (size_t i = 0; i < count; ++i)
    if (rows[i].kind == kind) names.insert(rows[i].name);
  return names;
}

// The expected types are written out instead of derived from the rows, so adding or dropping a
// task script fails the test until this list follows. Case matters, since lookups compare exact
// bytes.
const std::set<std::string> kTaskTypes = {"sell",
                                          "buy",
                                          "sellReturn",
                                          "buyReturn",
                                          "sellCorrection",
                                          "buyCorrection",
                                          "sellReturnCorrection",
                                          "buyReturnCorrection",
                                          "registration",
                                          "fnChange",
                                          "changeRegistrationParameters",
                                          "closeArchive",
                                          "getRegistrationInfo",
                                          "openShift",
                                          "closeShift",
                                          "reportX",
                                          "reportOfdExchangeStatus",
                                          "reportTestPrint",
                                          "reportInfo",
                                          "reportDepartments",
                                          "reportFnRegistrations",
                                          "reportOfdConnectionStatus",
                                          "printLastReceiptCopy",
                                          "printFnDocument",
                                          "printDocumentsFromJournal",
                                          "cashIn",
                                          "cashOut",
                                          "nonFiscal",
                                          "openCashDrawer",
                                          "continuePrint",
                                          "lineFeed",
                                          "uploadPictureCliche",
                                          "getDeviceInfo",
                                          "getDeviceStatus",
                                          "getShiftStatus",
                                          "getShiftTotals",
                                          "getOverallTotals",
                                          "getDepartmentSum",
                                          "getCashDrawerStatus",
                                          "getMcu",
                                          "getStepResource",
                                          "getLastFiscalParams",
                                          "getFnInfo",
                                          "getFnStatus",
                                          "ofdExchangeStatus",
                                          "ismExchangeStatus",
                                          "getFnDocument",
                                          "getDeviceParameters",
                                          "setDeviceParameters",
                                          "getParametersLayout",
                                          "setDateTime",
                                          "flashFirmware",
                                          "beginMarkingCodeValidation",
                                          "cancelMarkingCodeValidation",
                                          "getMarkingCodeValidationStatus",
                                          "acceptMarkingCode",
                                          "declineMarkingCode",
                                          "clearMarkingCodeValidationResult",
                                          "validateMarks",
                                          "addMarksToBuffer",
                                          "checkMarkingCodeValidationsReady",
                                          "pingIsm",
                                          "checkImcTime",
                                          "checkImcWorkState"};

TEST(BuiltInCatalogueContents, HoldsExactlyTheDriversScripts) {
  // Guards the list itself: a set swallows a repeated entry, so a name pasted twice in place of
  // another would leave 63 here and stop the test before the comparisons.
  ASSERT_EQ(kTaskTypes.size(), 64u);
  const std::set<std::string> tasks = namesOf(BuiltInKind::Task);
  // Two one-way checks instead of one comparison of sets: the first names each script too many,
  // the second each one that is absent, so a failure points straight at the name.
  for (const std::string& name : tasks) EXPECT_EQ(kTaskTypes.count(name), 1u) << "unexpected task " << name;
  for (const std::string& name : kTaskTypes) EXPECT_EQ(tasks.count(name), 1u) << "missing task " << name;
  // The two small kinds are compared whole, which catches extra and absent names at once.
  EXPECT_EQ(namesOf(BuiltInKind::Executable), (std::set<std::string>{"getFiscalDocumentResult"}));
  EXPECT_EQ(namesOf(BuiltInKind::Module),
            (std::set<std::string>{"plix10_utils", "plix10_validators", "plix10_marks", "plix10_items",
                                   "plix10_base_receipt_size", "plix10_base_receipt", "plix10_base_correction"}));
}

// The registration tasks share code that is no library module: a user's
// script that asks for it by name gets what any unknown built-in name gives.
class BuiltInCatalogueModules : public Testing::ScriptContextTest {};

// Looks at the same name from both sides: the lookup in the catalogue, then require as a script
// would call it.
TEST_F(BuiltInCatalogueModules, TheRegistrationTasksSharedCodeIsNoModuleOfTheCatalogue) {
  EXPECT_EQ(getInternalLibScript("plix10_registration"), "");
  // require does not throw for the unknown name but yields an object that serialises as {}. A
  // script would notice only when it uses a member that is not there.
  EXPECT_EQ(exec(L"return JSON.stringify(require('plix10_registration'));"), L"{}");
  // The counter-check: a module that is built in does expose its members through the same call, so
  // the empty object above is not simply what require gives for any name.
  EXPECT_EQ(exec(L"return typeof require('plix10_utils').TAXATION_TYPES;"), L"object");
  // Each registration task carries the shared code itself.
  for (const char* type :
       {"registration", "fnChange", "changeRegistrationParameters", "closeArchive", "getRegistrationInfo"}) {
    // Searches for the opening of the shared block as literal text, so even a change of spacing in
    // that line fails the check although the script may still work.
    EXPECT_NE(getInternalJsonScript(type).find("var registration = (function () {"), std::string::npos) << type;
  }
}

}  // namespace
}  // namespace Plix10::Scripts
