/*
 * Builds the message texts of the link's exceptions and looks up the text of a device transport
 * code. Messages are composed once, in the constructors, so what() only hands out a stored string
 * and cannot fail. The row table is the single source for the lookup, which copies it into a map
 * keyed by device code.
 */
#include "driver/protocol5/link/transport_errors.h"

#include <cstdio>
#include <map>

namespace Plix10::FiscalPrinter {

namespace {
std::string protocolMessage(int code) {
  char digits[16];
  // The width of 4 pads with spaces, not zeros: 0x41 becomes two spaces and "41", while 0x3432
  // fills all four places.
  std::snprintf(digits, sizeof(digits), "%4x", static_cast<unsigned>(code));
  return std::string("Ошибка ФР - ") + digits + "h";
}

std::string overflowMessage(int size, int maximum) {
  char text[64];
  if (maximum < 0) {
    std::snprintf(text, sizeof(text), " (%d)", size);
  } else {
    std::snprintf(text, sizeof(text), " (%d > %d)", size, maximum);
  }
  return std::string("Размер пакета превышен") + text;
}
}  // namespace

ProtocolException::ProtocolException(int code) : TransportMessageException(protocolMessage(code)), code_(code) {}

TransportException::TransportException(int code)
    : code_(code), message_("Ошибка транспортного уровня - " + std::to_string(code)) {}

// The constructors that take packet IDs leave message_ empty, so what() returns "" and a handler
// has to read the codes instead.
TransportException::TransportException(int code, int packetID) : code_(code), packetID_(packetID) {}

TransportException::TransportException(int code, int packetID, int expectedPacketID)
    : code_(code), packetID_(packetID), expectedPacketID_(expectedPacketID) {}

PacketOverflowException::PacketOverflowException(int size, int maximum)
    : TransportMessageException(overflowMessage(size, maximum)) {}

}  // namespace Plix10::FiscalPrinter

namespace Plix10::FiscalPrinter::Quen {

const TransportErrorRow kTransportErrorRows[8] = {
    {0x4131, L"Неизвестная версия протокола", TransportError::kVersion},
    {0x4132, L"Переполнение буфера физического уровня", TransportError::kDeviceOverflow},
    {0x4133, L"Переполнение буфера транспорта", TransportError::kDeviceOverflow},
    {0x4134, L"Ошибка CRC пакета", TransportError::kDeviceCrc},
    {0x4135, L"Неверный идентификатор получателя", TransportError::kNoReceiver},
    {0x4136, L"Не хватает места в буфере получателя", TransportError::kReceiverFull},
    {0x4137, L"Получатель занят другим отправителем", TransportError::kReceiverBusy},
    {0x4138, L"ID пакета с ПК не совпадает с ожидаемым", TransportError::kFrameOrder},
};

std::wstring transportErrorText_50(int code) {
  // Built on the first call and kept for later ones; initialization of a local static is
  // thread-safe. If two rows shared a code, emplace would keep the first.
  static const std::map<int, std::wstring> texts = [] {
    std::map<int, std::wstring> table;
    for (const auto& row : kTransportErrorRows) table.emplace(row.deviceCode, row.text);
    return table;
  }();
  // Zero has no row, so without this test it would read as an unknown error.
  if (code == 0) return L"Ошибок нет";
  const auto found = texts.find(code);
  return found == texts.end() ? L"Неизвестная ошибка" : found->second;
}

}  // namespace Plix10::FiscalPrinter::Quen
