// The detector: the object that a handle's settings choose. It owns the
// device object (one from the end of its constructor on), opens and closes
// the connection, and may replace the device object when it opens.
#pragma once

#include <functional>

#include "driver/frame/fiscal_printer.h"
#include "driver/frame/settings.h"

namespace Plix10::FiscalPrinter {

class FiscalPrinterDetector {
 public:
  FiscalPrinterDetector(void* handle, const Settings& settings) : settings_(settings), handle_(handle) {}
  // Implementations close and delete their device object and any port
  // they still hold.
  virtual ~FiscalPrinterDetector() = default;
  FiscalPrinterDetector(const FiscalPrinterDetector&) = delete;
  FiscalPrinterDetector& operator=(const FiscalPrinterDetector&) = delete;

  // The active settings of the handle.
  const Settings& settings() const { return settings_; }
  void* handle() const { return handle_; }

  // Never null; the detector keeps ownership.
  virtual FiscalPrinter* fiscalPrinter() = 0;
  virtual void open() = 0;
  virtual void close() = 0;
  virtual bool isOpened() = 0;

 private:
  Settings settings_;
  void* handle_;
};

// Makes a detector for a handle (untyped) and its settings; the caller owns it.
using DetectorFactory = std::function<FiscalPrinterDetector*(void* handle, const Settings& settings)>;

}  // namespace Plix10::FiscalPrinter
