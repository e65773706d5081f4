// The fake peers of fake_peer_test_util.h (test program only).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "driver/remote/fake_peer_test_util.h"

namespace Plix10::FiscalPrinter::Remote::Testing {

// Sets up the socket, the port and the wake pipe before starting the thread, since run() uses them
// from its first step.
FakeListener::FakeListener() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::listen(listener_, 8);
  // The port was left 0 for the system to choose, so the real one has to be asked for after the
  // bind.
  socklen_t length = sizeof(address);
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The pipe lets other threads interrupt the endless poll in run().
  if (::pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this] { run(); });
}

FakeListener::~FakeListener() { stop(); }

// Only sends a command byte: run() owns the client descriptor and does the closing on its own
// thread.
void FakeListener::goAway() {
  if (::write(wake_[1], "g", 1) < 0) {
  }
}

// May be called repeatedly: a derived destructor calls it first and the base destructor again,
// when the thread is no longer joinable. The pipe and listener are closed after the join, as run()
// uses them until it ends.
void FakeListener::stop() {
  if (!thread_.joinable()) return;
  if (::write(wake_[1], "x", 1) < 0) {
  }
  thread_.join();
  // After goAway() the listener is -1 and already closed, so it is not closed twice.
  if (listener_ >= 0) ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

int FakeListener::connections() {
  std::lock_guard lock(mutex_);
  return connections_;
}

// Returns false if the count is not reached within 20 seconds. The count includes connections that
// have since closed.
bool FakeListener::waitConnections(int count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return connections_ >= count; });
}

// The thread's loop: it serves wake commands first, then new connections, then the client's bytes.
// `client` and `pending` are local to it and need no lock.
void FakeListener::run() {
  int client = -1;
  std::string pending;
  for (;;) {
    // poll ignores negative descriptors, so a missing client or a closed listener can stay in the
    // array as -1.
    pollfd waits[3] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}, {client, POLLIN, 0}};
    if (::poll(waits, 3, -1) < 0) continue;
    if (waits[0].revents) {
      // Starts as the stop command, so a failed read ends the loop too.
      char command = 'x';
      if (::read(wake_[0], &command, 1) == 1 && command == 'g') {
        ::close(listener_);
        listener_ = -1;
        if (client >= 0) ::close(client);
        client = -1;
        continue;
      }
      break;
    }
    if (waits[1].revents & POLLIN) {
      const int accepted = ::accept(listener_, nullptr, nullptr);
      // A new connection replaces the current one, and clearing `pending` keeps half a message of
      // the old client from being joined to the new one's bytes.
      if (client >= 0) ::close(client);
      client = accepted;
      pending.clear();
      std::lock_guard lock(mutex_);
      ++connections_;
      changed_.notify_all();
      // The poll results still describe the old client, so they are dropped and the new descriptor
      // is polled afresh.
      continue;
    }
    if (client >= 0 && (waits[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      char chunk[65536];
      const ssize_t count = ::recv(client, chunk, sizeof(chunk), 0);
      if (count <= 0) {
        ::close(client);
        client = -1;
        continue;
      }
      // Chunks need not match message boundaries: onBytes removes the complete messages and leaves
      // the rest here for the next chunk.
      pending.append(chunk, static_cast<size_t>(count));
      if (!onBytes(client, pending)) {
        ::close(client);
        client = -1;
      }
    }
  }
  if (client >= 0) ::close(client);
}

bool writeAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a vanished peer a
    // failed call instead of a SIGPIPE that would end the test program.
    const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) return false;
    sent += static_cast<size_t>(count);
  }
  return true;
}

std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Unsigned bytes keep the shift from giving a negative index; 0x1F becomes "1F".
  for (unsigned char b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

FakeRpcServer::FakeRpcServer() = default;
// The thread must end here, while the handler, the mutex and the onBytes override still exist; the
// base destructor would be too late.
FakeRpcServer::~FakeRpcServer() { stop(); }

void FakeRpcServer::setHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<RawPacket> FakeRpcServer::packets() {
  std::lock_guard lock(mutex_);
  return packets_;
}

std::vector<RawPacket> FakeRpcServer::packetsOfType(int type) {
  std::vector<RawPacket> found;
  for (const RawPacket& packet : packets())
    if (packet.fields.type == type) found.push_back(packet);
  return found;
}

// The length comes from the body, while id and type are narrowed to 16 and 8 bits. Passing another
// sign or device id yields a packet that differs from the default ones.
std::string FakeRpcServer::packet(int type, int id, const std::string& body,
                                  const std::array<uint8_t, kDeviceIdSize>& deviceID, uint32_t sign) {
  PacketHeader header;
  header.sign = sign;
  header.deviceID = deviceID;
  header.id = static_cast<uint16_t>(id);
  header.type = static_cast<uint8_t>(type);
  header.len = static_cast<uint32_t>(body.size());
  const auto bytes = header.encode();
  return std::string(bytes.begin(), bytes.end()) + body;
}

void FakeRpcServer::answer(int client, int type, int id, const std::string& body) {
  writeAll(client, packet(type, id, body));
}

// Text that does not parse gives an empty string. The length of -1 tells the library to read up to
// the terminating NUL.
std::string FakeRpcServer::bsonOfJson(const std::string& json) {
  bson_error_t error;
  bson_t* document = bson_new_from_json(reinterpret_cast<const uint8_t*>(json.data()), -1, &error);
  if (!document) return std::string();
  std::string bytes(reinterpret_cast<const char*>(bson_get_data(document)), document->len);
  bson_destroy(document);
  return bytes;
}

// Code 5 with text "x" gives {"e":{"c":{"$numberInt":"5"},"d":"x"}} before conversion; $numberInt
// makes the code a 32-bit integer. The description is inserted as it is, so it must already be
// valid inside a JSON string.
std::string FakeRpcServer::responseBody(int code, const std::string& description, const std::string& paramsJson) {
  std::string json = "{";
  if (!paramsJson.empty()) json += "\"p\":" + paramsJson + ",";
  json += "\"e\":{\"c\":{\"$numberInt\":\"" + std::to_string(code) + "\"},\"d\":\"" + description + "\"}}";
  return bsonOfJson(json);
}

bool FakeRpcServer::onBytes(int client, std::string& pending) {
  while (pending.size() >= static_cast<size_t>(kHeaderSize)) {
    const PacketHeader header = PacketHeader::decode(reinterpret_cast<const uint8_t*>(pending.data()));
    // With a 31-byte header and a body of 10, nothing is consumed until 41 bytes have arrived;
    // true keeps the connection open meanwhile.
    if (pending.size() < kHeaderSize + header.len) return true;
    RawPacket packet{pending.substr(0, kHeaderSize), pending.substr(kHeaderSize, header.len), header};
    pending.erase(0, kHeaderSize + header.len);
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      packets_.push_back(packet);
      // The handler is copied under the lock and called outside it, so it may itself call
      // packets() or setHandler() without a deadlock.
      handler = handler_;
    }
    const Action action = handler ? handler(client, packet) : Action::Default;
    if (action == Action::Close) return false;
    if (action == Action::Handled) continue;
    switch (header.type) {
      case PacketConnect:
        // The class name is needed because the local variable `packet` hides the function.
        writeAll(client, FakeRpcServer::packet(PacketConnectOk, header.id, bsonOfJson("{}")));
        break;
      case PacketPing:
        answer(client, PacketPong, header.id, bsonOfJson("{\"p\":1}"));
        break;
      case PacketRequest:
        answer(client, PacketResponse, header.id, responseBody(0, "", responseParams));
        break;
      case PacketGetServerInfo:
        answer(client, PacketServerInfo, header.id, bsonOfJson("{\"o\":\"Linux\",\"v\":\"1.2\",\"d\":\"10.10.8.0\"}"));
        break;
      // Other types are recorded in packets_ but get no answer.
      default:
        break;
    }
  }
  return true;
}

FakeAndroidService::FakeAndroidService() = default;
FakeAndroidService::~FakeAndroidService() { stop(); }

void FakeAndroidService::setHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<std::string> FakeAndroidService::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool FakeAndroidService::onBytes(int client, std::string& pending) {
  // One chunk may hold several requests, each ended by a NUL; an unfinished one stays in
  // `pending`.
  for (size_t end = pending.find('\0'); end != std::string::npos; end = pending.find('\0')) {
    const std::string request = pending.substr(0, end);
    pending.erase(0, end + 1);
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      handler = handler_;
    }
    // Without a handler the reply is an empty object and its NUL, which the driver reads as
    // success.
    const Reply reply = handler ? handler(request) : Reply{std::string("{}", 2) + '\0'};
    if (reply.closeBefore) return false;
    if (reply.streamWithoutEnd) {
      const std::string chunk(65536, 'x');
      // Runs until the client disconnects, and the listener's thread is busy for that time, so
      // stop() cannot finish before then.
      while (writeAll(client, chunk)) {
      }
      return false;
    }
    writeAll(client, reply.bytes);
    if (reply.closeAfter) return false;
  }
  return true;
}

}  // namespace Plix10::FiscalPrinter::Remote::Testing
