// The add-in's Android form on a desktop JVM: the library is loaded the way
// an application loads it, so the machine itself runs its load hook; the
// host offers its Android helper backed by the same machine.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>
#include <tinyxml2.h>

#include "addin1c/component/plix10_1c.h"
#include "addin1c/text_conversions.h"
#include "tests/host1c/addin_host.h"
#include "tests/host1c/android_host.h"
#include "tests/jvm/harness/jvm_harness.h"

namespace Host1C {
namespace {

namespace Jvm = Plix10::Testing::Jvm;
namespace Script = Plix10::Testing::Jvm::Script;
using Quen::Component1C::Utils::wstrToUtf8;

// The order counts: the start-up test compares the recorded lookups with this list element by
// element. Its 11 names are also the 11 and 22 in the call counts below, so a name added here
// changes those numbers too.
const char* const kDottedClasses[] = {
    "ru.quen.vkd10.plix.ports.BluetoothPort",
    "ru.quen.vkd10.plix.ports.UsbPort",
    "ru.quen.vkd10.plix.ports.UsbDeviceConnector",
    "ru.quen.vkd10.plix.utils.PathHelpers",
    "ru.quen.vkd10.plix.utils.AppHelpers",
    "ru.quen.vkd10.plix.web.Request",
    "ru.quen.vkd10.plix.web.Response",
    "ru.quen.vkd10.plix.web.WebClient",
    "java.lang.String",
    "java.lang.Throwable",
    "java.util.Date",
};

// The library once per process, as an application holds it.
AddInLibrary& addIn() {
  // The machine must load the library first, so that its load hook has run before any test.
  // Opening the same path afterwards only gives a handle to the copy already in the process, where
  // the symbols are looked up. Both statics last until the process ends, so state inside the
  // library carries over from test to test.
  static bool loaded = loadIntoJvm(PLIX_ANDROID_ADDIN_LIBRARY);
  static AddInLibrary library(PLIX_ANDROID_ADDIN_LIBRARY);
  EXPECT_TRUE(loaded);
  return library;
}

// The function type comes from the caller, for the flat functions by decltype of their header
// declaration, while the address is looked up in the loaded library at run time.
template <typename Function>
Function* entry(const char* name) {
  return reinterpret_cast<Function*>(addIn().symbol(name));
}

// A component created and destroyed through the library's flat functions.
class Component {
 public:
  // The library writes the object into m_object, and the destructor hands the same pointer back.
  // Copying is deleted so that one object is not destroyed twice.
  Component() { entry<decltype(ClGetClassObject)>("ClGetClassObject")(L"QUEN_KKT_1C_V10_X", &m_object); }
  ~Component() { entry<decltype(ClDestroyObject)>("ClDestroyObject")(&m_object); }
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  bool init(IAddInDefBaseEx* connection) { return entry<decltype(ClInit)>("ClInit")(m_object, connection); }
  void setLocale(const wchar_t* locale) { entry<decltype(ClSetLocale)>("ClSetLocale")(m_object, locale); }
  // [result, parameter 0] of a method with one output parameter.
  Json::Value call(const wchar_t* method) {
    // Looked up by name on each call, so the tests do not depend on method numbers.
    long number = entry<decltype(ClFindMethod)>("ClFindMethod")(m_object, method);
    // The extra character stays zero, so the text still ends if the result fills all
    // PLIX10_1C_RESULT_CHARS.
    std::vector<wchar_t> out(PLIX10_1C_RESULT_CHARS + 1, L'\0');
    // The parameters travel as a JSON array, here one empty string for the output parameter; its
    // value comes back as element 1 of the answer.
    entry<decltype(ClCallAsFunc)>("ClCallAsFunc")(m_object, number, out.data(), L"[\"\"]", 1);
    Json::Value result;
    std::string text = wstrToUtf8(out.data());
    Json::Reader().parse(text, result);
    return result;
  }

 private:
  void* m_object = nullptr;
};

// Clears the script before each test, so call counts start from zero. The JNI warning count is
// compared with its value at the start instead, so a test answers only for its own warnings.
// Components local to a test body are destroyed before TearDown, so warnings and exceptions from
// their destruction are caught as well.
class AndroidForm : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(addIn().loaded()) << addIn().error();
    Script::reset();
    m_warnings = Jvm::jniWarnings();
  }
  void TearDown() override {
    EXPECT_FALSE(Jvm::env()->ExceptionCheck()) << "a Java exception was left to the host";
    // Cleared after the check, so that a pending exception fails this test and not the next one
    // too.
    Jvm::env()->ExceptionClear();
    EXPECT_EQ(Jvm::jniWarnings(), m_warnings);
  }

  static std::vector<std::string> foundClasses() {
    std::vector<std::string> names;
    for (int i = 0; i < Script::calls("HostClasses.find"); ++i)
      names.push_back(Script::argument("HostClasses.find", i, 0));
    return names;
  }

 private:
  int m_warnings = 0;
};

// What the tests need from the parameter form. hasList tells a missing ChoiceList from one without
// items, which both leave items empty.
struct MacRow {
  std::string caption;
  bool hasList = false;
  std::vector<std::pair<std::string, std::string>> items;  // value, text
  bool formComplete = false;
};

// Walks Settings, Page, Group and Parameter in the XML form from GetParameters. Parameters are
// counted before the name check, so the total covers the whole form and not just the address row.
// Without a Settings element the row keeps its defaults, and formComplete is false.
MacRow macAddressRow(Component& component) {
  Json::Value answer = component.call(L"GetParameters");
  tinyxml2::XMLDocument form;
  form.Parse(answer[1].asCString());
  MacRow row;
  const tinyxml2::XMLElement* settings = form.FirstChildElement("Settings");
  if (!settings) return row;
  int parameters = 0;
  for (auto* page = settings->FirstChildElement("Page"); page; page = page->NextSiblingElement("Page")) {
    for (auto* group = page->FirstChildElement("Group"); group; group = group->NextSiblingElement("Group")) {
      for (auto* p = group->FirstChildElement("Parameter"); p; p = p->NextSiblingElement("Parameter")) {
        ++parameters;
        if (std::string(p->Attribute("Name")) != "MACAddress") continue;
        row.caption = p->Attribute("Caption");
        const tinyxml2::XMLElement* list = p->FirstChildElement("ChoiceList");
        row.hasList = list != nullptr;
        for (auto* item = list ? list->FirstChildElement("Item") : nullptr; item;
             item = item->NextSiblingElement("Item"))
          row.items.emplace_back(item->Attribute("Value"), item->GetText() ? item->GetText() : "");
      }
    }
  }
  // Catches a form that lost other parameters: with 37 of them the address row may look right and
  // this is still false.
  row.formComplete = parameters == 38;
  return row;
}

// Runs first in the process: the driver keeps the first context it is given.
TEST_F(AndroidForm, StartUpRegistersTheClassesAndTheFirstActivityStays) {
  AndroidConnection first;
  Component one;
  EXPECT_TRUE(one.init(&first));
  EXPECT_EQ(foundClasses(), std::vector<std::string>(std::begin(kDottedClasses), std::end(kDottedClasses)));
  // The context, once stored, makes the driver read the application's log configuration.
  ASSERT_EQ(Script::calls("PathHelpers.configFile"), 1);
  EXPECT_EQ(Script::argument("PathHelpers.configFile", 0, 0), first.helper.activityText());

  AndroidConnection second;
  Component two;
  EXPECT_TRUE(two.init(&second));
  // Each start with an Android helper looks up all 11 classes again, hence 22 after two. The
  // configuration file is still asked for once, because the second activity does not replace the
  // first.
  EXPECT_EQ(Script::calls("HostClasses.find"), 22);
  EXPECT_EQ(Script::calls("PathHelpers.configFile"), 1);

  // A host without the Android helper gets a component all the same.
  HostConnection plain;
  Component three;
  EXPECT_TRUE(three.init(&plain));
  EXPECT_EQ(Script::calls("HostClasses.find"), 22);
}

TEST_F(AndroidForm, UnloadHookClearsTheMachineAndLoadHookStoresIt) {
  using Hook = jint(JavaVM*, void*);
  using UnloadHook = void(JavaVM*, void*);
  // Calls the hook directly; the library stays loaded and only forgets the machine. The load hook
  // below has to store it again, or the tests that follow would find no classes and no devices.
  entry<UnloadHook>("JNI_OnUnload")(Jvm::machine(), nullptr);
  {
    // Without a machine the start-up and the device list are skipped.
    AndroidConnection connection;
    Component component;
    EXPECT_TRUE(component.init(&connection));
    EXPECT_EQ(Script::calls("HostClasses.find"), 0);
    Script::answer("Utils.getBluetoothDevices", R"([{"key":"01:02:03:04:05:06","description":"Принтер"}])");
    // The script has a usable answer ready, so the missing list comes from the missing machine and
    // not from missing devices.
    EXPECT_FALSE(macAddressRow(component).hasList);
  }
  // 0x10006 is JNI_VERSION_1_6, the version the hook reports to the machine.
  EXPECT_EQ(entry<Hook>("JNI_OnLoad")(Jvm::machine(), nullptr), 0x10006);
  AndroidConnection connection;
  Component component;
  EXPECT_TRUE(component.init(&connection));
  EXPECT_EQ(Script::calls("HostClasses.find"), 11);
}

TEST_F(AndroidForm, BluetoothDevicesFillTheAddressChoicesWhole) {
  // A name beyond U+FFFF arrives from Java as a surrogate pair; split, it
  // would end the UTF-8 text and lose the whole list.
  Script::answer("Utils.getBluetoothDevices",
                 "[{\"key\":\"01:23:45:67:89:AB\",\"description\":\"Касса \xF0\x9F\x98\x80\"},"
                 "{\"key\":\"AA-BB-CC-DD-EE-FF\",\"description\":\"Принтер\"}]");
  AndroidConnection connection;
  Component component;
  component.init(&connection);
  MacRow row = macAddressRow(component);
  EXPECT_TRUE(row.formComplete);
  EXPECT_EQ(row.caption, "Bluetooth-устройство");
  ASSERT_EQ(row.items.size(), 2u);
  // The host's 16-bit text keeps one unit per character, so only the start
  // of the first name is compared.
  EXPECT_EQ(row.items[0].first, "01:23:45:67:89:AB");
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(row.items[0].second.rfind("Касса ", 0), 0u);
  EXPECT_EQ(row.items[1], std::make_pair(std::string("AA-BB-CC-DD-EE-FF"), std::string("Принтер")));
  EXPECT_EQ(Script::calls("Utils.getBluetoothDevices"), 1);
}

// Each row breaks the path to the device list at a different point: the host, the class, the
// method, the call or the answer. The outcome is the same for all: a complete form whose address
// row has its caption but no ChoiceList.
TEST_F(AndroidForm, WithoutAUsableDeviceListTheFormHasNoChoices) {
  const std::string devices = R"([{"key":"01:02:03:04:05:06","description":"Принтер"}])";
  struct Case {
    const char* what;
    bool androidHost;
    const wchar_t* utilsReplacement;  // null: the class itself
    std::string answer;
    const char* failure;
  };
  const Case cases[] = {
      {"no Android helper", false, nullptr, devices, nullptr},
      {"no utility class", true, L"", devices, nullptr},
      {"no such method", true, L"java.lang.String", devices, nullptr},
      {"the method throws", true, nullptr, devices, "no adapter"},
      {"no answer", true, nullptr, "", nullptr},
      {"not JSON", true, nullptr, R"([{"key":)", nullptr},
      {"items that are no objects", true, nullptr, "[1, 2]", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once for the whole table, so the script is cleared here; otherwise an answer or
    // failure set for one row would still hold in the next.
    Script::reset();
    // An empty answer means that none is scripted.
    if (!c.answer.empty()) Script::answer("Utils.getBluetoothDevices", c.answer);
    if (c.failure) Script::fail("Utils.getBluetoothDevices", c.failure);
    AndroidConnection android;
    HostConnection plain;
    if (c.utilsReplacement) android.helper.replaceClass(L"ru.quen.vkd10.plix1c54fz.Utils", c.utilsReplacement);
    Component component;
    // The cast gives both branches of the conditional one pointer type.
    component.init(c.androidHost ? static_cast<IAddInDefBaseEx*>(&android) : &plain);
    MacRow row = macAddressRow(component);
    EXPECT_TRUE(row.formComplete);
    EXPECT_EQ(row.caption, "Bluetooth-устройство");
    EXPECT_FALSE(row.hasList);
    // Checked for each row, so a failure is reported with the row's name.
    EXPECT_FALSE(Jvm::env()->ExceptionCheck());
  }
}

// A null locale changes nothing, before or after the switch. Even "en_US" ends the English
// description, and a later null does not bring it back. The description is requested anew each
// time, and init is not needed for it.
TEST_F(AndroidForm, AnyLocaleNameSwitchesToRussianForGood) {
  Component component;
  auto english = [&] {
    return component.call(L"GetDescription")[1].asString().find("Driver for ECR devices") != std::string::npos;
  };
  EXPECT_TRUE(english());
  component.setLocale(nullptr);
  EXPECT_TRUE(english());
  component.setLocale(L"en_US");
  EXPECT_FALSE(english());
  component.setLocale(nullptr);
  EXPECT_FALSE(english());
}

}  // namespace
}  // namespace Host1C
