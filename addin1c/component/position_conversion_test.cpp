/*
 * Builds single positions and compares their JSON, and in places the exact driver calls, with what
 * is expected. The fake driver is scripted first: its outputs for the clock, the format version
 * and the tax calculation decide which branch of the conversion runs. Positions come either from
 * plain texts with a null element or from a parsed "FiscalString", and just the latter reaches the
 * format version query. Loops that script the fake anew for a case reset it first, so that counts
 * and failures belong to that case.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "addin1c/component/device_method_fixture.h"
#include "addin1c/component/method_steps.h"
#include "addin1c/errors.h"
#include "addin1c/text_conversions.h"

namespace Quen::Component1C::FiscalPrinter::Testing {
namespace {

// 2024-03-01T12:00:00 and 2018-12-31T23:59:59 on the driver's scale.
constexpr unsigned kClock2024 = 1709294400;
// The rule compares with "greater than", so this very second must still leave a zero VAT alone.
constexpr unsigned kLastSecondOf2018 = 1546300799;

// Calls formFiscalString directly on an opened device, without a package around it. Defaults in
// the two builders keep a test down to the texts it is about.
class PositionTest : public DeviceMethodTest {
 protected:
  void SetUp() override {
    DeviceMethodTest::SetUp();
    m_device = object().device(Utils::utf8ToWstr(m_id));
  }
  void clock(unsigned seconds) { outputInt(whenQuery(LIBPLIX_DT_DATE_TIME), LIBPLIX_PARAM_DATE_TIME, seconds); }
  void ffd(unsigned version) { outputInt(whenFnQuery(LIBPLIX_FNDT_FFD_VERSIONS), LIBPLIX_PARAM_FFD_VERSION, version); }
  // The position with the receipt's default texts, 118.00 at VAT 20.
  Json::Value basic(const std::string& vatRate = "20", const std::string& vatAmount = "0.00",
                    const std::string& name = "Товар") {
    return object().formFiscalString(m_device, name, "1.000", "118.00", "118.00", "0.00", vatRate, vatAmount, 2,
                                     nullptr);
  }
  // The position made of a "FiscalString" element.
  Json::Value fromXml(const std::string& fiscalString) {
    // One document serves all calls, so it is emptied first, and an element from an earlier call
    // is no longer valid.
    m_document.Clear();
    EXPECT_EQ(m_document.Parse(fiscalString.c_str()), tinyxml2::XML_SUCCESS) << fiscalString;
    const auto* element = m_document.FirstChildElement("FiscalString");
    return object().formFiscalString(m_device, "Товар", "2", "10.5", "21", "1", "none", "0", 1, element);
  }
  // A code checked and accepted on the device's handle.
  void accept(const std::string& code, int checkResult) {
    // The code is added before its result, both under the same GUID, because the result is
    // attached to a code by that GUID. The handle matters: formFiscalString looks codes up by the
    // handle of the device it is given.
    auto& codes = object().markingCodes(m_device.handle);
    codes.addCode("guid-" + code, "auto", code, 2, 0, "", true, false);
    codes.addResult("guid-" + code, checkResult);
  }
  // Takes the item by value, so the caller's item keeps the removed members and can be checked
  // further.
  static Json::Value without(Json::Value item, std::initializer_list<const char*> basics) {
    for (const char* member : basics) item.removeMember(member);
    return item;
  }

  Plix1C::Device m_device;
  tinyxml2::XMLDocument m_document;
};

TEST_F(PositionTest, TheBasicTextsAloneAskTheDeviceNothing) {
  EXPECT_EQ(basic(), parseJson(R"({"type":"position","name":"Товар","price":118.0,"quantity":1.0,"amount":118.0,
                                   "infoDiscountAmount":0.0,"department":2,"tax":{"type":"vat20","sum":0.0}})"));
  EXPECT_FALSE(basic("20", "0", "").isMember("name"));
  // A rate the table does not know gives an empty tax type, while the stated sum of 3.10 is still
  // written.
  EXPECT_EQ(basic("15", "3.10")["tax"], parseJson(R"({"type":"","sum":3.1})"));
  // Texts that are no numbers are written as 0, and a VAT amount that is no
  // number is not a zero that would ask the register at 18 %.
  Json::Value odd = object().formFiscalString(m_device, "x", "", "1,5", "abc", "", "18", "n/a", 0, nullptr);
  EXPECT_EQ(odd, parseJson(R"({"type":"position","name":"x","price":0.0,"quantity":0.0,"amount":0.0,
                               "infoDiscountAmount":0.0,"department":0,"tax":{"type":"vat18","sum":0.0}})"));
  EXPECT_TRUE(m_fake.calls().empty());
}

// The rate is compared as text, so "18.0" is neither "18" nor "18/118" and asks nothing. The
// boundary second asks for the clock and then keeps 0.
TEST_F(PositionTest, AZeroVatAt18PercentIsTheRegistersCalculationFrom2019On) {
  struct Case {
    const char* rate;
    const char* vatAmount;
    unsigned clock;
    bool asksClock;
    const char* tax;
  } cases[] = {
      {"18", "0.00", kClock2024, true, R"({"type":"vat18","sum":21.24})"},
      {"18/118", "0", kClock2024, true, R"({"type":"vat118","sum":18.0})"},
      {"18", "0.00", kLastSecondOf2018, true, R"({"type":"vat18","sum":0.0})"},
      {"18", "5.00", kClock2024, false, R"({"type":"vat18","sum":5.0})"},
      {"20", "0", kClock2024, false, R"({"type":"vat20","sum":0.0})"},
      {"18.0", "0", kClock2024, false, R"({"type":"","sum":0.0})"},
  };
  for (const Case& c : cases) {
    m_fake.reset();
    // The two results depend on the tax type that was set, so a mixed-up type would show in the
    // sum: 118.00 * 0.18 = 21.24, and 118.00 * 18 / 118 = 18.00.
    outputDouble(when("util_calc_tax", LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_VAT18), LIBPLIX_PARAM_SUM, 21.24);
    outputDouble(when("util_calc_tax", LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_VAT118), LIBPLIX_PARAM_SUM, 18.0);
    clock(c.clock);
    EXPECT_EQ(basic(c.rate, c.vatAmount)["tax"], parseJson(c.tax)) << c.rate << " " << c.clock;
    EXPECT_EQ(m_fake.countCalls("query_data"), c.asksClock ? 1 : 0) << c.rate << " " << c.clock;
    EXPECT_EQ(m_fake.countCalls("util_calc_tax"), c.asksClock && c.clock == kClock2024 ? 1 : 0) << c.rate;
  }

  // The calls in their order: the clock, then the calculation of the amount.
  m_fake.reset();
  clock(kClock2024);
  basic("18/118", "0");
  EXPECT_EQ(m_fake.calls(), (std::vector<std::string>{"set_param_int 65587 13", "query_data", "get_param_int 65590",
                                                      "set_param_int 65569 3", "set_param_double 65613 118",
                                                      "util_calc_tax", "get_param_double 65613"}));
}

// Fails the clock, the tax calculation and the format version query in turn; the driver's code and
// text must reach the caller unchanged, and no item may come back.
TEST_F(PositionTest, DriverFailuresEndThePositionWithTheDriversError) {
  struct Case {
    std::string operation;
    bool withElement;
  } cases[] = {{whenQuery(LIBPLIX_DT_DATE_TIME), false}, {"util_calc_tax", false}, {"fn_query_data", true}};
  for (const Case& c : cases) {
    m_fake.reset();
    // Without a date after 2018 the calculation would not be reached and its failure could not
    // show.
    clock(kClock2024);
    fail(c.operation, 231, L"Нет связи");
    try {
      // The format version is asked for an element alone, so this case needs one, if just a bare
      // one.
      if (c.withElement)
        fromXml("<FiscalString/>");
      else
        basic("18", "0");
      ADD_FAILURE() << c.operation;
    } catch (const Errors::DriverErrorException& e) {
      EXPECT_EQ(e.code(), 231) << c.operation;
      EXPECT_EQ(e.description(), L"Нет связи");
    }
  }
}

// The date "1.2.2022" is rewritten as "2022.02.01", and a measure of "0" must appear as 0, since
// an empty text alone leaves it out.
TEST_F(PositionTest, TheElementsAttributesAndBlocks) {
  // 105 is below 120, so the conversion takes the older branch.
  ffd(105);
  Json::Value item = fromXml(R"(<FiscalString CalculationAgent="2" PaymentMethod="4" CalculationSubject="1"
      AdditionalAttribute="доп" CountryOfOrigin="643" CustomsDeclaration="10702020/060520/0013422"
      ExciseAmount="12.30" MeasureOfQuantity="0">
      <AgentData AgentPhone="+7900"/><VendorData VendorINN="007700112233"/>
      <IndustryAttribute IdentifierFOIV="030" DocumentDate="1.2.2022" DocumentNumber="7"/>
    </FiscalString>)");
  EXPECT_EQ(without(item, {"type", "name", "price", "quantity", "amount", "infoDiscountAmount", "department", "tax"}),
            parseJson(R"({"agentInfo":{"agents":["payingAgent"],"payingAgent":{"phones":["+7900"]},
                                       "receivePaymentsOperator":null,"moneyTransferOperator":null},
                          "supplierInfo":{"vatin":"007700112233"},"paymentMethod":"fullPayment","paymentObject":"1",
                          "additionalAttribute":"доп","additionalAttributePrint":true,"countryCode":"643",
                          "customsDeclaration":"10702020/060520/0013422",
                          "industryInfo":[{"fois":"030","date":"2022.02.01","number":"7"}],
                          "exciseSum":12.3,"measurementUnit":0})"));
  EXPECT_EQ(item["price"], 10.5);
  // Each position with an element asks for the format version once.
  EXPECT_EQ(m_fake.countCalls("fn_query_data"), 1);

  // A bare element: a payment object of 0, the print flag, nothing else.
  EXPECT_EQ(without(fromXml("<FiscalString/>"),
                    {"type", "name", "price", "quantity", "amount", "infoDiscountAmount", "department", "tax"}),
            parseJson(R"({"paymentObject":"0","additionalAttributePrint":true})"));
}

// A number is read up to the first foreign character: "7x" is 7 and "22kg" is 22. The two
// attributes treat a text without a number differently: "abc" as a method gives 0 and no member,
// as a measure it is written as 0.
TEST_F(PositionTest, PaymentMethodAndMeasureReadAsIntegers) {
  ffd(105);
  struct Case {
    const char* attributes;
    const char* paymentMethod;  // null: no member
    int measure;                // -1: no member
  } cases[] = {
      {R"(PaymentMethod="1" MeasureOfQuantity="11")", "fullPrepayment", 11},
      {R"(PaymentMethod="7x" MeasureOfQuantity="22kg")", "creditPayment", 22},
      {R"(PaymentMethod="0" MeasureOfQuantity="")", nullptr, -1},
      {R"(PaymentMethod="8" MeasureOfQuantity="abc")", nullptr, 0},
      {R"(PaymentMethod="-2147483648")", nullptr, -1},
      {R"(PaymentMethod="abc")", nullptr, -1},
  };
  for (const Case& c : cases) {
    Json::Value item = fromXml(std::string("<FiscalString ") + c.attributes + "/>");
    if (c.paymentMethod)
      EXPECT_EQ(item["paymentMethod"], c.paymentMethod) << c.attributes;
    else
      EXPECT_FALSE(item.isMember("paymentMethod")) << c.attributes;
    if (c.measure >= 0)
      EXPECT_EQ(item["measurementUnit"], c.measure) << c.attributes;
    else
      EXPECT_FALSE(item.isMember("measurementUnit")) << c.attributes;
    EXPECT_FALSE(item.isMember("exciseSum"));
  }
}

// The text "true" and the JSON value true both count; "True" and "1" do not.
TEST_F(PositionTest, ThePrintFlagIsSetExactlyByTheTextTrue) {
  ffd(105);
  struct Case {
    Json::Value setting;  // null: the setting is missing
    bool print;
  } cases[] = {{"true", true}, {true, true}, {"True", false}, {"1", false}, {false, false}, {Json::Value(), false}};
  for (const Case& c : cases) {
    // Removed first, so the case with a null setting really runs without it and not with the value
    // of the case before.
    m_device.settings.removeMember("PrintPositionAdditionalAttribute");
    if (!c.setting.isNull()) m_device.settings["PrintPositionAdditionalAttribute"] = c.setting;
    EXPECT_EQ(fromXml("<FiscalString/>")["additionalAttributePrint"], c.print) << c.setting;
  }
}

// Before 1.2 a code is copied without a look-up, so "KM1" needs no accept() here. An empty code
// yields a "markingCode" with just its type.
TEST_F(PositionTest, CodesBeforeFormatVersion12GoIntoThePosition) {
  ffd(105);
  struct Case {
    const char* xml;
    const char* codes;
  } cases[] = {
      {R"(<FiscalString MarkingCode=""/>)", R"({"markingCode":{"type":"other"}})"},
      {R"(<FiscalString MarkingCode="KM1"/>)", R"({"markingCode":{"type":"other","mark":"KM1"}})"},
      // The product code written later replaces the one from "MarkingCode"...
      {R"(<FiscalString MarkingCode="KM1"><GoodCodeData EAN13="QUJD"/></FiscalString>)",
       R"({"markingCode":{"type":"other","mark":"QUJD"}})"},
      // ...while a fur mark stands beside it.
      {R"(<FiscalString MarkingCode="KM1"><GoodCodeData MI="RU-1" GS1.M="R1M="/></FiscalString>)",
       R"({"markingCode":{"type":"other","mark":"KM1"},"nomenclatureCode":{"type":"furs","serial":"RU-1"}})"},
  };
  for (const Case& c : cases) {
    Json::Value item = fromXml(c.xml);
    // Collects whichever of the four code members exist, so an unexpected one fails the comparison
    // as well as a missing one.
    Json::Value codes(Json::objectValue);
    for (const char* member : {"markingCode", "nomenclatureCode", "productCodes", "imcParams"})
      if (item.isMember(member)) codes[member] = item[member];
    EXPECT_EQ(codes, parseJson(c.codes)) << c.xml;
  }
}

TEST_F(PositionTest, CodesFromFormatVersion12OnComeFromTheRegisterAndTheProductCodeObject) {
  ffd(120);
  accept("KM1", 11);
  Json::Value item = fromXml(R"(<FiscalString MarkingCode="KM1"><FractionalQuantity Numerator="1" Denominator="2"/>
                                  <GoodCodeData GS1.M="R1M=" EAN13="QUJD"/></FiscalString>)");
  // The check result 11 is 1 + 2 + 8: these bits set the check flag, the check result and the
  // correct estimated status.
  EXPECT_EQ(item["imcParams"], parseJson(R"({"imcType":"auto","imc":"KM1","itemEstimatedStatus":2,
      "imcModeProcessing":0,"itemFractionalAmount":"1/2",
      "itemInfoCheckResult":{"imcCheckFlag":true,"imcCheckResult":true,"imcStatusInfo":false,
                             "imcEstimatedStatusCorrect":true,"ecrStandAloneFlag":false}})"));
  // Of the two codes in the element EAN13 alone is written, and in decoded form, unlike before
  // 1.2, where "QUJD" is copied as it stands.
  EXPECT_EQ(item["productCodes"], parseJson(R"({"ean13":"ABC"})"));
  EXPECT_FALSE(item.isMember("markingCode"));

  EXPECT_EQ(fromXml(R"(<FiscalString MarkingCode="KM1"><FractionalQuantity/></FiscalString>)")["imcParams"]
                                                                                              ["itemFractionalAmount"],
            "/");
  // A product code that decodes to nothing writes no "productCodes".
  EXPECT_FALSE(fromXml(R"(<FiscalString><GoodCodeData EAN8="=QUJD"/></FiscalString>)").isMember("productCodes"));
}

// These errors come from the conversions and not from the driver, hence RegularErrorException. The
// unchecked code needs version 120, as 105 would copy it without a look-up.
TEST_F(PositionTest, CodeErrorsEndThePosition) {
  struct Case {
    unsigned ffd;
    const char* xml;
    int code;
    const wchar_t* text;
  } cases[] = {
      {120, R"(<FiscalString MarkingCode="NOT-CHECKED"/>)", 420, L"Контрольная марка не проверена"},
      {120, R"(<FiscalString><GoodCodeData EAN13=""/></FiscalString>)", 192, L"Неподдерживаемый тип кода товара"},
      {105, R"(<FiscalString><GoodCodeData Other="QUJD"/></FiscalString>)", 192, L"Неподдерживаемый тип кода товара"},
      {105, R"(<FiscalString><IndustryAttribute DocumentDate="2022-02-01"/></FiscalString>)", 999,
       L"Ошибка в формате даты"},
  };
  for (const Case& c : cases) {
    m_fake.reset();
    ffd(c.ffd);
    try {
      fromXml(c.xml);
      ADD_FAILURE() << c.xml;
    } catch (const Errors::RegularErrorException& e) {
      EXPECT_EQ(e.code(), c.code) << c.xml;
      EXPECT_EQ(e.description(), c.text) << c.xml;
    }
  }
}

// The byte is replaced by U+FFFD, three bytes in UTF-8, and the rest of the task has to stay
// intact through the change to wide text and back.
TEST_F(PositionTest, ADecodedProductCodeThatIsNotUtf8CannotCutTheTaskText) {
  ffd(120);
  // "/w==" is the single byte 0xFF.
  Json::Value task;
  task["type"] = "sell";
  task["items"].append(fromXml(R"(<FiscalString><GoodCodeData EAN13="/w=="/></FiscalString>)"));
  // jsoncpp keeps members sorted by name, so "taxationType" and "type" stand behind "items"; a
  // text cut at the bad byte would lose both.
  task["taxationType"] = "osn";
  // On its way to the driver the task is wide text; every member survives.
  const Json::Value received = parseJson(Utils::wstrToUtf8(Utils::utf8ToWstr(taskText(task))));
  EXPECT_EQ(received["items"][0]["productCodes"]["ean13"], "\xEF\xBF\xBD");
  EXPECT_EQ(received["taxationType"], "osn");
  EXPECT_EQ(received["type"], "sell");
}

// Needs no device, as the method is static. Spaces around the text are kept.
TEST_F(PositionTest, TheTextLine) {
  EXPECT_EQ(Plix1C::formNonFiscalString(""), parseJson(R"({"type":"text"})"));
  EXPECT_EQ(Plix1C::formNonFiscalString(" Итого "), parseJson(R"({"type":"text","text":" Итого "})"));
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter::Testing
