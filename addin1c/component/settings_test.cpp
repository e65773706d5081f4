/*
 * Checks the component's settings against a fake driver, whose mappings and errors each test
 * scripts and whose calls it counts. The form tests ask for the XML through the 1C methods and
 * walk it with the two helpers below. The others cover the parameter builder, the settings written
 * to the register on opening, the conversion of booleans and the comparison of two driver handles.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "addin1c/component/component_fixture.h"
#include "addin1c/component/settings_form_elements.h"
#include "driver/capi/libplix10.h"

namespace Quen::Component1C::FiscalPrinter::Testing {
namespace {

// Searches the pages and groups in document order and returns the first match, or null when the
// form has no such parameter. The form must have a Settings root, and each parameter a Name.
const tinyxml2::XMLElement* parameter(const tinyxml2::XMLDocument& form, const std::string& name) {
  for (auto* page = form.FirstChildElement("Settings")->FirstChildElement("Page"); page;
       page = page->NextSiblingElement("Page"))
    for (auto* group = page->FirstChildElement("Group"); group; group = group->NextSiblingElement("Group"))
      for (auto* p = group->FirstChildElement("Parameter"); p; p = p->NextSiblingElement("Parameter"))
        if (name == p->Attribute("Name")) return p;
  return nullptr;
}

// The marker tells a missing attribute from an empty one. The parameter itself must exist, because
// the null from a failed search would be dereferenced.
std::string defaultOf(const tinyxml2::XMLDocument& form, const std::string& name) {
  const char* value = parameter(form, name)->Attribute("DefaultValue");
  return value ? value : "<none>";
}

TEST_F(ComponentTest, SettingsFormShowsDriverAndComponentDefaultsInTableOrder) {
  // The keys are numbers on purpose of the later check: key 0 must arrive in the Item as the text
  // "0".
  m_fake.control<decltype(&fakedrv_set_mapping)>("fakedrv_set_mapping")(
      L"Port", L"[{\"key\": 0, \"description\": \"COM\"}, {\"key\": 2, \"description\": \"TCP/IP\"}]");
  m_fake.control<decltype(&fakedrv_set_mapping)>("fakedrv_set_mapping")(L"ComFile", L"[]");
  // The two settings differ in source. QRBarcodeScale is a Component row, so its 7 must show up;
  // Model is a Driver row, so the 69 must not.
  setParameter("QRBarcodeScale", "7");
  setParameter("Model", "69");
  std::string text = call(L"GetParameters", "[\"\"]", 1)[1].asString();
  tinyxml2::XMLDocument form;
  ASSERT_EQ(form.Parse(text.c_str()), tinyxml2::XML_SUCCESS) << text;

  int pages = 0, groups = 0, parameters = 0;
  for (auto* page = form.FirstChildElement("Settings")->FirstChildElement("Page"); page;
       page = page->NextSiblingElement("Page"), ++pages)
    for (auto* group = page->FirstChildElement("Group"); group; group = group->NextSiblingElement("Group"), ++groups)
      for (auto* p = group->FirstChildElement("Parameter"); p; p = p->NextSiblingElement("Parameter")) ++parameters;
  // The 38 parameters are 17 on the connection page, 9 on the printing page and 12 on the page of
  // settings written to the register.
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(groups, 7);
  EXPECT_EQ(parameters, 38);

  for (const char* name : {"AccessPassword", "UserPassword", "RemoteServerAddr", "DeviceOfdHost", "DeviceOfdPort",
                           "DeviceIsmHost", "DeviceOkpHost"})
    EXPECT_EQ(defaultOf(form, name), "<none>") << name;
  EXPECT_EQ(defaultOf(form, "DeviceIsmPort"), "0");
  EXPECT_EQ(defaultOf(form, "QRBarcodeScale"), "7");
  EXPECT_EQ(defaultOf(form, "MarkingOpenConnectionTime"), "120");
  EXPECT_EQ(defaultOf(form, "Model"), "500");  // the driver's, not the host's
  EXPECT_EQ(defaultOf(form, "PrintBarcodeText"), "false");
  // This caption and the missing list belong to the branch of the table built without
  // PLIX_ADDIN_ANDROID.
  EXPECT_STREQ(parameter(form, "MACAddress")->Attribute("Caption"), "MAC-адрес Bluetooth");
  EXPECT_EQ(parameter(form, "MACAddress")->FirstChildElement("ChoiceList"), nullptr);
  EXPECT_EQ(parameter(form, "ComFile")->FirstChildElement("ChoiceList"), nullptr);

  auto* ports = parameter(form, "Port")->FirstChildElement("ChoiceList")->FirstChildElement("Item");
  EXPECT_STREQ(ports->Attribute("Value"), "0");
  EXPECT_STREQ(ports->GetText(), "COM");
  auto* channel = parameter(form, "DeviceOfdChannel")->FirstChildElement("ChoiceList")->FirstChildElement("Item");
  EXPECT_STREQ(channel->GetText(), "Не выбран");
  int items = 0;
  // Compares each key with its position, so the seven channels must come as 0 to 6 in that order.
  for (auto* item = channel; item; item = item->NextSiblingElement("Item"), ++items)
    EXPECT_EQ(item->Attribute("Value"), std::to_string(items));
  EXPECT_EQ(items, 7);
  EXPECT_EQ(m_fake.countCalls("create"), m_fake.countCalls("destroy"));
}

TEST_F(ComponentTest, ARefusedMappingGivesTheEmptyFormAndOneErrorLine) {
  // The first row of the table, Model, already needs a mapping, so the form fails at once. The
  // method still succeeds and gives the equipment type; only the form's text is empty.
  m_fake.control<decltype(&fakedrv_script_error)>("fakedrv_script_error")("util_mapping", 11, L"Не поддерживается");
  Json::Value answer = call(L"EquipmentParameters", "[\"other\", \"\"]", 2);
  EXPECT_TRUE(answer[0].asBool());
  EXPECT_EQ(answer[1].asString(), "KKT");
  EXPECT_EQ(answer[2].asString(), "");
  int errorLines = 0;
  // rfind with position 0 matches only at the start of the line, and the bool adds 0 or 1 to the
  // count.
  for (const auto& line : m_fake.logLines()) errorLines += line.rfind("1C|0|", 0) == 0;
  EXPECT_EQ(errorLines, 1);
  EXPECT_EQ(m_fake.countCalls("create"), 1);
  EXPECT_EQ(m_fake.countCalls("destroy"), 1);

  // A failed create leaves parametersTable before its try block, and the answer is again an empty
  // text.
  m_fake.control<decltype(&fakedrv_script_error)>("fakedrv_script_error")("create", 1, L"");
  EXPECT_EQ(call(L"GetParameters", "[\"\"]", 1)[1].asString(), "");
}

TEST_F(ComponentTest, ParameterElementWritesChoiceListsOnlyWhenNotEmpty) {
  tinyxml2::XMLDocument doc;
  Json::Value list(Json::arrayValue);
  EXPECT_EQ(Utils::createParameter(&doc, L"A", L"B", L"String", L"", list)->FirstChildElement(), nullptr);
  // The bare value gets a ChoiceList child, though one without items. Below, the number 3 inside
  // an array throws, since an element must be an object.
  EXPECT_NE(Utils::createParameter(&doc, L"A", L"B", L"String", L"", Json::Value("x"))->FirstChildElement(), nullptr);
  list.append(Json::Value(3));
  EXPECT_THROW(Utils::createParameter(&doc, L"A", L"B", L"String", L"", list), std::exception);
}

TEST_F(ComponentTest, OpenWritesOnlyTheRegisterSettingsThatDifferFromTheirDefaults) {
  open();
  EXPECT_EQ(m_fake.countCalls("write_device_setting"), 0);
  // Three settings are given but only two writes are expected, as a port of 0 causes none. Both
  // writes are scripted to fail: the second is still tried after the first, each logs its own
  // error, and open returns a text that is not empty.
  setParameter("MarkingNumberRetries", "4");
  setParameter("DeviceOfdPort", "0");
  setParameter("DeviceOfdHost", "ofd.example.com");
  m_fake.control<decltype(&fakedrv_script_error)>("fakedrv_script_error")("write_device_setting", 5, L"Ошибка");
  EXPECT_FALSE(open().empty());
  EXPECT_EQ(m_fake.countCalls("write_device_setting"), 2);
  EXPECT_EQ(m_fake.countCalls("set_param_int 65650 1004"), 1);
  EXPECT_EQ(m_fake.countCalls("set_param_int 65651 4"), 1);
  EXPECT_TRUE(logHas("1C|2|Записываем адрес ОФД..."));
  EXPECT_TRUE(logHas("1C|0|Ошибка записи адреса ОФД"));
  EXPECT_TRUE(logHas("1C|0|Ошибка записи количества повторов при проверке КМ"));
}

TEST_F(ComponentTest, DriverBooleansReachTheDriverAsJsonBooleans) {
  // Only "true" and "True" count as true; "1" and "TRUE" give false. The comparison with a
  // Json::Value also checks the type, so a setting left as the string "true" would fail.
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {{"true", true}, {"True", true}, {"1", false}, {"TRUE", false}};
  for (const Case& c : cases) {
    setParameter("AutoTimeSync", c.text);
    open();
    EXPECT_EQ(object().settings()["AutoTimeSync"], Json::Value(c.expected)) << c.text;
  }
}

TEST_F(ComponentTest, HandlesCompareByPortKindAddressAndWholeSettings) {
  void* a = nullptr;
  void* b = nullptr;
  object().lib().create(&a);
  object().lib().create(&b);
  auto set = [&](void* h, const wchar_t* key, const wchar_t* value) {
    object().lib().setSingleSetting(h, key, value);
    object().lib().applySingleSettings(h);
  };
  // The expected code depends on the port as well as on the setting: the same BaudRate difference
  // gives 2 on port 0 and 0 on port 7.
  struct Case {
    const wchar_t* port;
    const wchar_t* key;
    const wchar_t* otherValue;
    int expected;
  } cases[] = {
      {L"2", L"IPPort", L"6000", 0},
      {L"0", L"Model", L"57", 1},
      {L"0", L"BaudRate", L"115200", 2},
      {L"7", L"BaudRate", L"115200", 0},
  };
  for (const Case& c : cases) {
    // Makes the handles equal before the case sets its one difference. The copy back at the end of
    // the pass drops that difference from b, so the IPPort of the first case does not reach the
    // second.
    object().lib().setSettings(a, object().lib().getSettings(b));
    set(a, L"Port", c.port);
    set(b, L"Port", c.port);
    set(b, c.key, c.otherValue);
    EXPECT_EQ(object().compareSettings(a, b), c.expected) << c.key;
    object().lib().setSettings(b, object().lib().getSettings(a));
  }
  object().lib().destroy(&a);
  object().lib().destroy(&b);
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter::Testing
