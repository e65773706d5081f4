/*
 * Runs the cash, receipt and correction methods against the fake driver and compares the JSON
 * task, the driver calls, the log, the output XML and the last error. A test first loads the fake
 * with the format version, computed taxes, a result or a failure, then runs the method and reads
 * back what the fake recorded. Tests that loop over cases reset the fake at the start of each
 * pass, because the counts and task lists they check must belong to one call. Package text is
 * mostly built inline, cut down to the tags and attributes under test.
 */
#include <gtest/gtest.h>

#include "addin1c/component/document_fixture.h"

namespace Quen::Component1C::FiscalPrinter::Testing {
namespace {

// Wraps the attributes in the smallest input document the cash method is given here. An empty
// string yields a "Parameters" tag without a cashier, and the expected tasks then have no
// "operator".
std::string cashInput(const std::string& attributes) {
  return "<InputParameters><Parameters " + attributes + "/></InputParameters>";
}

TEST_F(DocumentMethodTest, CashInOutcomeChoosesTheDirectionBySign) {
  struct Case {
    double sum;
    const char* task;
    const char* logged;
  } cases[] = {
      {-150.5, R"({"type":"cashOut","cashSum":150.5})", "Сумма - [-150.5]"},
      {0, R"({"type":"cashIn","cashSum":0.0})", "Сумма - [0]"},
      {1234.56, R"({"type":"cashIn","cashSum":1234.56})", "Сумма - [1234.56]"},
  };
  // Zero is the boundary case: it must go out as "cashIn" with a sum of 0.0. The log line keeps
  // the sign that the task drops, as in -150.5 against 150.5.
  for (const Case& c : cases) {
    m_fake.reset();
    EXPECT_TRUE(run(L"CashInOutcome", args({cashInput(""), c.sum}))[0].asBool());
    ASSERT_EQ(tasks().size(), 1u);
    EXPECT_EQ(tasks()[0], parseJson(c.task)) << c.sum;
    EXPECT_TRUE(logHas(std::string("1C|2|") + c.logged)) << c.sum;
  }
  m_fake.reset();
  // An empty "CashierINN" must leave "vatin" out of the operator altogether, not send it as an
  // empty string.
  EXPECT_TRUE(run(L"CashInOutcome", args({cashInput(R"(CashierName="Петров" CashierINN="")"), 10}))[0].asBool());
  EXPECT_EQ(tasks().at(0), parseJson(R"({"type":"cashIn","cashSum":10.0,"operator":{"name":"Петров"}})"));

  m_fake.reset();
  // The failure is raised when the task is run, and its code and text must come through to the
  // last error unchanged.
  fail("process_json", 68, L"Смена превысила 24 часа");
  EXPECT_FALSE(run(L"CashInOutcome", args({cashInput(""), 10}))[0].asBool());
  EXPECT_EQ(lastError(), std::make_pair(68, std::string("Смена превысила 24 часа")));
}

// Broken XML is reported as 999 and a missing tag as 501 with the tag's name. Each of the last
// three cases leaves out just one of the required children, so the reported name shows which
// lookup failed.
TEST_F(DocumentMethodTest, PackageStructureIsCheckedBeforeAnyDriverCall) {
  struct Case {
    std::string package;
    int code;
    const char* text;
  } cases[] = {
      {"<CheckPackage><Parameters", 999, "Ошибка разбора XML"},
      {"<Package/>", 501, "Не найден тег \"CheckPackage\""},
      {"<CheckPackage><Positions/><Payments/></CheckPackage>", 501, "Не найден тег \"Parameters\""},
      {"<CheckPackage><Parameters/><Payments/></CheckPackage>", 501, "Не найден тег \"Positions\""},
      {"<CheckPackage><Parameters/><Positions/></CheckPackage>", 501, "Не найден тег \"Payments\""},
  };
  // Both methods share the same checks, so every package is tried on each of them.
  for (const wchar_t* method : {L"ProcessCheck", L"ProcessCorrectionCheck"}) {
    for (const Case& c : cases) {
      m_fake.reset();
      Json::Value answer = processCheck(method, c.package);
      EXPECT_FALSE(answer[0].asBool()) << c.package;
      // Element 0 is the method's result and the parameters follow it, so element 4 is the fourth
      // parameter, the output text. It keeps the empty string passed in.
      EXPECT_EQ(answer[4].asString(), "") << c.package;
      EXPECT_EQ(lastError(), std::make_pair(c.code, std::string(c.text))) << c.package;
      // Log writes and error reads are filtered out of this list, so the logging done before
      // parsing does not count as a driver call.
      EXPECT_TRUE(driverCalls().empty()) << c.package;
    }
  }
}

TEST_F(DocumentMethodTest, CorrectionUnderFfd105SumsTheTaxesInsteadOfPositions) {
  ffdVersion(LIBPLIX_FFD_1_0_5);
  const std::string taxType = std::to_string(LIBPLIX_PARAM_TAX_TYPE);
  const std::string sum = std::to_string(LIBPLIX_PARAM_SUM);
  // The fake's answer is tied to the tax type and the sum set before the call: type 1 with 118
  // gives 18, type 7 with 120 gives 20. Other inputs would not match these answers.
  outputStr("util_calc_tax:" + taxType + "=1," + sum + "=118", LIBPLIX_PARAM_SUM, L"18");
  outputStr("util_calc_tax:" + taxType + "=7," + sum + "=120", LIBPLIX_PARAM_SUM, L"20");
  jsonResult(L"buyCorrection",
             LR"({"fiscalParams":{"fiscalDocumentNumber":41,"fiscalReceiptNumber":3,"shiftNumber":12,
                 "fiscalDocumentSign":"3725049641","fnsUrl":"www.nalog.gov.ru",
                 "fiscalDocumentDateTime":"2024-03-01T12:34:56+03:00"}})");
  Json::Value answer = processCheck(L"ProcessCorrectionCheck", packageFile("correction_105.xml"), true);
  ASSERT_TRUE(answer[0].asBool()) << lastError().second;
  ASSERT_EQ(tasks().size(), 1u);
  // The six tax entries and five payment entries are present even when their sum is 0.0. The
  // "vat20" sum of 38.0 equals the two computed taxes, 18 and 20.
  EXPECT_EQ(tasks()[0], parseJson(R"({
    "type":"buyCorrection","electronically":true,"ignoreNonFiscalPrintErrors":true,"mergePositions":true,
    "correctionType":"instruction","correctionBaseDate":"2024.03.01","correctionBaseNumber":"12-к",
    "correctionBaseName":"Предписание ФНС","salesNotice":{"timeZone":2},"taxationType":"usnIncome",
    "operator":{"name":"Иванов И.И.","vatin":"500100732259"},
    "taxes":[{"type":"vat0","sum":30.5},{"type":"vat10","sum":0.0},{"type":"vat110","sum":10.0},
             {"type":"vat20","sum":38.0},{"type":"vat120","sum":0.0},{"type":"none","sum":50.0}],
    "payments":[{"type":"cash","sum":300.0},{"type":"credit","sum":0.0},{"type":"electronically","sum":198.5},
                {"type":"other","sum":0.0},{"type":"prepaid","sum":0.0}]})"));
  const std::string fn = std::to_string(LIBPLIX_PARAM_FN_DATA_TYPE);
  // Pins the order of the calls: the format version is read first, then each tax is computed with
  // its type set before its sum, and the task is sent last. Only two taxes are computed by the
  // driver.
  EXPECT_EQ(driverCalls(),
            (std::vector<std::string>{"set_param_int " + fn + " 7", "fn_query_data",
                                      "get_param_int " + std::to_string(LIBPLIX_PARAM_FFD_VERSION),
                                      "set_param_int " + taxType + " 1", "set_param_double " + sum + " 118",
                                      "util_calc_tax", "set_param_int " + taxType + " 7",
                                      "set_param_double " + sum + " 120", "util_calc_tax", "task", "process_json"}));
  // The document number 41 and the receipt number 3 land in "CheckNumber" and
  // "ShiftClosingCheckNumber". The "+03:00" offset of the driver's time is dropped and the local
  // time stays as it was.
  EXPECT_EQ(answer[4].asString(),
            documentOutput("CheckNumber=\"41\" ShiftClosingCheckNumber=\"3\" ShiftNumber=\"12\" "
                           "AddressSiteInspections=\"www.nalog.gov.ru\" DateTime=\"2024-03-01T12:34:56\" "
                           "FiscalSign=\"3725049641\" PrintError=\"false\""));
  EXPECT_TRUE(logHas("1C|2|ВыходныеПараметрыДокумента - [" + answer[4].asString() + "]"));
  EXPECT_TRUE(logHas("1C|2|Электронно - [да]"));
}

// The 236 line has no "VATAmount", so the driver computes 36 for it. With the given 20 and 9 that
// makes 65 under "vat120", while the plain 18 rate puts its 18 under "vat20".
TEST_F(DocumentMethodTest, CorrectionUnderFfd105SumsTheOld18PercentRatesUnderTheir20PercentKeys) {
  ffdVersion(LIBPLIX_FFD_1_0_5);
  const std::string taxType = std::to_string(LIBPLIX_PARAM_TAX_TYPE);
  const std::string sum = std::to_string(LIBPLIX_PARAM_SUM);
  outputStr("util_calc_tax:" + taxType + "=3," + sum + "=236", LIBPLIX_PARAM_SUM, L"36");
  const std::string package =
      "<CheckPackage><Parameters OperationType=\"1\"/><Positions>"
      "<FiscalString AmountWithDiscount=\"236\" VATRate=\"18/118\"/>"
      "<FiscalString AmountWithDiscount=\"120\" VATRate=\"20/120\" VATAmount=\"20\"/>"
      "<FiscalString AmountWithDiscount=\"59\" VATRate=\"18/118\" VATAmount=\"9\"/>"
      "<FiscalString AmountWithDiscount=\"118\" VATRate=\"18\" VATAmount=\"18\"/>"
      "</Positions><Payments/></CheckPackage>";
  Json::Value answer = processCheck(L"ProcessCorrectionCheck", package);
  ASSERT_TRUE(answer[0].asBool()) << lastError().second;
  // No entry of their own: 18/118 goes under 20/120, 18 under 20.
  EXPECT_EQ(tasks().at(0)["taxes"], parseJson(R"([{"type":"vat0","sum":0.0},{"type":"vat10","sum":0.0},
      {"type":"vat110","sum":0.0},{"type":"vat20","sum":18.0},{"type":"vat120","sum":65.0},
      {"type":"none","sum":0.0}])"));
  // Three of the four lines bring their own "VATAmount", which is taken as it is, so the driver
  // computes a tax just once.
  EXPECT_EQ(m_fake.countCalls("util_calc_tax"), 1);
}

// Return corrections, types 2 and 4, are refused under 1.0.5 but accepted under 1.1 and 1.2 in the
// cases tried. An empty type and the out-of-range 5 are refused even under 1.2.
TEST_F(DocumentMethodTest, CorrectionKindsFollowTheFormatVersion) {
  struct Case {
    int ffd;
    const char* operationType;
    const char* type;  // null: refused with 48
  } cases[] = {
      {LIBPLIX_FFD_1_0_5, "1", "sellCorrection"},
      {LIBPLIX_FFD_1_0_5, "2", nullptr},
      {LIBPLIX_FFD_1_0_5, "4", nullptr},
      {LIBPLIX_FFD_1_1, "2", "sellReturnCorrection"},
      {LIBPLIX_FFD_1_2, "4", "buyReturnCorrection"},
      {LIBPLIX_FFD_1_2, "", nullptr},
      {LIBPLIX_FFD_1_2, "5", nullptr},
      {LIBPLIX_FFD_1_0, "3", "buyCorrection"},
  };
  for (const Case& c : cases) {
    m_fake.reset();
    ffdVersion(c.ffd);
    std::string package = std::string("<CheckPackage><Parameters OperationType=\"") + c.operationType +
                          "\"/><Positions/><Payments/></CheckPackage>";
    Json::Value answer = processCheck(L"ProcessCorrectionCheck", package);
    EXPECT_EQ(answer[0].asBool(), c.type != nullptr) << c.ffd << " " << c.operationType;
    // The version is asked in every case, before the kind is judged.
    EXPECT_EQ(m_fake.countCalls("fn_query_data"), 1);
    // A refused kind must stop the method before a task is sent, so the absence of "process_json"
    // is checked along with error 48.
    if (c.type) {
      ASSERT_EQ(tasks().size(), 1u);
      EXPECT_EQ(tasks()[0]["type"].asString(), c.type);
    } else {
      EXPECT_EQ(lastError(), std::make_pair(48, std::string("Тип чека не поддерживается")));
      EXPECT_EQ(m_fake.countCalls("process_json"), 0);
    }
  }
}

// Covers how optional attributes are read. "True" with a capital letter does not switch on
// "mergePositions", while "true" does set "internet". The time zones "-1" and "x3" add no
// "salesNotice". The taxation system "abc" gives "osn", but "7" or no attribute at all gives no
// "taxationType".
TEST_F(DocumentMethodTest, CorrectionSharedMembersAndDefaults) {
  struct Case {
    std::string parameters;
    const char* members;
  } cases[] = {
      {R"(OperationType="1")", R"({"type":"sellCorrection","electronically":false,"ignoreNonFiscalPrintErrors":true})"},
      {R"(OperationType="1" GroupingPositionsWhenPrinting="True" OperationOnline="true" TimeZone="-1"
          TaxationSystem="abc")",
       R"({"type":"sellCorrection","electronically":false,"ignoreNonFiscalPrintErrors":true,"internet":true,
           "taxationType":"osn"})"},
      // Not checked against the registration, and outside the table: left out.
      {R"(OperationType="1" TaxationSystem="7" TimeZone="x3")",
       R"({"type":"sellCorrection","electronically":false,"ignoreNonFiscalPrintErrors":true})"},
  };
  for (const Case& c : cases) {
    m_fake.reset();
    ffdVersion(LIBPLIX_FFD_1_0_5);
    std::string package = "<CheckPackage><Parameters " + c.parameters + "/><Positions/><Payments/></CheckPackage>";
    Json::Value answer = processCheck(L"ProcessCorrectionCheck", package);
    ASSERT_TRUE(answer[0].asBool()) << c.parameters;
    Json::Value task = tasks().at(0);
    // Taxes and payments are filled with zero entries even for empty "Positions" and "Payments",
    // so they are taken off a copy of the task and checked by size below.
    task.removeMember("taxes");
    task.removeMember("payments");
    EXPECT_EQ(task, parseJson(c.members)) << c.parameters;
    EXPECT_EQ(tasks()[0]["taxes"].size(), 6u);
    EXPECT_EQ(tasks()[0]["payments"].size(), 5u);
    EXPECT_EQ(m_fake.countCalls("fn_query_data"), 1);  // no registration query
    // No driver result is set up here, so this shows the defaults: numbers are 0, strings are
    // empty and the time is the start of 1970.
    EXPECT_EQ(answer[4].asString(),
              documentOutput("CheckNumber=\"0\" ShiftClosingCheckNumber=\"0\" ShiftNumber=\"0\" "
                             "AddressSiteInspections=\"\" DateTime=\"1970-01-01T00:00:00\" FiscalSign=\"\" "
                             "PrintError=\"false\""));
  }
}

// Fails the correction at each of its three driver steps in turn: reading the version, computing a
// tax and running the task. The line has no "VATAmount" because otherwise the tax step would not
// be reached.
TEST_F(DocumentMethodTest, DriverFailuresReachGetLastErrorAndWriteNoOutput) {
  const std::string package =
      "<CheckPackage><Parameters OperationType=\"1\"/><Positions>"
      "<FiscalString AmountWithDiscount=\"118\" VATRate=\"18\"/></Positions>"
      "<Payments/></CheckPackage>";
  struct Case {
    const char* operation;
    int code;
    const wchar_t* text;
  } cases[] = {
      {"fn_query_data", 3, L"Ошибка ФН"},
      {"util_calc_tax", 34, L"Не указан обязательный параметр"},
      {"process_json", 44, L"Смена превысила 24 часа"},
  };
  for (const Case& c : cases) {
    m_fake.reset();
    ffdVersion(LIBPLIX_FFD_1_0_5);
    fail(c.operation, c.code, c.text);
    Json::Value answer = processCheck(L"ProcessCorrectionCheck", package);
    EXPECT_FALSE(answer[0].asBool()) << c.operation;
    // Even when the task itself fails, after everything before it succeeded, the output parameter
    // must stay empty.
    EXPECT_EQ(answer[4].asString(), "") << c.operation;
    EXPECT_EQ(lastError(), std::make_pair(c.code, Utils::wstrToUtf8(c.text))) << c.operation;
  }
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter::Testing
