// The records that the web server, its storage and its user tool exchange:
// what clients send and get back over the HTTP interface and what the
// storage reads and writes. Field names follow the interface's JSON and the
// database's columns (see records_json.h and the storage).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "korvel/pkg/common/time_value.h"
#include "services/platform/error.h"

namespace Korvel::Common {

// The error record of the interface.
struct Error {
  int64_t Code = 0;
  std::string Description;
  int64_t Type = 0;  // internal kind, never in JSON
};

struct ErrorResult {
  Error error;
};

// Task status codes, stored in results.status.
enum TaskStatus : int {
  StatusWait = 0,
  StatusInProgress = 1,
  StatusReady = 2,
  StatusError = 3,
  StatusInterrupted = 4,
  StatusBlocked = 5,
  StatusCanceled = 6,
};
// The status text of a code; "unknown" for any other code.
std::string StatusString(int64_t code);

struct TaskResult {
  Error error;
  std::string Status;
  Json::Value Result;  // null when absent
};

struct RequestResult {
  std::vector<TaskResult> Results;
};

struct Callbacks {
  std::optional<std::string> ResultURL;
};

struct Request {
  uint64_t RefID = 0;
  std::string UUID;
  std::optional<Callbacks> callbacks;
  Json::Value RequestBodyJson;  // null when absent or not decodable
  std::string RequestBodyString;
  bool IsReady = false;
  bool IsCanceled = false;
  bool InProgress = false;
  bool CallbackComplete = false;
  RequestResult Result;
  std::string LockUUID;
};

// What the web server posts to a request's callback address.
struct CallbackResult {
  std::string UUID;
  RequestResult result;
};

struct RequestAddResult {
  int64_t Number = 0;
  std::string UUID;
  bool IsBlocked = false;
  std::string BlockedUUID;
  std::string BlockReason;
};

struct RequestsQueueStatus {
  int64_t Number = 0;
  int64_t Ready = 0;
  int64_t Canceled = 0;
  bool IsBlocked = false;
  std::string BlockedUUID;
  std::string BlockReason;
  bool IsPaperError = false;
  bool IsFnError = false;
  bool IsConnectionError = false;
  std::string BlockData;
};

inline constexpr const char* BlockReasonFnError = "fnError";
inline constexpr const char* BlockReasonPaperError = "paperError";
inline constexpr const char* BlockReasonConnectionError = "connectionError";

// The reason of the first flag set, in the order fn, paper, connection; the
// reason stays as it was when none is set.
void FillBlockReason(RequestsQueueStatus& status);
// The four lines that log lines show of a queue status.
std::string queueStatusText(const RequestsQueueStatus& status);

struct ConnectionSettings {
  uint32_t Model = 0;
  std::string AccessPassword;
  std::string UserPassword;
  std::string Port;
  std::string Com;
  uint32_t BaudRate = 0;
  std::string IPAddr;
  uint16_t IPPort = 0;
  std::string MACAddr;
  std::string OfdChannel;
  std::string UsbDevice;
  bool operator==(const ConnectionSettings&) const = default;
};

struct OtherSettings {
  bool UseGlobalScriptsSettings = false;
  std::string ScriptsPath;
  bool UseGlobalInvertCashDrawerStatusFlag = false;
  bool InvertCashDrawerStatusFlag = false;
  bool UseGlobalAdditionalHeaderLines = false;
  std::string AdditionalHeaderLines;
  bool UseGlobalAdditionalFooterLines = false;
  std::string AdditionalFooterLines;
  bool operator==(const OtherSettings&) const = default;
};

struct Device {
  std::string ID;
  std::string Name;
  ConnectionSettings connectionSettings;
  OtherSettings otherSettings;
  bool IsActive = false;
  bool IsDefault = false;
  bool IsLock = false;
  bool operator==(const Device&) const = default;
};

// The template of a new device. Its baud rate (1200) and OFD channel
// ("auto") differ from the database columns' defaults on purpose.
Device DefaultDevice();

struct GlobalSettings {
  std::string ScriptsPath;
  bool InvertCashDrawerStatusFlag = false;
  std::string AdditionalHeaderLines;
  std::string AdditionalFooterLines;
  bool BlockQueueOnPrintErrors = false;
  uint32_t DeleteRequestsAfter = 0;  // minutes
  bool ValidateRequestsOnAdd = false;
  bool operator==(const GlobalSettings&) const = default;
};

// The partial forms in which clients send changes: a field left empty was
// not given.
struct GlobalSettingsVar {
  std::optional<std::string> ScriptsPath;
  std::optional<bool> InvertCashDrawerStatusFlag;
  std::optional<std::string> AdditionalHeaderLines;
  std::optional<std::string> AdditionalFooterLines;
  std::optional<bool> BlockQueueOnPrintErrors;
  std::optional<uint32_t> DeleteRequestsAfter;
  std::optional<bool> ValidateRequestsOnAdd;
};

struct ConnectionSettingsVar {
  std::optional<uint32_t> Model;
  std::optional<std::string> AccessPassword;
  std::optional<std::string> UserPassword;
  std::optional<std::string> Port;
  std::optional<std::string> Com;
  std::optional<uint32_t> BaudRate;
  std::optional<std::string> IPAddr;
  std::optional<uint16_t> IPPort;
  std::optional<std::string> MACAddr;
  std::optional<std::string> OfdChannel;
  std::optional<std::string> UsbDevice;
};

struct OtherSettingsVar {
  std::optional<bool> UseGlobalScriptsSettings;
  std::optional<std::string> ScriptsPath;
  std::optional<bool> UseGlobalInvertCashDrawerStatusFlag;
  std::optional<bool> InvertCashDrawerStatusFlag;
  std::optional<bool> UseGlobalAdditionalHeaderLines;
  std::optional<std::string> AdditionalHeaderLines;
  std::optional<bool> UseGlobalAdditionalFooterLines;
  std::optional<std::string> AdditionalFooterLines;
};

struct DeviceVar {
  std::string ID;  // required
  std::optional<std::string> Name;
  std::optional<ConnectionSettingsVar> connectionSettings;
  std::optional<OtherSettingsVar> otherSettings;
  std::optional<bool> IsActive;
  std::optional<bool> IsDefault;
};

struct DeviceID {
  std::string ID;
};

// A client's device lock or unlock.
struct Lock {
  std::string ID;
  std::string LockUuid;  // required
};

// A user of the web server; never exchanged as JSON.
struct User {
  std::string Name;
  std::string PasswordHash;
  TimeValue AddedAt;
  TimeValue ConnectedAt;
  std::string ActiveIP;
};

// The interface's error record of any error: a driver error keeps its code
// and text, any other error becomes 505 with its text.
Error FromError(const Plix10::Services::Error& error);

}  // namespace Korvel::Common
