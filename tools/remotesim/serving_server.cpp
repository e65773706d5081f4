/*
 * Serves each client connection on a thread of its own, with a library handle that lives as long
 * as the connection needs it. start binds the listener and launches acceptLoop, which enters each
 * admitted client in connections_ and starts serve for it. serve reads one packet at a time and
 * passes it by type to connect, request, mapping or serverInfo, or answers it directly; every
 * answer repeats the id of its request. clientsMutex_ guards the list and its finished marks, and
 * no thread is joined while it is held, because serve needs it to end.
 */
#include "tools/remotesim/serving_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <bson/bson.h>

#include "driver/capi/libplix10.h"
#include "driver/platform/utf8.h"
#include "tools/remotesim/packet_io.h"

namespace RemoteSim {
namespace {

// The client's handle; destroyed (closing the register) with the connection.
struct Session {
  libplix_handle handle = nullptr;
  ~Session() {
    if (handle) libplix_destroy(&handle);
  }
};

std::wstring wide(const std::string& utf8) { return Plix10::Utils::Utf8::toWide(utf8); }
std::string narrow(const std::wstring& text) { return Plix10::Utils::Utf8::fromWide(text); }

std::wstring errorDescription(libplix_handle handle) {
  std::vector<wchar_t> text(1024);
  const int needed = libplix_error_description(handle, text.data(), static_cast<int>(text.size()));
  // The call returns the size it needs, so a longer text is fetched again into a buffer that fits.
  if (needed > static_cast<int>(text.size())) {
    text.resize(static_cast<size_t>(needed));
    libplix_error_description(handle, text.data(), needed);
  }
  return text.data();
}

// Adds the handle's current error as the subdocument "e". It must run before another call on the
// handle can replace that error, and libbson wants the child ended before the parent is used
// again.
void appendError(bson_t* document, libplix_handle handle) {
  bson_t error;
  BSON_APPEND_DOCUMENT_BEGIN(document, "e", &error);
  BSON_APPEND_INT32(&error, "c", libplix_error_code(handle));
  const std::string text = narrow(errorDescription(handle));
  BSON_APPEND_UTF8(&error, "d", text.c_str());
  bson_append_document_end(document, &error);
}

std::string bytesOf(const bson_t* document) {
  return std::string(reinterpret_cast<const char*>(bson_get_data(document)), document->len);
}

// CONNECT: a handle with the settings received, opened.
void connect(int client, const Packet& packet, Session& session, const std::array<uint8_t, 20>& deviceID) {
  // A second CONNECT on the same connection replaces the handle, and the old one is let go first.
  if (session.handle) libplix_destroy(&session.handle);
  libplix_create(&session.handle);
  // Stays in force when the body is not BSON, has no document under "s" or cannot be turned into
  // JSON.
  std::string settings = "{}";
  bson_t body;
  bson_iter_t member;
  if (bson_init_static(&body, reinterpret_cast<const uint8_t*>(packet.body.data()), packet.body.size()) &&
      bson_iter_init_find(&member, &body, "s") && BSON_ITER_HOLDS_DOCUMENT(&member)) {
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    bson_iter_document(&member, &length, &data);
    bson_t inner;
    // bson_init_static copies nothing: inner points into packet.body, which must stay unchanged
    // until the JSON is made.
    if (bson_init_static(&inner, data, length)) {
      char* json = bson_as_relaxed_extended_json(&inner, nullptr);
      if (json) settings = json;
      bson_free(json);
    }
  }
  // The register is opened only if the settings were accepted; a failure of either leads to the
  // error answer.
  const bool ready =
      libplix_set_settings(session.handle, wide(settings).c_str()) == 0 && libplix_open(session.handle) == 0;
  if (ready) {
    writePacket(client, 0x82, packet.id, bytesOfEmptyDocument(), deviceID);
    return;
  }
  // The error text comes from the handle, so the answer is built before the handle is destroyed.
  bson_t answer = BSON_INITIALIZER;
  appendError(&answer, session.handle);
  writePacket(client, 0x8C, packet.id, bytesOf(&answer));
  bson_destroy(&answer);
  libplix_destroy(&session.handle);
}

// REQUEST: a reflection call; the result document with the call's error.
void request(int client, const Packet& packet, Session& session) {
  libplix_set_param_bytearray(session.handle, LIBPLIX_PARAM_METHOD_DATA,
                              reinterpret_cast<const unsigned char*>(packet.body.data()),
                              static_cast<int>(packet.body.size()));
  // The return value is not needed here, as appendError reports the outcome under "e".
  libplix_reflection_call(session.handle);
  std::vector<unsigned char> result(64 * 1024);
  int size = libplix_get_param_bytearray(session.handle, LIBPLIX_PARAM_METHOD_RESULT, result.data(),
                                         static_cast<int>(result.size()));
  if (size > static_cast<int>(result.size())) {
    result.resize(static_cast<size_t>(size));
    size = libplix_get_param_bytearray(session.handle, LIBPLIX_PARAM_METHOD_RESULT, result.data(), size);
  }
  // The reflection answer carries no "e"; its bytes are taken whole (its
  // parameter list keeps its empty element keys).
  bson_t answer;
  bson_t document;
  size_t offset = 0;
  // bson_init_static looks only at the frame of the document, so bson_validate walks its elements
  // before they are copied. A result that fails either check is replaced by an empty document, and
  // the client still gets "e".
  if (size > 0 && bson_init_static(&document, result.data(), static_cast<size_t>(size)) &&
      bson_validate(&document, BSON_VALIDATE_NONE, &offset)) {
    // A static document is read-only, and "e" has to be appended, hence the copy. bson_copy_to
    // initialises its target, which is why answer is not initialised before.
    bson_copy_to(&document, &answer);
  } else {
    bson_init(&answer);
  }
  appendError(&answer, session.handle);
  writePacket(client, 0x83, packet.id, bytesOf(&answer));
  bson_destroy(&answer);
}

void serverInfo(int client, const Packet& packet) {
  bson_t answer = BSON_INITIALIZER;
  BSON_APPEND_UTF8(&answer, "o", "Linux");
  BSON_APPEND_UTF8(&answer, "v", "1.0.0");
  BSON_APPEND_UTF8(&answer, "d", libplix_get_version_string());
  writePacket(client, 0x8E, packet.id, bytesOf(&answer));
  bson_destroy(&answer);
}

void mapping(int client, const Packet& packet, Session& session) {
  std::string key;
  bson_t body;
  bson_iter_t member;
  if (bson_init_static(&body, reinterpret_cast<const uint8_t*>(packet.body.data()), packet.body.size()) &&
      bson_iter_init_find(&member, &body, "k") && BSON_ITER_HOLDS_UTF8(&member))
    key = bson_iter_utf8(&member, nullptr);
  // Mappings may be asked for before CONNECT. The temporary handle belongs to own and goes on
  // return, while session stays without one, so a later REQUEST is still answered 0x84.
  Session own;
  libplix_handle handle = session.handle;
  if (!handle) {
    libplix_create(&own.handle);
    handle = own.handle;
  }
  libplix_set_param_str(handle, LIBPLIX_PARAM_MAPPING_KEY, wide(key).c_str());
  std::vector<wchar_t> text(256 * 1024);
  bson_t* answer = nullptr;
  if (libplix_util_mapping(handle) == 0) {
    libplix_get_param_str(handle, LIBPLIX_PARAM_MAPPING_VALUE, text.data(), static_cast<int>(text.size()));
    // The value is put in unquoted because it is JSON itself: {"a":1} becomes {"d":{"a":1}}.
    const std::string json = "{\"d\":" + narrow(text.data()) + "}";
    answer =
        bson_new_from_json(reinterpret_cast<const uint8_t*>(json.data()), static_cast<ssize_t>(json.size()), nullptr);
  }
  // Reached both when the library refuses the mapping and when its value does not parse as JSON.
  if (!answer) {
    writePacket(client, 0x86, packet.id, std::string());
    return;
  }
  writePacket(client, 0x8D, packet.id, bytesOf(answer));
  bson_destroy(answer);
}

}  // namespace

ServingServer::~ServingServer() { stop(); }

int ServingServer::start(int port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) return -1;
  // Lets a restarted server bind the port while old connections still linger in TIME_WAIT.
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof(address);
  // The steps run in this order and stop at the first failure. getsockname writes the bound port
  // back into address, which gives the real number when port was 0.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    listener_ = -1;
    return -1;
  }
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return port_;
}

void ServingServer::stop() {
  // Makes a repeated call harmless, such as the destructor's after an explicit stop.
  if (listener_ < 0) return;
  // Set before the shutdown that wakes accept, so that acceptLoop finds it and returns instead of
  // trying again.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  // Once this thread has ended no connection can be added, so the pass below sees them all.
  if (acceptThread_.joinable()) acceptThread_.join();
  ::close(listener_);
  listener_ = -1;
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(clientsMutex_);
    for (Connection& connection : connections_) {
      // Wakes a serve thread that waits for its client. The entries stay in the list for now,
      // since those threads still refer to them; only the thread objects are moved out, to be
      // joined without the lock.
      if (!connection.finished) ::shutdown(connection.socket, SHUT_RDWR);
      threads.push_back(std::move(connection.thread));
    }
  }
  for (std::thread& thread : threads)
    if (thread.joinable()) thread.join();
  std::lock_guard lock(clientsMutex_);
  connections_.clear();
}

size_t ServingServer::connections() const {
  std::lock_guard lock(clientsMutex_);
  size_t active = 0;
  for (const Connection& connection : connections_)
    if (!connection.finished) ++active;
  return active;
}

// The caller holds clientsMutex_. The threads are handed back instead of joined here, so that the
// caller can join them after releasing it.
void ServingServer::reapFinished(std::vector<std::thread>& ended) {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (!it->finished) {
      ++it;
      continue;
    }
    ended.push_back(std::move(it->thread));
    it = connections_.erase(it);
  }
}

void ServingServer::acceptLoop() {
  while (!stopping_) {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) {
      if (stopping_) return;
      continue;
    }
    std::vector<std::thread> ended;
    {
      std::lock_guard lock(clientsMutex_);
      reapFinished(ended);
      // Finished entries have just been removed, so only live connections count towards the limit.
      // A client above it is closed without an answer.
      if (connections_.size() >= maxConnections_) {
        ::close(client);
      } else {
        Connection& connection = connections_.emplace_back();
        connection.socket = client;
        // The thread keeps a reference to its entry, so the container must not move entries when
        // others come or go. The lock is still held, so a client that leaves at once cannot be
        // marked finished before its thread is stored.
        connection.thread = std::thread([this, &connection] { serve(connection); });
      }
    }
    // These threads have already set their finished mark, the last thing serve does, so the joins
    // are short.
    for (std::thread& thread : ended) thread.join();
  }
}

void ServingServer::serve(Connection& connection) {
  const int client = connection.socket;
  {
    // The inner block ends the session before the lock is taken, so closing a register does not
    // hold up the other clients.
    Session session;
    std::array<uint8_t, 20> deviceID{};
    // Tells open connections apart by descriptor: 7 gives nineteen zero bytes and a 7. Only the
    // low byte is kept, so 260 gives 4.
    deviceID[19] = static_cast<uint8_t>(client);
    Packet packet;
    // The wait for each packet is bounded; the time the server itself takes
    // to carry a request out does not count.
    while (readPacket(client, packet, std::chrono::steady_clock::now() + idleTimeout_)) {
      switch (packet.type) {
        case 2:
          connect(client, packet, session, deviceID);
          break;
        case 3:
          // Without a handle the request is answered 0x84 and the connection goes on, so the
          // client may still send CONNECT.
          if (!session.handle) {
            writePacket(client, 0x84, packet.id, std::string());
          } else {
            request(client, packet, session);
          }
          break;
        case 1:
          writePacket(client, session.handle ? 0x81 : 0x84, packet.id,
                      session.handle ? bytesOfPong(packet.id) : std::string());
          break;
        case 5:
          mapping(client, packet, session);
          break;
        case 6:
          serverInfo(client, packet);
          break;
        default:
          // An unknown type gets an empty 0x8B answer and does not end the connection.
          writePacket(client, 0x8B, packet.id, std::string());
          break;
      }
    }
  }
  // The session and the packet are gone by now; the entry goes at the next
  // accept or at stop.
  std::lock_guard lock(clientsMutex_);
  ::close(client);
  // Set under the same lock as the close, so stop never shuts down a descriptor number that the
  // system may have given out again.
  connection.finished = true;
}

}  // namespace RemoteSim
