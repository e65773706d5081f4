#include "driver/ports/posix_fast_tcp_port.h"

#include <sys/socket.h>

#include <cerrno>
#include <thread>

#include "driver/logging/logger.h"
#include "driver/ports/port_io.h"
#include "driver/utils/exception.h"

namespace Plix10::Ports {

namespace {
constexpr int kReconnectWindow = 10000;
}

PosixFastTcpPort::PosixFastTcpPort(const std::string& tag) : PosixTcpBase(tag, true, L"PosixFastTcpPort") {}

PosixFastTcpPort::~PosixFastTcpPort() { internalClose(); }

void PosixFastTcpPort::open() {
  internalClose();
  setConnectionLost(false);
  purge(false);
  openConnection();
}

int PosixFastTcpPort::read(unsigned char* buffer, int size) { return PosixTcpBase::read(buffer, size); }

int PosixFastTcpPort::write(const unsigned char* data, int size) {
  if (size <= 0) return 0;
  Logger& log = Logger::instance();
  const char* category = tag().c_str();
  bool retried = false;
  int sent = 0;
  while (sent < size) {
    requestQuickAck();
    const ssize_t count = ::send(socketDescriptor(), data + sent, static_cast<size_t>(size - sent), MSG_NOSIGNAL);
    if (count > 0) {
      if (dumpsBytes())
        logPortDump(Logger::Info, category, L"write:", data + sent, static_cast<int>(count), size - sent);
      sent += static_cast<int>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    const int error = count < 0 ? errno : 0;
    log.error(category, L"write error - %d (%ls)", error, systemErrorText(error).c_str());
    // The reconnect's answer does not decide: a send on a port it left
    // closed fails too, and the second failure gives up.
    (void)reconnect();
    if (retried) {
      setConnectionLost();
      return -1;
    }
    // The new connection knows nothing of the bytes the old one took, so the
    // frame goes again from its first byte: a tail alone would reach the
    // register as a broken frame. For the same reason the mark is not
    // cleared by a later partial send: without progress through the frame a
    // cleared mark could reconnect for ever.
    retried = true;
    sent = 0;
  }
  return size;
}

bool PosixFastTcpPort::reconnect() {
  if (!autoReconnect()) {
    Logger::instance().info(tag().c_str(), L"Автоматическое восстановление связи запрещено...");
    internalClose();
    return false;
  }
  const int64_t start = monotonicMs();
  // A wake for close ends the attempts: the owner is taking the port back.
  while (!closeWoken() && monotonicMs() - start < kReconnectWindow) {
    try {
      internalClose();
      std::this_thread::sleep_for(std::chrono::milliseconds(reconnectPause_));
      open();
      applyWaitTimeouts();
      return true;
    } catch (const std::exception&) {
      // The register is not back yet; try again within the window.
    }
  }
  return false;
}

}  // namespace Plix10::Ports
