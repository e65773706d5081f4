// The frame around the exported functions: the calling thread carries the
// handle's log label, the handle value is checked against the registry, and
// every failure becomes the handle's last error, an ERROR line and the
// function's failure result. No exception leaves an exported function.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/handles.h"
#include "driver/logging/thread_registry.h"
#include "driver/utils/exception.h"

namespace Plix10::CApi {

using FiscalPrinter::FiscalPrinterHandle;

inline constexpr const wchar_t* kBadHandleText = L"Некорректный дескриптор драйвера";

// The handle value as the log lines show it: its low 32 bits.
inline unsigned handleText(const void* handle) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)); }

// Looks the value up in the registry once; while it lives the calling thread
// carries the handle's label. A value the registry does not hold gets the
// empty label and no handle object.
class LabelScope {
 public:
  explicit LabelScope(const void* handle);
  FiscalPrinterHandle* handle() const { return entry_.handle(); }

 private:
  Handle entry_;
  Utils::Log::ScoppedThreadLinker linker_;
};

// The live handle object of a value; a null value or one that the registry
// does not hold (destroyed, foreign) is refused with error 6 and never used.
FiscalPrinterHandle* checkHandle(const void* handle);
FiscalPrinterHandle* checkHandle(const LabelScope& scope);

// The INFO call line "%ls() %ls [%ls]"; never throws.
void __log_api(const void* handle, const char* functionName, const wchar_t* format, ...);

// The three handlers of the error capture; none of them throws.
void onDriverError(const void* handle, const Utils::Exception& error);
void onStandardError(const void* handle, const std::exception& error);
void onUnknownError(const void* handle);

// Runs `body`; a failure first runs `beforeTelling` and is then told by the
// error capture, and the result is `failure`. The failure is caught once
// here, where it is told, so it unwinds once. Only `beforeTelling` may throw;
// its own failure replaces the body's and leaves for the caller.
template <typename Result, typename Body, typename BeforeTelling>
Result guardedThen(const void* handle, Result failure, Body&& body, BeforeTelling&& beforeTelling) {
  try {
    return body();
  } catch (const Utils::Exception& error) {
    beforeTelling();
    onDriverError(handle, error);
  } catch (const std::exception& error) {
    beforeTelling();
    onStandardError(handle, error);
  } catch (...) {
    beforeTelling();
    onUnknownError(handle);
  }
  return failure;
}

// Runs `body` inside the error capture; on failure the result is `failure`.
template <typename Result, typename Body>
Result guarded(const void* handle, Result failure, Body&& body) noexcept {
  return guardedThen(handle, failure, std::forward<Body>(body), [] {});
}

template <typename Body>
void guardedVoid(const void* handle, Body&& body) noexcept {
  guarded(handle, 0, [&] {
    body();
    return 0;
  });
}

// Opening and closing of the connection, shared with the settings functions.
// A failed open closes what it half opened and raises the same error.
void doOpen(FiscalPrinterHandle* handle);
void doClose(FiscalPrinterHandle* handle);

// Binds the C interface's services into the frame (the reflection call's
// dispatcher); idempotent, called when a handle is made.
void bindServices();

}  // namespace Plix10::CApi
