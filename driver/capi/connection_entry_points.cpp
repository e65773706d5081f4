// Opening and closing the connection, its state, the merge question and the
// assistant's driver lock.
#include <string>

#include "driver/capi/capi_frame.h"
#include "driver/capi/libplix10.h"
#include "driver/frame/fiscal_printer.h"
#include "driver/frame/fiscal_printer_error.h"
#include "driver/utils/encodings.h"
#include "driver/utils/string_utils.h"

using namespace Plix10::CApi;  // NOLINT: this unit defines the C functions only

// The inner guard turns failures into the handle's last error. The outer catch covers what is
// thrown outside it, by the label or the log line, since no exception may leave a C function.
int libplix_open(libplix_handle handle) {
  try {
    LabelScope scope(handle);
    __log_api(handle, "libplix_open", L"");
    return guarded(handle, -1, [&] {
      FiscalPrinterHandle* live = checkHandle(scope);
      live->resetError();
      doClose(live);  // opening an open handle reconnects
      doOpen(live);
      // Needs the connection, so it follows doOpen. If the device cannot merge, the option is
      // switched off with a warning.
      live->impl()->checkMergePositionsSupport();
      return 0;
    });
  } catch (...) {
    return -1;
  }
}

int libplix_close(libplix_handle handle) {
  try {
    LabelScope scope(handle);
    __log_api(handle, "libplix_close", L"");
    return guarded(handle, -1, [&] {
      FiscalPrinterHandle* live = checkHandle(scope);
      live->resetError();
      doClose(live);
      return 0;
    });
  } catch (...) {
    return -1;
  }
}

// A bad handle reads as closed, because the fallback is 0 and not -1. The last error is not reset
// first, so polling the state does not wipe it.
int libplix_is_opened(libplix_handle handle) {
  try {
    LabelScope scope(handle);
    return guarded(handle, 0, [&] { return checkHandle(scope)->isOpened() ? 1 : 0; });
  } catch (...) {
    return 0;
  }
}

int libplix_validate_merge_position_support(libplix_handle handle, wchar_t* reason, int size) {
  // Asked by scripts on any handle, open or not: whatever fails is the
  // reason, and the answer is "cannot merge".
  std::wstring text;
  int result = 0;
  try {
    LabelScope scope(handle);
    try {
      result = checkHandle(scope)->impl()->validateMergePositionsSupport(text, false) ? 1 : 0;
    } catch (const Plix10::Utils::Exception& error) {
      result = 0;
      // An exception may carry a code without text; the code's standard description then serves as
      // the reason.
      text = error.description().empty() ? Plix10::FiscalPrinter::FiscalPrinterError(error.code()).description()
                                         : error.description();
      onDriverError(handle, error);
    } catch (const std::exception& error) {
      result = 0;
      text = Plix10::FiscalPrinter::FiscalPrinterError(6).description();
      onStandardError(handle, error);
    } catch (...) {
      result = 0;
      text = Plix10::FiscalPrinter::FiscalPrinterError(6).description();
      onUnknownError(handle);
    }
    // Runs after success and failure alike. A null buffer is passed on with size 0, so the caller
    // can ask for the answer alone.
    Plix10::Utils::StringUtils::wstringToBuff(text, reason, reason == nullptr ? 0 : size);
  } catch (...) {
    return 0;
  }
  return result;
}

// Unlike libplix_is_opened, failure is -1 here, so callers must not treat the result as a plain
// boolean.
int libplix_is_driver_locked(libplix_handle handle) {
  try {
    LabelScope scope(handle);
    return guarded(handle, -1, [&] { return checkHandle(scope)->isLockDriver() ? 1 : 0; });
  } catch (...) {
    return -1;
  }
}
