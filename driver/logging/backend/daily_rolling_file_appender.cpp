#include "driver/logging/backend/daily_rolling_file_appender.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <iostream>

namespace Plix10::LogBackend {

namespace {

// "<base>.YYYY-MM-DD" or "<base>.YYYY-MM-DD.gz": only such names are ours.
// A mere "contains the base name" would also delete other files of the log
// folder, such as "notes-plix10.log" or the live file of another appender
// whose name contains ours, once they are older than the days to keep.
bool isOwnArchive(const std::string& entry, const std::string& base) {
  if (entry.compare(0, base.size() + 1, base + ".") != 0) return false;
  std::string rest = entry.substr(base.size() + 1);
  if (rest.size() != 10 && !(rest.size() == 13 && rest.compare(10, 3, ".gz") == 0)) return false;
  for (size_t i = 0; i < 10; ++i) {
    bool dash = i == 4 || i == 7;
    if (dash ? rest[i] != '-' : !std::isdigit(static_cast<unsigned char>(rest[i]))) return false;
  }
  return true;
}

bool sameDay(const std::tm& a, const std::tm& b) {
  return a.tm_mday == b.tm_mday && a.tm_mon == b.tm_mon && a.tm_year == b.tm_year;
}

}  // namespace

DailyRollingFileAppender::DailyRollingFileAppender(const std::string& name, const std::string& fileName,
                                                   unsigned maxDaysToKeep, bool append, mode_t mode, bool cloned,
                                                   const std::string& zipThreadName)
    : FileAppender(name, fileName, append, mode, cloned, zipThreadName),
      maxDaysToKeep_(maxDaysToKeep ? maxDaysToKeep : maxDaysToKeepDefault) {
  // A file left from an earlier day is rolled under that day's date.
  struct stat status;
  std::time_t since = stat(fileName_.c_str(), &status) == 0 ? status.st_mtime : std::time(nullptr);
  localtime_r(&since, &logsTime_);
}

std::unique_ptr<Appender> DailyRollingFileAppender::cloneWithNewFileName(const std::string& logId,
                                                                         const std::string& fileName) const {
  return std::make_unique<DailyRollingFileAppender>(cloneName(logId), fileName, maxDaysToKeep_, append_, mode_, true,
                                                    "DAILZIP");
}

void DailyRollingFileAppender::_append(const LoggingEvent& event) {
  // The clock now, not the event's stamp: the first line after midnight rolls.
  // The day can only change with the second, so the calendar is read once
  // a second, not for every line.
  std::time_t now = std::time(nullptr);
  if (now != checkedSecond_) {
    std::tm today{};
    if (localtime_r(&now, &today)) {
      if (!sameDay(today, logsTime_)) {
        rollOver();
        logsTime_ = today;
      }
      checkedSecond_ = now;
    }
  }
  FileAppender::_append(event);
}

void DailyRollingFileAppender::rollOver() {
  waitForCompression();
  if (file_ && std::fclose(file_) != 0) std::cerr << "Error closing file " << fileName_ << std::endl;
  file_ = nullptr;

  char date[32];
  std::snprintf(date, sizeof(date), ".%d-%02d-%02d", logsTime_.tm_year + 1900, logsTime_.tm_mon + 1, logsTime_.tm_mday);
  const std::string rolledName = fileName_ + date;
  const bool renamed = std::rename(fileName_.c_str(), rolledName.c_str()) == 0;
  zip(rolledName);
  if (!renamed) std::cerr << "Error renaming file " << fileName_ << " to " << rolledName << std::endl;

  file_ = openLogFile(fileName_);
  if (!file_) std::cerr << "Error opening file " << fileName_ << std::endl;

  deleteOldArchives();
}

void DailyRollingFileAppender::deleteOldArchives() {
  // 0 days would delete every archive at once; it means the default instead.
  const unsigned days = maxDaysToKeep_ ? maxDaysToKeep_ : maxDaysToKeepDefault;
  const std::time_t limit = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  const size_t slash = fileName_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : fileName_.substr(0, slash);
  const std::string base = slash == std::string::npos ? fileName_ : fileName_.substr(slash + 1);

  dirent** entries = nullptr;
  int count = scandir(folder.c_str(), &entries, nullptr, alphasort);
  if (count < 0) return;
  for (int i = 0; i < count; ++i) {
    const std::string entry = entries[i]->d_name;
    free(entries[i]);
    if (!isOwnArchive(entry, base)) continue;
    const std::string path = folder + "/" + entry;
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    if (status.st_mtime < limit) std::remove(path.c_str());
  }
  free(entries);
}

}  // namespace Plix10::LogBackend
