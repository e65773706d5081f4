/*
 * Converts packet headers between the struct and their 31 wire bytes, and gives packet types and
 * device ids their log form. Fields are moved byte by byte at fixed offsets, so neither struct
 * padding nor the host's byte order matters. encode and decode must use the same offsets, or the
 * two ends stop understanding each other.
 */
#include "driver/remote/rpc_packet.h"

#include <algorithm>

#include "driver/utils/string_utils.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

// Lowest byte first: 256 in a width of 2 becomes 00 01.
void putLittleEndian(uint8_t* at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Starts at the highest byte and shifts down to the first, so 00 01 gives 256. The result holds 32
// bits, so width may be at most 4.
uint32_t getLittleEndian(const uint8_t* at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

}  // namespace

// The fields follow each other without gaps: sign at 0, device id at 4, id at 24, type at 26,
// length at 27, ending at 31.
std::array<uint8_t, kHeaderSize> PacketHeader::encode() const {
  std::array<uint8_t, kHeaderSize> bytes{};
  putLittleEndian(&bytes[0], sign, 4);
  std::copy(deviceID.begin(), deviceID.end(), bytes.begin() + 4);
  putLittleEndian(&bytes[24], id, 2);
  bytes[26] = type;
  putLittleEndian(&bytes[27], len, 4);
  return bytes;
}

// Checks nothing: the caller must supply all 31 bytes and test the sign and length itself before
// relying on them.
PacketHeader PacketHeader::decode(const uint8_t* bytes) {
  PacketHeader header;
  header.sign = getLittleEndian(bytes, 4);
  std::copy(bytes + 4, bytes + 24, header.deviceID.begin());
  header.id = static_cast<uint16_t>(getLittleEndian(bytes + 24, 2));
  header.type = bytes[26];
  header.len = getLittleEndian(bytes + 27, 4);
  return header;
}

std::wstring typeToString(int type) {
  switch (type) {
    case PacketInvalid:
      return L"INVALID";
    case PacketPing:
      return L"PING";
    case PacketConnect:
      return L"CONNECT";
    case PacketRequest:
      return L"REQUEST";
    case PacketGetRequestResult:
      return L"GET REQUEST RESULT";
    case PacketGetMapping:
      return L"GET MAPPING";
    case PacketGetServerInfo:
      return L"GET SERVER INFO";
    case PacketPong:
      return L"PONG";
    case PacketConnectOk:
      return L"CONNECT OK";
    case PacketResponse:
      return L"RESPONSE";
    case PacketInvalidDevice:
      return L"INVALID DEVICE";
    case PacketInvalidData:
      return L"INVALID DATA";
    case PacketInvalidVersion:
      return L"INVALID VERSION";
    case PacketDeviceBusy:
      return L"DEVICE BUSY";
    case PacketInternalError:
      return L"INTERNAL ERROR";
    case PacketConnectError:
      return L"CONNECT ERROR";
    case PacketMapping:
      return L"MAPPING";
    case PacketServerInfo:
      return L"SERVER INFO";
    default:
      return Utils::StringUtils::format(L"UNKNOWN (%d)", type);
  }
}

// One non-zero byte is enough for the full 40 digits; leading zero bytes are then written out too.
std::wstring deviceIdToString(const std::array<uint8_t, kDeviceIdSize>& deviceID) {
  if (std::all_of(deviceID.begin(), deviceID.end(), [](uint8_t b) { return b == 0; })) return std::wstring();
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring text;
  for (uint8_t b : deviceID) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

}  // namespace Plix10::FiscalPrinter::Remote
