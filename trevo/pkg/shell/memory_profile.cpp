/*
 * Copies the process's memory status into a new, time-stamped file under the log folder. Failures
 * are logged and answered with an empty path, so a caller need not handle exceptions for them;
 * running out of free numbers gives the empty path without a log line.
 */
#include "trevo/pkg/shell/memory_profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#include "trevo/pkg/log/folder_modes.h"
#include "trevo/pkg/log/logger.h"

namespace Trevo::Shell {
namespace fs = std::filesystem;

namespace {

// Local time, through localtime_r because localtime shares one static buffer between threads.
std::string stamp(std::chrono::system_clock::time_point time) {
  const auto seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
  return text;
}

}  // namespace

fs::path SaveMemoryProfile(const std::string& serviceType, const fs::path& logFolder,
                           const std::shared_ptr<Plix10::Services::TimeSource>& time, const fs::path& statusFile) {
  const fs::path folder = logFolder / "pprof";
  if (!Log::makeFolders(folder)) {
    Log::error("ERROR: Не могу создать каталог для pprof!");
    return {};
  }
  const std::string base = serviceType + "_pprof_" + stamp(time->now()) + "_";
  for (int n = 0; n < 100; ++n) {
    const fs::path file = folder / (base + std::to_string(n));
    // O_EXCL: a file of that name that appeared meanwhile is never overwritten.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      // Only a taken name moves on to the next number; any other error would meet the next name as
      // well.
      if (errno == EEXIST) continue;
      Log::error(std::string("ERROR: Не могу создать профиль памяти: open ") + file.string() + ": " +
                 std::strerror(errno));
      return {};
    }
    std::ifstream status(statusFile, std::ios::binary);
    // Files under /proc report a size of 0, so the text is read to its end and not by size.
    std::string text((std::istreambuf_iterator<char>(status)), std::istreambuf_iterator<char>());
    // The iterators read the buffer directly and leave the stream's state alone, so this tells
    // whether the file could be opened.
    const bool written = status.good() || status.eof()
                             ? ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())
                             : false;
    ::close(fd);
    if (!written || text.empty()) {
      Log::error("ERROR: Не могу создать профиль памяти: " + statusFile.string() + " не прочитан");
      return {};
    }
    return file;
  }
  return {};
}

}  // namespace Trevo::Shell
