// The one implementation of Storage, over one SQLite file. The storage lock
// serialises the operations on the queue, results, blocks, users, client
// addresses, device locks and the reading of the global settings; the
// device operations and the writing of the settings run beside them with
// SQLite's own locking and their transactions.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "korvel/pkg/storage/sqlite_db.h"
#include "korvel/pkg/storage/storage.h"
#include "services/platform/time_source.h"

namespace Korvel::Storage {

using InTransaction = std::function<Error(Connection&)>;

// Runs the body in one transaction: a failing body is rolled back and its
// error returned (or the rollback's), a succeeding one committed. The
// transaction takes the write lock at its start, so that it waits for
// another writer instead of failing half-way.
Error DoInTransaction(Connection& connection, const InTransaction& body);
// Creates the folder with its missing parents; one that exists is fine.
Error MkdirAllSilent(const std::filesystem::path& path, mode_t permissions);
// The schema script on an open connection.
Error createSchema(Connection& connection);

class Sqlite3Storage : public Storage {
 public:
  explicit Sqlite3Storage(std::filesystem::path dbName,
                          std::shared_ptr<Plix10::Services::TimeSource> clock = Plix10::Services::systemTime());

  const std::filesystem::path& dbName() const { return dbName_; }
  // Opens the file and prepares the connection (pragmas, quick check).
  Result<std::unique_ptr<Connection>> open() const;

  Error AddDevice(const Device& device) override;
  Error AddUser(const User& user) override;
  Result<bool> AuthEnabled() override;
  Result<Device> ChangeDevice(const Device& device) override;
  Error Close() override { return {}; }
  Error DeleteDevice(const std::string& id) override;
  Error DeleteDevicePermanently(const std::string& id) override;
  Error DeleteDevices() override;
  Error DeleteUser(const std::string& name) override;
  Result<Device> GetDefaultDevice() override;
  Result<Device> GetDevice(const std::string& id, bool fillGlobals) override;
  Result<std::vector<Device>> GetDevices(bool fillGlobals) override;
  Result<int64_t> GetDevicesCount() override;
  Result<GlobalSettings> GetGlobalSettings() override;
  Result<LastIP> GetLastIP() override;
  Result<std::string> GetLockId(const std::string& deviceId) override;
  TimeWithError GetLockTime(const std::string& deviceId) override;
  Result<std::vector<User>> GetUsers() override;
  Result<int64_t> GetUsersCount() override;
  Result<User> HasUser(const std::string& name) override;
  Error ResetLockId(const std::string& deviceId) override;
  Result<std::string> SetDefaultDevice(const std::string& id) override;
  Result<Device> SetDeviceActivity(const std::string& id, bool active) override;
  Error SetGlobalSettings(const GlobalSettings& settings) override;
  Error SetLockId(const std::string& deviceId, const std::string& lockUuid) override;
  Error UpdateIP(const std::string& name, const std::string& address) override;

  Result<RequestAddResult> AddRequest(const std::string& deviceId, const Request& request) override;
  Error BlockQueueByConnectionError(const std::string& deviceId, const Request& request,
                                    const std::string& data) override;
  Error BlockQueueByFnError(const std::string& deviceId, const Request& request, const std::string& data) override;
  Error BlockQueueByPaperError(const std::string& deviceId, const Request& request, const std::string& data) override;
  Error CancelRequest(const Request& request) override;
  Error CompleteRequestCallback(const Request& request) override;
  Result<Request> FindRequest(const std::string& deviceId, const std::string& uuid) override;
  Error FinishRequest(const Request& request) override;
  Error FinishTask(const Request& request, int64_t taskNumber, int64_t status, const std::string& result) override;
  Error FinishTaskWithError(const Request& request, int64_t taskNumber, int64_t status, int64_t errorCode,
                            const std::string& errorDescription, const std::string& result) override;
  Result<RequestsQueueStatus> GetBlockRecord(const std::string& deviceId) override;
  Result<Request> GetFirstRequest(const std::string& deviceId) override;
  Result<RequestsQueueStatus> GetQueueStatus(const std::string& deviceId) override;
  Result<Request> GetRequest(int64_t number) override;
  Result<RequestResult> GetRequestResult(const Request& request) override;
  Result<Request> GetRequestWithCallback(int64_t number) override;
  Result<std::vector<Request>> GetRequestsWithCallback() override;
  Error StartRequest(const Request& request) override;
  Error UnblockQueue(const std::string& deviceId) override;
  Error UpdateTaskStatus(const Request& request, int64_t taskNumber, int64_t status) override;

 private:
  // The discipline of every operation: the lock where the operation
  // takes it, an opened connection, the body, the connection closed and
  // the lock released on every path. An open failure is returned as it is.
  template <class Body>
  auto withConnection(bool takesLock, Body&& body) -> decltype(body(std::declval<Connection&>())) {
    std::unique_lock lock(lock_, std::defer_lock);
    if (takesLock) lock.lock();
    auto connection = open();
    if (!connection) return connection.error();
    return body(**connection);
  }

  Result<Device> readDevice(Connection& connection, const std::string& id, bool fillGlobals);
  Error blockQueue(const std::string& deviceId, const Request& request, const std::string& data,
                   const char* causeColumn);

 protected:
  // Protected so that tests can hold it and watch who waits.
  std::mutex lock_;

 private:
  const std::filesystem::path dbName_;
  const std::shared_ptr<Plix10::Services::TimeSource> clock_;
};

}  // namespace Korvel::Storage
