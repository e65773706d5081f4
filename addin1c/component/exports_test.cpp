/*
 * Checks the library's exports and the flat functions against the component that the fixture
 * provides. The first test follows an object from creation to destruction through the exports, the
 * second calls the component's interfaces directly as the host would, and the third goes through
 * the flat functions with bad arguments. The last test exercises the add-in's memory manager
 * alone. Method ids such as 5 and the count of 36 are fixed expectations here, so a change to the
 * method table shows up in these tests.
 */
#include "addin1c/component/exports.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addin1c/component/addin_memory_manager.h"
#include "addin1c/component/component_fixture.h"
#include "addin1c/text_conversions.h"

namespace Quen::Component1C::FiscalPrinter::Testing {
namespace {

// Copies character by character, which is enough for the Latin and Cyrillic names used here. The
// returned vector lives until the end of the full expression, so data() may be passed straight
// into a call.
std::vector<WCHAR_T> host(const std::wstring& text) {
  std::vector<WCHAR_T> units(text.begin(), text.end());
  units.push_back(0);
  return units;
}

TEST_F(ComponentTest, ClassNamesAndObjectCreationFollowTheNativeApiRules) {
  const WCHAR_T* names = GetClassNames();
  // The same pointer is expected, not just the same text, because the host may keep it.
  EXPECT_EQ(names, GetClassNames());
  EXPECT_EQ(Utils::shortToWstr(names, 0), L"QUEN_KKT_1C_V10_X");
  EXPECT_STREQ(ClGetClassNames(), L"QUEN_KKT_1C_V10_X");

  IComponentBase* object = nullptr;
  EXPECT_EQ(GetClassObject(host(L"quen_kkt_1c_v10_x").data(), &object), 1);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(GetClassObject(host(L"QUEN_KKT_1C_V10_X").data(), &object), 1);
  ASSERT_NE(object, nullptr);
  IComponentBase* kept = object;
  // The slot is still filled, so the call is refused and the first object must stay in place.
  EXPECT_EQ(GetClassObject(host(L"QUEN_KKT_1C_V10_X").data(), &object), 0);
  EXPECT_EQ(object, kept);
  EXPECT_EQ(DestroyObject(&object), 0);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(DestroyObject(&object), -1);
  EXPECT_EQ(SetPlatformCapabilities(3), 1);

  void* flat = nullptr;
  EXPECT_EQ(ClGetClassObject(L"", &flat), 1);
  EXPECT_EQ(flat, nullptr);
}

TEST_F(ComponentTest, HostOperationsAnswerAndLogAsTheHostExpects) {
  RecordingMemoryManager memory;
  // The pointer goes through IComponentBase first, so that the conversions to its bases below can
  // adjust it.
  auto* component = static_cast<IComponentBase*>(m_component);
  ILanguageExtenderBase* language = component;
  IInitDoneBase* init = component;

  WCHAR_T* extension = nullptr;
  EXPECT_TRUE(language->RegisterExtensionAs(&extension));
  EXPECT_EQ(Utils::shortToWstr(extension, 0), L"QUEN_KKT_1C_V10_X");
  // Before the host's allocator the add-in's own C heap served.
  void* block = extension;
  addinMemoryManager().FreeMemory(&block);

  // From here the component allocates from this manager, so the method name fetched below goes
  // back to it.
  init->setMemManager(&memory);
  EXPECT_EQ(init->GetInfo(), 2000);
  EXPECT_EQ(language->GetNProps(), 0);
  EXPECT_EQ(language->FindProp(host(L"Any").data()), -1);
  EXPECT_EQ(language->GetPropName(0, 0), nullptr);
  tVariant value{};
  // Starts with a type other than empty, so that the later check for VTYPE_EMPTY proves that a
  // call has reset it.
  value.vt = VTYPE_I4;
  EXPECT_FALSE(language->GetPropVal(0, &value));
  EXPECT_FALSE(language->SetPropVal(0, &value));
  EXPECT_FALSE(language->IsPropReadable(0));
  EXPECT_FALSE(language->IsPropWritable(0));
  EXPECT_FALSE(language->CallAsProc(0, nullptr, 0));
  EXPECT_FALSE(language->GetParamDefValue(5, 0, &value));
  EXPECT_EQ(value.vt, VTYPE_EMPTY);

  EXPECT_EQ(language->GetNMethods(), 36);
  EXPECT_EQ(language->FindMethod(host(L"Open").data()), 5);
  EXPECT_EQ(language->FindMethod(host(L"Подключить").data()), 5);
  EXPECT_EQ(language->FindMethod(host(L"open").data()), -1);
  EXPECT_TRUE(logHas("1C|3|Метод \"open\" не найден"));

  WCHAR_T* name = const_cast<WCHAR_T*>(language->GetMethodName(5, 1));
  EXPECT_EQ(Utils::shortToWstr(name, 0), L"Подключить");
  block = name;
  memory.FreeMemory(&block);
  // With 36 methods the last id is 35, so 36 is the first one out of range.
  EXPECT_EQ(language->GetMethodName(36, 0), nullptr);
  EXPECT_TRUE(logHas("1C|3|GetMethodName - метод с id=36 не найден"));
  EXPECT_EQ(language->GetNParams(34), 5);
  EXPECT_EQ(language->GetNParams(-1), -1);
  EXPECT_TRUE(language->HasRetVal(0));
  EXPECT_FALSE(language->HasRetVal(99));
  EXPECT_TRUE(logHas("1C|3|GetInfo()"));
  EXPECT_TRUE(logHas("1C|3|HasRetVal(99)"));
  // The manager is a local of this test and the component outlives it, so it is detached first.
  init->setMemManager(nullptr);
}

TEST_F(ComponentTest, FlatFunctionsRefuseNullsAndEmptyNames) {
  EXPECT_FALSE(ClInit(nullptr, nullptr));
  EXPECT_EQ(ClFindMethod(m_component, L""), -1);
  EXPECT_EQ(ClFindMethod(nullptr, L"Open"), -1);
  EXPECT_STREQ(ClGetMethodName(m_component, 5, 1), L"Подключить");
  EXPECT_STREQ(ClGetMethodName(m_component, 40, 0), L"");
  EXPECT_STREQ(ClGetPropName(m_component, 0, 0), L"");
  // The "x" is a marker: refused calls must leave the caller's buffer as it was.
  wchar_t out[8] = L"x";
  EXPECT_FALSE(ClCallAsFunc(nullptr, 0, out, L"[]", 0));
  EXPECT_FALSE(ClCallAsFunc(m_component, 0, nullptr, L"[]", 0));
  EXPECT_FALSE(ClCallAsFunc(m_component, 0, out, nullptr, 0));
  EXPECT_STREQ(out, L"x");
  ClSetLocale(m_component, L"");
  // Element 0 of the answer is the return value, so element 1 is the method's first parameter,
  // where the description is written.
  EXPECT_EQ(call(L"GetDescription", "[\"\"]", 1)[1].asString().find("Driver for ECR devices") != std::string::npos,
            true);
}

TEST_F(ComponentTest, MemoryManagerGivesZeroedBlocksAndRefusesANullPointer) {
  MemoryManager manager;
  EXPECT_FALSE(manager.AllocMemory(nullptr, 8));
  void* block = nullptr;
  ASSERT_TRUE(manager.AllocMemory(&block, 16));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<unsigned char*>(block)[i], 0);
  manager.FreeMemory(&block);
  EXPECT_EQ(block, nullptr);
  // There is nothing to assert: the call only has to return.
  manager.FreeMemory(nullptr);
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter::Testing
