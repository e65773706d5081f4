/*
 * Writes each line with its time to the current file and, on the first line of a new local date,
 * closes that file, renames it with the old date and starts a thread that compresses it. The
 * constructor treats a leftover file in the same way, so both run rollOver, then openCurrent, then
 * removeExpired. mutex_ guards the file, its day, the closed flag and the thread list, while
 * compression runs without it. close first bars further lines and then joins the threads.
 */
#include "trevo/pkg/log/daily_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include <zlib.h>

#include "trevo/pkg/log/folder_modes.h"

namespace Trevo::Log {
namespace fs = std::filesystem;

namespace {

std::string lineTime(std::chrono::system_clock::time_point time) {
  const auto seconds = std::chrono::system_clock::to_time_t(time);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[40];
  // Before 1970 the remainder can be negative; it then prints as 000, so the field stays three
  // digits wide.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis < 0 ? 0 : millis));
  return text;
}

// "updater.log" -> ("updater", ".log").
std::pair<std::string, std::string> splitName(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

// Days since the epoch of a "YYYY-MM-DD" text; -1 when it is not one.
long dayNumber(const std::string& day) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The %c must find nothing, so three matches mean the text ends after the day: "2026-1-123" has
  // ten characters but gives four matches and is refused.
  if (day.size() != 10 || std::sscanf(day.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return -1;
  using namespace std::chrono;
  const year_month_day date{year{y}, month{static_cast<unsigned>(m)}, std::chrono::day{static_cast<unsigned>(d)}};
  if (!date.ok()) return -1;
  return sys_days{date}.time_since_epoch().count();
}

}  // namespace

std::string localDay(std::chrono::system_clock::time_point time) {
  const auto seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

bool compressArchive(const fs::path& source) {
  const fs::path target = source.string() + ".gz";
  const fs::path partial = source.string() + ".gz.part";
  std::FILE* in = std::fopen(source.c_str(), "rb");
  if (!in) return false;
  // An archive is as private as the log it was.
  std::error_code removed;
  // openForAppend would add to a leftover of an interrupted run, so that goes first.
  fs::remove(partial, removed);
  const int partialFd = openForAppend(partial);
  gzFile out = partialFd >= 0 ? gzdopen(partialFd, "wb") : nullptr;
  // gzdopen leaves the descriptor open when it fails; once it succeeds, gzclose closes it.
  if (partialFd >= 0 && !out) ::close(partialFd);
  bool ok = out != nullptr;
  char buffer[64 * 1024];
  while (ok) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, in);
    if (got > 0 && gzwrite(out, buffer, static_cast<unsigned>(got)) != static_cast<int>(got)) ok = false;
    if (got < sizeof buffer) {
      ok = ok && !std::ferror(in);
      break;
    }
  }
  std::fclose(in);
  // gzclose writes what zlib still buffers, so a full disk may show only here.
  if (out && gzclose(out) != Z_OK) ok = false;
  if (ok) {
    // The copy reaches the disk before its source goes away.
    const int fd = ::open(partial.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  }
  std::error_code ec;
  if (ok) {
    fs::rename(partial, target, ec);
    ok = !ec;
  }
  if (!ok) {
    fs::remove(partial, ec);
    return false;
  }
  fs::remove(source, ec);
  return true;
}

DailyLog::DailyLog(fs::path folder, std::string fileName, std::shared_ptr<Plix10::Services::TimeSource> time,
                   int keepDays)
    : folder_(std::move(folder)), fileName_(std::move(fileName)), time_(std::move(time)), keepDays_(keepDays) {
  std::lock_guard lock(mutex_);
  const auto today = localDay(time_->now());
  // A file left from an earlier day is archived before today's lines go in.
  std::error_code ec;
  const auto path = currentPath();
  if (fs::exists(path, ec)) {
    const auto written = fs::last_write_time(path, ec);
    if (!ec) {
      const auto writtenAt =
          std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written));
      const auto writtenDay = localDay(writtenAt);
      // Zero-padded dates sort as text: "2026-12-09" is less than "2026-12-17".
      if (writtenDay < today) rollOver(writtenDay);
    }
  }
  day_ = today;
  openCurrent();
  removeExpired(today);
}

DailyLog::~DailyLog() { close(); }

// On failure file_ is null, and write drops lines until the next change of day tries again.
void DailyLog::openCurrent() {
  makeFolders(folder_);
  const int fd = openForAppend(currentPath());
  file_ = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
  if (fd >= 0 && !file_) ::close(fd);
}

void DailyLog::rollOver(const std::string& day) {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  const auto [stem, extension] = splitName(fileName_);
  fs::path archive = folder_ / (stem + "." + day + extension);
  std::error_code ec;
  // Both names are checked, as an earlier archive of that day may be waiting for compression or
  // already done; a second one becomes "updater.2026-12-17-1.log".
  for (int n = 1; fs::exists(archive, ec) || fs::exists(archive.string() + ".gz", ec); ++n)
    archive = folder_ / (stem + "." + day + "-" + std::to_string(n) + extension);
  fs::rename(currentPath(), archive, ec);
  if (ec) return;
  // The thread holds its own copy of the path and uses no member. It stays in the list because
  // destroying an unjoined thread ends the process.
  compressions_.emplace_back([archive] { compressArchive(archive); });
}

void DailyLog::removeExpired(const std::string& today) {
  const long todayNumber = dayNumber(today);
  const auto [stem, extension] = splitName(fileName_);
  const std::string prefix = stem + ".";
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < prefix.size() + 10 || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".gz") != 0) continue;
    // The ten characters after the prefix hold the date, so archives numbered "-1" count too; any
    // other text gives -1 and the file is kept.
    const long archived = dayNumber(name.substr(prefix.size(), 10));
    // With 14 days to keep, an archive 14 days old stays and one of 15 goes.
    if (archived >= 0 && todayNumber - archived > keepDays_) {
      std::error_code removeError;
      fs::remove(it->path(), removeError);
    }
  }
}

void DailyLog::write(Level level, std::string_view message) {
  const auto now = time_->now();
  const auto day = localDay(now);
  std::lock_guard lock(mutex_);
  if (closed_) return;
  if (day != day_) {
    rollOver(day_);
    day_ = day;
    openCurrent();
    removeExpired(day);
  }
  if (!file_) return;
  std::fprintf(file_, "%s %-5s %.*s\n", lineTime(now).c_str(), levelName(level), static_cast<int>(message.size()),
               message.data());
  std::fflush(file_);
}

void DailyLog::flush() {
  std::lock_guard lock(mutex_);
  if (file_) std::fflush(file_);
}

void DailyLog::waitForArchives() {
  std::vector<std::thread> running;
  {
    std::lock_guard lock(mutex_);
    // Taking the list out lets the joins run without the lock, so write is not held up; threads
    // started meanwhile are left for the next call.
    running.swap(compressions_);
  }
  for (auto& thread : running) thread.join();
}

void DailyLog::close() {
  {
    std::lock_guard lock(mutex_);
    // No later write can roll over, so no thread starts after the join below; a second close finds
    // nothing left to do.
    closed_ = true;
    if (file_) {
      std::fflush(file_);
      ::fsync(fileno(file_));
      std::fclose(file_);
      file_ = nullptr;
    }
  }
  waitForArchives();
}

}  // namespace Trevo::Log
