/*
 * Maps a device's port to its monitoring channel and a channel to the report's text.
 */
#include "driver/frame/monitoring_device_data.h"

namespace Plix10::Monitoring {

const char* channelToString(MonitoringDeviceData::Channel channel) {
  // Indexed by the Channel value, so the order must follow the enum: Tcp is 4 and gives "tcp".
  static constexpr const char* kTexts[] = {"usb", "com_rs232", "com_usb", "com_bt", "tcp", "bt", "com_rdp", "remote"};
  int index = static_cast<int>(channel);
  return index >= 0 && index < 8 ? kTexts[index] : "unknown";
}

// The subtype counts only when the port type is not 1, 2 or 3: type 0 with subtype 3 gives ComRdp,
// with subtype 2 ComRs232.
MonitoringDeviceData::Channel channelOfPort(int portType, int portSubType) {
  switch (portType) {
    case 1:
      return MonitoringDeviceData::Usb;
    case 2:
      return MonitoringDeviceData::Tcp;
    case 3:
      return MonitoringDeviceData::Bt;
    default:
      break;
  }
  switch (portSubType) {
    case 0:
      return MonitoringDeviceData::ComUsb;
    case 1:
      return MonitoringDeviceData::ComBt;
    case 3:
      return MonitoringDeviceData::ComRdp;
    default:
      return MonitoringDeviceData::ComRs232;
  }
}

}  // namespace Plix10::Monitoring
