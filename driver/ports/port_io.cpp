/*
 * Shared plumbing for the ports: a steady clock for measuring deadlines, draining of bytes read
 * ahead, descriptor flags and byte dumps. The helpers keep no state of their own, but
 * ignoreBrokenPipe changes signal handling for the whole process. Read dumps go through
 * logPortDump, which hands the logger a callback instead of a finished title.
 */
#include "driver/ports/port_io.h"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>

#include "driver/logging/logger.h"
#include "driver/platform/system_info.h"
#include "driver/ports/abstract_port.h"

namespace Plix10::Ports {

int64_t monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int takeBuffered(Utils::CmdBuf& buffer, unsigned char* target, int count) {
  if (count <= 0 || buffer.empty()) return 0;
  // With 10 bytes buffered, a count of 4 moves four and keeps six in order; a count of 20 moves
  // ten and empties the buffer, so callers must use the returned number.
  const int taken = std::min(count, static_cast<int>(buffer.size()));
  std::memcpy(target, buffer.constData(), static_cast<size_t>(taken));
  if (taken == static_cast<int>(buffer.size())) {
    buffer.clear();
  } else {
    buffer.remove(0, static_cast<size_t>(taken));
  }
  return taken;
}

std::wstring systemErrorText(int error) { return Utils::OSUtils::errorToString(error); }

bool setNonBlocking(int descriptor, bool nonBlocking) {
  const int flags = fcntl(descriptor, F_GETFL, 0);
  if (flags < 0) return false;
  const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  // When the flag already stands as wanted, the second system call is skipped and this counts as
  // success.
  return wanted == flags || fcntl(descriptor, F_SETFL, wanted) == 0;
}

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

void logPortDump(Logger::Level level, const char* category, const wchar_t* title, const unsigned char* bytes, int count,
                 int total) {
  Logger::instance().lazyDump(
      level, category, [title] { return std::wstring(title); }, bytes, count, total);
}

void logReadDump(const AbstractPort& port, const char* category, const unsigned char* buffer, int count, int size) {
  if (!port.dumpsBytes()) return;
  if (count > 0) {
    logPortDump(Logger::Info, category, L"read:", buffer, count, size);
  } else {
    logPortDump(Logger::Debug, category, L"read:", buffer, 0, size);
  }
}

}  // namespace Plix10::Ports
