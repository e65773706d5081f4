/*
 * Appends events to a log file and, once the file has reached its size limit, shifts the numbered
 * backups up by one, moves the file to number 1 and opens a new one. The size is checked after
 * each write, so a file can exceed the limit by its last event. Backup numbers are zero-padded to
 * the width of the highest index.
 */
#include "driver/logging/backend/rolling_file_appender.h"

#include <cstdio>

namespace Plix10::LogBackend {

namespace {

uint16_t digitCount(unsigned value) {
  uint16_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

RollingFileAppender::RollingFileAppender(const std::string& name, const std::string& fileName, size_t maxFileSize,
                                         unsigned maxBackupIndex, bool append, mode_t mode, bool cloned,
                                         const std::string& zipThreadName)
    : FileAppender(name, fileName, append, mode, cloned, zipThreadName),
      maxBackupIndex_(maxBackupIndex ? maxBackupIndex : 1),
      maxBackupIndexWidth_(digitCount(maxBackupIndex_)),
      maxFileSize_(maxFileSize) {}

void RollingFileAppender::setMaxBackupIndex(unsigned maxBackups) {
  // Zero is stored as given, unlike in the constructor; rollOver() then still keeps one backup.
  maxBackupIndex_ = maxBackups;
  maxBackupIndexWidth_ = digitCount(maxBackups);
}

std::unique_ptr<Appender> RollingFileAppender::cloneWithNewFileName(const std::string& logId,
                                                                    const std::string& fileName) const {
  return std::make_unique<RollingFileAppender>(cloneName(logId), fileName, maxFileSize_, maxBackupIndex_, append_,
                                               mode_, true, "ROLLZIP");
}

std::string RollingFileAppender::backupName(unsigned index) const {
  std::string digits = std::to_string(index);
  if (digits.size() < maxBackupIndexWidth_) digits.insert(0, maxBackupIndexWidth_ - digits.size(), '0');
  return fileName_ + "." + digits;
}

void RollingFileAppender::_append(const LoggingEvent& event) {
  FileAppender::_append(event);
  if (!file_ || std::fseek(file_, 0, SEEK_END) != 0) return;
  long position = std::ftell(file_);
  // The sign is tested before the cast: a failed ftell gives -1, which as size_t would exceed
  // nearly any limit and force a rollover.
  if (position >= 0 && static_cast<size_t>(position) >= maxFileSize_) rollOver();
}

void RollingFileAppender::rollOver() {
  waitForCompression();
  close();
  // No backups at all would leave the appender without a file for good;
  // one backup is the least that keeps logging going.
  const unsigned last = maxBackupIndex_ ? maxBackupIndex_ : 1;
  std::remove(backupName(last).c_str());
  std::remove((backupName(last) + ".gz").c_str());
  // Runs from the oldest down, so each target name is already free: with last = 3, 2 becomes 3,
  // then 1 becomes 2.
  for (unsigned i = last; i > 1; --i) {
    std::rename((backupName(i - 1) + ".gz").c_str(), (backupName(i) + ".gz").c_str());
    std::rename(backupName(i - 1).c_str(), backupName(i).c_str());
  }
  // Compression starts only if the rename worked; the log file is opened again either way.
  if (std::rename(fileName_.c_str(), backupName(1).c_str()) == 0) zip(backupName(1));
  file_ = openLogFile(fileName_);
}

}  // namespace Plix10::LogBackend
