#include "tools/remotesim/packet_io.h"

#include <bson/bson.h>
#include <sys/socket.h>

namespace RemoteSim {
namespace {

// The protocol's header: sign, device id, id, type, body length, all
// little-endian. Kept here because this tool sees the driver only through
// its C interface.
constexpr uint32_t kSign = 0xB65D9C62;
constexpr size_t kHeaderSize = 31;
constexpr uint32_t kMaxBody = 64u * 1024u * 1024u;

uint32_t littleEndian(const uint8_t* at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

void putLittleEndian(std::string& out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

bool readAll(int socket, char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t count = ::recv(socket, data + done, size - done, 0);
    if (count <= 0) return false;
    done += static_cast<size_t>(count);
  }
  return true;
}

}  // namespace

bool readPacket(int socket, Packet& packet) {
  uint8_t header[kHeaderSize];
  if (!readAll(socket, reinterpret_cast<char*>(header), sizeof(header))) return false;
  const uint32_t length = littleEndian(header + 27, 4);
  if (littleEndian(header, 4) != kSign || length > kMaxBody) return false;
  packet.id = static_cast<uint16_t>(littleEndian(header + 24, 2));
  packet.type = header[26];
  packet.body.assign(length, '\0');
  return length == 0 || readAll(socket, packet.body.data(), length);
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
    const ssize_t count = ::send(socket, packet.data() + sent, packet.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) return;
    sent += static_cast<size_t>(count);
  }
}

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

namespace RemoteSim {

std::wstring fromUtf8(const std::string& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
      out.push_back(L'?');
      ++i;
      continue;
    }
    uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(static_cast<wchar_t>(code));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::string toUtf8(const std::wstring& text) {
  std::string out;
  for (const wchar_t unit : text) {
    const uint32_t code = static_cast<uint32_t>(unit);
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

}  // namespace RemoteSim
