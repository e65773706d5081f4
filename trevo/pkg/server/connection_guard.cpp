#include "trevo/pkg/server/connection_guard.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace Trevo::Server {

namespace {

// The peer (or the local end) of a socket, the address as cpp-httplib
// reports it on the request.
void endpointOf(int socket, bool peerEnd, std::string& address, int& port) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  const int got = peerEnd ? ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length)
                          : ::getsockname(socket, reinterpret_cast<sockaddr*>(&peer), &length);
  if (got != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (peer.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&peer);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  address = text;
}

// The inode of the socket that the entry of /proc/self/fd names, or 0.
unsigned long socketInode(const char* name) {
  char link[64] = {};
  const std::string path = std::string("/proc/self/fd/") + name;
  const ssize_t size = ::readlink(path.c_str(), link, sizeof link - 1);
  if (size <= 0 || std::strncmp(link, "socket:[", 8) != 0) return 0;
  return std::strtoul(link + 8, nullptr, 10);
}

// The inodes of this machine's TCP connections (not listeners) whose local
// port is the given one.
std::set<unsigned long> connectedInodes(int port) {
  std::set<unsigned long> inodes;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
      unsigned long inode = 0;
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
        continue;
      const auto colon = local.rfind(':');
      if (colon == std::string::npos || state == "0A" || inode == 0) continue;
      if (std::strtol(local.c_str() + colon + 1, nullptr, 16) == port) inodes.insert(inode);
    }
  }
  return inodes;
}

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
  for (auto& [socket, entry] : entries_) ::close(entry.watch);
}

void ConnectionGuard::listening(int port) {
  std::lock_guard lock(mutex_);
  port_ = port;
}

void ConnectionGuard::run(std::function<void()> work) {
  uint64_t id = 0;
  {
    std::unique_lock lock(mutex_);
    while (running_ >= limits_.maxConnections && !stopping_) {
      cutOldestWaiting();
      changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
    ++running_;
    // The accepting thread calls here right after accept(): the new
    // socket is open and no watched connection has its peer yet.
    Entry entry = findAccepted();
    if (entry.watch >= 0) {
      id = ++nextId_;
      entries_[id] = entry;
    }
  }
  auto finished = [this, id] {
    closed(id);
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
  changed_.wait(lock, [&] { return running_ == 0; });
}

ConnectionGuard::Entry ConnectionGuard::findAccepted() const {
  // Only the kernel's tables and the links of /proc/self/fd are read to
  // find it: the other sockets of the process belong to other threads,
  // which may close them at any moment, and are never touched.
  Entry found;
  if (port_ < 0) return found;
  std::set<unsigned long> candidates = connectedInodes(port_);
  for (const auto& [id, watched] : entries_) candidates.erase(watched.inode);
  if (candidates.empty()) return found;
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return found;
  while (const dirent* item = ::readdir(folder)) {
    char* end = nullptr;
    const long number = std::strtol(item->d_name, &end, 10);
    if (end == item->d_name || *end != '\0') continue;
    const unsigned long inode = socketInode(item->d_name);
    if (inode == 0 || !candidates.count(inode)) continue;
    const int socket = static_cast<int>(number);
    found.watch = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
    found.inode = inode;
    endpointOf(socket, true, found.address, found.port);
    found.since = std::chrono::steady_clock::now();
    break;
  }
  ::closedir(folder);
  return found;
}

void ConnectionGuard::closed(uint64_t connection) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(connection);
  if (found == entries_.end()) return;
  if (found->second.watch >= 0) ::close(found->second.watch);
  entries_.erase(found);
}

void ConnectionGuard::handling(const std::string& address, int port, bool busy) {
  std::lock_guard lock(mutex_);
  for (auto& [socket, entry] : entries_) {
    if (entry.port == port && entry.address == address) {
      entry.busy = busy;
      entry.since = std::chrono::steady_clock::now();
      return;
    }
  }
}

size_t ConnectionGuard::connections() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void ConnectionGuard::cutOldestWaiting() {
  Entry* oldest = nullptr;
  for (auto& [socket, entry] : entries_)
    if (!entry.busy && entry.watch >= 0 && (!oldest || entry.since < oldest->since)) oldest = &entry;
  if (oldest) {
    ::shutdown(oldest->watch, SHUT_RDWR);
    oldest->busy = true;  // cut once; it leaves when its thread ends
  }
}

void ConnectionGuard::watchLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    changed_.wait_for(lock, std::chrono::milliseconds(250));
    const auto now = std::chrono::steady_clock::now();
    for (auto& [socket, entry] : entries_) {
      if (entry.busy || entry.watch < 0 || now - entry.since < limits_.requestDeadline) continue;
      ::shutdown(entry.watch, SHUT_RDWR);
      entry.busy = true;
    }
  }
}

}  // namespace Trevo::Server
