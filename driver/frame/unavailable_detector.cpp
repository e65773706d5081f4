/*
 * Lets a detector and its device object be created normally, while open, init and readModelFlags
 * each throw error 11 with an empty description.
 */
#include "driver/frame/unavailable_detector.h"

#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter {

void UnavailableFiscalPrinter::readModelFlags(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) {
  throw Utils::Exception(11, L"");
}

void UnavailableFiscalPrinter::init(int, Ports::AbstractPort*, const KKTParameter*, const unsigned char*) {
  throw Utils::Exception(11, L"");
}

UnavailableDetector::UnavailableDetector(void* handle, const Settings& settings)
    : FiscalPrinterDetector(handle, settings), device_(std::make_unique<UnavailableFiscalPrinter>(handle, settings)) {}

UnavailableDetector::~UnavailableDetector() {
  if (device_) device_->close();
}

void UnavailableDetector::open() { throw Utils::Exception(11, L""); }

// Returns a bare pointer to a new object, so whoever receives it must take over deleting it.
FiscalPrinterDetector* UnavailableDetector::create(void* handle, const Settings& settings) {
  return new UnavailableDetector(handle, settings);
}

}  // namespace Plix10::FiscalPrinter
