// A day of documents made in 1C's own XML: each goes through the add-in and
// the tree's driver to the simulated register, and each is found in its
// fiscal storage with the numbers the add-in reported back.
#include <map>
#include <string>

#include "tests/host1c/real_driver_fixture.h"

namespace Host1C {
namespace {

using Quen::Component1C::Utils::utf8ToWstr;

const std::wstring kCashier =
    L"<InputParameters><Parameters CashierName='Иванова' CashierINN='500100732259'/>"
    L"</InputParameters>";
// 1C hands marking codes over in Base64.
const char* const kMarkingCode = "0104601234567893215Abc";
const char* const kMarkingCodeBase64 = "MDEwNDYwMTIzNDU2Nzg5MzIxNUFiYw==";

class DocumentsDay : public CashiersDay {
 protected:
  // [result, id, electronically, package, output] of a receipt or correction.
  Json::Value document(long method, const std::string& package) {
    return run(method, L", false, \"" + utf8ToWstr(package) + L"\", \"\"", 4);
  }
  // The document the add-in reported, as the register's storage holds it.
  void expectStored(const std::string& output, uint8_t type) {
    P5Sim::RegisterState state = model.state();
    ASSERT_FALSE(state.fiscalStorage.documents.empty());
    const P5Sim::FnDocument& stored = state.fiscalStorage.documents.back();
    EXPECT_EQ(stored.type, type);
    EXPECT_EQ(attribute(output, "Parameters", "CheckNumber"), std::to_string(stored.number)) << output;
    // The sign is written with its leading zeros.
    EXPECT_EQ(std::stoul(attribute(output, "Parameters", "FiscalSign")), stored.fiscalSign) << output;
    EXPECT_EQ(attribute(output, "Parameters", "ShiftNumber"), std::to_string(state.fiscalStorage.shift.number));
    EXPECT_EQ(attribute(output, "Parameters", "PrintError"), "false");
  }
  // The marking code checked and accepted under the request "g-1".
  void acceptMarkingCode() {
    const std::wstring code = utf8ToWstr(kMarkingCodeBase64);
    Json::Value requested = run(
        26, L", \"<RequestKM GUID='g-1' MarkingCode='" + code + L"' PlannedStatus='1' WaitForResult='true'/>\", \"\"",
        3);
    ASSERT_TRUE(requested[0].asBool()) << lastError();
    EXPECT_EQ(attribute(requested[3].asString(), "RequestKMResult", "Checking"), "True") << requested[3].asString();
    Json::Value processed = run(27, L", \"\", 0", 3);
    ASSERT_TRUE(processed[0].asBool()) << lastError();
    EXPECT_EQ(processed[3].asInt(), 0) << processed[2].asString();
    EXPECT_EQ(attribute(processed[2].asString(), "ProcessingKMResult", "GUID"), "g-1");
    ASSERT_TRUE(run(28, L", \"g-1\", 0", 3)[0].asBool()) << lastError();
  }
  static std::string markedSale() {
    return std::string(R"(<CheckPackage><Parameters OperationType='1' TaxationSystem='0'/>
      <Positions><FiscalString Name='Обувь' Quantity='1' PriceWithDiscount='1000' AmountWithDiscount='1000'
                               VATRate='20' VATAmount='166.67' PaymentMethod='4' CalculationSubject='33'
                               MarkingCode=')") +
           kMarkingCodeBase64 + R"('/></Positions>
      <Payments ElectronicPayment='1000'/></CheckPackage>)";
  }
};

TEST_F(DocumentsDay, ReceiptsCorrectionTextCashAndAMarkedSale) {
  for (const char* task : {"openShift", "sell", "sellCorrection", "nonFiscal", "cashIn", "cashOut",
                           "beginMarkingCodeValidation", "getMarkingCodeValidationStatus", "closeShift"})
    ASSERT_TRUE(catalogueHas(task)) << "the driver's catalogue has no " << task << " task";
  ASSERT_TRUE(run(12, L", \"" + kCashier + L"\", \"\"", 3)[0].asBool()) << lastError();

  Json::Value receipt =
      document(14, R"(<CheckPackage><Parameters CashierName='Иванова' OperationType='1' TaxationSystem='0'/>
      <Positions><FiscalString Name='Хлеб' Quantity='2' PriceWithDiscount='45.50' AmountWithDiscount='91'
                               VATRate='10' VATAmount='8.27' PaymentMethod='4' CalculationSubject='1'/></Positions>
      <Payments Cash='100'/></CheckPackage>)");
  ASSERT_TRUE(receipt[0].asBool()) << lastError();
  expectStored(receipt[4].asString(), 3);
  EXPECT_EQ(model.state().fiscalStorage.documents.back().sum, 9100u);

  Json::Value correction =
      document(15, R"(<CheckPackage><Parameters CashierName='Иванова' OperationType='1' TaxationSystem='0'>
        <CorrectionData Type='0' Datе='2026-12-01T00:00:00' Number='1'/></Parameters>
      <Positions><FiscalString Name='Хлеб' Quantity='1' PriceWithDiscount='45.50' AmountWithDiscount='45.50'
                               VATRate='10' VATAmount='4.14' PaymentMethod='4' CalculationSubject='1'/></Positions>
      <Payments Cash='45.50'/></CheckPackage>)");
  ASSERT_TRUE(correction[0].asBool()) << lastError();
  expectStored(correction[4].asString(), 31);

  const size_t printedBefore = model.state().print.printout.size();
  ASSERT_TRUE(run(16,
                  L", \"<Document><Positions><TextString Text='Спасибо за покупку'/>"
                  L"<Barcode Type='QR' ValueBase64='aHR0cHM6Ly9leGFtcGxlLmNvbQ=='/></Positions></Document>\"",
                  2)[0]
                  .asBool())
      << lastError();
  EXPECT_GT(model.state().print.printout.size(), printedBefore);

  const uint64_t drawer = model.state().receipts.cashInDrawer;
  ASSERT_TRUE(run(17, L", \"" + kCashier + L"\", 500", 3)[0].asBool()) << lastError();
  EXPECT_EQ(model.state().receipts.cashInDrawer, drawer + 50000);
  ASSERT_TRUE(run(17, L", \"" + kCashier + L"\", -120.5", 3)[0].asBool()) << lastError();
  EXPECT_EQ(model.state().receipts.cashInDrawer, drawer + 50000 - 12050);

  ASSERT_TRUE(run(24, L"", 1)[0].asBool()) << lastError();
  acceptMarkingCode();
  Json::Value marked = document(14, markedSale());
  ASSERT_TRUE(marked[0].asBool()) << lastError();
  expectStored(marked[4].asString(), 3);
  const auto items = model.state().receipts.items;
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back().markingCode, P5Sim::bytesOf(kMarkingCode));
  ASSERT_TRUE(run(25, L"", 1)[0].asBool()) << lastError();

  Json::Value closed = run(13, L", \"" + kCashier + L"\", \"\"", 3);
  ASSERT_TRUE(closed[0].asBool()) << lastError();
  EXPECT_EQ(model.state().fiscalStorage.documents.back().type, 5);
  // The shift's receipts: the sale and the marked sale (the correction is
  // counted apart).
  EXPECT_EQ(attribute(closed[3].asString(), "Parameters", "DocumentsCounter"), "2") << closed[3].asString();
  EXPECT_TRUE(call(6, L"[\"" + id + L"\"]", 1)[0].asBool()) << lastError();
}

// Each payment attribute of the package reaches the register as its own
// kind of payment.
TEST_F(DocumentsDay, EveryPaymentKindReachesTheRegisterAsItself) {
  ASSERT_TRUE(run(12, L", \"" + kCashier + L"\", \"\"", 3)[0].asBool()) << lastError();
  Json::Value receipt =
      document(14, R"(<CheckPackage><Parameters CashierName='Иванова' OperationType='1' TaxationSystem='0'/>
      <Positions><FiscalString Name='Хлеб' Quantity='1' PriceWithDiscount='100' AmountWithDiscount='100'
                               VATRate='10' VATAmount='9.09' PaymentMethod='4' CalculationSubject='1'/></Positions>
      <Payments Cash='10' ElectronicPayment='20' PrePayment='30' PostPayment='25' Barter='15'/></CheckPackage>)");
  ASSERT_TRUE(receipt[0].asBool()) << lastError();
  expectStored(receipt[4].asString(), 3);
  // Kopecks by the register's payment type: cash, electronically, prepaid,
  // credit, other.
  EXPECT_EQ(model.state().fiscalStorage.documents.back().payments,
            (std::map<int, uint64_t>{{0, 1000}, {1, 2000}, {2, 3000}, {3, 2500}, {4, 1500}}));
}

// An "Open" with the settings of a device already open shares its driver
// handle, and starts that handle's marking codes anew: a code accepted
// before it is no longer sold.
TEST_F(DocumentsDay, AnOpenForgetsTheCodesAcceptedBefore) {
  ASSERT_TRUE(run(12, L", \"" + kCashier + L"\", \"\"", 3)[0].asBool()) << lastError();
  ASSERT_TRUE(run(24, L"", 1)[0].asBool()) << lastError();
  acceptMarkingCode();
  Json::Value again = call(5, L"[\"\"]", 1);
  ASSERT_TRUE(again[0].asBool()) << lastError();
  const size_t stored = model.state().fiscalStorage.documents.size();
  for (const std::wstring& device : {id, utf8ToWstr(again[1].asString())}) {
    Json::Value marked = call(14, L"[\"" + device + L"\", false, \"" + utf8ToWstr(markedSale()) + L"\", \"\"]", 4);
    EXPECT_FALSE(marked[0].asBool());
    const Json::Value error = call(2, L"[\"\"]", 1);
    EXPECT_EQ(error[0].asInt(), 420) << error;
    EXPECT_EQ(error[1].asString(), "Контрольная марка не проверена") << error;
  }
  EXPECT_EQ(model.state().fiscalStorage.documents.size(), stored);
}

}  // namespace
}  // namespace Host1C
