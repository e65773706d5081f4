// The detector of a device kind whose layer is not part of this build. The
// handle can be configured with it (a new handle's default model needs a
// detector), but opening it fails with error 11, as a register of an
// unsupported kind does.
#pragma once

#include <memory>

#include "driver/frame/fiscal_printer_detector.h"
#include "driver/frame/stub_fiscal_printer.h"

namespace Plix10::FiscalPrinter {

// A device object that never connects: every operation answers error 11.
class UnavailableFiscalPrinter : public StubFiscalPrinter {
 public:
  using StubFiscalPrinter::StubFiscalPrinter;

  void close() override {}
  bool isOpened() const override { return false; }
  void readModelFlags(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  Utils::Encodings::Encoding getAttributesEncoding() const override { return Utils::Encodings::Cp866; }
  void init(int model, Ports::AbstractPort* port, const KKTParameter* parameters,
            const unsigned char* guiPattern) override;
  const unsigned char* getGuiParameters() const override { return nullptr; }
  const KKTParameter* getParameters() const override { return nullptr; }
  const char* getGuiPatternQueries() const override { return nullptr; }
  void enableAutoCliche() override {}
  void disableAutoCliche() override {}
  std::wstring getSerialNumber() override { return std::wstring(); }
  int getDeviceModel() override { return 0; }
  Platform getDevicePlatform() override { return Platform50; }
  int getPortType() override { return settings().Port; }
  int getPortSubType() override { return 0; }
};

class UnavailableDetector : public FiscalPrinterDetector {
 public:
  UnavailableDetector(void* handle, const Settings& settings);
  ~UnavailableDetector() override;

  FiscalPrinter* fiscalPrinter() override { return device_.get(); }
  void open() override;  // error 11, empty description
  void close() override {}
  bool isOpened() override { return false; }

  static FiscalPrinterDetector* create(void* handle, const Settings& settings);

 private:
  std::unique_ptr<UnavailableFiscalPrinter> device_;
};

}  // namespace Plix10::FiscalPrinter
