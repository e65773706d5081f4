#include "driver/utils/guarded_heap.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "driver/logging/logger.h"
#include "driver/utils/encodings.h"
#include "driver/utils/finalizer_watch.h"

namespace Plix10::Utils {

namespace {

// Dead heaps stay reachable here, so that a leak checker sees them as kept
// rather than lost: they are leaked on purpose, never used and never freed.
struct Abandoned {
  std::mutex mutex;
  std::vector<std::unique_ptr<GuardedHeap::Guard>> guards;
  std::vector<duk_context*> heaps;
};

Abandoned& abandoned() {
  static Abandoned* list = new Abandoned;  // outlives every static destructor
  return *list;
}

// Kept out of the handler's own frame: every object made for the log line is
// gone before the handler jumps.
void logFatal(GuardedHeap::Guard& guard, const char* message) noexcept {
  try {
    guard.message = message ? message : "";
    Logger::instance().error(guard.logCategory,
                             L"Фатальная ошибка JS-движка: %ls; куча движка оставлена без освобождения",
                             Encodings::to_wchar(guard.message, Encodings::Utf8).c_str());
  } catch (...) {
    // The heap dies all the same; only the line is lost.
  }
}

void onEngineFatal(void* udata, const char* message) {
  auto* guard = static_cast<GuardedHeap::Guard*>(udata);
  logFatal(*guard, message);
  guard->dead = true;
  if (guard->innermost) std::longjmp(*guard->innermost, 1);
  // Every entry into the engine is guarded, so this is a fault of the driver;
  // returning would make the engine loop for ever.
  std::abort();
}

void* allocateIn(void* udata, duk_size_t size) { return static_cast<GuardedHeap::Guard*>(udata)->pool.allocate(size); }

void* reallocateIn(void* udata, void* block, duk_size_t size) {
  return static_cast<GuardedHeap::Guard*>(udata)->pool.reallocate(block, size);
}

void releaseIn(void* udata, void* block) { static_cast<GuardedHeap::Guard*>(udata)->pool.release(block); }

// Finalizers are watched from the first environment on. Where the watch
// could not be put in place, the environment is taken to have set one.
void watchIn(duk_context* context, void* guard) {
  bool& registered = static_cast<GuardedHeap::Guard*>(guard)->finalizerRegistered;
  if (duk_safe_call(context, watchFinalizers, &registered, 0, 1) != DUK_EXEC_SUCCESS) registered = true;
  duk_pop(context);
}

}  // namespace

GuardedHeap::GuardedHeap(const char* logCategory) : guard_(std::make_unique<Guard>()) {
  guard_->logCategory = logCategory;
  if constexpr (EnginePool::kServesEngineHeaps) {
    heap_ = duk_create_heap(allocateIn, reallocateIn, releaseIn, guard_.get(), onEngineFatal);
  } else {
    heap_ = duk_create_heap(nullptr, nullptr, nullptr, guard_.get(), onEngineFatal);
  }
  context_ = heap_;
  if (heap_) enter(watchIn, guard_.get());
}

GuardedHeap::~GuardedHeap() {
  if (!heap_) return;
  if (guard_->dead) {
    auto& list = abandoned();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.heaps.push_back(heap_);
    list.guards.push_back(std::move(guard_));
    return;
  }
  // Finalizers run while the heap goes; a fatal error there leaks it.
  enter([](duk_context*, void* heap) { duk_destroy_heap(static_cast<duk_context*>(heap)); }, heap_);
}

namespace {

constexpr const char* kEnvironmentKey = DUK_HIDDEN_SYMBOL("environment");

// Without a finalizer to run, the ending environment is left to the
// engine's own collections, run as it allocates; a renewal still collects
// when the heap has grown by more than it held after the last collection
// (at least this much: a receipt leaves about half a megabyte, and each
// collection marks all that lives), or after this many renewals, where the
// heap takes plain malloc and its size is unknown here.
constexpr size_t kGarbageAllowance = 2 * 1024 * 1024;
constexpr size_t kRenewalsBetweenCollections = 32;
constexpr int kCollectionPasses = 3;

struct Renewal {
  duk_context* heap;
  GuardedHeap::Guard* guard;
  bool collect;
  duk_context* renewed;
};

// The new environment is a thread of the heap's own context, kept alive by
// the heap's stash; the one it replaces is collected when it may hold a
// finalizer.
duk_ret_t makeEnvironment(duk_context* heap, void* data) {
  auto* renewal = static_cast<Renewal*>(data);
  duk_push_thread_new_globalenv(heap);
  duk_push_heap_stash(heap);
  duk_dup(heap, -2);
  duk_put_prop_string(heap, -2, kEnvironmentKey);
  duk_pop(heap);
  if (renewal->collect) {
    // The earlier environment's finalizers run now, as they would when the
    // heap is destroyed; what they release is freed by a later pass. A
    // finalizer that sets another one raises the flag again: what it set is
    // collected by the next pass, and past the last pass, by the next
    // renewal.
    for (int pass = 0; pass < kCollectionPasses; ++pass) {
      renewal->guard->finalizerRegistered = false;
      duk_gc(heap, 0);
      if (!renewal->guard->finalizerRegistered) break;
    }
  }
  return 1;
}

void renewIn(duk_context*, void* data) {
  auto* renewal = static_cast<Renewal*>(data);
  if (duk_safe_call(renewal->heap, makeEnvironment, renewal, 0, 1) == DUK_EXEC_SUCCESS)
    renewal->renewed = duk_get_context(renewal->heap, -1);
  duk_pop(renewal->heap);
  if (renewal->renewed) watchIn(renewal->renewed, renewal->guard);
}

bool collectionDue(const GuardedHeap::Guard& guard) {
  if (guard.finalizerRegistered) return true;
  if (guard.renewalsSinceCollection + 1 >= kRenewalsBetweenCollections) return true;
  const size_t allowance = std::max(guard.bytesAfterCollection, kGarbageAllowance);
  return guard.pool.bytesInUse() > guard.bytesAfterCollection + allowance;
}

}  // namespace

bool GuardedHeap::renewGlobalEnvironment() noexcept {
  if (!usable()) return false;
  Guard& guard = *guard_;
  Renewal renewal{heap_, &guard, collectionDue(guard), nullptr};
  if (!enter(renewIn, &renewal) || renewal.renewed == nullptr) return false;
  context_ = renewal.renewed;
  if (renewal.collect) {
    guard.renewalsSinceCollection = 0;
    guard.bytesAfterCollection = guard.pool.bytesInUse();
    ++guard.collections;
  } else {
    ++guard.renewalsSinceCollection;
  }
  return true;
}

bool GuardedHeap::enter(Body body, void* data) noexcept {
  if (!usable()) return false;
  // Nothing with a destructor lives in this frame between the setjmp and the
  // engine: the jump back must not skip one.
  Guard* const guard = guard_.get();
  std::jmp_buf jump;
  std::jmp_buf* const outer = guard->innermost;
  guard->innermost = &jump;
  if (setjmp(jump) == 0) {
    body(context_, data);
    guard->innermost = outer;
    return true;
  }
  guard->innermost = outer;
  return false;
}

}  // namespace Plix10::Utils
