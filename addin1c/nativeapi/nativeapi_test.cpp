/*
 * Checks the declarations shared with the 1C host without needing a host: the layout of the
 * variant, the numeric type codes, and a component reached through each of its three base
 * interfaces. Sizes and standard layout are settled at compile time, offsets and values at run
 * time. The component is a stub with fixed answers, so the last test shows that a call through a
 * base lands on the right override.
 */
#include <cstddef>
#include <type_traits>

#include <gtest/gtest.h>

#include "addin1c/nativeapi/addin_def_base.h"
#include "addin1c/nativeapi/component_base.h"
#include "addin1c/nativeapi/memory_manager.h"
#include "addin1c/nativeapi/types.h"

namespace {

// The value members share one place and the two texts keep their lengths
// beside their pointers, which the host relies on when it reads a variant.
TEST(NativeApiTest, VariantMembersOverlayEachOther) {
  static_assert(sizeof(WCHAR_T) == 2);
  static_assert(sizeof(TYPEVAR) == 2);
  // offsetof is guaranteed only for standard-layout types, so the offset checks below depend on
  // this.
  static_assert(std::is_standard_layout_v<tVariant>);
  tVariant v{};
  // With all 64 bits set, the narrower signed members at the same address read -1 too, whichever
  // end of the value their bytes come from.
  v.int64Value = -1;
  EXPECT_EQ(v.int32Value, -1);
  EXPECT_EQ(v.int8Value, -1);
  EXPECT_EQ(offsetof(tVariant, pstrVal), offsetof(tVariant, pwstrVal));
  EXPECT_EQ(offsetof(tVariant, strLen), offsetof(tVariant, wstrLen));
  EXPECT_GT(offsetof(tVariant, cbElements), offsetof(tVariant, strLen));
  EXPECT_GT(offsetof(tVariant, vt), offsetof(tVariant, cbElements));
}

TEST(NativeApiTest, TypeCodesAreTheHostsNumbers) {
  struct Case {
    VariantType type;
    int code;
  };
  const Case kCases[] = {{VTYPE_EMPTY, 0}, {VTYPE_I4, 3},   {VTYPE_R8, 5},       {VTYPE_PSTR, 8},
                         {VTYPE_BOOL, 11}, {VTYPE_I1, 13},  {VTYPE_UI4, 16},     {VTYPE_I8, 17},
                         {VTYPE_UI8, 18},  {VTYPE_INT, 19}, {VTYPE_HRESULT, 21}, {VTYPE_PWSTR, 22}};
  for (const auto& c : kCases) EXPECT_EQ(static_cast<int>(c.type), c.code);
}

// One object answers on all three interface views.
class Component : public IComponentBase {
 public:
  // Each pure virtual operation is overridden from here on; one more in the interfaces, or a
  // changed signature, stops this test from compiling.
  bool Init(void*) override { return true; }
  bool setMemManager(void*) override { return true; }
  long GetInfo() override { return 2000; }
  void Done() override {}
  bool RegisterExtensionAs(WCHAR_T**) override { return false; }
  long GetNProps() override { return 0; }
  long FindProp(const WCHAR_T*) override { return -1; }
  const WCHAR_T* GetPropName(long, long) override { return nullptr; }
  bool GetPropVal(const long, tVariant*) override { return false; }
  bool SetPropVal(const long, tVariant*) override { return false; }
  bool IsPropReadable(const long) override { return false; }
  bool IsPropWritable(const long) override { return false; }
  long GetNMethods() override { return 36; }
  long FindMethod(const WCHAR_T*) override { return -1; }
  const WCHAR_T* GetMethodName(const long, const long) override { return nullptr; }
  long GetNParams(const long) override { return 0; }
  bool GetParamDefValue(const long, const long, tVariant*) override { return false; }
  bool HasRetVal(const long) override { return true; }
  bool CallAsProc(const long, tVariant*, const long) override { return false; }
  bool CallAsFunc(const long, tVariant*, tVariant*, const long) override { return true; }
  void SetLocale(const WCHAR_T* locale) override { localeSeen = locale != nullptr; }
  bool localeSeen = false;
};

TEST(NativeApiTest, ComponentAnswersOnEveryInterfaceView) {
  Component component;
  IComponentBase* base = &component;
  // Each base has its own part of the object, so these conversions may yield different addresses;
  // the virtual call still finds its way back to the one component.
  IInitDoneBase* initDone = base;
  ILanguageExtenderBase* extender = base;
  LocaleBase* locale = base;
  EXPECT_EQ(initDone->GetInfo(), 2000);
  EXPECT_EQ(extender->GetNMethods(), 36);
  // WCHAR_T is a 16-bit integer rather than a character type, so a string literal cannot
  // initialise the array and the closing zero is written out.
  const WCHAR_T name[] = {u'r', u'u', 0};
  locale->SetLocale(name);
  EXPECT_TRUE(component.localeSeen);
}

}  // namespace
