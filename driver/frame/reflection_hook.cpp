/*
 * Keeps one process-wide handler pointer in an atomic, so threads can bind and read it without a
 * lock.
 */
#include "driver/frame/reflection_hook.h"

#include <atomic>

namespace Plix10::FiscalPrinter {
namespace {
std::atomic<ReflectionCallHandler> boundHandler{nullptr};
}

void setReflectionCallHandler(ReflectionCallHandler handler) { boundHandler.store(handler); }

ReflectionCallHandler reflectionCallHandler() { return boundHandler.load(); }

}  // namespace Plix10::FiscalPrinter
