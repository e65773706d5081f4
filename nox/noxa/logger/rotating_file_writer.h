// A log file rotated by size: when a write would take the file past its
// limit, the file becomes a backup named with the rotation's UTC time and a
// new file starts. Backups are compressed with gzip and pruned by count and
// age in the writer's own background thread, never in the writing thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "nox/noxa/logger/writer.h"
#include "services/platform/time_source.h"

namespace Nox::Logging {

struct RotationLimits {
  int64_t maxSizeBytes = 50LL * 1024 * 1024;
  int maxBackups = 10;  // 0: keep every backup
  int maxAgeDays = 30;  // 0: keep backups of any age
  bool compress = true;
};

class RotatingFileWriter : public Writer {
 public:
  RotatingFileWriter(std::filesystem::path file, RotationLimits limits,
                     std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime());
  ~RotatingFileWriter() override;
  RotatingFileWriter(const RotatingFileWriter&) = delete;
  RotatingFileWriter& operator=(const RotatingFileWriter&) = delete;

  Error write(std::string_view line) override;
  bool closable() const override { return true; }
  Error close() override;
  // Moves the current file to a backup now.
  Error rotate();
  // Blocks until the background compression and pruning asked so far are
  // done (for tests and for an orderly stop).
  void waitIdle();

  // "name-2006-01-02T15-04-05.000.ext" for a rotation at that time.
  static std::filesystem::path backupName(const std::filesystem::path& file,
                                          std::chrono::system_clock::time_point time);

 private:
  Error openExistingOrNew(size_t writeLength);
  Error openNew();
  Error rotateLocked();
  void requestMill();
  void millLoop();
  void millOnce();
  void closeFile();

  const std::filesystem::path file_;
  const RotationLimits limits_;
  const std::shared_ptr<Plix10::Services::TimeSource> time_;

  std::mutex mutex_;
  int fd_ = -1;
  int64_t size_ = 0;

  std::mutex millMutex_;
  std::condition_variable millChanged_;
  bool millRequested_ = false;
  bool millBusy_ = false;
  bool stopping_ = false;
  std::thread mill_;
};

}  // namespace Nox::Logging
