/*
 * Appends log lines to one file and moves it aside under a timestamped name when the next line
 * would not fit. A write opens the file if needed, rotates if it must and then writes, all under
 * mutex_, which guards fd_ and size_. Opening and rotating also post a request, guarded by
 * millMutex_, to a background thread that scans the folder, prunes old backups and compresses the
 * rest. Its passes run without either mutex and use just the constant members, so writers needn't
 * wait for them.
 */
#include "nox/noxa/logger/rotating_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <zlib.h>

namespace Nox::Logging {
namespace {

using Plix10::Services::newError;

// Fixed widths make a stamp 23 characters long for a four-digit year, and names then sort in time
// order. backupTime parses the same layout, so the two must change together.
constexpr const char* kBackupTimeFormat = "%04d-%02u-%02uT%02d-%02d-%02d.%03d";

std::string systemError(const std::string& operation, const std::filesystem::path& path) {
  return operation + " " + path.string() + ": " + std::strerror(errno);
}

// The rotation time in a backup's name, if the name is one of ours.
std::optional<std::chrono::system_clock::time_point> backupTime(const std::string& name, const std::string& prefix,
                                                                const std::string& extension) {
  std::string rest;
  if (!name.starts_with(prefix)) return std::nullopt;
  if (name.ends_with(extension + ".gz"))
    rest = name.substr(prefix.size(), name.size() - prefix.size() - extension.size() - 3);
  else if (name.ends_with(extension))
    rest = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
  else
    return std::nullopt;
  int y, mo, d, h, mi, s, ms;
  char tail;
  // The length test refuses unpadded fields that sscanf would accept, such as 2026-1-2, and %c
  // raises the count to 8 if text follows the milliseconds.
  if (rest.size() != 23 ||
      std::sscanf(rest.c_str(), "%4d-%2d-%2dT%2d-%2d-%2d.%3d%c", &y, &mo, &d, &h, &mi, &s, &ms, &tail) != 7)
    return std::nullopt;
  using namespace std::chrono;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!date.ok()) return std::nullopt;
  return time_point_cast<system_clock::duration>(sys_days{date} + hours{h} + minutes{mi} + seconds{s} +
                                                 milliseconds{ms});
}

// Writes src compressed to dst; dst stays only when it is complete and
// closed, and src is removed only then, so a failure keeps every line.
bool compressFile(const std::filesystem::path& src, const std::filesystem::path& dst) {
  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info {};
  ::fstat(in, &info);
  gzFile out = gzopen(dst.c_str(), "wb");
  bool ok = out != nullptr;
  char buffer[64 * 1024];
  while (ok) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = gzwrite(out, buffer, static_cast<unsigned>(got)) == got;
  }
  ::close(in);
  // gzclose flushes what zlib still buffers, so a full disk may show up only here; its result
  // counts as much as the writes'.
  if (out != nullptr && gzclose(out) != Z_OK) ok = false;
  std::error_code ignored;
  if (!ok) {
    // Only a copy this call began is ours to take away: whatever stood
    // at that name before (a folder, someone's file) stays.
    if (out != nullptr) std::filesystem::remove(dst, ignored);
    return false;
  }
  ::chmod(dst.c_str(), info.st_mode & 07777);
  std::filesystem::remove(src, ignored);
  return true;
}

}  // namespace

RotatingFileWriter::RotatingFileWriter(std::filesystem::path file, RotationLimits limits,
                                       std::shared_ptr<Plix10::Services::TimeSource> time)
    : file_(std::move(file)), limits_(limits), time_(std::move(time)) {}

RotatingFileWriter::~RotatingFileWriter() {
  {
    // The flag changes under the mutex so that the thread can't miss it between testing its
    // condition and going to sleep. The join must come before the members are destroyed, since
    // millLoop uses them.
    std::lock_guard lock(millMutex_);
    stopping_ = true;
    millChanged_.notify_all();
  }
  if (mill_.joinable()) mill_.join();
  closeFile();
}

std::filesystem::path RotatingFileWriter::backupName(const std::filesystem::path& file,
                                                     std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto sinceEpoch = time.time_since_epoch();
  // floor keeps the time of day from going negative for times before 1970.
  const auto day = floor<days>(sinceEpoch);
  const year_month_day date{sys_days{day}};
  const hh_mm_ss clock{floor<milliseconds>(sinceEpoch - day)};
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, kBackupTimeFormat, static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return file.parent_path() / (file.stem().string() + "-" + stamp + file.extension().string());
}

Error RotatingFileWriter::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  const auto length = static_cast<int64_t>(line.size());
  // Such a line would not fit even an empty file, so it is refused before anything is opened or
  // rotated. With a limit of 20, 20 bytes pass and 21 fail.
  if (length > limits_.maxSizeBytes)
    return newError("write length " + std::to_string(length) + " exceeds maximum file size " +
                    std::to_string(limits_.maxSizeBytes));
  if (fd_ < 0) {
    if (auto error = openExistingOrNew(line.size())) return error;
  }
  // With 14 bytes in the file, 14 more and a limit of 20, the sum of 28 sends the whole line to a
  // new file.
  if (size_ + length > limits_.maxSizeBytes) {
    if (auto error = rotateLocked()) return error;
  }
  while (!line.empty()) {
    const ssize_t written = ::write(fd_, line.data(), line.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return newError(systemError("write", file_));
    }
    // One call may take just part of the line, so size_ counts the bytes really written, even if a
    // later round fails.
    size_ += written;
    line.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

Error RotatingFileWriter::openExistingOrNew(size_t writeLength) {
  // Asking here, and not just at a rotation, tidies backups left by an earlier run even if this
  // one never fills the file.
  requestMill();
  struct stat info {};
  if (::stat(file_.c_str(), &info) != 0) return openNew();
  // Reaching the limit is enough here: 15 bytes on disk plus 5 with a limit of 20 rotates, while
  // write lets an open file fill to exactly 20.
  if (info.st_size + static_cast<int64_t>(writeLength) >= limits_.maxSizeBytes) return rotateLocked();
  const int fd = ::open(file_.c_str(), O_APPEND | O_WRONLY | O_CLOEXEC);
  if (fd < 0) return openNew();  // unreadable: start afresh, keeping the old file as a backup
  fd_ = fd;
  size_ = info.st_size;
  return {};
}

// Callers come here with fd_ already closed, since it is overwritten. On failure it stays -1, so
// the next write starts again from openExistingOrNew.
Error RotatingFileWriter::openNew() {
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  if (error) return newError("can't make directories for new logfile: " + error.message());
  mode_t mode = 0600;
  struct stat info {};
  if (::stat(file_.c_str(), &info) == 0) {
    // The new file inherits the old one's permission bits, less the umask; 0600 is for when there
    // was no file.
    mode = info.st_mode & 07777;
    const auto backup = backupName(file_, time_->now());
    if (::rename(file_.c_str(), backup.c_str()) != 0)
      return newError("can't rename log file: " + std::string(std::strerror(errno)));
  }
  const int fd = ::open(file_.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return newError("can't open new logfile: " + std::string(std::strerror(errno)));
  fd_ = fd;
  size_ = 0;
  return {};
}

// Needs mutex_ held. The request follows the rename so that the pass it starts finds the new
// backup.
Error RotatingFileWriter::rotateLocked() {
  closeFile();
  if (auto error = openNew()) return error;
  requestMill();
  return {};
}

Error RotatingFileWriter::rotate() {
  std::lock_guard lock(mutex_);
  return rotateLocked();
}

Error RotatingFileWriter::close() {
  std::lock_guard lock(mutex_);
  closeFile();
  return {};
}

void RotatingFileWriter::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Runs with mutex_ held, so the lock order is mutex_ before millMutex_. Requests made before the
// thread wakes merge into one pass.
void RotatingFileWriter::requestMill() {
  std::lock_guard lock(millMutex_);
  millRequested_ = true;
  if (!mill_.joinable()) mill_ = std::thread([this] { millLoop(); });
  millChanged_.notify_all();
}

void RotatingFileWriter::waitIdle() {
  std::unique_lock lock(millMutex_);
  millChanged_.wait(lock, [this] { return !millRequested_ && !millBusy_; });
}

void RotatingFileWriter::millLoop() {
  std::unique_lock lock(millMutex_);
  for (;;) {
    millChanged_.wait(lock, [this] { return millRequested_ || stopping_; });
    // A request still pending at shutdown is served before the thread ends.
    if (!millRequested_ && stopping_) return;
    // Cleared before the pass, so a request made while it runs causes another and a backup made
    // after the scan isn't missed.
    millRequested_ = false;
    millBusy_ = true;
    lock.unlock();
    millOnce();
    lock.lock();
    millBusy_ = false;
    millChanged_.notify_all();
  }
}

// Prunes before compressing, so no work goes into a backup about to be deleted. Failures are
// passed over; what is left is found by the next pass's scan.
void RotatingFileWriter::millOnce() {
  const std::string prefix = file_.stem().string() + "-";
  const std::string extension = file_.extension().string();
  struct Backup {
    std::filesystem::path path;
    std::chrono::system_clock::time_point time;
    bool compressed;
  };
  std::vector<Backup> backups;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (const auto time = backupTime(name, prefix, extension))
      backups.push_back({entry.path(), *time, name.ends_with(".gz")});
  }
  std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) { return a.time > b.time; });

  std::vector<Backup> remove, remaining;
  if (limits_.maxBackups > 0 && static_cast<size_t>(limits_.maxBackups) < backups.size()) {
    // A backup and its compressed copy count once.
    std::vector<std::string> preserved;
    // Goes from newest to oldest, so once preserved outgrows the maximum the rest are removed:
    // with a maximum of 3 and five distinct backups, the last two go.
    for (const auto& backup : backups) {
      std::string base = backup.path.string();
      if (backup.compressed) base.resize(base.size() - 3);
      if (std::find(preserved.begin(), preserved.end(), base) == preserved.end()) preserved.push_back(base);
      (preserved.size() > static_cast<size_t>(limits_.maxBackups) ? remove : remaining).push_back(backup);
    }
    backups = std::move(remaining);
    // A moved-from vector has no promised content, so it is emptied before the age check fills it
    // again.
    remaining.clear();
  }
  if (limits_.maxAgeDays > 0) {
    const auto cutoff = time_->now() - std::chrono::hours(24) * limits_.maxAgeDays;
    for (const auto& backup : backups) (backup.time < cutoff ? remove : remaining).push_back(backup);
    backups = std::move(remaining);
  }
  for (const auto& backup : remove) std::filesystem::remove(backup.path, error);
  if (limits_.compress)
    for (const auto& backup : backups)
      if (!backup.compressed) compressFile(backup.path, backup.path.string() + ".gz");
}

}  // namespace Nox::Logging
