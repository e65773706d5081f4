// The web server's storage, as the server, its device workers and the
// user tool see it. Every operation opens the database file, does its work
// (writes inside one transaction) and closes the file again; nothing stays
// open between calls, so two processes can share the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korvel/pkg/common/records.h"
#include "services/platform/error.h"

namespace Korvel::Storage {

using Common::Device;
using Common::GlobalSettings;
using Common::Request;
using Common::RequestAddResult;
using Common::RequestResult;
using Common::RequestsQueueStatus;
using Common::TimeValue;
using Common::User;
using Plix10::Services::Error;
using Plix10::Services::Result;

// The address a user last connected from, and when.
struct LastIP {
  std::string address;
  TimeValue time;
};

// A time that comes with its error: on failure the time is the current one.
struct TimeWithError {
  TimeValue time;
  Error error;
};

class Storage {
 public:
  virtual ~Storage() = default;

  virtual Error AddDevice(const Device& device) = 0;
  virtual Result<RequestAddResult> AddRequest(const std::string& deviceId, const Request& request) = 0;
  virtual Error AddUser(const User& user) = 0;
  virtual Result<bool> AuthEnabled() = 0;
  virtual Error BlockQueueByConnectionError(const std::string& deviceId, const Request& request,
                                            const std::string& data) = 0;
  virtual Error BlockQueueByFnError(const std::string& deviceId, const Request& request, const std::string& data) = 0;
  virtual Error BlockQueueByPaperError(const std::string& deviceId, const Request& request,
                                       const std::string& data) = 0;
  virtual Error CancelRequest(const Request& request) = 0;
  virtual Result<Device> ChangeDevice(const Device& device) = 0;
  virtual Error Close() = 0;
  virtual Error CompleteRequestCallback(const Request& request) = 0;
  virtual Error DeleteDevice(const std::string& id) = 0;
  virtual Error DeleteDevicePermanently(const std::string& id) = 0;
  virtual Error DeleteDevices() = 0;
  virtual Error DeleteUser(const std::string& name) = 0;
  virtual Result<Request> FindRequest(const std::string& deviceId, const std::string& uuid) = 0;
  virtual Error FinishRequest(const Request& request) = 0;
  virtual Error FinishTask(const Request& request, int64_t taskNumber, int64_t status, const std::string& result) = 0;
  virtual Error FinishTaskWithError(const Request& request, int64_t taskNumber, int64_t status, int64_t errorCode,
                                    const std::string& errorDescription, const std::string& result) = 0;
  // Only the block part of the queue status; the counts stay 0.
  virtual Result<RequestsQueueStatus> GetBlockRecord(const std::string& deviceId) = 0;
  virtual Result<Device> GetDefaultDevice() = 0;
  virtual Result<Device> GetDevice(const std::string& id, bool fillGlobals) = 0;
  virtual Result<std::vector<Device>> GetDevices(bool fillGlobals) = 0;
  virtual Result<int64_t> GetDevicesCount() = 0;
  // The oldest waiting request of the device; the database's no-row
  // error when there is none.
  virtual Result<Request> GetFirstRequest(const std::string& deviceId) = 0;
  virtual Result<GlobalSettings> GetGlobalSettings() = 0;
  virtual Result<LastIP> GetLastIP() = 0;
  virtual Result<std::string> GetLockId(const std::string& deviceId) = 0;
  virtual TimeWithError GetLockTime(const std::string& deviceId) = 0;
  virtual Result<RequestsQueueStatus> GetQueueStatus(const std::string& deviceId) = 0;
  virtual Result<Request> GetRequest(int64_t number) = 0;
  virtual Result<RequestResult> GetRequestResult(const Request& request) = 0;
  virtual Result<Request> GetRequestWithCallback(int64_t number) = 0;
  virtual Result<std::vector<Request>> GetRequestsWithCallback() = 0;
  virtual Result<std::vector<User>> GetUsers() = 0;
  virtual Result<int64_t> GetUsersCount() = 0;
  virtual Result<User> HasUser(const std::string& name) = 0;
  virtual Error ResetLockId(const std::string& deviceId) = 0;
  // The id of the default device before the change ("" when none).
  virtual Result<std::string> SetDefaultDevice(const std::string& id) = 0;
  virtual Result<Device> SetDeviceActivity(const std::string& id, bool active) = 0;
  virtual Error SetGlobalSettings(const GlobalSettings& settings) = 0;
  virtual Error SetLockId(const std::string& deviceId, const std::string& lockUuid) = 0;
  virtual Error StartRequest(const Request& request) = 0;
  virtual Error UnblockQueue(const std::string& deviceId) = 0;
  virtual Error UpdateIP(const std::string& name, const std::string& address) = 0;
  virtual Error UpdateTaskStatus(const Request& request, int64_t taskNumber, int64_t status) = 0;
};

}  // namespace Korvel::Storage
