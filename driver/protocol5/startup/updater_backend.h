// What the online updater's worker asks of the device it serves: a
// description of the register for the update server, an installation of the
// cached firmware, and the lock-out of other threads while it installs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Plix10::FiscalPrinter::Quen {

class IUpdaterBackend {
 public:
  struct DeviceInfo {
    std::wstring deviceID;  // stays empty
    std::wstring serialNumber;
    std::optional<int32_t> platform;
    std::optional<int32_t> model;
    std::wstring name;
    std::wstring release;  // stays empty
    std::wstring app;
    std::wstring boot;
    std::wstring scripts;
    std::wstring controlUnitVersion;
  };

  // False when the device did not answer; fields read before stay filled.
  virtual bool fillDeviceInfo(DeviceInfo& info) = 0;
  // Installs the cached firmware now; refusals and failures leave as
  // driver errors.
  virtual void forceUpdate() = 0;
  // While not 0, only that thread talks to the register.
  virtual void setUpdateTID(long threadId) = 0;

 protected:
  ~IUpdaterBackend() = default;
};

}  // namespace Plix10::FiscalPrinter::Quen
