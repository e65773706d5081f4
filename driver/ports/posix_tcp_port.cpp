/*
 * Runs a TCP client connection: openConnection finds the address and connects under a deadline,
 * and read gathers chunks in received_ until it has the size asked for, the time is up or the
 * connection fails. Another thread can reach a waiting port in two ways. wakeForClose sets a mark
 * that holds until close, with a pipe to end a wait in progress, while interruptIdleWait raises an
 * eventfd that one wait takes. Neither closes the socket, which is left to the port's user. Once
 * connectionLost_ is set, reads no longer touch the socket until an open clears it.
 */
#include "driver/ports/posix_tcp_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "driver/logging/logger.h"
#include "driver/ports/port_io.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::Ports {

namespace {

constexpr int kReceiveChunk = 256;

// Failures of the open share this one code and an empty description; the details go to the log
// alone.
Utils::Exception noConnection() { return Utils::Exception(kErrorNoConnection, L""); }

// Relies on the read end being non-blocking: the loop ends when the empty pipe makes read fail,
// where a blocking end would hang here.
void emptyPipe(int readEnd) {
  char drained[64];
  while (::read(readEnd, drained, sizeof(drained)) > 0) {
  }
}

}  // namespace

PosixTcpBase::PosixTcpBase(const std::string& tag, bool fast, const wchar_t* className)
    : TcpPort(tag), fast_(fast), className_(className), interruptFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  ignoreBrokenPipe();
  int ends[2];
  // If the pipe cannot be made, both ends stay -1 and the port still works, but a wake is then
  // noticed only between waits, by its mark.
  if (!fast_ && pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = ends[0];
    wakeWrite_ = ends[1];
  }
}

PosixTcpBase::~PosixTcpBase() {
  releaseSocket();
  if (interruptFd_ != -1) ::close(interruptFd_);
  if (wakeRead_ != -1) ::close(wakeRead_);
  if (wakeWrite_ != -1) ::close(wakeWrite_);
}

// Clears the mark but leaves the bytes in the pipe; the next wokenForClose, at the start of an
// open, empties them.
void PosixTcpBase::close() {
  internalClose();
  closeWoken_ = false;
}

void PosixTcpBase::wakeForClose() {
  // The mark first: a user between two waits finds it at its next one, and
  // one inside a wait is ended by the signal.
  closeWoken_ = true;
  if (wakeWrite_ == -1) return;
  const ssize_t written = ::write(wakeWrite_, "end", 3);
  (void)written;  // a full pipe is still signalled
}

// While the mark holds, the pipe is left full on purpose, so that each later poll on it returns at
// once too.
bool PosixTcpBase::wokenForClose() {
  if (closeWoken_) return true;
  if (wakeRead_ != -1) emptyPipe(wakeRead_);
  return false;
}

void PosixTcpBase::interruptIdleWait() {
  if (interruptFd_ == -1) return;
  const uint64_t one = 1;
  const ssize_t written = ::write(interruptFd_, &one, sizeof(one));
  (void)written;  // a full counter is still signalled
}

// Leaves received_ out of account, so a caller has to ask hasBufferedInput first. A failed poll
// other than EINTR also gives true, so that the read meets the error. When data and an
// interruption come together the data wins and the interruption stays pending.
bool PosixTcpBase::waitReadable(int ms) {
  const int descriptor = socket_.load();
  if (descriptor == -1 || connectionLost_) return true;  // the read reports it
  pollfd waits[2] = {{descriptor, POLLIN, 0}, {interruptFd_, POLLIN, 0}};
  const int ready = ::poll(waits, 2, ms);
  if (ready < 0) return errno != EINTR;
  if (ready == 0) return false;
  if (waits[0].revents) return true;  // data, a hang-up or an error
  takeInterruption();
  return false;
}

// Reading an eventfd returns its whole count and resets it to 0, so three interruptions given
// before this call are taken as one.
bool PosixTcpBase::takeInterruption() {
  uint64_t count = 0;
  return interruptFd_ != -1 && ::read(interruptFd_, &count, sizeof(count)) == static_cast<ssize_t>(sizeof(count));
}

void PosixTcpBase::releaseSocket() {
  // Only the port's user closes it (see wakeForClose), so no thread can be
  // waiting on this descriptor now.
  const int descriptor = socket_.exchange(-1);
  if (descriptor != -1) ::close(descriptor);
}

// Logged under TAG and without asking logOn(), so the line appears even with the port's log
// switched off.
void PosixTcpBase::internalClose() {
  Logger::instance().debug(TAG, L"Close [%ls]", className_);
  releaseSocket();
}

void PosixTcpBase::requestQuickAck() const {
  const int descriptor = socket_.load();
  if (descriptor == -1) return;
  int on = 1;
  setsockopt(descriptor, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof(on));
}

void PosixTcpBase::applyWaitTimeouts() {
  const int descriptor = socket_.load();
  if (descriptor == -1) return;
  const int milliseconds = std::max(timeout(), 0);
  // 1500 ms becomes 1 s and 500000 µs. A zero value means no limit to the socket; read takes its
  // own limit from poll.
  timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
  setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
}

// Drops only what the port has already taken in; bytes still in the socket come with the next
// read.
void PosixTcpBase::purge(bool) { received_.clear(); }

int PosixTcpBase::localPort() const {
  const int descriptor = socket_.load();
  if (descriptor == -1) return -1;
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) != 0) return -1;
  return ntohs(local.sin_port);
}

void PosixTcpBase::openConnection() {
  Logger& log = Logger::instance();
  const char* category = tag().c_str();

  // A wake for close before or during the lookup, which nothing can cut
  // short, ends the open before it connects.
  auto endIfWoken = [&] {
    if (!wokenForClose()) return;
    log.error(category, L"Подключение прервано");
    throw noConnection();
  };
  // With no wake standing, this call also empties the pipe of a signal left from before the last
  // close.
  endIfWoken();

  // The address: dotted text as it is, else the resolver's first IPv4 answer.
  const std::string hostText = Utils::Encodings::to_char(host(), Utils::Encodings::Utf8);
  std::optional<in_addr> address;
  in_addr parsed{};
  if (inet_pton(AF_INET, hostText.c_str(), &parsed) == 1) {
    address = parsed;
  } else if (const int code = resolver_(hostText, address); code != 0) {
    if (logOn())
      log.error(category, L"getaddrinfo error %d (%ls)", code,
                Utils::Encodings::utf8_to_wstr(gai_strerror(code)).c_str());
    throw noConnection();
  }
  endIfWoken();
  // A lookup can succeed and still bring no IPv4 address.
  if (!address) throw noConnection();

  char dotted[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &*address, dotted, sizeof(dotted));
  if (logOn()) log.info(category, L"try %ls:%d...", Utils::Encodings::utf8_to_wstr(dotted).c_str(), port());

  const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) {
    const int error = errno;
    if (logOn()) log.error(category, L"socket error %d (%ls)", error, systemErrorText(error).c_str());
    throw noConnection();
  }
  // Stored before the connect so that fail() can release it. isOpened() is therefore already true
  // while the connect is under way.
  socket_.store(descriptor);
  setNonBlocking(descriptor, true);
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_addr = *address;
  destination.sin_port = htons(static_cast<uint16_t>(port()));
  log.debug(TAG, L"Open [%ls]", className_);

  auto fail = [this]() {
    releaseSocket();
    return noConnection();
  };

  if (::connect(descriptor, reinterpret_cast<sockaddr*>(&destination), sizeof(destination)) != 0) {
    if (errno != EINPROGRESS) throw fail();

    // A fixed end time keeps repeated waits from stretching the limit: with 300 ms allowed and a
    // stale signal after 100, the next poll gets 200. The clamp to 0 below matters because poll
    // takes a negative time as no limit.
    const int64_t deadline = monotonicMs() + connectionTimeout();
    for (;;) {
      pollfd waits[2] = {{descriptor, POLLOUT, 0}, {wakeRead_, POLLIN, 0}};
      const int count = wakeRead_ >= 0 ? 2 : 1;
      const int ready = ::poll(waits, count, static_cast<int>(std::max<int64_t>(deadline - monotonicMs(), 0)));
      const int waitError = errno;
      if (ready == 0 || (ready < 0 && waitError == EINTR)) {
        if (fast_) log.error(category, L"connect error %d (%ls)", waitError, systemErrorText(waitError).c_str());
        throw fail();
      }
      if (ready < 0) {
        if (logOn()) log.error(category, L"select error %d (%ls)", waitError, systemErrorText(waitError).c_str());
        throw fail();
      }
      if (count == 2 && (waits[1].revents & POLLIN)) {
        if (wokenForClose()) {
          log.error(category, L"Подключение прервано");
          throw fail();
        }
        // The pipe has just been emptied, so the next poll really waits for the socket again.
        if (!waits[0].revents) continue;  // a signal a close already answered
      }
      break;
    }
    // A writable socket only means that the connect has finished. SO_ERROR tells how, for example
    // with ECONNREFUSED.
    int pending = 0;
    socklen_t length = sizeof(pending);
    if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) {
      const int error = errno;
      if (logOn()) log.error(category, L"getsockopt error %d (%ls)", error, systemErrorText(error).c_str());
      throw fail();
    }
    if (pending != 0) {
      if (logOn()) log.error(category, L"getsockopt error %d (%ls)", pending, systemErrorText(pending).c_str());
      throw fail();
    }
  }
  // Back to blocking, because PosixTcpPort::write calls send without polling first; the send
  // timeout below, when set, bounds that call.
  setNonBlocking(descriptor, false);
  if (sendTimeout() > 0) {
    timeval bound{sendTimeout() / 1000, (sendTimeout() % 1000) * 1000};
    setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof(bound));
  }
  applyWaitTimeouts();
}

// Gives the size asked for, fewer bytes or 0 when time runs out, and -1 on failure. After a loss
// the plain port first hands out what is buffered, while the fast one fails at once. With "abcdef"
// sent and the peer closed, plain reads of 2, 16 and 1 give 2, 4 and -1.
int PosixTcpBase::read(unsigned char* buffer, int size) {
  Logger& log = Logger::instance();
  const char* category = tag().c_str();
  if (connectionLost_ && (fast_ || received_.empty())) return -1;
  if (size <= 0) return 0;
  int result = takeBuffered(received_, buffer, size);
  if (connectionLost_ || !isOpened()) return result;

  const int missing = size - result;
  const int64_t start = monotonicMs();
  bool receiveEnded = false;
  // When bytes are missing, the first take has emptied received_, so its size counts new arrivals
  // only: a read of 7 with 3 buffered waits for 4.
  while (static_cast<int>(received_.size()) < missing) {
    // The owner wants the port back: the connection counts as gone, and the
    // owner closes the port once this thread has stopped.
    if (closeWoken_) {
      if (logOn()) log.error(category, L"Подключение прервано");
      connectionLost_ = true;
      return -1;
    }
    const int64_t left = timeout() - (monotonicMs() - start);
    if (left <= 0) break;
    const int descriptor = socket_.load();
    const int interruptFd = returnIfNoData() ? interruptFd_ : -1;
    // poll skips negative descriptors, so a missing pipe or an unwatched eventfd needs no shorter
    // array.
    pollfd waits[3] = {{descriptor, POLLIN, 0}, {wakeRead_, POLLIN, 0}, {interruptFd, POLLIN, 0}};
    // The acknowledgement mode lasts until the kernel drops it, so it is
    // asked for where the answer is waited for, not on every read.
    if (fast_) requestQuickAck();
    const int ready = ::poll(waits, 3, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (waits[1].revents & POLLIN) {
      (void)wokenForClose();
      continue;  // the top of the loop tells a wake from a signal already answered
    }
    // As poll would skip a descriptor of -1 and merely wait, a closed socket is turned into EBADF
    // here.
    const bool badDescriptor = descriptor == -1 || (waits[0].revents & POLLNVAL);
    if (ready < 0 || badDescriptor) {
      const int error = ready < 0 ? errno : EBADF;
      if (logOn()) {
        log.error(category, fast_ ? L"read error - %d (%ls)" : L"read select error - %d (%ls)", error,
                  systemErrorText(error).c_str());
      }
      connectionLost_ = true;
      return -1;
    }
    if (ready == 0) continue;
    // The interruption is taken before the socket is looked at, so it is used up even when data
    // came with it, and that data is then read as usual.
    if ((waits[2].revents & POLLIN) && takeInterruption() && !(waits[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      break;  // someone needs the port: the idle look ends as if nothing came
    }
    if (!(waits[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;

    unsigned char chunk[kReceiveChunk];
    const ssize_t count = ::recv(descriptor, chunk, sizeof(chunk), 0);
    if (count > 0) {
      // A chunk may hold more than was asked for: if 12 bytes arrive for a read of 5, the other 7
      // wait in received_.
      received_.append(chunk, static_cast<size_t>(count));
      if (logOn() && dumpsBytes()) logPortDump(Logger::Info, category, L"add:", chunk, static_cast<int>(count), -1);
      continue;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // An orderly close marks the connection lost on both kinds of port, a receive error only on
    // the fast one. The plain port logs the error and leaves the connection as it was, so its next
    // read asks the socket again.
    if (count == 0 || fast_) {
      if (isOpened() && logOn()) log.error(category, L"connection lost");
      if (isOpened()) connectionLost_ = true;
    } else if (logOn()) {
      const int error = errno;
      log.error(category, L"read select error - %d (%ls)", error, systemErrorText(error).c_str());
    }
    receiveEnded = true;
    break;
  }
  // The plain port fails here only if this call has no byte to give; otherwise it returns what it
  // has.
  if (receiveEnded && (fast_ || (received_.empty() && result == 0))) return -1;

  result += takeBuffered(received_, buffer + result, missing);
  if (logOn()) logReadDump(*this, category, buffer, result, size);
  return result;
}

PosixTcpPort::PosixTcpPort(const std::string& tag) : PosixTcpBase(tag, false, L"PosixTcpPort") {}

// Closes here so that the close is logged; the base destructor then finds the socket already
// released.
PosixTcpPort::~PosixTcpPort() { PosixTcpBase::internalClose(); }

int PosixTcpPort::maxSocket() const { return std::max({socketDescriptor(), wakeReadEnd(), wakeWriteEnd()}); }

void PosixTcpPort::open() {
  // Calls internalClose and not close, which would clear the mark: a wake given earlier must still
  // end this open.
  internalClose();
  setConnectionLost(false);
  // Bytes of the old connection must not be read as the start of the new one's.
  purge(false);
  openConnection();
}

int PosixTcpPort::write(const unsigned char* data, int size) {
  if (size <= 0) return 0;
  Logger& log = Logger::instance();
  const char* category = tag().c_str();
  int sent = 0;
  while (sent < size) {
    // send may take only part of the data, so the loop goes on from sent. MSG_NOSIGNAL turns a
    // broken connection into an error instead of a SIGPIPE.
    const ssize_t count = ::send(socketDescriptor(), data + sent, static_cast<size_t>(size - sent), MSG_NOSIGNAL);
    if (count > 0) {
      if (isLog() && dumpsBytes())
        logPortDump(Logger::Info, category, L"write:", data + sent, static_cast<int>(count), size - sent);
      sent += static_cast<int>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    const int error = count < 0 ? errno : 0;
    if (isLog()) log.error(category, L"write error - %d (%ls)", error, systemErrorText(error).c_str());
    // Part of the message may already be out, so the connection is given up rather than used
    // further; this includes a send that ran out of time.
    setConnectionLost();
    return -1;
  }
  return size;
}

}  // namespace Plix10::Ports
