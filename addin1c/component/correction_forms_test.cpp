/*
 * Sends correction packages through ProcessCorrectionCheck on the fake driver and compares the
 * JSON task that reaches it. The FFD version is scripted before each call, because
 * processCorrection() asks the driver for it first and picks the form by the answer. Two tests
 * compare full packages under 1.1 and 1.2, and the third runs small packages to show which members
 * appear, stay empty or are left out.
 */
#include <gtest/gtest.h>

#include "addin1c/component/document_fixture.h"

namespace Quen::Component1C::FiscalPrinter::Testing {
namespace {

// Builds the smallest package that passes: operation type 1 is a sale correction, which every
// version accepts, so only the parameters and positions given here make a difference.
std::string package(const std::string& parameters, const std::string& positions = "") {
  return "<CheckPackage><Parameters OperationType=\"1\" " + parameters + "/><Positions>" + positions +
         "</Positions><Payments/></CheckPackage>";
}

TEST_F(DocumentMethodTest, CorrectionUnderFfd11CarriesTheReceiptBlocksAndLines) {
  ffdVersion(LIBPLIX_FFD_1_1);
  Json::Value answer = processCheck(L"ProcessCorrectionCheck", packageFile("correction_110.xml"));
  ASSERT_TRUE(answer[0].asBool()) << lastError().second;
  // The whole task is compared, so an unexpected extra member fails as well. A return correction
  // is possible here because correctionType() allows it for versions above 1.05. The VAT of 83.33
  // equals 500 × 20 / 120, rounded to kopecks.
  EXPECT_EQ(tasks().at(0), parseJson(R"({
    "type":"sellReturnCorrection","electronically":false,"ignoreNonFiscalPrintErrors":true,
    "correctionType":"self","correctionBaseDate":"2024.02.29","correctionBaseNumber":"7","taxationType":"osn",
    "operator":{"name":"Петров"},"agentInfo":{"agents":["commissionAgent"]},
    "supplierInfo":{"vatin":"007700112233"},"paymentsPlace":"Склад 3",
    "clientInfo":{"name":"ИП Сидоров","vatin":"770011223344","emailOrPhone":"+79005554433"},
    "companyInfo":{"email":"shop@example.com"},
    "items":[
      {"type":"position","name":"Услуга","price":500.0,"quantity":1.0,"amount":500.0,"infoDiscountAmount":0.0,
       "department":0,"tax":{"type":"vat20","sum":83.33},"paymentObject":"0","additionalAttributePrint":true},
      {"type":"text","text":"строка"},
      {"type":"barcode","barcode":"123","barcodeType":"QR","printText":false,"scale":5},
      {"type":"additionalAttribute","value":"исправление","print":true},
      {"type":"userAttribute","name":"Основание","value":"акт 5","print":true}],
    "payments":[{"type":"cash","sum":0.0},{"type":"credit","sum":0.0},{"type":"electronically","sum":500.0},
                {"type":"other","sum":0.0},{"type":"prepaid","sum":0.0}]})"));
}

// Here the basis is an instruction with a name of its own, and operationInfo and industryInfo
// stand beside the items instead of among them.
TEST_F(DocumentMethodTest, CorrectionUnderFfd12AddsOperationAndIndustryData) {
  ffdVersion(LIBPLIX_FFD_1_2);
  Json::Value answer = processCheck(L"ProcessCorrectionCheck", packageFile("correction_120.xml"));
  ASSERT_TRUE(answer[0].asBool()) << lastError().second;
  Json::Value task = tasks().at(0);
  // The payments are written by code common to all versions and are compared in the FFD 1.1 test,
  // so they are left out here.
  task.removeMember("payments");
  EXPECT_EQ(task, parseJson(R"({
    "type":"buyReturnCorrection","electronically":false,"ignoreNonFiscalPrintErrors":true,
    "correctionType":"instruction","correctionBaseDate":"2024.03.01","correctionBaseNumber":"12",
    "correctionBaseName":"Предписание","paymentsPlace":"Склад 3",
    "clientInfo":{"name":"ИП Сидоров","vatin":"770011223344","emailOrPhone":"+79005554433"},
    "companyInfo":{},
    "items":[{"type":"position","name":"Товар","price":10.0,"quantity":2.0,"amount":20.0,"infoDiscountAmount":0.0,
              "department":0,"tax":{"type":"none","sum":0.0},"paymentObject":"0",
              "additionalAttributePrint":true}],
    "operationInfo":{"id":17,"data":"данные","dateTime":"2021.03.05 10:20:30"},
    "industryInfo":[{"fois":"001","date":"2021.03.05","number":"12/45","industryAttribute":"x"}]})"));
}

// Pins the difference for an absent customer: an empty object under 1.1 but no member under 1.2.
// The last case shows that FFD 1.0 takes the same path as 1.1, since only 1.05 and 1.2 have
// branches of their own.
TEST_F(DocumentMethodTest, CorrectionCustomerAndItemsByVersion) {
  struct Case {
    int ffd;
    std::string package;
    const char* clientInfo;  // null: no member
    bool items;
  } cases[] = {
      {LIBPLIX_FFD_1_1, package(""), "{}", false},
      {LIBPLIX_FFD_1_2, package(""), nullptr, false},
      {LIBPLIX_FFD_1_1, package(R"(CustomerEmail="a@b.c")"), R"({"emailOrPhone":"a@b.c"})", false},
      {LIBPLIX_FFD_1_2, package(R"(CustomerEmail="a@b.c")"), R"({"emailOrPhone":"a@b.c"})", false},
      // Only the exact element names are lines.
      {LIBPLIX_FFD_1_1, package("", R"(<Barcodes Type="QR" ValueBase64="MTIz"/><Text Text="a"/>)"), "{}", false},
      {LIBPLIX_FFD_1_0, package("", R"(<TextString Text="a"/>)"), "{}", true},
  };
  for (const Case& c : cases) {
    // Without the reset, tasks().at(0) would still be the task of the first case. The version is
    // scripted after it for the same reason: the reset clears earlier scripts.
    m_fake.reset();
    ffdVersion(c.ffd);
    ASSERT_TRUE(processCheck(L"ProcessCorrectionCheck", c.package)[0].asBool()) << c.package;
    Json::Value task = tasks().at(0);
    if (c.clientInfo) {
      EXPECT_EQ(task["clientInfo"], parseJson(c.clientInfo)) << c.ffd << c.package;
    } else {
      EXPECT_FALSE(task.isMember("clientInfo")) << c.ffd << c.package;
    }
    // "Barcodes" and "Text" are passed over without an error, so that package yields no items,
    // while "TextString" yields one.
    EXPECT_EQ(task.isMember("items"), c.items) << c.ffd << c.package;
    // A missing member would read as null and not equal an empty object, so this also proves that
    // companyInfo is present.
    EXPECT_EQ(task["companyInfo"], Json::Value(Json::objectValue));
    // The VAT sums belong to the FFD 1.05 form alone.
    EXPECT_FALSE(task.isMember("taxes"));
  }
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter::Testing
