/*
 * Bytes from the socket wait in one fixed buffer between begin_ and end_, and read() hands them on
 * while charging them to the request's budget. awaitRequest() and skipEmptyLine() look into the
 * same buffer first, so a pipelined request is found without a wait on the socket. startRequest()
 * has to precede a request's first read, since left_ starts at zero.
 */
#include "trevo/pkg/server/connection_stream.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace Trevo::Server {

namespace {

// One pointer per thread, so it needs no lock. It does not own the stream and must be reset before
// the stream is destroyed.
thread_local ConnectionStream* current = nullptr;

// On failure ip and port keep what the caller put in them.
void addressOf(int socket, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int got = peer ? ::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length)
                       : ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  if (got != 0) return;
  char host[NI_MAXHOST] = {};
  char service[NI_MAXSERV] = {};
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host;
  port = std::atoi(service);
}

}  // namespace

ConnectionStream* currentStream() { return current; }
void setCurrentStream(ConnectionStream* stream) { current = stream; }

ConnectionStream::ConnectionStream(int socket, std::chrono::milliseconds readTimeout,
                                   std::chrono::milliseconds writeTimeout)
    : socket_(socket), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

bool ConnectionStream::waitFor(short events, std::chrono::milliseconds wait) const {
  pollfd watched{socket_, events, 0};
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // Recomputed after each signal, so interruptions do not lengthen the wait; clamped at 0
    // because a negative time-out makes poll wait forever.
    const int ready = ::poll(&watched, 1, static_cast<int>(std::max<long long>(rest.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

bool ConnectionStream::is_readable() const { return begin_ < end_ || waitFor(POLLIN, readTimeout_); }

bool ConnectionStream::is_writable() const { return waitFor(POLLOUT, writeTimeout_); }

bool ConnectionStream::awaitRequest(std::chrono::milliseconds wait) {
  if (begin_ < end_) return true;
  if (!waitFor(POLLIN, wait)) return false;
  char byte;
  // Readable with nothing to read: the peer has closed its end.
  return ::recv(socket_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// Moves the unread bytes to the front to make room: with begin_ 4095 and end_ 4096, a call for 2
// bytes would otherwise have no space left to receive into.
bool ConnectionStream::buffered(size_t count) {
  if (end_ - begin_ >= count) return true;
  std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  while (end_ < count) {
    if (!waitFor(POLLIN, readTimeout_)) return false;
    ssize_t got;
    while ((got = ::recv(socket_, buffer_ + end_, sizeof buffer_ - end_, 0)) < 0 && errno == EINTR) {
    }
    if (got <= 0) return false;
    end_ += static_cast<size_t>(got);
  }
  return true;
}

bool ConnectionStream::skipEmptyLine() {
  // The second byte is waited for only after a '\r', and nothing is consumed unless both match.
  if (!buffered(1) || buffer_[begin_] != '\r' || !buffered(2) || buffer_[begin_ + 1] != '\n') return false;
  begin_ += 2;
  return true;
}

void ConnectionStream::startRequest(size_t budget) {
  left_ = budget;
  taken_ = 0;
  overBudget_ = false;
  lineEnded_ = false;
  refused_ = false;
  head_.clear();
  recordingHead_ = true;
}

std::string ConnectionStream::takeHead() {
  recordingHead_ = false;
  return std::move(head_);
}

// Replaces what is left of the head's budget rather than adding to it.
void ConnectionStream::allow(size_t budget) { left_ = budget; }

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  if (left_ == 0) {
    overBudget_ = true;
    // The library answers a request line this long 414 once it has ended;
    // as an error it would end the connection without an answer.
    if (!lineEnded_) {
      // Only the first read past the budget gets this 0; the next one fails with -1.
      lineEnded_ = true;
      return 0;
    }
    return -1;
  }
  if (begin_ == end_) {
    if (!is_readable()) return -1;
    ssize_t got;
    while ((got = ::recv(socket_, buffer_, sizeof buffer_, 0)) < 0 && errno == EINTR) {
    }
    if (got <= 0) return got;
    begin_ = 0;
    end_ = static_cast<size_t>(got);
  }
  // With size 100, 40 bytes buffered and 25 left, 25 are given; the other 15 stay buffered.
  const size_t given = std::min({size, end_ - begin_, left_});
  std::memcpy(ptr, buffer_ + begin_, given);
  if (recordingHead_) head_.append(ptr, given);
  if (!lineEnded_ && std::memchr(ptr, '\n', given)) lineEnded_ = true;
  begin_ += given;
  left_ -= given;
  taken_ += given;
  largestRequest_ = std::max(largestRequest_, taken_);
  return static_cast<ssize_t>(given);
}

// May send fewer bytes than asked and returns that count. MSG_NOSIGNAL turns a closed peer into an
// error instead of a SIGPIPE that would end the process.
ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  if (!is_writable()) return -1;
  ssize_t sent;
  while ((sent = ::send(socket_, ptr, size, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  return sent;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const { addressOf(socket_, true, ip, port); }

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const { addressOf(socket_, false, ip, port); }

}  // namespace Trevo::Server
