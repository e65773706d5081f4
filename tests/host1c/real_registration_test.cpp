// A register fresh from the factory registered through the add-in and then
// re-registered after its fiscal storage is replaced: each report is in the
// storage, and 1C's registration table read back shows what 1C gave.
#include "tests/host1c/real_driver_fixture.h"
#include "tools/p5sim/registration_report.h"

namespace Host1C {
namespace {

using Quen::Component1C::Utils::utf8ToWstr;

class UnregisteredRegister : public CashiersDay {
 protected:
  void SetUp() override {
    // Comes before the base set-up, whose Open call already talks to the register: the add-in must
    // meet it unregistered from the first exchange.
    model.with(P5Sim::makeUnregistered);
    CashiersDay::SetUp();
  }
  // OperationFN with 1C's fiscalisation table.
  Json::Value operation(int type, const std::string& attributes) {
    // The attributes land inside a JSON string, so their values must use single quotes; a double
    // quote would end the string early. For type 2 and INN='1' the parameters are the device id,
    // the bare number 2 and "<ParametersFiscal INN='1'/>".
    return run(11, L", " + std::to_wstring(type) + L", \"<ParametersFiscal " + utf8ToWstr(attributes) + L"/>\"", 3);
  }
  // 1C's registration table, which must show every expected attribute.
  void expectTable(const std::vector<std::pair<const char*, std::string>>& expected) {
    // Reads the table from the device anew on each use. A failed ASSERT here leaves only this
    // helper, and the calling test goes on.
    Json::Value table = run(10, L", \"\"", 2);
    ASSERT_TRUE(table[0].asBool()) << lastError();
    const std::string xml = table[2].asString();
    for (const auto& [name, value] : expected)
      EXPECT_EQ(attribute(xml, "Parameters", name), value) << name << "\n" << xml;
  }
};

// Ends with a space so that a caller can append further attributes directly. The address and place
// of sale are left out because the two operations give different ones.
const std::string kTable =
    "CashierName='Иванова' CashierINN='500100732259' KKTNumber='0000000002000777' CompanyName='ООО Ромашка' "
    "INN='500100732259' SenderEmail='kassa@example.ru' TaxationSystems='0,1' FNSURL='www.nalog.gov.ru' "
    "IsOnline='true' IsEncrypted='true' IsAutomaticPrinter='true' OFDCompany='ОФД Тест' "
    "OFDCompanyINN='7704211201' ";

TEST_F(UnregisteredRegister, RegistersAndReRegistersThroughTheAddIn) {
  for (const char* task : {"registration", "fnChange", "getRegistrationInfo"})
    ASSERT_TRUE(catalogueHas(task)) << "the driver's catalogue has no " << task << " task";
  // Establishes the starting point, so that the fiscal flag found set later is known to come from
  // this registration.
  ASSERT_FALSE(model.state().status.fiscal);

  ASSERT_TRUE(operation(1, kTable + "SaleAddress='г. Москва, ул. Новая, д. 2' SaleLocation='Магазин 2'")[0].asBool())
      << lastError();
  P5Sim::RegisterState state = model.state();
  ASSERT_FALSE(state.fiscalStorage.documents.empty());
  // Copied, not referenced: state is assigned again below, and this number is still needed for
  // comparison then.
  const P5Sim::FnDocument registered = state.fiscalStorage.documents.back();
  EXPECT_EQ(registered.type, 1);  // the registration report
  EXPECT_FALSE(registered.tlv.empty());
  EXPECT_TRUE(state.status.fiscal);
  EXPECT_EQ(state.registration.count, 1u);
  // Most of these values return what was sent. Fiscal, DocumentNumber, FFDVersionKKT and IsOffline
  // were not in the request, so they show what the add-in fills in itself.
  expectTable({{"Fiscal", "true"},
               {"DocumentNumber", std::to_string(registered.number)},
               {"FFDVersionKKT", "1.2"},
               {"KKTNumber", "0000000002000777"},
               {"CompanyName", "ООО Ромашка"},
               {"INN", "500100732259"},
               {"SaleAddress", "г. Москва, ул. Новая, д. 2"},
               {"SaleLocation", "Магазин 2"},
               {"TaxationSystems", "0,1"},
               {"IsOnline", "true"},
               {"IsEncrypted", "true"},
               {"IsAutomaticPrinter", "true"},
               {"IsOffline", "false"},
               {"OFDCompany", "ОФД Тест"},
               {"OFDCompanyINN", "7704211201"},
               {"FNSURL", "www.nalog.gov.ru"},
               {"SenderEmail", "kassa@example.ru"}});

  // The storage replaced: a re-registration with the new address.
  ASSERT_TRUE(operation(2, kTable + "RegistrationReasonCode='1' SaleAddress='г. Москва, ул. Другая, д. 3' "
                                    "SaleLocation='Магазин 3'")[0]
                  .asBool())
      << lastError();
  state = model.state();
  const P5Sim::FnDocument reregistered = state.fiscalStorage.documents.back();
  EXPECT_EQ(reregistered.type, 11);  // the re-registration report
  // A higher number, with the registration count going from 1 to 2, shows a second report was
  // added and the first not overwritten.
  EXPECT_GT(reregistered.number, registered.number);
  EXPECT_EQ(state.registration.count, 2u);
  // The document number and address must be the new ones, while the values sent unchanged must
  // still be there.
  expectTable({{"DocumentNumber", std::to_string(reregistered.number)},
               {"KKTNumber", "0000000002000777"},
               {"CompanyName", "ООО Ромашка"},
               {"SaleAddress", "г. Москва, ул. Другая, д. 3"},
               {"SaleLocation", "Магазин 3"},
               {"TaxationSystems", "0,1"}});

  EXPECT_TRUE(call(6, L"[\"" + id + L"\"]", 1)[0].asBool()) << lastError();
}

}  // namespace
}  // namespace Host1C
