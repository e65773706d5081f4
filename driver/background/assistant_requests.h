// Carries out one request of the assistant program and gives the answer
// text: the nine methods, the driver lock with its checks, and the log of
// every request and answer with the register passwords left out.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <json/value.h>

namespace Plix10::FiscalPrinter {
class FiscalPrinterHandle;
}

namespace Plix10::FiscalPrinter::Assistant {

class AssistantRequests {
 public:
  // `lastPing` is the tick of the last successful lock or "Work" ping; the
  // link's ping watch reads it.
  AssistantRequests(FiscalPrinterHandle& handle, std::atomic<uint32_t>& lastPing)
      : handle_(handle), lastPing_(lastPing) {}

  // The answer as styled JSON with sorted keys and a final line feed; "null"
  // and a line feed for a text that is not JSON; empty for an empty text.
  std::string processRequest(const std::string& text);

  // One info line per member but "Request": "<direction> <name> = <value>",
  // the passwords inside "DriverSettings" emptied.
  static void logJson(const Json::Value& object, const char* direction);

 private:
  Json::Value dispatch(const std::string& method, const Json::Value& request);
  Json::Value getProtocolVersion();
  Json::Value getDriverStatus();
  Json::Value getEnvironmentVariables();
  Json::Value getDriverSettings();
  Json::Value getDeviceStatusVariables();
  Json::Value lockDevice(const Json::Value& request);
  Json::Value unlockDevice();
  Json::Value ping(const Json::Value& request);
  Json::Value printQr(const std::string& message);

  FiscalPrinterHandle& handle_;
  std::atomic<uint32_t>& lastPing_;
};

}  // namespace Plix10::FiscalPrinter::Assistant
