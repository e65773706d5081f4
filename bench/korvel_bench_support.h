// A scratch folder for the web server storage's benchmarks, removed when
// the program ends, and direct SQL to fill a database quickly.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "korvel/pkg/storage/sqlite3_storage.h"

namespace KorvelBench {

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name) {
    const char* root = std::getenv("KORVEL_BENCH_DIR");
    path_ = std::filesystem::absolute(root && *root ? root : ".") / ("korvel-bench-" + name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A database made by the schema script, with its storage object.
inline std::unique_ptr<Korvel::Storage::Sqlite3Storage> freshStorage(const std::filesystem::path& file) {
  auto storage = std::make_unique<Korvel::Storage::Sqlite3Storage>(file);
  auto connection = storage->open();
  if (connection) (void)Korvel::Storage::createSchema(**connection);
  return storage;
}

// count finished requests of three tasks each, in one transaction. The
// expiry trigger scans the whole queue at each insert; it is set aside
// while the file is filled and put back after.
inline void addFinishedRequests(Korvel::Storage::Sqlite3Storage& storage, int count, size_t payloadBytes = 64) {
  auto connection = storage.open();
  if (!connection) return;
  (void)(*connection)->script("drop trigger clear_requests");
  const std::string payload(payloadBytes, 'x');
  (void)Korvel::Storage::DoInTransaction(**connection, [&](Korvel::Storage::Connection& tx) {
    for (int i = 0; i < count; ++i) {
      (void)tx.execute(
          "insert into requests (uuid, device_id, data, is_ready, finished_time) "
          "values (?, 'KKT', ?, true, datetime('now', 'localtime'))",
          {"filled-" + std::to_string(i), payload});
      const int64_t id = tx.lastInsertId();
      for (int64_t task = 0; task < 3; ++task)
        (void)tx.execute("insert into results (request_id, number, status, result_data) values (?, ?, 2, ?)",
                         {id, task, payload});
    }
    return Korvel::Storage::Error();
  });
  (void)Korvel::Storage::createSchema(**connection);
}

}  // namespace KorvelBench
