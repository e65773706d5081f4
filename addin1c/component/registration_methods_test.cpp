/*
 * Runs GetDataKKT and OperationFN through the component against a fake driver and checks what
 * reaches 1C and what reaches the driver. A test first scripts the fake's outputs or failures per
 * query, then runs the method, then looks at the answer, the recorded tasks, the last error and
 * the log. Tests that loop over cases reset the fake before each run, because recorded tasks and
 * call counts would otherwise add up. Tasks are compared as parsed JSON, so member order and
 * spacing in the expected texts do not matter.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "addin1c/component/device_method_fixture.h"

namespace Quen::Component1C::FiscalPrinter::Testing {
namespace {

// Gives the table tests a register with answers for the queries GetDataKKT makes; each test
// scripts the getRegistrationInfo result itself.
class DataKktTest : public DeviceMethodTest {
 protected:
  // Outputs are tied to the query that produces them. The serial number parameter gets one value
  // for the status query and another for the fiscal storage query, so reading it after the wrong
  // query shows up in the table.
  void SetUp() override {
    DeviceMethodTest::SetUp();
    outputStr(whenQuery(LIBPLIX_DT_STATUS), LIBPLIX_PARAM_SERIAL_NUMBER, L"00106700012345");
    outputBool(whenQuery(LIBPLIX_DT_STATUS), LIBPLIX_PARAM_FISCAL, true);
    outputDateTime(whenFnQuery(LIBPLIX_FNDT_LAST_REGISTRATION), LIBPLIX_PARAM_DATE_TIME, 2026, 3, 4, 5, 6, 7);
    outputInt(whenFnQuery(LIBPLIX_FNDT_LAST_REGISTRATION), LIBPLIX_PARAM_DOCUMENT_NUMBER, 1);
    outputInt(whenFnQuery(LIBPLIX_FNDT_FFD_VERSIONS), LIBPLIX_PARAM_DEVICE_FFD_VERSION, 105);
    outputInt(whenFnQuery(LIBPLIX_FNDT_FFD_VERSIONS), LIBPLIX_PARAM_FN_FFD_VERSION, 130);
    outputStr(whenFnQuery(LIBPLIX_FNDT_FN_INFO), LIBPLIX_PARAM_SERIAL_NUMBER, L"9999078900001234");
    // The key also names the unit type parameter, so one query can answer differently by its
    // input: 5.8.100 for type 0 and 1.2 for type 1. The expected "5.8.100 (1.2)" then proves that
    // the type is set before each query.
    const std::string unitQuery = whenQuery(LIBPLIX_DT_UNIT_VERSION) + "," + std::to_string(LIBPLIX_PARAM_UNIT_TYPE);
    outputStr(unitQuery + "=0", LIBPLIX_PARAM_UNIT_VERSION, L"5.8.100");
    outputStr(unitQuery + "=1", LIBPLIX_PARAM_UNIT_VERSION, L"1.2");
  }
  // The document's attributes in their order, as name=value pairs.
  std::vector<std::string> attributes(const std::string& xml) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* root = document.RootElement();
    EXPECT_STREQ(root->Name(), "Parameters");
    std::vector<std::string> out;
    // Follows the parser's attribute list, which keeps document order, so comparing the vectors
    // checks the order as well as the values.
    for (auto* a = root->FirstAttribute(); a; a = a->Next()) out.push_back(std::string(a->Name()) + "=" + a->Value());
    return out;
  }
};

// Covers a well-filled result with a few odd values: "excise" is the string "yes" rather than a
// boolean and reads as false, "barter" is no known taxation name and becomes 255, and flags that
// are absent become false.
TEST_F(DataKktTest, TheTableInItsOrderFromTheQueriesAndTheRegistrationInfo) {
  jsonResult(L"getRegistrationInfo",
             LR"({
      "device":{"registrationNumber":"0000000001002292","paymentsAddress":"Касса 1","offlineMode":false,
                "encryption":true,"bso":true,"internet":true,"fnsUrl":"www.nalog.gov.ru","machineNumber":"A1",
                "excise":"yes"},
      "organization":{"name":"ООО Ромашка","vatin":"7701234567","address":"Москва","email":"a@b.ru",
                      "taxationTypes":["osn","patent","barter"],"agents":["another","attorney"]},
      "ofd":{"name":"ОФД","vatin":"7704211201"}})");
  Json::Value answer = run(L"GetDataKKT", args({""}));
  ASSERT_TRUE(answer[0].asBool());
  // The first eight entries come from the queries and the other 28 from the JSON result, in the
  // order of kRegistrationFields. A new or moved row there has to be repeated here.
  const std::vector<std::string> expected = {"KKTSerialNumber=00106700012345",
                                             "Fiscal=true",
                                             "DateTime=2026-03-04T05:06:07",
                                             "DocumentNumber=1",
                                             "FFDVersionKKT=1.0.5",
                                             "FFDVersionFN=???",
                                             "FNSerialNumber=9999078900001234",
                                             "FirmwareVersion=5.8.100 (1.2)",
                                             "KKTNumber=0000000001002292",
                                             "CompanyName=ООО Ромашка",
                                             "INN=7701234567",
                                             "SaleAddress=Москва",
                                             "SaleLocation=Касса 1",
                                             "TaxationSystems=0,5,255",
                                             "IsOffline=false",
                                             "IsEncrypted=true",
                                             "IsService=false",
                                             "IsExcisable=false",
                                             "IsGambling=false",
                                             "IsLottery=false",
                                             "BSOSing=true",
                                             "AgentTypes=6,4",
                                             "IsOnline=true",
                                             "IsAutomaticPrinter=false",
                                             "IsAutomatic=false",
                                             "IsMarking=false",
                                             "IsPawnshop=false",
                                             "IsAssurance=false",
                                             "IsVendingMachine=false",
                                             "IsCateringServices=false",
                                             "IsWholesaleTrade=false",
                                             "AutomaticNumber=A1",
                                             "OFDCompany=ОФД",
                                             "OFDCompanyINN=7704211201",
                                             "FNSURL=www.nalog.gov.ru",
                                             "SenderEmail=a@b.ru"};
  EXPECT_EQ(attributes(answer[2].asString()), expected);
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // text begins with the XML declaration and the root element.
  EXPECT_EQ(answer[2].asString().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters ", 0), 0u);
  EXPECT_TRUE(logHas("1C|2|ТаблицаПараметровККТ - [" + answer[2].asString() + "]"));
  // The whole list is compared, so a second task would fail the test too.
  EXPECT_EQ(tasks(), std::vector<Json::Value>{parseJson(R"({"type":"getRegistrationInfo"})")});
}

// Leaves out the device and ofd groups entirely and gives an empty taxation list, so the defaults
// of texts, flags and code lists are all exercised.
TEST_F(DataKktTest, MissingGroupsAndListsGiveEmptyTextsAndFalse) {
  jsonResult(L"getRegistrationInfo", LR"({"organization":{"taxationTypes":[]}})");
  Json::Value answer = run(L"GetDataKKT", args({""}));
  std::vector<std::string> got = attributes(answer[2].asString());
  // 36 is the eight queried attributes plus 28 table rows. Attributes are written even when their
  // values are empty, so the count does not depend on the result.
  ASSERT_EQ(got.size(), 36u);
  // Starts after the eight queried attributes, which have scripted values and would not be empty
  // or "false".
  for (size_t i = 8; i < got.size(); ++i) {
    const std::string& a = got[i];
    // Cuts at the first equals sign, which ends the name, so one inside a value would do no harm.
    std::string value = a.substr(a.find('=') + 1);
    EXPECT_TRUE(value.empty() || value == "false") << a;
  }
}

// Fails the method at its first query, at two later ones and at the final JSON task, to show that
// the output parameter is not filled in part wherever the error comes.
TEST_F(DataKktTest, AFailingQueryOrTaskEndsTheMethodWithNothingWritten) {
  for (const std::string& failing : {whenQuery(LIBPLIX_DT_STATUS), whenFnQuery(LIBPLIX_FNDT_LAST_REGISTRATION),
                                     whenQuery(LIBPLIX_DT_UNIT_VERSION), std::string("process_json")}) {
    m_fake.reset();
    fail(failing, 3, L"Ошибка ФН");
    Json::Value answer = run(L"GetDataKKT", args({"untouched"}));
    EXPECT_FALSE(answer[0].asBool()) << failing;
    // The text passed in must come back unchanged, since the method writes its output only after
    // the last driver call has succeeded.
    EXPECT_EQ(answer[2].asString(), "untouched");
    EXPECT_EQ(lastError(), std::make_pair(3, std::string("Ошибка ФН")));
  }
}

// Wraps the attributes in the root element that OperationFN looks for.
std::string fiscal(const std::string& attributes) { return "<ParametersFiscal " + attributes + "/>"; }

// The 16 flags deviceObject writes whatever the XML holds. A flag added there must be added here
// as well, or the comparisons of whole tasks fail.
const char* const kAllFalseDevice =
    R"("encryption":false,"offlineMode":false,"machineInstallation":false,"autoMode":false,"internet":false,)"
    R"("service":false,"excise":false,"gambling":false,"marking":false,"pawnShop":false,"insurance":false,)"
    R"("vending":false,"catering":false,"wholesale":false,"bso":false,"lottery":false)";

// Lays the given members over the all-false device, replacing a flag or adding a text, so each
// case names only what differs. "{}" leaves the device as it is.
std::string deviceWith(const std::string& members) {
  Json::Value device = Testing::parseJson(std::string("{") + kAllFalseDevice + "}");
  Json::Value extra = Testing::parseJson(members);
  for (const auto& name : extra.getMemberNames()) device[name] = extra[name];
  return writeJson(device);
}

// Each case pairs an operation and its XML with the complete task expected. No case gives a format
// version in the table or scripts one for the register, so the expected devices have no
// ffdVersion.
TEST_F(DeviceMethodTest, FiscalStorageOperationsBuildTheirTasks) {
  struct Case {
    int operation;
    std::string xml;
    std::string task;
  } cases[] = {
      {1, fiscal(R"(RegistrationReasonCode="3" CashierName="Кассир")"),
       R"({"type":"registration","operator":{"name":"Кассир"},"reason":"fnChange","device":)" + deviceWith("{}") + "}"},
      {2, fiscal(R"(RegistrationReasonCode="1")"),
       R"({"type":"fnChange","reason":"fnChange","device":)" + deviceWith("{}") + "}"},
      {2, fiscal(R"(RegistrationReasonCode="3" RegistrationLabelCodes="2,,5")"),
       R"({"type":"changeRegistrationParameters","reason":"attributesChange","changeInfoReasons":[2,5],"device":)" +
           deviceWith("{}") + "}"},
      {2, fiscal(R"(RegistrationReasonCode="7" RegistrationLabelCodes="x")"),
       R"({"type":"changeRegistrationParameters","reason":"7","changeInfoReasons":[0],"device":)" + deviceWith("{}") +
           "}"},
      {2, fiscal(R"(RegistrationReasonCode="-1")"),
       R"({"type":"changeRegistrationParameters","reason":"-1","device":)" + deviceWith("{}") + "}"},
      {2, "<Other/>",
       R"({"type":"changeRegistrationParameters","reason":"fnChange","device":)" + deviceWith("{}") + "}"},
      {1, fiscal(R"(CompanyName="ООО" INN="7701" SaleAddress="Москва" SenderEmail="a@b.ru" AgentTypes="6,9"
                 TaxationSystems="0,5" SaleLocation="Касса" FNSURL="nalog" KKTNumber="0001" AutomaticNumber="A1"
                 IsEncrypted="true" IsOffline="True" IsOnline="true" IsLottery="true" OFDCompanyINN="7704")"),
       R"({"type":"registration","reason":"fnChange",
           "organization":{"name":"ООО","vatin":"7701","address":"Москва","email":"a@b.ru",
                           "agents":["another",""],"taxationTypes":["osn","patent"]},
           "device":)" +
           deviceWith(R"({"paymentsAddress":"Касса","fnsUrl":"nalog","registrationNumber":"0001","machineNumber":"A1",
                          "encryption":true,"internet":true,"lottery":true})") +
           R"(,"ofd":{"vatin":"7704"}})"},
      {2, fiscal(R"(BSOSign="true" BSOSing="false")"),
       R"({"type":"changeRegistrationParameters","reason":"fnChange","device":)" + deviceWith(R"({"bso":true})") + "}"},
      {2, fiscal(R"(BSOSing="true")"),
       R"({"type":"changeRegistrationParameters","reason":"fnChange","device":)" + deviceWith(R"({"bso":true})") + "}"},
      {2, fiscal(R"(BSOSign="True" BSOSing="true")"),
       R"({"type":"changeRegistrationParameters","reason":"fnChange","device":)" + deviceWith("{}") + "}"},
      {3, fiscal(R"(CashierName="К" CashierINN="12" CompanyName="ООО" RegistrationReasonCode="2")"),
       R"({"type":"closeArchive","operator":{"name":"К","vatin":"12"}})"},
  };
  for (const Case& c : cases) {
    m_fake.reset();
    EXPECT_TRUE(run(L"OperationFN", args({c.operation, c.xml}))[0].asBool()) << c.xml;
    // Asserted rather than expected, because the next line reads the first element and must not
    // run on an empty list.
    ASSERT_EQ(tasks().size(), 1u);
    EXPECT_EQ(tasks()[0], parseJson(c.task)) << c.operation << " " << c.xml << "\n" << writeJson(tasks()[0]);
  }
  // Operation 3 is the last case in the table, so its log line comes from the latest run.
  EXPECT_TRUE(logHas("1C|2|ТипОперации - [3]"));
}

// The registration tasks require a format version: the table's, in 1C's
// text, or else the one the register uses now.
TEST_F(DeviceMethodTest, RegistrationTasksCarryTheTablesOrTheRegistersFormatVersion) {
  // The register's version differs from the table's wherever both are given, so the version sent
  // shows which source was used: "1.0.5" in the table and 1.2 in the register must give "1.05".
  struct Case {
    int operation;
    std::string attributes;
    unsigned registerVersion;
    const char* sent;  // nullptr: no member
    int versionQueries;
  } cases[] = {
      {1, "", LIBPLIX_FFD_1_2, "1.2", 1},
      {2, R"(RegistrationReasonCode="1")", LIBPLIX_FFD_1_1, "1.1", 1},
      {2, R"(RegistrationReasonCode="4")", LIBPLIX_FFD_1_0_5, "1.05", 1},
      {1, R"(FFDVersionKKT="1.0.5")", LIBPLIX_FFD_1_2, "1.05", 0},
      {2, R"(FFDVersionKKT="1.2")", LIBPLIX_FFD_1_0_5, "1.2", 0},
      {2, R"(FFDVersionKKT="2.0")", LIBPLIX_FFD_1_2, "2.0", 0},  // the task refuses it in its own words
      {1, "", LIBPLIX_FFD_1_0, nullptr, 1},                      // no version the tasks take
      {3, "", LIBPLIX_FFD_1_2, nullptr, 0},
  };
  for (const Case& c : cases) {
    m_fake.reset();
    // Has to come after the reset and before the run, also in cases where the table's version
    // should make the query needless.
    outputInt(whenFnQuery(LIBPLIX_FNDT_FFD_VERSIONS), LIBPLIX_PARAM_DEVICE_FFD_VERSION, c.registerVersion);
    EXPECT_TRUE(run(L"OperationFN", args({c.operation, fiscal(c.attributes)}))[0].asBool()) << c.attributes;
    ASSERT_EQ(tasks().size(), 1u);
    // Null for closeArchive, which has no device object; isMember is false on a null value, so the
    // check below holds for that case too.
    const Json::Value device = tasks()[0]["device"];
    if (c.sent)
      EXPECT_EQ(device["ffdVersion"], c.sent) << c.operation << " " << c.attributes;
    else
      EXPECT_FALSE(device.isMember("ffdVersion")) << c.operation << " " << writeJson(tasks()[0]);
    // Counts fiscal storage queries of every kind. Zero therefore proves that a version in the
    // table, or an archive closing, saves the query altogether.
    EXPECT_EQ(m_fake.countCalls("fn_query_data"), c.versionQueries) << c.operation << " " << c.attributes;
  }

  // The register cannot say: its error ends the method, no task is sent.
  m_fake.reset();
  // Needs XML without a version, since otherwise the failing query would never be made.
  fail(whenFnQuery(LIBPLIX_FNDT_FFD_VERSIONS), 3, L"Ошибка ФН");
  EXPECT_FALSE(run(L"OperationFN", args({2, fiscal(R"(RegistrationReasonCode="4")")}))[0].asBool());
  EXPECT_EQ(lastError(), std::make_pair(3, std::string("Ошибка ФН")));
  EXPECT_TRUE(tasks().empty());
}

// Contrasts two kinds of bad input: an unknown operation type reaches the driver as a null task,
// while input that cannot be read stops before any task.
TEST_F(DeviceMethodTest, OtherOperationTypesSendNullAndBadXmlSendsNothing) {
  // 0 and 4 lie just outside the accepted range of 1 to 3.
  for (int operation : {0, 4}) {
    m_fake.reset();
    Json::Value answer = run(L"OperationFN", args({operation, fiscal(R"(CompanyName="ООО")")}));
    EXPECT_FALSE(answer[0].asBool());
    ASSERT_EQ(tasks().size(), 1u);
    EXPECT_TRUE(tasks()[0].isNull());
    EXPECT_EQ(lastError().first, LIBPLIX_ERROR_INCORRECT_DATA);  // the fake's refusal of a non-object
  }
  m_fake.reset();
  // The element is never closed, so parsing fails and the component reports its own error, 999,
  // instead of one from the driver.
  EXPECT_FALSE(run(L"OperationFN", args({1, "<ParametersFiscal"}))[0].asBool());
  EXPECT_EQ(lastError(), std::make_pair(999, std::string("Ошибка разбора XML")));
  EXPECT_EQ(m_fake.countCalls("process_json"), 0);
  // Text where the operation number belongs. The fake is not reset before this run, so the count
  // of zero below covers both unreadable inputs.
  EXPECT_FALSE(run(L"OperationFN", args({"one", fiscal("")}))[0].asBool());
  EXPECT_EQ(lastError().first, 999);
  EXPECT_EQ(m_fake.countCalls("process_json"), 0);
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter::Testing
