/*
 * Runs short script snippets against the global Plix object and compares the text each returns
 * with an expected one. Each test walks a table of cases or a few direct calls. Snippets normally
 * get a new script context while the handle stays the same for the whole test, so parameters set
 * on the handle outlive a snippet and tests that depend on them clear them first. Where the
 * script's own answer is not enough, a test reads the handle's properties or a captured log
 * instead.
 */
#include "driver/scripts/plix_object.h"

#include <cwchar>
#include <memory>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/capi/libplix10_header_scan.h"
#include "driver/logging/log_capture_test_util.h"
#include "driver/scripts/json_task_test_support.h"
#include "driver/scripts/script_engine_test_support.h"

namespace Plix10::Scripts {
namespace {

using FiscalPrinter::Tasks::Testing::OpenHandle;

// Contexts are locals of the helpers and tests, so they are gone before the handle member is
// destroyed. The natives call back on that raw handle and need it alive for as long as the context
// exists.
class PlixTest : public Testing::ScriptContextTest {
 protected:
  std::unique_ptr<Context> onHandle(Context::Flags flags = Context::None) {
    auto context = ScriptContext::make(handle.get(), folder.wide(), flags);
    EXPECT_NE(context, nullptr);
    return context;
  }
  // The context dies on return, so a global that one snippet deletes or replaces cannot affect the
  // next. Use onHandle() directly when several snippets should share a context.
  std::wstring run(const std::wstring& code) {
    auto context = onHandle();
    return exec(*context, code);
  }
  // Looks at the stored input itself, bypassing the script getters, so a setter is not checked
  // through its own counterpart. Null means the id is not set.
  const Utils::Property* input(int id) const { return handle.live()->inputProperties().get(id); }

  OpenHandle handle;
};

TEST_F(PlixTest, EveryHeaderConstantWithItsValue) {
  // The expected count comes from scanning the header, so a constant added there without a
  // matching Plix property fails here.
  const size_t enumerators = CapiTest::headerEnumerators("LIBPLIX_").size();
  const size_t texts = CapiTest::headerWideTextMacros("LIBPLIX_").size();
  EXPECT_EQ(plixHeaderConstantCount(), enumerators + texts + 1);  // + LIBPLIX_UC_OTHERS
  struct Case {
    const wchar_t* code;
    const wchar_t* want;
  };
  // Arrays come back as JSON text, hence the bracketed answers. A missing property is undefined,
  // so the || between the two FFD names takes whichever one exists. Assigning to a read-only
  // property is silently ignored in ordinary code and throws only under 'use strict', which is why
  // both forms are tried.
  const Case kCases[] = {
      {L"return Plix.LIBPLIX_UC_OTHERS;", L"4294967295"},
      {L"return Plix.LIBPLIX_SETTING_MODEL + Plix.LIBPLIX_SETTING_USE_COMMODITY_NAME_FOR_ADVANCE;",
       L"ModelUseCommodityNameForAdvance"},
      {L"return Plix.LIBPLIX_PARAM_JSON_DATA;", L"65645"},
      {L"return [Plix.LIBPLIX_OK, Plix.LIBPLIX_ERROR_USERS_SCRIPTS_BASE, Plix.LIBPLIX_SCRIPT_LIBRARY,"
       L" Plix.LIBPLIX_FFD_1_2 || Plix.LIBPLIX_FFD_120, Plix.LIBPLIX_MCT12_AUTO, Plix.IGNORE_IF_EMPTY];",
       L"[0,1000,3,120,256,1]"},
      {L"Plix.LIBPLIX_OK = 5; return Plix.LIBPLIX_OK;", L"0"},
      {L"return Object.keys(Plix).filter(function (k) { return k.indexOf('LIBPLIX_') === 0; }).length;", L"0"},
      {L"'use strict'; try { Plix.LIBPLIX_OK = 5; } catch (e) { return e.name; }", L"TypeError"},
      // The constants are the object's own, and neither redefined nor deleted.
      {L"try { Object.defineProperty(Plix, 'LIBPLIX_OK', {value: 5}); } catch (e) { return e.name + Plix.LIBPLIX_OK; }",
       L"TypeError0"},
      {L"return [Plix.hasOwnProperty('LIBPLIX_OK'), Plix.hasOwnProperty('LIBPLIX_SETTING_MODEL'),"
       L" Plix.hasOwnProperty('IGNORE_IF_EMPTY'), delete Plix.LIBPLIX_OK, Plix.LIBPLIX_OK];",
       L"[true,true,true,false,0]"},
      {L"var d = Object.getOwnPropertyDescriptor(Plix, 'LIBPLIX_SETTING_MODEL');"
       L" return [d.value, d.writable, d.enumerable, d.configurable];",
       L"[\"Model\",false,false,false]"},
  };
  for (const auto& c : kCases) EXPECT_EQ(run(c.code), c.want) << c.code;
  // Every family answers with the header's value.
  auto context = onHandle();
  for (const auto& [name, value] : CapiTest::headerEnumerators("LIBPLIX_")) {
    // Widening character by character is enough because C identifiers here are plain ASCII.
    const std::wstring wideName(name.begin(), name.end());
    ASSERT_EQ(exec(*context, L"return Plix." + wideName + L";"), std::to_wstring(value)) << name;
  }
}

TEST_F(PlixTest, SettersFollowTheValueType) {
  // The same id takes every kind of value, so the stored type can only come from the script value
  // and not from the parameter.
  const int id = LIBPLIX_PARAM_COMMODITY_NAME;
  struct Case {
    const wchar_t* code;
    int type;  // -1: nothing set
    const wchar_t* value;
  };
  // A script number is stored as a double even when whole. An empty string is a real value and is
  // stored unless IGNORE_IF_EMPTY is passed; with that flag an empty string, null, undefined and a
  // zero-length byte array all leave the parameter unset. A null expected value skips the text
  // comparison.
  const Case kCases[] = {
      {L"Plix.setParam(id, 5);", Utils::Property::TypeDouble, L"5"},
      {L"Plix.setParam(id, 'текст');", Utils::Property::TypeString, L"текст"},
      {L"Plix.setParam(id, '');", Utils::Property::TypeString, L""},
      {L"Plix.setParam(id, '', Plix.IGNORE_IF_EMPTY);", -1, L""},
      {L"Plix.setParam(id, null, Plix.IGNORE_IF_EMPTY);", -1, L""},
      {L"Plix.setParam(id, undefined, Plix.IGNORE_IF_EMPTY);", -1, L""},
      {L"Plix.setParam(id, true);", Utils::Property::TypeBool, L"1"},
      {L"Plix.setParam(id, new Uint8Array([10, 255]));", Utils::Property::TypeArray, nullptr},
      {L"Plix.setParam(id, new Uint8Array(0), Plix.IGNORE_IF_EMPTY);", -1, L""},
      {L"Plix.setParam(id, new Date(1500));", Utils::Property::TypeDateTime, nullptr},
  };
  for (const auto& c : kCases) {
    // Without this a case that expects nothing to be set would find the value left by the case
    // before it.
    libplix_reset_params(handle.get());
    EXPECT_EQ(run(std::wstring(L"var id = ") + std::to_wstring(id) + L";" + c.code + L" return 'ok';"), L"ok")
        << c.code;
    const Utils::Property* set = input(id);
    if (c.type < 0) {
      EXPECT_EQ(set, nullptr) << c.code;
      continue;
    }
    ASSERT_NE(set, nullptr) << c.code;
    EXPECT_EQ(set->type(), c.type) << c.code;
    if (c.value) {
      EXPECT_EQ(set->asString(), c.value) << c.code;
    }
    if (c.type == Utils::Property::TypeDateTime) {
      // Dates are kept in whole seconds: 1500 milliseconds become 1, the half second being
      // dropped.
      EXPECT_EQ(set->asTime_t(), 1) << c.code;
    }
  }
  // Without the flag null and undefined are refused, not treated as empty. A plain array is
  // refused too, although a Uint8Array is accepted above.
  for (const wchar_t* code : {L"Plix.setParam(1, null);", L"Plix.setParam(1, undefined);", L"Plix.setParam(1, [1]);",
                              L"Plix.setParam(1, {});"}) {
    EXPECT_EQ(run(std::wstring(L"try {") + code + L"} catch (e) { return e.name + ': ' + e.message; }"),
              L"TypeError: Неподдерживаемый тип параметра")
        << code;
  }
  // The id must be a number; a string is not converted.
  EXPECT_EQ(run(L"try { Plix.setParam('x', 1); } catch (e) { return e.name; }"), L"TypeError");
}

TEST_F(PlixTest, ResultsErrorsAndDetachedNatives) {
  struct Case {
    const wchar_t* code;
    const wchar_t* want;
  };
  // raise() returns quietly while the last error is 0, and otherwise throws an EvalError carrying
  // the handle's error description. A description given to result() wins over the standard text
  // for the code. A native called without Plix as its this value throws a TypeError. Object.keys
  // sees enumerable properties only, so the constants stay out of the 128, and adding a native
  // means changing that number.
  const Case kCases[] = {
      {L"var r = Plix.ok(); return [r.error, r.isError, r.errorDescription, r.result === undefined, r instanceof "
       L"Result];",
       L"[0,false,\"Ошибок нет\",true,true]"},
      {L"return Plix.result(Plix.LIBPLIX_ERROR_DRIVER_SCRIPT_ERROR).errorDescription;", L"Ошибка скрипта драйвера"},
      {L"return Plix.result(501, 'своё', 1).errorDescription;", L"своё"},
      {L"Plix.resetParams(); Plix.raise(); return Plix.errorCode();", L"0"},
      {L"var r = Plix.openReceipt(); try { Plix.raise(); } catch (e) {"
       L" return [r, e.name, e.message.length > 0 && e.message === Plix.errorDescription()]; }",
       L"[-1,\"EvalError\",true]"},
      {L"var f = Plix.beep; try { f(); } catch (e) { return e.name; }", L"TypeError"},
      {L"return Plix.getParamInt(1) + ',' + Plix.isParamAvailable(1);", L"0,false"},
      {L"return typeof Plix.readDeviceSetting + typeof Plix.version();", L"functionstring"},
      {L"Plix.enableAutoCliche(); Plix.disableAutoCliche(); return 'alive';", L"alive"},
      // 25 natives of its own and the 103 device operations, nothing else enumerable.
      {L"return Object.keys(Plix).length + ',' + Plix.beep.length + ',' + Plix.setParam.length;", L"128,1,3"},
  };
  for (const auto& c : kCases) EXPECT_EQ(run(c.code), c.want) << c.code;
  // With this flag the two natives are not defined at all, so typeof yields "undefined" for each
  // and the two words are joined.
  auto context = onHandle(Context::WithoutDeviceSettings);
  EXPECT_EQ(exec(*context, L"return typeof Plix.readDeviceSetting + typeof Plix.writeDeviceSetting;"),
            L"undefinedundefined");
}

// Without a detector the device object is missing and the accessor throws;
// the natives used to let that escape into the engine's frames.
TEST_F(PlixTest, AutoClicheNativesSwallowDeviceFailures) {
  libplix_handle bare = nullptr;
  ASSERT_EQ(libplix_create(&bare), 0);
  auto context = ScriptContext::make(bare, folder.wide(), Context::None);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(exec(*context, L"Plix.enableAutoCliche(); Plix.disableAutoCliche(); return 'alive';"), L"alive");
  // The context goes first because its natives still hold the handle destroyed on the next line.
  context.reset();
  libplix_destroy(&bare);
}

// A 32-bit value reads unsigned: -1 is all bits set, never a negative number.
TEST_F(PlixTest, GetParamIntReadsUnsigned) {
  const int id = LIBPLIX_PARAM_DOCUMENT_NUMBER;
  // The first two values have the top bit set and would turn negative if read as signed:
  // 0x80000000 must give 2147483648, not -2147483648. The 7 checks that small values are
  // unaffected.
  for (const uint32_t value : {0xFFFFFFFFu, 0x80000000u, 7u}) {
    handle.live()->outputProperties().reset();
    // Planting the value among the outputs lets the getter be tested without a device operation to
    // produce it.
    handle.live()->outputProperties().append(std::make_unique<Utils::IntegerProperty>(id, value));
    EXPECT_EQ(run(L"return Plix.getParamInt(" + std::to_wstring(id) + L");"), std::to_wstring(value));
  }
}

// A script may take the global Date away; the getter says what went wrong.
TEST_F(PlixTest, GetParamDateTimeWithoutAUsableDate) {
  handle.live()->outputProperties().reset();
  handle.live()->outputProperties().append(std::make_unique<Utils::DateTimeProperty>(LIBPLIX_PARAM_DATE_TIME, 1));
  // Only the getter sits inside the try; the case's own change to Date runs before it. With Date
  // intact, the stored 1 second comes back as 1000 milliseconds.
  const std::wstring get = L"try { return Plix.getParamDateTime(" + std::to_wstring(LIBPLIX_PARAM_DATE_TIME) +
                           L").getTime(); } catch (e) { return e.name + ': ' + e.message; }";
  struct Case {
    const wchar_t* before;
    const wchar_t* want;  // the start of the answer
  };
  const Case kCases[] = {
      {L"", L"1000"},
      {L"delete this.Date;", L"EvalError: Не удалось создать объект Date: TypeError"},
      {L"Date = 5;", L"EvalError: Не удалось создать объект Date: TypeError"},
      {L"Date = function () { throw new RangeError('нет'); };",
       L"EvalError: Не удалось создать объект Date: RangeError: нет"},
  };
  for (const auto& c : kCases) {
    const std::wstring answer = run(c.before + get);
    // Only the start is compared, since what follows "TypeError" is the engine's own wording.
    EXPECT_EQ(answer.substr(0, std::wcslen(c.want)), c.want) << c.before << " -> " << answer;
  }
}

TEST_F(PlixTest, LogWriteTextForms) {
  // Capturing has to begin before the script runs, or its lines would be missed.
  LogTest::LogCapture log;
  EXPECT_EQ(run(L"Plix.logWrite('FiscalPrinter', Plix.LIBPLIX_LOG_INFO, true);"
                L"Plix.logWrite('FiscalPrinter', Plix.LIBPLIX_LOG_INFO, {a: [1]});"
                L"Plix.logWrite('FiscalPrinter', Plix.LIBPLIX_LOG_INFO, new Uint8Array(0));"
                L"Plix.logWrite('FiscalPrinter', Plix.LIBPLIX_LOG_INFO, new Uint8Array([10, 255, 18]));"
                L"Plix.logWrite('FiscalPrinter', Plix.LIBPLIX_LOG_INFO, null);"
                L"Plix.logWrite('FiscalPrinter', Plix.LIBPLIX_LOG_INFO, 2.5);"
                L"return Plix.logWrite('FiscalPrinter', Plix.LIBPLIX_LOG_INFO, 'строка лога');"),
            L"0");
  // Objects are logged as JSON and bytes as spaced hex, so 10, 255, 18 reads 0A FF 12. The search
  // covers the whole capture and does not check order.
  for (const wchar_t* text : {L"{\"a\":[1]}", L"[empty Array]", L"0A FF 12", L"(null)", L"2.5", L"строка лога"})
    EXPECT_TRUE(log.contains(text)) << text;
}

}  // namespace
}  // namespace Plix10::Scripts
