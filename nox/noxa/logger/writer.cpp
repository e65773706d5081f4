/*
 * Provides the simple log destinations: standard error, one that drops its lines, and one that
 * keeps them in memory. The first two have no state and are handed out as single shared instances;
 * the memory writer guards its state with a mutex.
 */
#include "nox/noxa/logger/writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Nox::Logging {
namespace {

class StandardError : public Writer {
 public:
  Error write(std::string_view line) override {
    // One write(2) per line and no stdio buffer, so nothing is lost when
    // the process ends right after a fatal line.
    while (!line.empty()) {
      const ssize_t written = ::write(2, line.data(), line.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return Plix10::Services::newError(std::string("write /dev/stderr: ") + std::strerror(errno));
      }
      // A short write leaves a rest, which the next round sends.
      line.remove_prefix(static_cast<size_t>(written));
    }
    return {};
  }
};

class Discard : public Writer {
 public:
  Error write(std::string_view) override { return {}; }
};

}  // namespace

std::shared_ptr<Writer> standardErrorWriter() {
  static const std::shared_ptr<Writer> writer = std::make_shared<StandardError>();
  return writer;
}

std::shared_ptr<Writer> discardWriter() {
  static const std::shared_ptr<Writer> writer = std::make_shared<Discard>();
  return writer;
}

Error MemoryWriter::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  // Stores a copy, since the view may point into a buffer that is gone after the call.
  lines_.emplace_back(line);
  return {};
}

Error MemoryWriter::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  return {};
}

// Returns a copy made under the lock, so the caller can go through it while other threads write.
std::vector<std::string> MemoryWriter::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool MemoryWriter::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace Nox::Logging
