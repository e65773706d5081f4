// What both remote devices answer without their peer: the values cached by
// the last start-up, no settings tables of their own, and the secret mark of
// device settings taken from the protocol-5 catalogue.
#pragma once

#include <mutex>
#include <string>

#include "driver/frame/base_fiscal_printer.h"
#include "driver/remote/remote_timings.h"

namespace Plix10::FiscalPrinter::Remote {

class RemoteDeviceBase : public BaseFiscalPrinter {
 public:
  RemoteDeviceBase(void* handle, const Settings& settings, const RemoteTimings& timings)
      : BaseFiscalPrinter(handle, settings), timings_(timings) {}

  Utils::Encodings::Encoding getAttributesEncoding() const override { return Utils::Encodings::DevicePageA; }
  const unsigned char* getGuiParameters() const override { return nullptr; }
  const KKTParameter* getParameters() const override { return nullptr; }
  char* getGuiPatternQueries() const override { return nullptr; }
  void enableAutoCliche() override {}
  void disableAutoCliche() override {}
  std::wstring getSerialNumber() override { return serialNumber_; }
  int getDeviceModel() override { return deviceModel_; }
  Platform getDevicePlatform() override { return static_cast<Platform>(devicePlatform_); }
  bool isSecretSetting(int number) const override;

 protected:
  const RemoteTimings& timings() const { return timings_; }
  // The start-up queries: model flags, then the serial number and model.
  void cacheModelFlags(const Utils::Properties& out);
  void cacheIdentity(const Utils::Properties& out);
  // Held for a whole exchange with the peer, reconnects and recovery
  // included, so that two threads on one handle never read each other's answers.
  std::recursive_mutex& exchangeLock() { return exchangeLock_; }

 private:
  RemoteTimings timings_;
  int devicePlatform_ = 0;
  int deviceModel_ = 0;
  std::wstring serialNumber_;
  std::recursive_mutex exchangeLock_;
};

}  // namespace Plix10::FiscalPrinter::Remote
