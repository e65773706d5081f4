// The daily log file: the current file keeps the name the program gave it;
// at the day's change it is renamed with its date ("updater.log" becomes
// "updater.2026-12-17.log") and compressed with gzip on a background
// thread, and archives older than the retention are deleted.
#pragma once

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/platform/time_source.h"
#include "trevo/pkg/log/logger.h"

namespace Trevo::Log {

class DailyLog : public Sink {
 public:
  DailyLog(std::filesystem::path folder, std::string fileName,
           std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime(), int keepDays = 14);
  ~DailyLog() override;
  DailyLog(const DailyLog&) = delete;
  DailyLog& operator=(const DailyLog&) = delete;

  void write(Level level, std::string_view message) override;
  void flush() override;
  // Closes the file and waits for the archives being compressed.
  void close() override;

  std::filesystem::path currentPath() const { return folder_ / fileName_; }
  // Waits until every archive started so far is compressed.
  void waitForArchives();

 private:
  void openCurrent();
  void rollOver(const std::string& day);
  void removeExpired(const std::string& today);

  const std::filesystem::path folder_;
  const std::string fileName_;
  const std::shared_ptr<Plix10::Services::TimeSource> time_;
  const int keepDays_;

  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::string day_;  // local date of the lines in the current file
  bool closed_ = false;
  std::vector<std::thread> compressions_;
};

// Compresses source into source + ".gz" (through a temporary name) and only
// then removes source; on a failure source stays as it is.
bool compressArchive(const std::filesystem::path& source);

// The local date "YYYY-MM-DD" of a time point.
std::string localDay(std::chrono::system_clock::time_point time);

}  // namespace Trevo::Log
