// The detector of registers that speak protocol 5: builds the port that the
// settings name, wakes the built-in register of certain host terminals,
// probes the register, and makes and starts the protocol-5 device object.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "driver/frame/fiscal_printer_detector.h"
#include "driver/frame/marking_table.h"
#include "driver/ports/abstract_port.h"

namespace Plix10::FiscalPrinter::Quen {

class QuenProtocolDetector : public FiscalPrinterDetector {
 public:
  // The 19-byte probe: a link frame with "test" for channel 0xF7, then six
  // bytes that wake registers listening for another framing.
  static const std::vector<unsigned char> kProbeFrame;
  // The wake-up of one host terminal's built-in register (31 bytes).
  static const std::vector<unsigned char> kWakeUpFrameA;

  // Makes the device object; the default makes a Quen50FiscalPrinter.
  using DeviceFactory =
      std::function<FiscalPrinter*(void* handle, const Settings& settings, const MarkingTable& markingTable)>;
  // Replaces the device factory process-wide; an empty one restores the
  // default. For tests and for the layers that extend the device.
  static void setDeviceFactory(DeviceFactory factory);

  // Makes the device object at once; no input or output happens.
  QuenProtocolDetector(void* handle, const Settings& settings);
  ~QuenProtocolDetector() override;

  static FiscalPrinterDetector* create(void* handle, const Settings& settings);

  FiscalPrinter* fiscalPrinter() override { return device_.get(); }
  // Every failure is thrown, after the detector closed what it opened.
  void open() override;
  void close() override;
  bool isOpened() override { return device_ && device_->isOpened(); }

 private:
  std::unique_ptr<Ports::AbstractPort> makePort() const;
  // One probe or wake-up try: write the bytes, read one; the read result.
  int knock(const std::vector<unsigned char>& frame, unsigned char& answer);
  int wakeUpSerial(const std::vector<int>& speeds, const std::vector<unsigned char>& frame, bool logSpeeds,
                   unsigned char& answer);
  void probe(unsigned char& answer);
  void startDevice();

  std::unique_ptr<Ports::AbstractPort> port_;
  std::unique_ptr<FiscalPrinter> device_;
};

// Binds the protocol-5 detector to the model table's protocol-5 rows, and
// the settings catalogue's secret marks to the handles that no register
// has told yet. Called once when the driver library starts; calling again
// does no harm.
void registerQuenProtocolDetector();

}  // namespace Plix10::FiscalPrinter::Quen
