// The detectors live in layers above this one (protocol 5, the remote
// devices). Each of them binds its factory here when its layer joins the
// library; a kind without a factory gets the unavailable detector, whose
// open fails with error 11, so nothing pretends to work.
#pragma once

#include "driver/frame/fiscal_printer_detector.h"
#include "driver/frame/model_table.h"

namespace Plix10::FiscalPrinter {

void setDetectorFactory(DetectorKind kind, DetectorFactory factory);
// The bound factory, or an empty one.
DetectorFactory detectorFactory(DetectorKind kind);

// The remote-connection client, chosen by a non-empty RemoteServerAddr.
void setRemoteConnectionDetectorFactory(DetectorFactory factory);
DetectorFactory remoteConnectionDetectorFactory();

}  // namespace Plix10::FiscalPrinter
