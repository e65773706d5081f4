// A file appender that starts a new file when the file reaches a size and
// keeps numbered, compressed backups: "<file>.1.gz" is the newest.
#pragma once

#include <cstdint>

#include "driver/logging/backend/file_appender.h"

namespace Plix10::LogBackend {

class RollingFileAppender : public FileAppender {
 public:
  RollingFileAppender(const std::string& name, const std::string& fileName, size_t maxFileSize = 10 * 1024 * 1024,
                      unsigned maxBackupIndex = 1, bool append = true, mode_t mode = 0644, bool cloned = false,
                      const std::string& zipThreadName = "ROLLZIP");

  void setMaxBackupIndex(unsigned maxBackups);
  unsigned getMaxBackupIndex() const { return maxBackupIndex_; }
  void setMaximumFileSize(size_t maxFileSize) { maxFileSize_ = maxFileSize; }
  size_t getMaxFileSize() const { return maxFileSize_; }
  virtual void rollOver();

  std::unique_ptr<Appender> cloneWithNewFileName(const std::string& logId, const std::string& fileName) const override;

 protected:
  void _append(const LoggingEvent& event) override;

 private:
  std::string backupName(unsigned index) const;

  unsigned maxBackupIndex_;
  uint16_t maxBackupIndexWidth_;
  size_t maxFileSize_;
};

}  // namespace Plix10::LogBackend
