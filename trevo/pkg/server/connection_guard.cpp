#include "trevo/pkg/server/connection_guard.h"

#include <sys/socket.h>

#include <atomic>
#include <system_error>

namespace Trevo::Server {

namespace {

// The connection that this thread serves (0: none); unique in the process.
thread_local uint64_t currentConnection = 0;
std::atomic<uint64_t> lastConnection{0};

}  // namespace

ConnectionGuard::ConnectionGuard(ConnectionLimits limits) : limits_(limits) {
  watcher_ = std::thread([this] { watchLoop(); });
}

ConnectionGuard::~ConnectionGuard() {
  drain();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  watcher_.join();
}

void ConnectionGuard::run(std::function<void()> work) {
  {
    std::unique_lock lock(mutex_);
    while (running_ >= limits_.maxConnections && !stopping_) {
      cutOldestWaiting();
      changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
    ++running_;
  }
  auto finished = [this] {
    // Notified under the lock: once drain() sees zero, no thread of
    // ours touches this object again.
    std::lock_guard lock(mutex_);
    --running_;
    changed_.notify_all();
  };
  try {
    std::thread([work, finished] {
      work();
      finished();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the connection is served on the accepting
    // thread rather than dropped with its socket open.
    work();
    finished();
  }
}

void ConnectionGuard::drain() {
  std::unique_lock lock(mutex_);
  for (auto& [id, entry] : entries_)
    if (!entry.busy) cut(entry);
  changed_.wait(lock, [&] { return running_ == 0; });
}

void ConnectionGuard::attach(int socket) {
  currentConnection = ++lastConnection;
  std::lock_guard lock(mutex_);
  entries_[currentConnection] = Entry{socket, std::chrono::steady_clock::now(), false, false};
}

void ConnectionGuard::detach() {
  {
    std::lock_guard lock(mutex_);
    entries_.erase(currentConnection);
  }
  currentConnection = 0;
}

void ConnectionGuard::handling(bool busy) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(currentConnection);
  if (found == entries_.end()) return;
  found->second.busy = busy;
  found->second.since = std::chrono::steady_clock::now();
}

size_t ConnectionGuard::connections() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// The socket stays open until its own thread closes it after detach(), so
// the number cut here is never one reused by another connection.
void ConnectionGuard::cut(Entry& entry) {
  if (entry.cut) return;
  ::shutdown(entry.socket, SHUT_RDWR);
  entry.cut = true;
}

void ConnectionGuard::cutOldestWaiting() {
  Entry* oldest = nullptr;
  for (auto& [id, entry] : entries_)
    if (!entry.busy && !entry.cut && (!oldest || entry.since < oldest->since)) oldest = &entry;
  if (oldest) cut(*oldest);
}

void ConnectionGuard::watchLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    changed_.wait_for(lock, std::chrono::milliseconds(250));
    const auto now = std::chrono::steady_clock::now();
    for (auto& [id, entry] : entries_)
      if (!entry.busy && now - entry.since >= limits_.requestDeadline) cut(entry);
  }
}

}  // namespace Trevo::Server
