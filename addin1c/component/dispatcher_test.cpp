/*
 * Tests the component from the host's side: method calls through the flat interface or CallAsFunc,
 * with the fake driver counting what reaches it. They cover the checks before a method runs, the
 * life of device IDs and driver handles, the connection test, and the settings and what is logged
 * of them. Errors are read afterwards by a separate call, as a host does, so the order of calls
 * matters in many tests. The last test does without the fake and runs with no driver installed.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "addin1c/component/component_fixture.h"
#include "addin1c/method_table.h"
#include "driver/capi/libplix10.h"

namespace Quen::Component1C::FiscalPrinter::Testing {
namespace {

// The count decides what is echoed: a third value is dropped when the count is 2, and missing
// places come back as null.
TEST_F(ComponentTest, FlatCallConvertsParametersAndEchoesThemAfterTheResult) {
  EXPECT_EQ(writeJson(call(L"GetInterfaceRevision", "[1, \"x\", true]", 2)), "[4007,1,\"x\"]");
  EXPECT_EQ(writeJson(call(L"GetInterfaceRevision", "[]", 2)), "[4007,null,null]");
  // A null parameter comes back as 0, and integers keep their full width: neither the largest
  // unsigned 64-bit value nor five billion, which exceeds 32 bits, is rounded or cut.
  EXPECT_EQ(writeJson(call(L"GetInterfaceRevision", "[null, 2.5, 18446744073709551615, 5000000000]", 4)),
            "[4007,0,2.5,18446744073709551615,5000000000]");
  // An object is no parameter list, so the single place stays empty.
  EXPECT_EQ(writeJson(call(L"GetInterfaceRevision", "{\"a\": 1}", 1)), "[4007,null]");
  // Neither a text that is not JSON nor a negative count stops the call; there is simply nothing
  // to echo.
  EXPECT_EQ(writeJson(call(L"GetInterfaceRevision", "not json", -3)), "[4007]");
}

TEST_F(ComponentTest, FlatCallCutsTheResultAtTenThousandCharacters) {
  // Zero-filled and longer than the limit, so wcslen() below stops inside the buffer and a result
  // one character too long would be noticed.
  std::vector<wchar_t> out(PLIX10_1C_RESULT_CHARS + 2, L'\0');
  std::wstring params = L"[\"Name\", \"" + std::wstring(20000, L'a') + L"\"]";
  EXPECT_TRUE(ClCallAsFunc(m_component, 4, out.data(), params.c_str(), 2));
  EXPECT_EQ(std::wcslen(out.data()), static_cast<size_t>(PLIX10_1C_RESULT_CHARS));
}

// These calls are refused before any branch runs, and still return true: the failure shows in
// result and in the last error.
TEST_F(ComponentTest, FrameChecksComeFirstAndLastErrorAnswersTwice) {
  struct Case {
    long method;
    long count;
    bool nullParams;
    const char* error;
  } cases[] = {
      {36, 1, false, "Метод не найден"},
      {5, 0, false, "Недостаточно параметров для вызова метода"},
      {5, 1, true, "Параметры метода не найдены"},
  };
  for (const Case& c : cases) {
    tVariant result{};
    tVariant params[2]{};
    bool called = object().CallAsFunc(c.method, &result, c.nullParams ? nullptr : params, c.count);
    EXPECT_TRUE(called);
    EXPECT_EQ(result.vt, VTYPE_BOOL);
    EXPECT_FALSE(result.boolValue);
    EXPECT_EQ(lastError(), std::make_pair(999, std::string(c.error)));
    // Repeated on purpose: reading the last error must not clear it.
    EXPECT_EQ(lastError(), std::make_pair(999, std::string(c.error)));
  }
  // With no place to put the result, the last error and the log are the only signs of the failure.
  EXPECT_TRUE(object().CallAsFunc(0, nullptr, nullptr, 0));
  EXPECT_EQ(lastError(), std::make_pair(999, std::string("Не передан буфер результата метода")));
  EXPECT_TRUE(logHas("1C|0|[999] Не передан буфер результата метода"));
  // None of the refused calls got as far as creating a driver handle.
  EXPECT_EQ(m_fake.countCalls("create"), 0);

  tVariant result{};
  EXPECT_TRUE(object().CallAsFunc(0, &result, nullptr, 0));
  EXPECT_EQ(result.int32Value, 4007);
  // A successful call replaces the old error with code 0.
  EXPECT_EQ(lastError(), std::make_pair(0, std::string("Ошибок нет")));
}

TEST_F(ComponentTest, DocumentAndMarkingMethodsHaveTheirBranches) {
  // Each looks its device up first: an unknown ID is refused as such, never
  // as a method this build lacks.
  struct Case {
    const wchar_t* method;
    const char* params;
    long count;
  } cases[] = {
      {L"ProcessCheck", "[\"id\", false, \"\", \"\"]", 4},
      {L"ProcessCorrectionCheck", "[\"id\", false, \"\", \"\"]", 4},
      {L"PrintTextDocument", "[\"id\", \"\"]", 2},
      {L"CashInOutcome", "[\"id\", \"\", 0]", 3},
      {L"OpenSessionRegistrationKM", "[\"id\"]", 1},
      {L"CloseSessionRegistrationKM", "[\"id\"]", 1},
      {L"RequestKM", "[\"id\", \"\", \"\"]", 3},
      {L"GetProcessingKMResult", "[\"id\", \"\", 0]", 3},
      {L"ConfirmKM", "[\"id\", \"\", 0]", 3},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(call(c.method, c.params, c.count)[0].asBool());
    // The driver's "not supported" text here would mean that runBranch() has no case for the
    // method.
    EXPECT_EQ(lastError().second, "Устройство не найдено") << Utils::wstrToUtf8(c.method);
  }
}

TEST_F(ComponentTest, OpenHandsOutNumberedIdsOverOneHandleAndCloseKeepsEotRegisters) {
  std::string first = open();
  std::string second = open();
  EXPECT_EQ(first, "QUEN_KKT_1C_V10_X#0");
  EXPECT_EQ(second, "QUEN_KKT_1C_V10_X#1");
  // Two IDs but one handle: the settings are equal, so the second open() destroys its new handle
  // and uses the first.
  EXPECT_EQ(object().driverHandles().size(), 1u);
  // The fake reaches the operator through the driver: Close keeps the link.
  EXPECT_TRUE(call(L"Close", "[\"" + first + "\"]", 1)[0].asBool());
  EXPECT_EQ(m_fake.countCalls("close"), 0);
  // The ID still works after Close, because its record is dropped only when the connection is
  // really closed.
  EXPECT_TRUE(call(L"GetNativePointer", "[\"" + first + "\", 0]", 2)[0].asBool());
  // Index 0 is the result, 1 the ID and 2 the pointer, so the value must be the shared handle's
  // address.
  EXPECT_EQ(call(L"GetNativePointer", "[\"" + first + "\", 0]", 2)[2].asUInt64(),
            reinterpret_cast<uintptr_t>(object().driverHandles()[0]));

  // Affects devices opened from now on, since the choice is stored with the device when it is
  // opened.
  setParameter("DisconnectIfEOT", "true");
  std::string third = open();
  EXPECT_EQ(third, "QUEN_KKT_1C_V10_X#2");
  // Goes through the same close() as the Close method.
  EXPECT_TRUE(call(L"DisconnectEquipment", "[\"" + third + "\"]", 1)[0].asBool());
  EXPECT_EQ(m_fake.countCalls("close"), 1);
  // The closed ID is gone, so using it again is an unknown device with code 15.
  EXPECT_FALSE(call(L"Close", "[\"" + third + "\"]", 1)[0].asBool());
  EXPECT_EQ(lastError(), std::make_pair(15, std::string("Устройство не найдено")));
  // IDs are compared with their case, so the lower-case spelling of a valid ID is unknown.
  EXPECT_FALSE(call(L"Close", "[\"quen_kkt_1c_v10_x#0\"]", 1)[0].asBool());
}

// The handle is created before the connection fails, so open() has to destroy it again and must
// not list it.
TEST_F(ComponentTest, FailedOpenLeavesNoIdAndDoesNotMoveTheCounter) {
  m_fake.control<decltype(&fakedrv_script_error)>("fakedrv_script_error")("open", 2, L"Нет связи");
  EXPECT_TRUE(open().empty());
  EXPECT_EQ(lastError(), std::make_pair(2, std::string("Нет связи")));
  EXPECT_TRUE(object().driverHandles().empty());
  // Equal counts mean that no handle was left behind.
  EXPECT_EQ(m_fake.countCalls("create"), m_fake.countCalls("destroy") + 0);
  m_fake.reset();
  // The failed attempt used up no number, so the first success is still #0.
  EXPECT_EQ(open(), "QUEN_KKT_1C_V10_X#0");
}

// Applying the settings comes before connecting in both open() and deviceTest(), so a refusal
// there must keep "open" from being called. The two report it differently: open() through the last
// error, the test through its description.
TEST_F(ComponentTest, ARefusedSettingsTextStopsOpenBeforeTheRegisterIsConnected) {
  m_fake.control<decltype(&fakedrv_script_error)>("fakedrv_script_error")("set_settings", 4, L"Некорректные настройки");
  EXPECT_TRUE(open().empty());
  EXPECT_EQ(lastError(), std::make_pair(4, std::string("Некорректные настройки")));
  EXPECT_EQ(m_fake.countCalls("open"), 0);
  Json::Value test = call(L"DeviceTest", "[\"\", \"\"]", 2);
  EXPECT_FALSE(test[0].asBool());
  EXPECT_EQ(test[1].asString(), "[4] Некорректные настройки");
  EXPECT_EQ(m_fake.countCalls("open"), 0);
}

TEST_F(ComponentTest, AHandleDestroyedByAFailedOpenTakesItsDeviceIdsWithIt) {
  std::string first = open();
  ASSERT_FALSE(first.empty());
  // The status query runs after open() has switched to the shared handle, so it is the first
  // device's handle that fails and is destroyed.
  m_fake.control<decltype(&fakedrv_script_error)>("fakedrv_script_error")("query_data", 3, L"Ошибка ФН");
  EXPECT_TRUE(open().empty());
  EXPECT_TRUE(object().driverHandles().empty());
  // Clears the scripted failure, so the refusal below can only come from the missing ID.
  m_fake.reset();
  EXPECT_FALSE(call(L"GetNativePointer", "[\"" + first + "\", 0]", 2)[0].asBool());
  EXPECT_EQ(lastError().first, 15);
  EXPECT_EQ(object().deviceCount(), 0u);
}

TEST_F(ComponentTest, OpenOfTheSameRegisterWithOtherSettingsReplacesTheHandle) {
  ASSERT_FALSE(open().empty());
  void* before = object().driverHandles()[0];
  // The same register with another speed: neither a different device nor equal settings, so the
  // new handle takes the old one's place.
  setParameter("BaudRate", "9600");
  std::string second = open();
  ASSERT_EQ(object().driverHandles().size(), 1u);
  // The new handle is created while the old one still exists, so the two addresses cannot be
  // equal.
  EXPECT_NE(object().driverHandles()[0], before);
  // The first ID's handle is gone: its record went with it.
  EXPECT_FALSE(call(L"GetNativePointer", "[\"QUEN_KKT_1C_V10_X#0\", 0]", 2)[0].asBool());
  // A different address means a different register, so its handle is added instead of replacing
  // the first. The dashes are stored as typed and become colons on the way through open().
  setParameter("MACAddress", "01-23-45-67-89-AB");
  open();
  EXPECT_EQ(object().driverHandles().size(), 2u);
  EXPECT_EQ(object().settings()["MACAddress"].asString(), "01:23:45:67:89:AB");
}

// Finishing work with ClDone leaves the handles alone; they are destroyed only with the object.
TEST_F(ComponentTest, DestroyingTheObjectDestroysEveryHandleItOwns) {
  open();
  setParameter("MACAddress", "01:02:03:04:05:06");
  open();
  ASSERT_EQ(object().driverHandles().size(), 2u);
  // Taken as a base, so handles destroyed earlier do not affect the comparison.
  int destroyed = m_fake.countCalls("destroy");
  ClDone(m_component);
  EXPECT_EQ(m_fake.countCalls("destroy"), destroyed);
  ClDestroyObject(&m_component);
  EXPECT_EQ(m_fake.countCalls("destroy"), destroyed + 2);
}

TEST_F(ComponentTest, DeviceTestDescribesTheRegisterOnATemporaryHandle) {
  auto output = m_fake.control<decltype(&fakedrv_script_output_str)>("fakedrv_script_output_str");
  output("query_data", LIBPLIX_PARAM_MODEL_NAME, L"Модель 1");
  output("query_data", LIBPLIX_PARAM_SERIAL_NUMBER, L"0001");
  output("query_data", LIBPLIX_PARAM_UNIT_VERSION, L"5.0");
  m_fake.control<decltype(&fakedrv_script_output_bool)>("fakedrv_script_output_bool")("query_data",
                                                                                      LIBPLIX_PARAM_FISCAL, 1);
  // Leaves error 15 behind by using an unknown ID, so the test starts from a known earlier error.
  call(L"OpenShift", "[\"x\", \"\", \"\"]", 3);
  Json::Value answer = call(L"DeviceTest", "[\"\", \"z\"]", 2);
  EXPECT_TRUE(answer[0].asBool());
  EXPECT_EQ(answer[1].asString(), "Модель 1, №0001, версия: 5.0, ФИСК.");
  // A success clears the second output, here "z".
  EXPECT_EQ(answer[2].asString(), "");
  // The handle of the test is not kept for later opens, and the equal counts below show that it
  // was destroyed.
  EXPECT_TRUE(object().driverHandles().empty());
  EXPECT_EQ(m_fake.countCalls("create"), m_fake.countCalls("destroy"));

  m_fake.control<decltype(&fakedrv_script_error)>("fakedrv_script_error")("open", 2, L"Нет связи");
  call(L"OpenShift", "[\"x\", \"\", \"\"]", 3);
  answer = call(L"EquipmentTest", "[\"ККТ\", \"<Parameters/>\", \"\", \"z\"]", 4);
  EXPECT_FALSE(answer[0].asBool());
  // The outputs are the third and fourth parameters of EquipmentTest, which stand at 3 and 4 in
  // the answer because the result comes first.
  EXPECT_EQ(answer[3].asString(), "[2] Нет связи");
  // On failure the second output is not written, so the caller's "z" survives.
  EXPECT_EQ(answer[4].asString(), "z");
  // The failed test leaves the earlier error in place: the unknown device.
  EXPECT_EQ(lastError().first, 15);
}

TEST_F(ComponentTest, ConnectionParametersAreCheckedBeforeTheDriverAndKeepPasswordsOutOfTheLog) {
  EXPECT_FALSE(call(L"EquipmentTest", "[\"ККТ\", \"not xml\", \"\", \"\"]", 4)[0].asBool());
  EXPECT_EQ(lastError(), std::make_pair(999, std::string("Ошибка разбора XML")));
  // "Parameters" counts only as a top-level element; nested in another one it is not found.
  EXPECT_FALSE(call(L"ConnectEquipment", "[\"\", \"ККТ\", \"<Other><Parameters/></Other>\"]", 3)[0].asBool());
  EXPECT_EQ(lastError(), std::make_pair(501, std::string("Не найден тег \"Parameters\"")));
  EXPECT_EQ(m_fake.countCalls("create"), 0);

  // One ordinary setting, one password and one element of another name, which must be passed over
  // without an error.
  std::string xml =
      "<Parameters><Parameter Name='Model' Value='69'/><Parameter Name='UserPassword' Value='s3cret'/>"
      "<Other Name='X' Value='1'/></Parameters>";
  Json::Value answer = call(L"ConnectEquipment", "[\"\", \"ККТ\", \"" + xml + "\"]", 3);
  EXPECT_TRUE(answer[0].asBool());
  EXPECT_EQ(answer[1].asString(), "QUEN_KKT_1C_V10_X#0");
  EXPECT_EQ(object().settings()["Model"], Json::Value("69"));
  EXPECT_FALSE(object().settings().isMember("X"));
  for (const auto& line : m_fake.logLines()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  // A password set on its own is blanked by different code than one inside the XML, so both ways
  // are checked.
  setParameter("AccessPassword", "hidden1");
  for (const auto& line : m_fake.logLines()) EXPECT_EQ(line.find("hidden1"), std::string::npos) << line;
}

TEST_F(ComponentTest, SetParameterStoresTheTextOfEachVariantType) {
  struct Case {
    tVariant value;
    std::string stored;
  };
  // Builds a variant from its type and a function that fills the matching member, since the type
  // and the member have to agree.
  auto make = [](TYPEVAR type, auto assign) {
    tVariant v{};
    v.vt = type;
    assign(v);
    return v;
  };
  // The values are chosen at the edges: 200 would turn negative as a signed byte, and the largest
  // 64-bit value would not fit a signed type. A double and an empty variant are stored as an empty
  // text.
  std::vector<Case> cases = {
      {make(VTYPE_I4, [](tVariant& v) { v.int32Value = 2; }), "2"},
      {make(VTYPE_I2, [](tVariant& v) { v.int16Value = -7; }), "-7"},
      {make(VTYPE_UI1, [](tVariant& v) { v.uint8Value = 200; }), "200"},
      {make(VTYPE_BOOL, [](tVariant& v) { v.boolValue = true; }), "true"},
      {make(VTYPE_UI8, [](tVariant& v) { v.uint64Value = 18446744073709551615ull; }), "18446744073709551615"},
      {make(VTYPE_R8, [](tVariant& v) { v.doubleValue = 2.0; }), ""},
      {make(VTYPE_EMPTY, [](tVariant&) {}), ""},
  };
  for (Case& c : cases) {
    tVariant params[2];
    params[0] = Utils::wstrToShortAllocTVariant(nullptr, L"Port");
    params[1] = c.value;
    tVariant result{};
    EXPECT_TRUE(object().CallAsFunc(4, &result, params, 2));
    EXPECT_EQ(object().settings()["Port"], Json::Value(c.stored));
    // The name was allocated without a memory manager, so the test has to free it.
    std::free(params[0].pwstrVal);
  }
  EXPECT_TRUE(logHas("1C|2|[Port] = [2] (VTYPE = 3)"));
}

TEST_F(ComponentTest, SmallMethodsAnswerTheirFixedTexts) {
  Json::Value answer = call(L"GetAdditionalActions", "[\"\"]", 1);
  EXPECT_EQ(answer[1].asString(), "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Actions></Actions>");
  answer = call(L"DoAdditionalAction", "[\"any\"]", 1);
  EXPECT_FALSE(answer[0].asBool());
  // Despite the answer false there is no error to report.
  EXPECT_EQ(lastError().first, 0);
  answer = call(L"EquipmentAutoSetup", "[1, 2, 3, 4, 5]", 5);
  EXPECT_EQ(writeJson(answer), "[true,1,2,3,4,5]");
  answer = call(L"SetApplicationInformation", "[\"<ApplicationSettings ApplicationName='Касса'/>\"]", 1);
  EXPECT_TRUE(answer[0].asBool());
  EXPECT_TRUE(logHas("1C|2|НазваниеПриложения - [Касса]"));
  // The version attribute is absent from the text, which is logged as empty and not treated as an
  // error.
  EXPECT_TRUE(logHas("1C|2|ВерсияПриложения - []"));
  EXPECT_FALSE(call(L"SetApplicationInformation", "[\"<Other/>\"]", 1)[0].asBool());
  EXPECT_EQ(lastError().first, 501);

  answer = call(L"GetDescription", "[\"\"]", 1);
  std::string description = answer[1].asString();
  EXPECT_EQ(description.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << description;
  EXPECT_NE(description.find("MainDriverInstalled=\"true\" DriverVersion=\"10.0.0-fake\""), std::string::npos);
  // The description is built anew on each call, so a changed locale shows at once.
  ClSetLocale(m_component, L"ru_RU");
  description = call(L"GetDescription", "[\"\"]", 1)[1].asString();
  EXPECT_NE(description.find("Name=\"Quen:ККТ с передачей данных в ОФД 10.x (ФФД 1.2) УСН НДС\""), std::string::npos);
  EXPECT_NE(description.find("IntegrationComponentVersion=\"10.10.8.0\""), std::string::npos);
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter::Testing

namespace Quen::Component1C::FiscalPrinter::Testing {
namespace {

TEST(ComponentWithoutDriver, DescribesItselfAndRefusesToOpen) {
  const char* old = std::getenv("PLIX10_INSTALL_DIR");
  // Copied because a later setenv() may invalidate the pointer that getenv() returned.
  std::string kept = old ? old : "";
  // Points the search at a directory that does not exist, so the driver library cannot be loaded.
  setenv("PLIX10_INSTALL_DIR", "/nonexistent/plix10", 1);
  {
    // The inner block destroys the component before the environment is put back.
    Plix1C component(kClassName);
    // Without a driver the settings hold no model, while the component's own defaults, such as the
    // barcode scale of 5, are there.
    EXPECT_FALSE(component.settings().isMember("Model"));
    EXPECT_EQ(component.settings()["QRBarcodeScale"], Json::Value(5));
    tVariant result{};
    tVariant param{};
    EXPECT_TRUE(component.CallAsFunc(GetDescription, &result, &param, 1));
    std::wstring description = Utils::shortToWstr(param.pwstrVal, 0);
    std::free(param.pwstrVal);
    EXPECT_NE(description.find(L"MainDriverInstalled=\"false\" DriverVersion=\"\""), std::wstring::npos);
    param = tVariant{};
    // The call itself returns true; the failure is in result and in the last error.
    EXPECT_TRUE(component.CallAsFunc(Open, &result, &param, 1));
    EXPECT_FALSE(result.boolValue);
    EXPECT_EQ(component.lastErrorCode(), 999);
    EXPECT_FALSE(component.lastErrorDescription().empty());
  }
  // A variable that was not set before is removed again, since setting it to an empty text would
  // not be the same state for later tests.
  if (old)
    setenv("PLIX10_INSTALL_DIR", kept.c_str(), 1);
  else
    unsetenv("PLIX10_INSTALL_DIR");
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter::Testing
