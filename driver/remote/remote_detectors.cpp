/*
 * Installs two factories that build the remote detectors on demand and hand them over as raw
 * pointers the receiver must own.
 */
#include "driver/remote/remote_detectors.h"

#include <memory>

#include "driver/frame/detector_factories.h"
#include "driver/remote/remote_detector.h"
#include "driver/remote/rpc_detector.h"

namespace Plix10::FiscalPrinter::Remote {

void registerRemoteDetectors(const RemoteTimings& timings) {
  // The timings are captured by value because the factory outlives this call and its argument.
  setRemoteConnectionDetectorFactory([timings](void* handle, const Settings& settings) -> FiscalPrinterDetector* {
    return std::make_unique<RPCDetector>(handle, settings, timings).release();
  });
  setDetectorFactory(DetectorKind::AndroidService,
                     [timings](void* handle, const Settings& settings) -> FiscalPrinterDetector* {
                       return std::make_unique<RemoteDetector>(handle, settings, timings).release();
                     });
}

}  // namespace Plix10::FiscalPrinter::Remote
