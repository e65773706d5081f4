// The packets of the remote-connection protocol: a fixed 31-byte header
// (little-endian) followed by a body of the length the header gives.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Remote {

inline constexpr uint32_t kPacketSign = 0xB65D9C62;
inline constexpr int kHeaderSize = 31;
inline constexpr int kDeviceIdSize = 20;
// Bodies above this are refused before anything is allocated: no answer of
// the protocol comes near it, so a larger length is a lie or a broken stream.
inline constexpr uint32_t kMaxBodySize = 64u * 1024u * 1024u;

enum PacketType : int {
  PacketInvalid = 0,
  PacketPing = 1,
  PacketConnect = 2,
  PacketRequest = 3,
  PacketGetRequestResult = 4,
  PacketGetMapping = 5,
  PacketGetServerInfo = 6,
  PacketPong = 0x81,
  PacketConnectOk = 0x82,
  PacketResponse = 0x83,
  PacketInvalidDevice = 0x84,
  PacketInvalidData = 0x86,
  PacketInvalidVersion = 0x88,
  PacketDeviceBusy = 0x8A,
  PacketInternalError = 0x8B,
  PacketConnectError = 0x8C,
  PacketMapping = 0x8D,
  PacketServerInfo = 0x8E,
};

inline constexpr const char* F_VERSION = "v";
inline constexpr const char* F_SETTINGS = "s";
inline constexpr const char* F_MAPPING_KEY = "k";
inline constexpr const char* F_MAPPING_DATA = "d";
inline constexpr const char* F_SERVER_OS = "o";
inline constexpr const char* F_SERVER_VERSION = "v";
inline constexpr const char* F_SERVER_DRIVER = "d";
inline constexpr const char* ProtocolVersion = "1";

// The header fields as they travel.
struct PacketHeader {
  uint32_t sign = kPacketSign;
  std::array<uint8_t, kDeviceIdSize> deviceID{};
  uint16_t id = 0;
  uint8_t type = 0;
  uint32_t len = 0;

  std::array<uint8_t, kHeaderSize> encode() const;
  static PacketHeader decode(const uint8_t* bytes);  // kHeaderSize bytes
};

struct PacketData {
  int type = PacketInvalid;
  Utils::CmdBuf data;
  PacketHeader packet;  // as received; ignored by send
};

// The log name of a packet type, "UNKNOWN (n)" for one outside the protocol.
std::wstring typeToString(int type);
// 40 upper-case hexadecimal digits, or empty while all bytes are zero.
std::wstring deviceIdToString(const std::array<uint8_t, kDeviceIdSize>& deviceID);

}  // namespace Plix10::FiscalPrinter::Remote
