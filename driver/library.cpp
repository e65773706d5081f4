// The shared driver library. Its exported entry points come from the C
// interface layer; this unit binds the device layers that sit above the
// frame (the frame only knows them through its detector factories).
#include "driver/background/background_services.h"
#include "driver/protocol5/link/quen_protocol_detector.h"
#include "driver/remote/remote_detectors.h"
#include "driver/scripts/json_tasks.h"
#include "driver/scripts/script_context_impl.h"

namespace {

// Runs when the library is loaded, before any handle can be created.
struct DeviceLayers {
  DeviceLayers() {
    Plix10::FiscalPrinter::Quen::registerQuenProtocolDetector();
    Plix10::FiscalPrinter::Remote::registerRemoteDetectors();
    Plix10::FiscalPrinter::Tasks::registerJsonTasks();
    Plix10::Scripts::bindScriptEngine();
    Plix10::Background::bindBackgroundServices();
  }
} deviceLayers;

}  // namespace
