/*
 * Runs the ProcessCheck method from the package text to the answer against a fake driver. A test
 * scripts what the register will report, sends a package, and then compares the JSON task, the
 * driver calls in their order or the output text in answer[4]. A refused package must end with its
 * error and without a process_json call. The marking code test runs several methods in a row,
 * since the sale depends on a code confirmed earlier.
 */
#include <gtest/gtest.h>

#include "addin1c/component/document_fixture.h"

namespace Quen::Component1C::FiscalPrinter::Testing {
namespace {

// parameters and payments are attribute texts, while positions holds child elements. A package
// whose "Parameters" needs children of its own is written out by hand in the test.
std::string receiptPackage(const std::string& parameters, const std::string& positions = "",
                           const std::string& payments = "") {
  return "<CheckPackage><Parameters " + parameters + "/><Positions>" + positions + "</Positions><Payments " + payments +
         "/></CheckPackage>";
}

const char* const kNoPayments =
    R"([{"type":"cash","sum":0.0},{"type":"credit","sum":0.0},{"type":"electronically","sum":0.0},
        {"type":"other","sum":0.0},{"type":"prepaid","sum":0.0}])";

// Adds the taxation registration to the document fixture: the register's answer, and the calls
// that asking for it takes.
class ReceiptTest : public DocumentMethodTest {
 protected:
  // Tied to tag 1062, so other fn_query_data calls, such as the format version query, do not get
  // these bits. Bit n stands for taxation code n: 0x02 registers code 1.
  void registeredTaxation(unsigned bits) {
    outputInt(when("fn_query_data", LIBPLIX_PARAM_TAG_NUMBER, 1062), LIBPLIX_PARAM_TAG_VALUE, bits);
  }
  std::vector<std::string> registrationQuery() const {
    return {
        "set_param_int " + std::to_string(LIBPLIX_PARAM_FN_DATA_TYPE) + " " + std::to_string(LIBPLIX_FNDT_TAG_VALUE),
        "set_param_int " + std::to_string(LIBPLIX_PARAM_TAG_NUMBER) + " 1062", "fn_query_data",
        "get_param_int " + std::to_string(LIBPLIX_PARAM_TAG_VALUE)};
  }
};

TEST_F(ReceiptTest, FullPackageBecomesOneTask) {
  ffdVersion(LIBPLIX_FFD_1_2);
  // Bit 1 alone is set, which is the bit code 1 needs; the task then names "usnIncome".
  registeredTaxation(0x02);
  jsonResult(L"sellReturn",
             LR"({"fiscalParams":{"fiscalDocumentNumber":17,"fiscalReceiptNumber":4,"shiftNumber":2,
      "fiscalDocumentSign":"0123456789","fnsUrl":"www.nalog.gov.ru",
      "fiscalDocumentDateTime":"2024-05-13T10:22:33+03:00"},"warnings":{"notPrinted":true}})");
  Json::Value answer = processCheck(L"ProcessCheck", packageFile("receipt_full.xml"));
  ASSERT_TRUE(answer[0].asBool()) << lastError().second;
  ASSERT_EQ(tasks().size(), 1u);
  EXPECT_EQ(tasks()[0], parseJson(R"({
    "type":"sellReturn","electronically":false,"mergePositions":true,"internet":true,
    "ignoreNonFiscalPrintErrors":true,"salesNotice":{"timeZone":3},"taxationType":"usnIncome",
    "operator":{"name":"Иванов И.И.","vatin":"500100732259"},
    "agentInfo":{"agents":["commissionAgent"],"payingAgent":{"operation":"Приём платежей","phones":["+7900"]},
                 "receivePaymentsOperator":null,"moneyTransferOperator":null},
    "supplierInfo":{"name":"Поставщик","phones":["+7901"],"vatin":"007700112233"},
    "paymentsPlace":"Москва, ул. Тверская, 1",
    "clientInfo":{"name":"ООО Покупатель","vatin":"7700112233","emailOrPhone":"+79001112233"},
    "companyInfo":{"email":"shop@example.com"},
    "items":[
      {"type":"position","name":"Молоко","price":50.5,"quantity":2.0,"amount":101.0,"infoDiscountAmount":0.0,
       "department":1,"tax":{"type":"vat20","sum":16.83},"paymentMethod":"fullPayment","paymentObject":"1",
       "additionalAttributePrint":true},
      {"type":"text","text":"Спасибо за покупку"},
      {"type":"barcode","barcode":"4601234567893","barcodeType":"EAN13","printText":false,"scale":1},
      {"type":"additionalAttribute","value":"доп. реквизит","print":true},
      {"type":"userAttribute","name":"Поле","value":"Значение","print":true}],
    "operationInfo":{"id":17,"data":"данные","dateTime":"2021.03.05 10:20:30"},
    "industryInfo":[{"fois":"001","date":"2021.03.05","number":"12/45","industryAttribute":"x"}],
    "payments":[{"type":"cash","sum":100.0},{"type":"credit","sum":0.0},{"type":"electronically","sum":1.0},
                {"type":"other","sum":0.0},{"type":"prepaid","sum":0.0}],
    "paymentsAddInfo":[{"sum":1.0,"paymentMethod":2,"electronicallyId":"id-1"}]})"));
  // The registration query, the position's format-version query, the task.
  std::vector<std::string> expected = registrationQuery();
  // The text and barcode lines add no calls: of the three lines the fiscal one alone asks for the
  // format version.
  for (const std::string& call :
       {"set_param_int " + std::to_string(LIBPLIX_PARAM_FN_DATA_TYPE) + " 7", std::string("fn_query_data"),
        "get_param_int " + std::to_string(LIBPLIX_PARAM_FFD_VERSION), std::string("task"), std::string("process_json")})
    expected.push_back(call);
  EXPECT_EQ(driverCalls(), expected);
  // fiscalDocumentNumber becomes CheckNumber, fiscalReceiptNumber becomes ShiftClosingCheckNumber,
  // and the date loses its zone "+03:00". PrintError is true because the result warns of
  // "notPrinted".
  EXPECT_EQ(answer[4].asString(),
            documentOutput("CheckNumber=\"17\" ShiftClosingCheckNumber=\"4\" ShiftNumber=\"2\" "
                           "AddressSiteInspections=\"www.nalog.gov.ru\" DateTime=\"2024-05-13T10:22:33\" "
                           "FiscalSign=\"0123456789\" PrintError=\"true\""));
}

// The registration query, then per position the clock and the tax
// calculation of the 18 % rule, then the format version; then the task.
TEST_F(ReceiptTest, EighteenPercentAfter2018IsCalculatedByTheDriverInLineOrder) {
  ffdVersion(LIBPLIX_FFD_1_2);
  registeredTaxation(0x01);
  // One second above the limit of 1546300799, the earliest clock that starts the calculation.
  outputInt(whenQuery(LIBPLIX_DT_DATE_TIME), LIBPLIX_PARAM_DATE_TIME, 1546300800u);  // 2019-01-01T00:00:00
  // The fake's 20.0 is not what 18 % of 120 would give (21.6), so the sum in the task can have
  // come from the driver alone.
  outputDouble("util_calc_tax", LIBPLIX_PARAM_SUM, 20.0);
  std::string receipt =
      receiptPackage(R"(OperationType="1" TaxationSystem="0")",
                     R"(<FiscalString Name="a" AmountWithDiscount="120" VATRate="18" VATAmount="0"/>)");
  ASSERT_TRUE(processCheck(L"ProcessCheck", receipt)[0].asBool()) << lastError().second;
  EXPECT_EQ(tasks().at(0)["items"][0]["tax"], parseJson(R"({"type":"vat18","sum":20.0})"));
  const std::string fn = std::to_string(LIBPLIX_PARAM_FN_DATA_TYPE);
  std::vector<std::string> expected = registrationQuery();
  // AmountWithDiscount is what the calculation gets: the 120 is set as the sum after the tax type
  // and before util_calc_tax. The registration stands ahead of these calls, as the taxation is
  // checked before the positions are converted.
  for (const std::string& call :
       {"set_param_int " + std::to_string(LIBPLIX_PARAM_DATA_TYPE) + " " + std::to_string(LIBPLIX_DT_DATE_TIME),
        std::string("query_data"), "get_param_int " + std::to_string(LIBPLIX_PARAM_DATE_TIME),
        "set_param_int " + std::to_string(LIBPLIX_PARAM_TAX_TYPE) + " 1",
        "set_param_double " + std::to_string(LIBPLIX_PARAM_SUM) + " 120", std::string("util_calc_tax"),
        "get_param_double " + std::to_string(LIBPLIX_PARAM_SUM), "set_param_int " + fn + " 7",
        std::string("fn_query_data"), "get_param_int " + std::to_string(LIBPLIX_PARAM_FFD_VERSION), std::string("task"),
        std::string("process_json")})
    expected.push_back(call);
  EXPECT_EQ(driverCalls(), expected);
}

// "True" and "TRUE" write no flag, and a time zone of -1 or 0 no "salesNotice". OperationType "
// 4abc" reads as 4, so a leading space and trailing letters are tolerated. "companyInfo" is there
// even when empty.
TEST_F(ReceiptTest, ReceiptMembersFromParameters) {
  struct Case {
    std::string parameters;
    const char* members;  // besides "payments"
  } cases[] = {
      {R"(OperationType="1")", R"({"type":"sell","electronically":false,"ignoreNonFiscalPrintErrors":true,
                                   "companyInfo":{}})"},
      {R"(OperationType="3" GroupingPositionsWhenPrinting="True" OperationOnline="TRUE" TimeZone="-1")",
       R"({"type":"buy","electronically":false,"ignoreNonFiscalPrintErrors":true,"companyInfo":{}})"},
      {R"(OperationType=" 4abc" TimeZone="0" SaleLocation="" SenderEmail="")",
       R"({"type":"buyReturn","electronically":false,"ignoreNonFiscalPrintErrors":true,"companyInfo":{}})"},
      // The additional attribute is the last item but the user attribute;
      // a device setting that is not exactly "true" does not print it.
      {R"(OperationType="1" AdditionalAttribute="abc")",
       R"({"type":"sell","electronically":false,"ignoreNonFiscalPrintErrors":true,"companyInfo":{},
           "items":[{"type":"additionalAttribute","value":"abc","print":false}]})"},
  };
  // A device opened with the setting spelled otherwise than "true".
  setParameter("PrintAdditionalAttribute", "True");
  // The setting has to be in place before the device is opened, and m_id moves on to that device.
  m_id = open();
  for (const Case& c : cases) {
    m_fake.reset();
    // The "Comment" element among the positions is no known line and must leave no item behind.
    ASSERT_TRUE(processCheck(L"ProcessCheck", receiptPackage(c.parameters, "<Comment/>"))[0].asBool()) << c.parameters;
    Json::Value task = tasks().at(0);
    EXPECT_EQ(task["payments"], parseJson(kNoPayments));
    task.removeMember("payments");
    EXPECT_EQ(task, parseJson(c.members)) << c.parameters;
    // With no taxation system and no fiscal line, fn_query_data has no reason to run.
    EXPECT_EQ(m_fake.countCalls("fn_query_data"), 0) << c.parameters;
  }
}

// The bit is ((code % 32) + 32) % 32: 33 gives 1, -1 gives 31 and -31 gives 1. So -1 passes with
// 0x80000000 and fails with 0x7fffffff, where bit 31 alone is missing.
TEST_F(ReceiptTest, TaxationSystemIsCheckedAgainstTheRegistration) {
  struct Case {
    const char* code;
    unsigned registered;
    const char* written;  // null: refused with 143; "" no member
  } cases[] = {
      {"0", 0x01, "osn"},
      {"1", 0x01, nullptr},
      {"abc", 0x01, "osn"},
      {"3", 0x08, "envd"},  // written as the table has it; the driver refuses it
      {"5", 0x20, "patent"},
      // Outside the table: the bit of the remainder modulo 32, 0 to 31.
      {"33", 0x02, ""},
      {"-1", 0x80000000u, ""},
      {"-1", 0x7fffffffu, nullptr},
      {"-31", 0x02, ""},
  };
  for (const Case& c : cases) {
    m_fake.reset();
    registeredTaxation(c.registered);
    std::string parameters = std::string("OperationType=\"1\" TaxationSystem=\"") + c.code + "\"";
    Json::Value answer = processCheck(L"ProcessCheck", receiptPackage(parameters));
    if (!c.written) {
      EXPECT_FALSE(answer[0].asBool()) << c.code;
      EXPECT_EQ(lastError(), std::make_pair(143, std::string("ККТ не зарегистрирована с указанной СНО")));
      // The registration query alone reached the driver.
      EXPECT_EQ(driverCalls(), registrationQuery()) << c.code;
      continue;
    }
    ASSERT_TRUE(answer[0].asBool()) << c.code << " " << lastError().second;
    Json::Value task = tasks().at(0);
    // An empty expectation stands for a code that passes the bit check but has no text in the
    // table.
    if (*c.written) {
      EXPECT_EQ(task["taxationType"].asString(), c.written) << c.code;
    } else {
      EXPECT_FALSE(task.isMember("taxationType")) << c.code;
    }
  }
}

// The faults sit in different parts of the package, yet none may reach process_json. OperationType
// "0" comes with a taxation system to show that the type is checked first: no registration query
// may go out.
TEST_F(ReceiptTest, BadInputReachesNoTask) {
  struct Case {
    std::string package;
    int code;
    const char* text;
  } cases[] = {
      {receiptPackage(""), 48, "Тип чека не поддерживается"},
      {receiptPackage(R"(OperationType="5")"), 48, "Тип чека не поддерживается"},
      {receiptPackage(R"(OperationType="0" TaxationSystem="1")"), 48, "Тип чека не поддерживается"},
      {receiptPackage(R"(OperationType="1")", R"(<FiscalString><GoodCodeData EAN13=""/></FiscalString>)"), 192,
       "Неподдерживаемый тип кода товара"},
      {receiptPackage(R"(OperationType="1")", R"(<TextString Text="a"/><Barcode Type="AZTEC" ValueBase64="MTIz"/>)"),
       157, nullptr},
      {"<CheckPackage><Parameters OperationType=\"1\"><OperationalAttribute DateTime=\"05.03.2021\"/></Parameters>"
       "<Positions/><Payments/></CheckPackage>",
       999, "Ошибка в формате даты и времени"},
      {"<CheckPackage><Parameters OperationType=\"1\"><CustomerDetail DateOfBirth=\"1990-02-01\"/></Parameters>"
       "<Positions/><Payments/></CheckPackage>",
       999, nullptr},
  };
  for (const Case& c : cases) {
    m_fake.reset();
    ffdVersion(LIBPLIX_FFD_1_2);
    // 0x3f sets bits 0 to 5, so the taxation cannot be the reason for a refusal here.
    registeredTaxation(0x3f);
    Json::Value answer = processCheck(L"ProcessCheck", c.package);
    EXPECT_FALSE(answer[0].asBool()) << c.package;
    EXPECT_EQ(answer[4].asString(), "") << c.package;
    auto error = lastError();
    EXPECT_EQ(error.first, c.code) << c.package;
    if (c.text) {
      EXPECT_EQ(error.second, c.text) << c.package;
    }
    EXPECT_EQ(m_fake.countCalls("process_json"), 0) << c.package;
    if (c.code == 48) {
      EXPECT_TRUE(driverCalls().empty()) << c.package;
    }
  }
}

// Numbers absent from the result come out as "0", texts as empty, and the short date "2024-05" is
// passed on as it is. A driver failure carries its own code and text to the caller and leaves the
// output empty.
TEST_F(ReceiptTest, ResultDefaultsAndDriverFailures) {
  const std::string receipt = receiptPackage(R"(OperationType="1")", R"(<TextString Text="a"/>)", R"(Cash="1")");
  jsonResult(L"sell", LR"({"fiscalParams":{"fiscalDocumentNumber":17,"fiscalDocumentDateTime":"2024-05"}})");
  // The last argument asks for an electronic receipt, which the task must repeat in
  // "electronically".
  Json::Value answer = processCheck(L"ProcessCheck", receipt, true);
  ASSERT_TRUE(answer[0].asBool());
  EXPECT_EQ(answer[4].asString(),
            documentOutput("CheckNumber=\"17\" ShiftClosingCheckNumber=\"0\" ShiftNumber=\"0\" "
                           "AddressSiteInspections=\"\" DateTime=\"2024-05\" FiscalSign=\"\" PrintError=\"false\""));
  EXPECT_TRUE(tasks().at(0)["electronically"].asBool());

  m_fake.reset();
  fail("process_json", 44, L"Смена превысила 24 часа");
  answer = processCheck(L"ProcessCheck", receipt);
  EXPECT_FALSE(answer[0].asBool());
  EXPECT_EQ(answer[4].asString(), "");
  EXPECT_EQ(lastError(), std::make_pair(44, std::string("Смена превысила 24 часа")));
}

// The check result must outlive its session: it is obtained at ConfirmKM and read when the receipt
// is sold, after the session is closed.
TEST_F(ReceiptTest, ACodeConfirmedInTheSessionIsSoldWithItsCheckResult) {
  ffdVersion(LIBPLIX_FFD_1_2);
  ASSERT_TRUE(run(L"OpenSessionRegistrationKM", args({}))[0].asBool());
  ASSERT_TRUE(
      run(L"RequestKM", args({R"(<RequestKM GUID="g1" MarkingCode="KM1" PlannedStatus="1"/>)", ""}))[0].asBool());
  // Scripted before ConfirmKM runs. 3 is 1 + 2, so the check flag and the check result come out
  // true in the sale and the other members false.
  outputInt("accept_marking_code", 2106, 3);
  ASSERT_TRUE(run(L"ConfirmKM", args({"g1", 0}))[0].asBool());
  ASSERT_TRUE(run(L"CloseSessionRegistrationKM", args({}))[0].asBool());
  // Clears what the fake has recorded and been told, not the codes the component holds, so the
  // format version is set again.
  m_fake.reset();
  ffdVersion(LIBPLIX_FFD_1_2);
  std::string sale = receiptPackage(R"(OperationType="1")", R"(<FiscalString Name="Обувь" MarkingCode="KM1"/>)");
  ASSERT_TRUE(processCheck(L"ProcessCheck", sale)[0].asBool()) << lastError().second;
  const Json::Value imc = tasks().at(0)["items"][0]["imcParams"];
  EXPECT_EQ(imc["imc"].asString(), "KM1");
  EXPECT_EQ(imc["itemEstimatedStatus"].asInt(), 1);
  EXPECT_EQ(imc["itemInfoCheckResult"], parseJson(R"({"imcCheckFlag":true,"imcCheckResult":true,
      "imcStatusInfo":false,"imcEstimatedStatusCorrect":false,"ecrStandAloneFlag":false})"));
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter::Testing
