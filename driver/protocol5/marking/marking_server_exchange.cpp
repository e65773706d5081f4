/*
 * Builds the client port to the marking server and carries one framed request and its answer over
 * it. A caller makes the packet with formPacket, opens the port itself, sends, reads the header
 * and then, with the length found there, the body. The functions share no state but the port, so
 * keeping this order is the caller's duty. A transfer that comes up short ends in an exchange
 * error, not in a partial result.
 */
#include "driver/protocol5/marking/marking_server_exchange.h"

#include "driver/capi/libplix10.h"
#include "driver/ports/read_up_to.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr size_t kSerialWidth = 16;
// Follows from the layout: 8 fixed bytes and the 16 of the serial come before the length.
constexpr size_t kLengthOffset = 24;

[[noreturn]] void exchangeFailed(const wchar_t* text) { throw Utils::Exception(LIBPLIX_ERROR_OFD_EXCHANGE, text); }

}  // namespace

std::unique_ptr<Ports::TcpPort> makeMarkingServerPort(const std::wstring& host, int port,
                                                      const MarkingExchangeSettings& exchange) {
  std::unique_ptr<Ports::TcpPort> tcp(Ports::TcpPort::create(false, "FiscalPrinter.Ofd"));
  tcp->setHost(host);
  tcp->setPort(port);
  tcp->setLog(false);
  tcp->setConnectionTimeout(exchange.connectTimeout);
  tcp->setWaitTimeouts(exchange.responseTimeout, 100, 0);
  tcp->setAutoReconnect(true);
  // Another thread ends a wait on this port with interruptIdleWait; only the
  // thread that uses the port closes it, so that no descriptor is closed
  // under a read or write in progress.
  tcp->setReturnIfNoData(true);
  return tcp;
}

Utils::CmdBuf formPacket(const std::wstring& fnSerial, const Utils::CmdBuf& body) {
  Utils::CmdBuf packet;
  for (uint8_t byte : {0xDD, 0x80, 0xCA, 0xA1, 0x82, 0xA2, 0x00, 0x01}) packet.push_back(byte);
  std::string serial;
  for (wchar_t c : fnSerial) serial.push_back(static_cast<char>(c));
  // A longer serial keeps its first 16 characters, so that the fields behind it stay at their
  // offsets.
  if (serial.size() > kSerialWidth) serial.resize(kSerialWidth);
  serial.insert(0, kSerialWidth - serial.size(), '0');
  for (char c : serial) packet.push_back(static_cast<uint8_t>(c));
  // The length field has 16 bits; a longer request cannot be framed.
  if (body.size() > 0xFFFF) exchangeFailed(L"Не удалось отправить запрос о КМ в ИСМ");
  // Low byte first: a body of 300 bytes is 0x012C and goes out as 2C 01.
  packet.push_back(static_cast<uint8_t>(body.size() & 0xFF));
  packet.push_back(static_cast<uint8_t>(body.size() >> 8));
  // These four bytes bring the header to 8 + 16 + 2 + 4 = 30, which is kMarkingHeaderSize.
  for (uint8_t byte : {20, 0, 0, 0}) packet.push_back(byte);
  packet.append(body);
  return packet;
}

void sendMarkingPacket(Ports::AbstractPort& port, const Utils::CmdBuf& packet) {
  const int size = static_cast<int>(packet.size());
  if (port.write(packet.constData(), size) < size) exchangeFailed(L"Не удалось отправить запрос о КМ в ИСМ");
}

Utils::CmdBuf readMarkingHeader(Ports::AbstractPort& port) {
  Utils::CmdBuf header = Ports::readUpTo(port, kMarkingHeaderSize);
  if (header.size() < kMarkingHeaderSize) exchangeFailed(L"Заголовок от ИСМ не был получен");
  return header;
}

Utils::CmdBuf readMarkingBody(Ports::AbstractPort& port, const Utils::CmdBuf& header) {
  // Needs a header of at least 26 bytes, which the size check in readMarkingHeader ensures. The
  // bytes 2C 01 give 0x2C + 0x01 * 256 = 300.
  const size_t length = header[kLengthOffset] | (size_t{header[kLengthOffset + 1]} << 8);
  Utils::CmdBuf body = Ports::readUpTo(port, length);
  if (body.size() < length) exchangeFailed(L"Ответ от ИСМ не был получен");
  return body;
}

}  // namespace Plix10::FiscalPrinter::Quen
