// Logger categories of the device frame and the layers above it. Classes
// name theirs with a TAG member that refers here, so each text is defined
// once. The ports keep their own ("COM", "TCP", "ICMP", "Bluetooth", "USB").
#pragma once

namespace Plix10::FiscalPrinter::LogCategories {

inline constexpr const char* FiscalPrinter = "FiscalPrinter";
inline constexpr const char* Transport = "Transport";
inline constexpr const char* EthernetOverTransport = "EthernetOverTransport";
inline constexpr const char* DeviceDebug = "DeviceDebug";
inline constexpr const char* Printer = "Printer";
inline constexpr const char* Assistant = "Assistant";

}  // namespace Plix10::FiscalPrinter::LogCategories

// Names of the exchange with the local assistant agent.
namespace Plix10::FiscalPrinter::AssistantNames {

inline constexpr const char* ProtocolVersion = "1.0";
inline constexpr const char* Request = "Request";
inline constexpr const char* Message = "Message";
inline constexpr const char* GetProtocolVer = "GetProtocolVer";
inline constexpr const char* GetDriverStatus = "GetDriverStatus";
inline constexpr const char* GetEnvironmentVariables = "GetEnvironmentVariables";
inline constexpr const char* GetDriverSettings = "GetDriverSettings";
inline constexpr const char* GetDeviceStatusVariables = "GetDeviceStatusVariables";
inline constexpr const char* LockDevice = "LockDevice";
inline constexpr const char* UnlockDevice = "UnlockDevice";
inline constexpr const char* PrintQRCode = "PrintQRCode";
inline constexpr const char* Ping = "Ping";
inline constexpr const char* Category = "Assistant";

}  // namespace Plix10::FiscalPrinter::AssistantNames
