// A file appender that starts a new file when the local date changes, keeps
// the old one as "<file>.YYYY-MM-DD.gz" and deletes its archives older than
// the days to keep.
#pragma once

#include <ctime>

#include "driver/logging/backend/file_appender.h"

namespace Plix10::LogBackend {

class DailyRollingFileAppender : public FileAppender {
 public:
  static constexpr unsigned maxDaysToKeepDefault = 30;

  DailyRollingFileAppender(const std::string& name, const std::string& fileName,
                           unsigned maxDaysToKeep = maxDaysToKeepDefault, bool append = true, mode_t mode = 0644,
                           bool cloned = false, const std::string& zipThreadName = "DAILZIP");

  void setMaxDaysToKeep(unsigned days) { maxDaysToKeep_ = days; }
  unsigned getMaxDaysToKeep() const { return maxDaysToKeep_; }
  virtual void rollOver();

  std::unique_ptr<Appender> cloneWithNewFileName(const std::string& logId, const std::string& fileName) const override;

 protected:
  void _append(const LoggingEvent& event) override;

 private:
  void deleteOldArchives();

  unsigned maxDaysToKeep_;
  std::tm logsTime_{};              // the date of the current file
  std::time_t checkedSecond_ = -1;  // the last second whose date was compared
};

}  // namespace Plix10::LogBackend
