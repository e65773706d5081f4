/*
 * Moves whole packets over a blocking socket: a fixed header, then a body of the length it
 * announces. readPacket fetches both through readAll, which asks readable before each recv, so one
 * deadline covers the whole packet however slowly its bytes come. After a false the stream may
 * stand in the middle of a packet, so reading cannot resume on that connection. writePacket lays
 * out the same header, and the two bytesOf functions make small BSON bodies for it.
 */
#include "tools/remotesim/packet_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <bson/bson.h>

namespace RemoteSim {
namespace {

// The protocol's header: sign, device id, id, type, body length, all
// little-endian. Kept here because this tool sees the driver only through
// its C interface.
constexpr uint32_t kSign = 0xB65D9C62;
// 4 sign + 20 device id + 2 id + 1 type + 4 length = 31.
constexpr size_t kHeaderSize = 31;
constexpr uint32_t kMaxBody = 64u * 1024u * 1024u;

uint32_t littleEndian(const uint8_t* at, int width) {
  uint32_t value = 0;
  // Goes from the highest byte down: 62 9C 5D B6 gives 0xB65D9C62.
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

void putLittleEndian(std::string& out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Waits until the socket has bytes to read or the deadline passes.
bool readable(int socket, const Deadline& deadline) {
  // Without a deadline the recv that follows does the blocking.
  if (!deadline) return true;
  for (;;) {
    // Rounded up, so that 0.4 ms left still waits 1 ms instead of counting as passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{socket, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX)));
    if (ready > 0) return true;
    // An interrupted wait goes round again with the time left worked out afresh; a timeout ends at
    // the check above.
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool readAll(int socket, char* data, size_t size, const Deadline& deadline) {
  size_t done = 0;
  while (done < size) {
    if (!readable(socket, deadline)) return false;
    const ssize_t count = ::recv(socket, data + done, size - done, 0);
    if (count <= 0) return false;
    done += static_cast<size_t>(count);
  }
  return true;
}

}  // namespace

bool readPacket(int socket, Packet& packet, std::optional<std::chrono::steady_clock::time_point> deadline) {
  uint8_t header[kHeaderSize];
  if (!readAll(socket, reinterpret_cast<char*>(header), sizeof(header), deadline)) return false;
  const uint32_t length = littleEndian(header + 27, 4);
  // The length sits at 4 + 20 + 2 + 1 = 27. It is checked together with the sign before any of the
  // body is read.
  if (littleEndian(header, 4) != kSign || length > kMaxBody) return false;
  packet.id = static_cast<uint16_t>(littleEndian(header + 24, 2));
  packet.type = header[26];
  // The announced length is the peer's claim: the buffer grows with the
  // bytes that actually arrive, a chunk at a time.
  packet.body.clear();
  // clear alone would keep the capacity, and a caller that reuses the packet would go on holding
  // the largest body seen.
  packet.body.shrink_to_fit();
  constexpr size_t kChunk = 64 * 1024;
  while (packet.body.size() < length) {
    const size_t done = packet.body.size();
    // A body of 150000 bytes arrives in steps of 65536, 65536 and 18928.
    const size_t step = std::min<size_t>(kChunk, length - done);
    packet.body.resize(done + step);
    if (!readAll(socket, packet.body.data() + done, step, deadline)) {
      packet.body.clear();
      packet.body.shrink_to_fit();
      return false;
    }
  }
  return true;
}

void writePacket(int socket, int type, uint16_t id, const std::string& body, const std::array<uint8_t, 20>& deviceID) {
  std::string packet;
  putLittleEndian(packet, kSign, 4);
  packet.append(deviceID.begin(), deviceID.end());
  putLittleEndian(packet, id, 2);
  packet.push_back(static_cast<char>(type));
  putLittleEndian(packet, static_cast<uint32_t>(body.size()), 4);
  packet += body;
  size_t sent = 0;
  while (sent < packet.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the process.
    const ssize_t count = ::send(socket, packet.data() + sent, packet.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) return;
    sent += static_cast<size_t>(count);
  }
}

// An empty BSON document is five bytes, 05 00 00 00 00: its own length and the closing zero.
std::string bytesOfEmptyDocument() {
  bson_t document = BSON_INITIALIZER;
  std::string bytes(reinterpret_cast<const char*>(bson_get_data(&document)), document.len);
  bson_destroy(&document);
  return bytes;
}

std::string bytesOfPong(uint16_t id) {
  bson_t document = BSON_INITIALIZER;
  BSON_APPEND_INT32(&document, "p", id);
  std::string bytes(reinterpret_cast<const char*>(bson_get_data(&document)), document.len);
  bson_destroy(&document);
  return bytes;
}

}  // namespace RemoteSim
