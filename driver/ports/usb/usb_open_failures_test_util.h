// The open failures that come from the device itself, whatever connector
// handed it over: each row scripts the device and names the line and code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver/ports/usb/android_usb_port.h"
#include "driver/ports/usb/fake_usb_device_test_util.h"
#include "driver/utils/exception.h"

namespace Plix10::Ports::Testing {

struct DeviceOpenFailure {
  const char* name;
  std::function<void(FakeUsbDevice&)> script;
  std::wstring line;
  int code;
};

inline std::vector<DeviceOpenFailure> deviceOpenFailures() {
  return {
      {"context not created", [](FakeUsbDevice& d) { d.initResult = -99; },
       L"Ошибка инициализации libusb [" + usbErrorText(-99) + L"]", 4},
      {"no device for the descriptor", [](FakeUsbDevice& d) { d.deviceFound = false; },
       L"Не удалось найти устройство 2912:FFFF", 4},
      // The text is the one of the code the call returned, never of success.
      {"handle not opened", [](FakeUsbDevice& d) { d.openResult = -3; },
       L"Не удалось открыть устройство 2912:FFFF (" + usbErrorText(-3) + L")", 4},
      {"kernel driver kept",
       [](FakeUsbDevice& d) {
         d.kernelDriver[0] = 1;
         d.detachResult = -6;
       },
       L"Не удалось отключить драйвер ядра [" + usbErrorText(-6) + L"]", 3},
      {"no configuration readable",
       [](FakeUsbDevice& d) {
         d.activeConfigResult = -5;
         d.configs = {{-1, {}}, {-4, {}}};
       },
       L"Не удалось получить настройку usb-порта [" + usbErrorText(-4) + L"]", 4},
      {"no data interface", [](FakeUsbDevice& d) { d.configs[0].second.interfaces.pop_back(); },
       L"Не удалось обнаружить endpoint-ы", 4},
      {"data interface without OUT endpoint",
       [](FakeUsbDevice& d) {
         d.configs[0].second.interfaces[1].altSettings[0].endpoints = {0x81, 0x82};
       },
       L"Не удалось обнаружить endpoint-ы", 4},
      {"data interface without endpoints",
       [](FakeUsbDevice& d) { d.configs[0].second.interfaces[1].altSettings[0].endpoints = {}; },
       L"Не удалось обнаружить endpoint-ы", 4},
      {"interface not claimed", [](FakeUsbDevice& d) { d.claimResult = -6; },
       L"Не удалось захватить интерфейс usb-устройства [" + usbErrorText(-6) + L"]", 3},
  };
}

// The code open threw (its description must be empty), 0 when it worked.
inline int openErrorCode(AbstractPort& port) {
  try {
    port.open();
    return 0;
  } catch (const Utils::Exception& e) {
    return e.description().empty() ? e.code() : -1000;
  }
}

}  // namespace Plix10::Ports::Testing
