#include "driver/utils/guarded_heap.h"

#include <algorithm>
#include <string>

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

int evalNumber(GuardedHeap& heap, const std::string& script) { return evalNumber(heap, script.c_str()); }

std::string evalText(duk_context* context, const char* script) {
  std::string text = duk_peval_string(context, script) == 0 ? "" : "failed: ";
  text += duk_safe_to_string(context, -1);
  duk_pop(context);
  return text;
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

void addCounter(GuardedHeap& heap) {
  auto add = [](duk_context* context) {
    duk_push_c_function(context, countFinalized, 1);
    duk_put_global_string(context, "counted");
  };
  ASSERT_TRUE(heap.run(add));
}

// However a run sets a finalizer, it has run when the renewal returns, and
// never runs during a later run, even when the engine collects there.
TEST(GuardedHeapTest, AFinalizerSetInOneRunNeverRunsInALaterOne) {
  struct Case {
    const char* name;
    const char* script;
  };
  const Case kCases[] = {
      {"an object in a cycle", "var o = {}; o.self = o; Duktape.fin(o, counted);"},
      {"an object a global holds", "var kept = {}; Duktape.fin(kept, counted);"},
      {"inherited from a prototype", "var p = {}; Duktape.fin(p, counted); var o = Object.create(p); o.self = o;"},
      {"an alias of Duktape.fin", "var set = Duktape.fin; var o = {}; o.self = o; set(o, counted);"},
      {"through call and apply",
       "var a = {}, b = {}; a.b = b; b.a = a;"
       " Duktape.fin.call(null, a, counted); Duktape.fin.apply(null, [b, counted]);"},
      {"a function", "function f() {} f.self = f; Duktape.fin(f, counted);"},
      {"set by a finalizer while the renewal collects",
       "var o = {}; o.self = o;"
       " Duktape.fin(o, function () { var later = {}; later.self = later; Duktape.fin(later, counted); });"},
  };
  const char* const kChurn =
      "var ring = [];"
      "for (var i = 0; i < 50000; ++i) { var o = {i: i}; o.self = o; ring.push(o); if (ring.length > 200) ring = []; }"
      "3";
  for (const auto& c : kCases) {
    GuardedHeap heap("FiscalPrinter");
    ASSERT_TRUE(heap.renewGlobalEnvironment());
    addCounter(heap);
    finalized = 0;
    EXPECT_EQ(evalNumber(heap, std::string(c.script) + " 1"), 1) << c.name;
    EXPECT_EQ(finalized, 0) << c.name;
    ASSERT_TRUE(heap.renewGlobalEnvironment());
    const int atRenewal = finalized;
    EXPECT_GE(atRenewal, 1) << c.name;
    EXPECT_EQ(evalNumber(heap, kChurn), 3) << c.name;
    auto collect = [](duk_context* context) {
      duk_gc(context, 0);
      duk_gc(context, 0);
    };
    EXPECT_TRUE(heap.run(collect));
    EXPECT_EQ(finalized, atRenewal) << c.name;
  }
}

// The full collection is what a renewal costs most; it runs when a finalizer
// may be waiting, not for a run that only read one, and when a run has left
// much more than the heap held.
TEST(GuardedHeapTest, RenewalsCollectWhenAFinalizerMayWaitOrTheHeapHasGrown) {
  GuardedHeap heap("FiscalPrinter");
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(heap.renewGlobalEnvironment());
    EXPECT_EQ(evalNumber(heap, "var o = {}; o.self = o; (Duktape.fin(o) === undefined) + 1"), 2);
  }
  EXPECT_EQ(heap.renewalCollections(), 0u);
  EXPECT_EQ(evalNumber(heap, "Duktape.fin({}, function () {}); 1"), 1);
  ASSERT_TRUE(heap.renewGlobalEnvironment());
  EXPECT_EQ(heap.renewalCollections(), 1u);
  ASSERT_TRUE(heap.renewGlobalEnvironment());
  EXPECT_EQ(heap.renewalCollections(), 1u);
  if (!EnginePool::kServesEngineHeaps) return;  // the size is unknown there
  EXPECT_EQ(evalNumber(heap, "var big = []; for (var i = 0; i < 100000; ++i) big.push({i: i, all: big}); 1"), 1);
  const size_t grown = heap.bytesInUse();
  ASSERT_TRUE(heap.renewGlobalEnvironment());
  EXPECT_EQ(heap.renewalCollections(), 2u);
  EXPECT_LT(heap.bytesInUse(), grown / 4);
}

// Renewals that skip the collection still keep the heap's memory bounded:
// what the ending environments leave is collected once it has grown enough,
// or after a number of renewals.
TEST(GuardedHeapTest, AThousandRenewalsKeepTheHeapBounded) {
  GuardedHeap heap("FiscalPrinter");
  size_t most = 0;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(heap.renewGlobalEnvironment());
    ASSERT_EQ(evalNumber(heap, "var ring = []; for (var i = 0; i < 500; ++i) ring.push({at: ring, text: 'x' + i}); 7"),
              7);
    most = std::max(most, heap.bytesInUse());
  }
  EXPECT_GE(heap.renewalCollections(), 1000u / 32);
  EXPECT_LT(most, size_t{16} << 20);  // 0 where the heap takes plain malloc
}

// Scripts see the watched Duktape.fin as the engine's own: the same text,
// name, length and attributes, the same answers and the same errors.
TEST(GuardedHeapTest, TheWatchedFinalizerSetterActsAsTheEnginesOwn) {
  const char* const kProbes[] = {
      "String(Duktape.fin)",
      "Duktape.fin.name + Duktape.fin.length + Object.getOwnPropertyNames(Duktape.fin).join()",
      "JSON.stringify(Object.getOwnPropertyDescriptor(Duktape, 'fin'), ['writable', 'enumerable', 'configurable'])",
      "var d = Object.getOwnPropertyDescriptor; JSON.stringify([d(Duktape.fin, 'name'), d(Duktape.fin, 'length')])",
      "Object.getOwnPropertyNames(Duktape).join()",
      "var o = {}, f = function () {}; Duktape.fin(o, f); (Duktape.fin(o) === f) + ',' + Duktape.fin({})",
      "String(Duktape.fin(Object.create(null), undefined))",
      "try { Duktape.fin(1, function () {}); 'no error' } catch (e) { e.name + ': ' + e.message }",
      "try { Duktape.fin(); 'no error' } catch (e) { e.name + ': ' + e.message }",
  };
  duk_context* plain = duk_create_heap_default();
  ASSERT_NE(plain, nullptr);
  GuardedHeap heap("FiscalPrinter");
  ASSERT_TRUE(heap.renewGlobalEnvironment());
  for (const char* probe : kProbes) {
    std::string seen;
    auto body = [&](duk_context* context) { seen = evalText(context, probe); };
    ASSERT_TRUE(heap.run(body));
    EXPECT_EQ(seen, evalText(plain, probe)) << probe;
  }
  duk_destroy_heap(plain);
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
