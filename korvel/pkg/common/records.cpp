/*
 * Turns status codes, queue states and errors into the values that the interface and the log show,
 * and supplies the template of a new device. The functions share no state, and only
 * FillBlockReason writes to its argument.
 */
#include "korvel/pkg/common/records.h"

#include "services/plix/driver_error.h"

namespace Korvel::Common {

std::string StatusString(int64_t code) {
  switch (code) {
    case StatusWait:
      return "wait";
    case StatusInProgress:
      return "inProgress";
    case StatusReady:
      return "ready";
    case StatusError:
      return "error";
    case StatusInterrupted:
      return "interrupted";
    case StatusBlocked:
      return "blocked";
    case StatusCanceled:
      return "canceled";
    default:
      return "unknown";
  }
}

// The chain stops at the first flag, so a status with both IsFnError and IsPaperError gets
// "fnError". IsBlocked is not consulted.
void FillBlockReason(RequestsQueueStatus& status) {
  if (status.IsFnError)
    status.BlockReason = BlockReasonFnError;
  else if (status.IsPaperError)
    status.BlockReason = BlockReasonPaperError;
  else if (status.IsConnectionError)
    status.BlockReason = BlockReasonConnectionError;
}

// Shows the three error flags and BlockData, which the record's JSON leaves out.
std::string queueStatusText(const RequestsQueueStatus& status) {
  auto flag = [](bool value) { return value ? "true" : "false"; };
  return "number = " + std::to_string(status.Number) + ", ready = " + std::to_string(status.Ready) +
         ", canceled = " + std::to_string(status.Canceled) + ",\nblocked = " + flag(status.IsBlocked) +
         ", uiud = " + status.BlockedUUID + ",\npaper = " + flag(status.IsPaperError) +
         ", fn = " + flag(status.IsFnError) + ", connection = " + flag(status.IsConnectionError) +
         ",\ndata = " + status.BlockData;
}

// ID, Name and the three state flags keep their empty or false defaults. The four UseGlobal flags
// are true, while the device's own values beside them stay empty or false.
Device DefaultDevice() {
  Device device;
  device.connectionSettings.Model = 500;
  device.connectionSettings.Port = "usb";
  device.connectionSettings.Com = "1";
  device.connectionSettings.BaudRate = 1200;
  device.connectionSettings.OfdChannel = "auto";
  device.connectionSettings.UsbDevice = "auto";
  device.otherSettings.UseGlobalScriptsSettings = true;
  device.otherSettings.UseGlobalInvertCashDrawerStatusFlag = true;
  device.otherSettings.UseGlobalAdditionalHeaderLines = true;
  device.otherSettings.UseGlobalAdditionalFooterLines = true;
  return device;
}

// A driver error is looked for first, because the fallback would replace its code with 505. Type
// is 0 in both cases.
Error FromError(const Plix10::Services::Error& error) {
  if (auto driver = Plix10::Services::errorAs<Plix10::Services::Plix::Error>(error))
    return {driver->ErrorCode, driver->ErrorDescription, 0};
  return {505, Plix10::Services::errorText(error), 0};
}

}  // namespace Korvel::Common
