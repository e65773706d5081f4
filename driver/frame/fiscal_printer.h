// The device interface: every operation that the C interface offers on a
// device is one virtual operation here, and every device implementation
// derives from it. It also keeps what every device object has: its copy of
// the settings, the assistant cache, the table of checked marking codes and
// the advice text for the last error.
#pragma once

#include <string>

#include "driver/frame/assistant_cache.h"
#include "driver/frame/kkt_parameter.h"
#include "driver/frame/marking_table.h"
#include "driver/frame/monitoring_device_data.h"
#include "driver/frame/settings.h"
#include "driver/utils/encodings.h"

namespace Plix10::Utils {
class Properties;
}
namespace Plix10::Ports {
class AbstractPort;
}

namespace Plix10::FiscalPrinter {

using Quen::KKTParameter;

class FiscalPrinter {
 public:
  static const char* const TAG;  // "FiscalPrinter"

  enum Platform { Platform25 = 1, Platform50 = 2 };

  explicit FiscalPrinter(const Settings& settings);
  virtual ~FiscalPrinter();
  FiscalPrinter(const FiscalPrinter&) = delete;
  FiscalPrinter& operator=(const FiscalPrinter&) = delete;

  Settings settings() const { return settings_; }
  AssistantCache& assistantCache() { return assistantCache_; }

  virtual void close() = 0;
  virtual bool isOpened() const = 0;

  // The operations of the uniform form, in declaration order. They read
  // their input and user values, append their results to the output list
  // (emptied by the caller beforehand) and throw Utils::Exception on failure.
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document) \
  virtual void name(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) = 0;
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION

  virtual Utils::Encodings::Encoding getAttributesEncoding() const = 0;
  virtual void init(int model, Ports::AbstractPort* port, const KKTParameter* parameters,
                    const unsigned char* guiPattern) = 0;
  virtual const unsigned char* getGuiParameters() const = 0;
  virtual const KKTParameter* getParameters() const = 0;
  // UTF-8 JSON text describing the pattern registers in a buffer from the C
  // allocator that the caller releases with free(), or null.
  virtual char* getGuiPatternQueries() const = 0;
  // Whether equal receipt items can be merged; the message stays as it is
  // unless a device has something to say.
  virtual bool validateMergePositionsSupport(std::wstring& message, bool merge);
  virtual void checkMergePositionsSupport();
  virtual void enableAutoCliche() = 0;
  virtual void disableAutoCliche() = 0;
  virtual std::wstring getSerialNumber() = 0;
  virtual int getDeviceModel() = 0;
  virtual Platform getDevicePlatform() = 0;
  virtual int getPortType() = 0;
  virtual int getPortSubType() = 0;
  // Writes neither flag here: callers set both to false before asking.
  virtual void getStateForAssistant(bool& shiftOpened, bool& documentOpened);
  virtual Quen::MarkingTable markingTable();
  virtual void setMarkingTable(const Quen::MarkingTable& table);
  virtual bool isDoubtful();
  virtual std::wstring errorRecommendation() const;
  virtual void setErrorRecommendation(const std::wstring& text);
  virtual Monitoring::MonitoringDeviceSettings getMonitoringDeviceSettings();
  // Whether the value of the device setting must stay out of every log (a
  // password); the parameter log asks it for LIBPLIX_PARAM_SETTING_VALUE.
  virtual bool isSecretSetting(int /*number*/) const { return false; }
  // Asked before the handle looks an output value up, so that a device can
  // produce values on demand.
  virtual void readOutputPropertyEvent(int id);
  virtual bool isCertification() = 0;

 protected:
  Quen::MarkingTable& ownMarkingTable() { return markingTable_; }
  // A register that cannot merge items switches merging off for this device
  // object only; the handle keeps what the caller set.
  void disableMergeReceiptItems() { settings_.MergeReceiptItems = 0; }
  // A device that changes a driver setting itself (the baud rate it moved
  // the register to) keeps its copy in step.
  Settings& ownSettings() { return settings_; }

 private:
  Settings settings_;
  AssistantCache assistantCache_;
  Quen::MarkingTable markingTable_;
  std::wstring errorRecommendation_;
};

}  // namespace Plix10::FiscalPrinter
