// The exported device operations, generated from the one operation list so
// that the C names, the method names of the log lines and the device
// interface cannot drift apart.
#include <optional>

#include "driver/capi/capi_frame.h"
#include "driver/capi/libplix10.h"
#include "driver/frame/document_kind.h"
#include "driver/frame/fiscal_printer.h"

namespace Plix10::CApi {
namespace {

// The columns of the operation list.
enum class Device { OPEN, ANY };
enum class Frame { FULL, NO_LABEL, NO_LOG };

using Operation = void (FiscalPrinter::FiscalPrinter::*)(const Utils::Properties&, Utils::Properties&,
                                                         const Utils::Properties&);

int callDeviceOperation(libplix_handle handle, const char* cFunction, const char* method, Device device, Frame frame,
                        FiscalPrinter::OperationDocument document, Operation operation) noexcept {
  std::optional<LabelScope> scope;
  try {
    if (frame != Frame::NO_LABEL) scope.emplace(handle);
  } catch (...) {
    // Without the label the call still runs; its lines go to the plain log.
  }
  const bool logged = frame != Frame::NO_LOG;
  return guarded(handle, -1, [&] {
    FiscalPrinterHandle* live = scope ? checkHandle(*scope) : checkHandle(handle);
    live->resetError();
    if (logged) live->logInputProperties(method);
    // Nested calls log their own inputs before this call's outputs.
    const auto secrets = live->secretLogState();
    if (logged) __log_api(handle, cFunction, L"");
    live->beforeMethodExecute();
    const auto closing = [&] {
      live->afterMethodExecute();
      live->restoreSecretLogState(secrets);
      if (logged) live->logOutputProperties(method);
    };
    // A failed operation is closed and then told where it is caught, not
    // caught, closed and thrown again: one unwinding per failure.
    bool done = false;
    guardedThen(
        handle, -1,
        [&] {
          if (device == Device::OPEN && !live->isOpened()) throw Utils::Exception(1, L"");
          // Every document is followed from here, before its first command:
          // a link lost at any of them leaves the record answering for it.
          const FiscalPrinter::DocumentKind kind = FiscalPrinter::documentKindOf(document, live->inputProperties());
          if (kind != FiscalPrinter::DocumentKind::None) live->documentMemo().begin(kind);
          FiscalPrinter::FiscalPrinter* impl = live->impl();
          (impl->*operation)(live->inputProperties(), live->outputProperties(), live->userProperties());
          done = true;
          return 0;
        },
        closing);
    if (!done) return -1;
    closing();
    return 0;
  });
}

}  // namespace
}  // namespace Plix10::CApi

#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document)                             \
  int cFunction(libplix_handle handle) {                                                                  \
    return Plix10::CApi::callDeviceOperation(                                                             \
        handle, #cFunction, #name, Plix10::CApi::Device::device, Plix10::CApi::Frame::frame,              \
        Plix10::FiscalPrinter::OperationDocument::document, &Plix10::FiscalPrinter::FiscalPrinter::name); \
  }
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION
