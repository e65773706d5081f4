// The SQLite task queue: tables "tasks" and "status", opened and closed for
// every operation so that the local API, the runner and the cloud workers
// (and another process with the sqlite3 program) can share the file. Times
// are stored as local wall-clock readings "YYYY-MM-DD HH:MM:SS".
//
// The clean-up trigger keeps the file bounded: after each insert, finished
// tasks 10,000 rows or more behind the newest are deleted once their result
// was sent, and finished tasks 100,000 rows behind are deleted even unsent.
#pragma once

#include <filesystem>
#include <memory>

#include "services/platform/time_source.h"
#include "trevo/pkg/tasks/storage.h"

namespace Plix10::Services::Sqlite {
class Connection;
}

namespace Trevo::Storage {

using Plix10::Services::Sqlite::Connection;

class Sqlite3 : public Tasks::Storage {
 public:
  Sqlite3(std::filesystem::path path, std::shared_ptr<Plix10::Services::TimeSource> time);

  Plix10::Services::Error AddTransaction(const Tasks::Transaction& transaction) override;
  Plix10::Services::Result<Tasks::Transaction> GetNextTransaction() override;
  Plix10::Services::Result<int64_t> GetLastTaskServerID() override;
  Plix10::Services::Result<std::vector<Tasks::Task>> GetTasks(int64_t first, int64_t last) override;
  Plix10::Services::Result<std::vector<Tasks::ApiTask>> GetTasksFullInfo(Tasks::PaginationInfo& page) override;
  Plix10::Services::Error SetTaskResult(const Tasks::Task& task, const std::string& status) override;
  Plix10::Services::Result<std::vector<Tasks::TaskResultRecord>> GetUnsentResults(size_t most) override;
  Plix10::Services::Error MarkResultsSent(const std::vector<int64_t>& rowIds) override;

  const std::filesystem::path& path() const { return path_; }

 private:
  Plix10::Services::Result<std::unique_ptr<Connection>> open() const;
  // The local wall-clock reading of now.
  std::string now() const;

  std::filesystem::path path_;
  std::shared_ptr<Plix10::Services::TimeSource> time_;
};

// Opens the queue: creates or upgrades the schema, marks rows with a
// finishing time finished and compacts the file. Faults with "Не удалось
// открыть БД - %v", "Ошибка создания - %v" or "Ошибка оптимизации БД - %v".
std::shared_ptr<Sqlite3> NewSqlite3(
    const std::filesystem::path& path,
    std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime());

// The local wall-clock reading of an RFC 3339 text; an empty text is no
// bound, and an unreadable one is no bound with a warning in the log.
std::optional<std::string> wallBound(const std::string& text, const char* name);

}  // namespace Trevo::Storage
