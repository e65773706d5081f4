// An engine heap that can never end the process that hosts the driver.
//
// The script engine is a C library: it unwinds by longjmp, and on an error
// thrown outside any protected call, or an out-of-memory that garbage
// collection cannot resolve, it calls the heap's fatal handler, which must not
// return. The handler here logs the engine's message and jumps back to the
// innermost guard taken on this heap; the heap is then dead: never entered
// again and never destroyed (its state is unknown), its memory kept on a
// process-wide list on purpose. Every heap of the driver is made here.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <memory>
#include <string>

#include <duktape.h>

#include "driver/utils/engine_pool.h"

namespace Plix10::Utils {

class GuardedHeap {
 public:
  // What `enter` runs. It must keep no C++ object with a destructor alive
  // while it calls the engine: a fatal error jumps over its frame.
  using Body = void (*)(duk_context* context, void* data);

  // `logCategory` must outlive the heap (a literal).
  explicit GuardedHeap(const char* logCategory);
  ~GuardedHeap();
  GuardedHeap(const GuardedHeap&) = delete;
  GuardedHeap& operator=(const GuardedHeap&) = delete;

  // Null when the engine could not make a heap. The context whose global
  // environment every run uses: the heap's own one until the first renewal.
  duk_context* context() const { return context_; }
  bool usable() const { return context_ != nullptr && !guard_->dead; }
  bool dead() const { return guard_->dead; }
  // The engine's message of the fatal error that killed the heap.
  const std::string& fatalMessage() const { return guard_->message; }

  // Runs `body` behind a guard. False, without running it, on an unusable
  // heap; false when the engine failed fatally inside (the heap is dead).
  bool enter(Body body, void* data) noexcept;

  // Calls `function(context)` behind a guard; the callable itself lives in
  // the caller's frame, but its call is bound by the rule of `Body`.
  template <typename F>
  bool run(F& function) noexcept {
    return enter([](duk_context* context, void* data) { (*static_cast<F*>(data))(context); }, &function);
  }

  // Later runs get a global environment of their own with fresh built-in
  // objects, as a new heap would have them: nothing the earlier runs left in
  // the globals, the built-in objects or loaded modules is reachable from
  // it. The earlier environment's finalizers have run when this returns
  // (short of finalizers that set new ones round after round); what it left
  // that has none is freed by a later collection, before the heap has grown
  // far. Only the heap's own first environment stays as long as the heap.
  // False when the engine could not make it (a fatal error kills the heap).
  bool renewGlobalEnvironment() noexcept;

  // Full collections the renewals have run so far.
  size_t renewalCollections() const { return guard_->collections; }
  // What the engine holds now (0 where the heap takes plain malloc).
  size_t bytesInUse() const { return guard_->pool.bytesInUse(); }
  // What the heap's pool has taken from the system and keeps until the heap
  // goes (0 where the heap takes plain malloc).
  size_t reservedBytes() const { return guard_->pool.chunkCount() * EnginePool::kChunkSize; }

  // The state the handler and the allocator find through the heap's user
  // data; it goes with the heap, or is kept with a dead one.
  struct Guard {
    EnginePool pool;
    std::jmp_buf* innermost = nullptr;
    bool dead = false;
    std::string message;
    const char* logCategory = nullptr;
    // Raised when a script asks for a finalizer; lowered by a collection.
    bool finalizerRegistered = false;
    size_t renewalsSinceCollection = 0;
    size_t bytesAfterCollection = 0;
    size_t collections = 0;
  };

 private:
  std::unique_ptr<Guard> guard_;
  duk_context* heap_ = nullptr;     // the heap's own context, which destroys it
  duk_context* context_ = nullptr;  // see context()
};

}  // namespace Plix10::Utils
