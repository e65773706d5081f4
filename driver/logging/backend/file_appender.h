// The appender that writes log lines into a file, flushing after every line
// so that a log survives a crash of the host. Files that the rolling kinds
// roll are compressed into "<file>.gz" on a thread of their own, one at a
// time per appender; the process joins every compression still running
// when it exits.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/logging/backend/appender.h"

namespace Plix10::LogBackend {

class FileAppender : public Appender {
 public:
  FileAppender(const std::string& name, const std::string& fileName, bool append = true, mode_t mode = 0644,
               bool cloned = false, const std::string& zipThreadName = "LOGZIP");
  // Around a stream that is already open: no file name, nothing to roll or
  // compress; `close` closes the stream.
  FileAppender(const std::string& name, FILE* stream, bool cloned = false);
  ~FileAppender() override;

  bool reopen() override;
  void close() override;
  void setAppend(bool append) { append_ = append; }
  bool getAppend() const { return append_; }
  void setMode(mode_t mode) { mode_ = mode; }
  mode_t getMode() const { return mode_; }
  std::string fileName() const { return fileName_; }
  bool isOpen() const { return file_ != nullptr; }

  std::unique_ptr<Appender> clone(const std::string& logId) const override;
  virtual std::unique_ptr<Appender> cloneWithNewFileName(const std::string& logId, const std::string& fileName) const;

  // Compresses the file into "<file>.gz" in the background and deletes it
  // once the gzip copy is complete; waits for the previous run first. A
  // process that exits meanwhile waits for the run, so no archive is cut.
  void zip(const std::string& file);
  // Waits until the compression in progress, if any, has finished.
  void waitForCompression();

 protected:
  void _append(const LoggingEvent& event) override;
  std::string cloneName(const std::string& logId) const { return getName() + "#" + logId; }

  std::string fileName_;
  FILE* file_ = nullptr;
  bool append_;
  mode_t mode_;
  std::string zipThreadName_;

 private:
  bool compresses_ = true;  // false for the appender made around a stream
  // The compression in progress (0: none). The compressor never writes log
  // lines, so a roll may wait for it while the logger's lock is held.
  uint64_t compression_ = 0;
};

// The log file opened for appending (and reading), created owner-only when
// it does not exist; null when it cannot be opened.
FILE* openLogFile(const std::string& fileName);

// gzip of `source` into `target`; true only when every byte was written and
// the gzip file was closed cleanly. A failed target is removed.
bool compressLogFile(const std::string& source, const std::string& target);

}  // namespace Plix10::LogBackend
