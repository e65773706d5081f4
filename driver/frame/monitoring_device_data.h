// The record of device data that the handle collects after a successful open
// for the monitoring report. The collector that sends it lives with the
// device start-up services; the handle only fills the record.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

namespace Plix10::Monitoring {

// What a device adds about its own use of the driver's features.
struct MonitoringDeviceSettings {
  int32_t electronically = 0;
  bool mergeAll = false;
  bool mergeMarks = false;
  bool autoMeasurementUnit = false;
  bool autoTimeSync = false;
  bool nonFiscal = false;
  bool receiptSize = false;
  std::map<int, std::wstring> deviceSettings;
};

struct MonitoringDeviceData {
  // A fixed width: a channel number read from elsewhere may lie outside the
  // list, and channelToString answers it as "unknown".
  enum Channel : int { Usb = 0, ComRs232 = 1, ComUsb = 2, ComBt = 3, Tcp = 4, Bt = 5, ComRdp = 6, Remote = 7 };

  std::string serialNumber;  // UTF-8
  int32_t model = 0;
  int32_t settingsModel = 0;
  int platform = 0;  // FiscalPrinter::Platform
  Channel channel = ComRs232;
  time_t startTime = 0;
  bool doubtful = false;
  MonitoringDeviceSettings settings;
};

// The report's text of a channel.
const char* channelToString(MonitoringDeviceData::Channel channel);
// The channel of a device by its port: type 0 serial, 1 USB, 2 TCP/IP,
// 3 Bluetooth; a serial port's subtype tells what carries it.
MonitoringDeviceData::Channel channelOfPort(int portType, int portSubType);

}  // namespace Plix10::Monitoring
