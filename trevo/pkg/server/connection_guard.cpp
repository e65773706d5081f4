#include "trevo/pkg/server/connection_guard.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace Trevo::Server {

namespace {

// The peer (or the local end) of a socket, the address as cpp-httplib
// reports it on the request.
void endpointOf(int socket, bool peerEnd, std::string& address, int& port)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int got = peerEnd ? ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length)
                            : ::getsockname(socket, reinterpret_cast<sockaddr*>(&peer), &length);
    if (got != 0)
        return;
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

}  // namespace

ConnectionGuard::ConnectionGuard(ConnectionLimits limits) : limits_(limits)
{
    watcher_ = std::thread([this] { watchLoop(); });
}

ConnectionGuard::~ConnectionGuard()
{
    drain();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    watcher_.join();
    for (auto& [socket, entry] : entries_)
        ::close(entry.watch);
}

void ConnectionGuard::listening(int port)
{
    std::lock_guard lock(mutex_);
    port_ = port;
}

void ConnectionGuard::run(std::function<void()> work)
{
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

void ConnectionGuard::drain()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return running_ == 0; });
}

ConnectionGuard::Entry ConnectionGuard::findAccepted() const
{
    Entry found;
    if (port_ < 0)
        return found;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return found;
    while (const dirent* item = ::readdir(folder)) {
        char* end = nullptr;
        const long number = std::strtol(item->d_name, &end, 10);
        if (end == item->d_name || *end != '\0' || number == ::dirfd(folder))
            continue;
        const int socket = static_cast<int>(number);
        struct stat info {};
        if (::fstat(socket, &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        int listens = 0;
        socklen_t size = sizeof listens;
        if (::getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &listens, &size) != 0 || listens)
            continue;
        std::string localAddress;
        int localPort = -1;
        endpointOf(socket, false, localAddress, localPort);
        if (localPort != port_)
            continue;
        Entry entry;
        endpointOf(socket, true, entry.address, entry.port);
        if (entry.port < 0)
            continue;
        bool known = false;
        for (const auto& [id, watched] : entries_)
            known = known || (watched.port == entry.port && watched.address == entry.address);
        if (known)
            continue;
        entry.watch = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
        entry.since = std::chrono::steady_clock::now();
        found = entry;
        break;
    }
    ::closedir(folder);
    return found;
}

void ConnectionGuard::closed(uint64_t connection)
{
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(connection);
    if (found == entries_.end())
        return;
    if (found->second.watch >= 0)
        ::close(found->second.watch);
    entries_.erase(found);
}

void ConnectionGuard::handling(const std::string& address, int port, bool busy)
{
    std::lock_guard lock(mutex_);
    for (auto& [socket, entry] : entries_) {
        if (entry.port == port && entry.address == address) {
            entry.busy = busy;
            entry.since = std::chrono::steady_clock::now();
            return;
        }
    }
}

size_t ConnectionGuard::connections() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void ConnectionGuard::cutOldestWaiting()
{
    Entry* oldest = nullptr;
    for (auto& [socket, entry] : entries_)
        if (!entry.busy && entry.watch >= 0 && (!oldest || entry.since < oldest->since))
            oldest = &entry;
    if (oldest) {
        ::shutdown(oldest->watch, SHUT_RDWR);
        oldest->busy = true;  // cut once; it leaves when its thread ends
    }
}

void ConnectionGuard::watchLoop()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        changed_.wait_for(lock, std::chrono::milliseconds(250));
        const auto now = std::chrono::steady_clock::now();
        for (auto& [socket, entry] : entries_) {
            if (entry.busy || entry.watch < 0 || now - entry.since < limits_.requestDeadline)
                continue;
            ::shutdown(entry.watch, SHUT_RDWR);
            entry.busy = true;
        }
    }
}

}  // namespace Trevo::Server
