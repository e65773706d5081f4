/*
 * Turns relay records into bytes and back, and names their commands for the log. A receiver
 * appends link data to a stream and calls takeE2uRecord until it returns false; what stays in the
 * stream is the start of a record whose rest is still to come.
 */
#include "driver/protocol5/startup/e2u_tlv.h"

#include <cwchar>

namespace Plix10::FiscalPrinter::Quen {

std::vector<uint8_t> E2U_TLV::encode() const {
  std::vector<uint8_t> bytes;
  bytes.reserve(2 + value.size());
  bytes.push_back(command);
  bytes.push_back(static_cast<uint8_t>(value.size() & 0xFF));
  bytes.insert(bytes.end(), value.begin(), value.end());
  return bytes;
}

bool takeE2uRecord(std::vector<uint8_t>& stream, E2U_TLV& record) {
  if (stream.size() < 2) return false;
  const size_t length = stream[1];
  // Both size checks come before anything is changed: 90 03 AA BB holds 4 of the 5 bytes needed
  // and stays whole for the next call.
  if (stream.size() < 2 + length) return false;
  record.command = stream[0];
  record.value.clear();
  if (length > 0) record.value.append(stream.data() + 2, length);
  stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(2 + length));
  return true;
}

std::wstring e2uCommandName(uint8_t command) {
  struct Single {
    uint8_t code;
    const wchar_t* name;
  };
  // Exact codes; none of them shares its high four bits with a slot family below, so the two
  // searches cannot disagree.
  static constexpr Single kSingles[] = {
      {0x01, L"U2E_TLV_RX_REQUEST_VERSION"},
      {0x02, L"U2E_TLV_RX_RESPONSE_VERSION"},
      {0x03, L"U2E_TLV_RX_RESET"},
      {0x40, L"U2E_TLV_TX_RESPONSE_VERSION"},
      {0x41, L"U2E_TLV_TX_DNS"},
      {0x42, L"U2E_TLV_TX_REQUEST_VERSION"},
      {0xA0, L"U2E_TLV_TX_LOG"},
  };
  for (const auto& single : kSingles)
    if (single.code == command) return single.name;

  // The slot families: the high four bits name the family, the low four the slot.
  struct Family {
    uint8_t high;
    const wchar_t* format;
  };
  static constexpr Family kFamilies[] = {
      {0x10, L"U2E_TLV_RX_CONNECT_STATE%d"}, {0x20, L"U2E_TLV_RX_DATA%d"},    {0x50, L"U2E_TLV_TX_PACKET_SIZE%d"},
      {0x60, L"U2E_TLV_TX_PORT%d"},          {0x70, L"U2E_TLV_TX_CONNECT%d"}, {0x80, L"U2E_TLV_TX_CONNECT_CLOSE%d"},
      {0x90, L"U2E_TLV_TX_DATA%d"},          {0xB0, L"U2E_TLV_TX_BUF%d"},
  };
  wchar_t text[48];
  for (const auto& family : kFamilies) {
    if ((command & 0xF0) != family.high) continue;
    // 0x72 gives U2E_TLV_TX_CONNECT2. The slot number may run to 15 here; whether such a slot
    // exists is for the caller to check.
    std::swprintf(text, sizeof text / sizeof *text, family.format, command & 0x0F);
    return text;
  }
  std::swprintf(text, sizeof text / sizeof *text, L"UNKNOWN 0x%02X", command);
  return text;
}

}  // namespace Plix10::FiscalPrinter::Quen
