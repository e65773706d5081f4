#include "driver/utils/guarded_heap.h"

#include <gtest/gtest.h>

#include "driver/logging/log_capture_test_util.h"

namespace Plix10::Utils {
namespace {

int evalNumber(GuardedHeap& heap, const char* script) {
  int value = -1;
  auto body = [&](duk_context* context) {
    if (duk_peval_string(context, script) == 0) value = duk_get_int(context, -1);
    duk_pop(context);
  };
  EXPECT_TRUE(heap.run(body));
  return value;
}

TEST(GuardedHeapTest, RunsScriptsAndKeepsStateBetweenEntries) {
  GuardedHeap heap("FiscalPrinter");
  ASSERT_NE(heap.context(), nullptr);
  EXPECT_EQ(evalNumber(heap, "var x = 40; x + 1"), 41);
  EXPECT_EQ(evalNumber(heap, "x + 2"), 42);
  EXPECT_TRUE(heap.usable());
}

int finalized = 0;

duk_ret_t countFinalized(duk_context*) {
  ++finalized;
  return 0;
}

// A renewed environment starts from fresh globals and built-in objects; the
// earlier one's objects are collected at once, their finalizers run, with the
// heap going on; a renewal after a fatal error is refused.
TEST(GuardedHeapTest, ARenewedEnvironmentSeesNothingOfTheEarlierOne) {
  GuardedHeap heap("FiscalPrinter");
  // The heap's own environment is never collected: scripts run in renewed ones.
  ASSERT_TRUE(heap.renewGlobalEnvironment());
  auto addCounter = [](duk_context* context) {
    duk_push_c_function(context, countFinalized, 1);
    duk_put_global_string(context, "counted");
  };
  ASSERT_TRUE(heap.run(addCounter));
  EXPECT_EQ(evalNumber(heap, "var kept = {}; kept.self = kept; Duktape.fin(kept, counted); 1"), 1);
  finalized = 0;
  EXPECT_EQ(evalNumber(heap, "var x = 40; Array.prototype.extra = 1; Object.freeze(Math); x"), 40);
  EXPECT_EQ(finalized, 0);
  ASSERT_TRUE(heap.renewGlobalEnvironment());
  EXPECT_EQ(finalized, 1);
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      ASSERT_TRUE(heap.renewGlobalEnvironment());
    }
    EXPECT_EQ(
        evalNumber(heap, "(typeof x === 'undefined') + 2 * ([].extra === undefined) + 4 * Object.isExtensible(Math)"),
        7);
    EXPECT_EQ(evalNumber(heap, "x = 2; Array.prototype.extra = 1; x"), 2);
  }
  auto collect = [](duk_context* context) { duk_gc(context, 0); };
  EXPECT_TRUE(heap.run(collect));
  EXPECT_EQ(evalNumber(heap, "x + [].extra"), 3);
  auto fatal = [](duk_context* context) { duk_fatal(context, "forced"); };
  LogTest::LogCapture log;
  EXPECT_FALSE(heap.run(fatal));
  EXPECT_FALSE(heap.renewGlobalEnvironment());
}

// Each way the engine fails fatally: the handler must come back to the guard
// (never return, never end the process), log the message, and leave the heap
// dead; other heaps keep working.
TEST(GuardedHeapTest, FatalErrorReturnsToTheGuardAndKillsOnlyThatHeap) {
  struct Case {
    const char* name;
    void (*fail)(duk_context*);
    const char* message;
  };
  const Case kCases[] = {
      {"duk_fatal", [](duk_context* context) { duk_fatal(context, "forced failure"); }, "forced failure"},
      {"error outside a protected call",
       [](duk_context* context) {
         duk_push_error_object(context, DUK_ERR_TYPE_ERROR, "nobody catches this");
         duk_throw(context);
       },
       nullptr},
      {"native throwing from an unprotected call",
       [](duk_context* context) {
         duk_push_c_function(
             context, [](duk_context* inner) -> duk_ret_t { return duk_error(inner, DUK_ERR_ERROR, "deep"); }, 0);
         duk_call(context, 0);
       },
       nullptr},
  };
  GuardedHeap healthy("FiscalPrinter");
  for (const auto& c : kCases) {
    LogTest::LogCapture log;
    GuardedHeap heap("FiscalPrinter");
    bool afterFailure = false;
    auto body = [&](duk_context* context) {
      c.fail(context);
      afterFailure = true;
    };
    EXPECT_FALSE(heap.run(body)) << c.name;
    EXPECT_FALSE(afterFailure) << c.name;
    EXPECT_TRUE(heap.dead()) << c.name;
    EXPECT_FALSE(heap.usable()) << c.name;
    if (c.message) {
      EXPECT_EQ(heap.fatalMessage(), c.message) << c.name;
    }
    EXPECT_FALSE(heap.fatalMessage().empty()) << c.name;
    EXPECT_EQ(log.matching(L"Фатальная ошибка JS-движка").size(), 1u) << c.name;

    // A dead heap is never entered again.
    bool entered = false;
    auto again = [&](duk_context*) { entered = true; };
    EXPECT_FALSE(heap.run(again)) << c.name;
    EXPECT_FALSE(entered) << c.name;
    EXPECT_EQ(evalNumber(healthy, "7"), 7) << c.name;
  }
}

TEST(GuardedHeapTest, NestedGuardsReturnToTheInnermost) {
  GuardedHeap heap("FiscalPrinter");
  bool inner = true;
  bool outerContinued = false;
  auto failing = [](duk_context* context) { duk_fatal(context, "inner"); };
  auto outer = [&](duk_context*) {
    inner = heap.run(failing);
    outerContinued = true;
  };
  EXPECT_TRUE(heap.run(outer));
  EXPECT_FALSE(inner);
  EXPECT_TRUE(outerContinued);
  EXPECT_TRUE(heap.dead());
}

}  // namespace
}  // namespace Plix10::Utils
