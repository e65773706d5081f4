/*
 * Keeps one process-wide factory pointer and makes contexts through it.
 */
#include "driver/frame/script_context.h"

#include <atomic>

namespace Plix10::Scripts {
namespace {
std::atomic<ContextFactory> boundFactory{nullptr};
}

ContextFactory setContextFactory(ContextFactory factory) { return boundFactory.exchange(factory); }

std::unique_ptr<Context> Context::create(void* handle, const std::wstring& scriptsPath, Flags flags) {
  // Loaded once, so a concurrent unbind cannot slip a null in between the check and the call.
  const ContextFactory factory = boundFactory.load();
  if (factory == nullptr) return nullptr;
  return factory(handle, scriptsPath, flags);
}

}  // namespace Plix10::Scripts
