// Failures of the protocol-5 link and of its channel transports. Only the
// command exchange turns them into driver errors; below it they travel as
// these small standard exceptions with fixed narrow (UTF-8) messages.
#pragma once

#include <exception>
#include <string>

namespace Plix10::FiscalPrinter {

class TransportMessageException : public std::exception {
 public:
  explicit TransportMessageException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

class NoAnswerException : public TransportMessageException {
 public:
  NoAnswerException() : TransportMessageException("Нет связи") {}
};

class ReopenPortException : public TransportMessageException {
 public:
  ReopenPortException() : TransportMessageException("Не удалось переподключиться к устройству") {}
};

class NeedReadExtraInfoException : public TransportMessageException {
 public:
  NeedReadExtraInfoException() : TransportMessageException("Требуется чтение расширенной ошибки") {}
};

class InvalidVersionException : public TransportMessageException {
 public:
  InvalidVersionException() : TransportMessageException("Неверная версия протокола") {}
};

class InvalidReceiverException : public TransportMessageException {
 public:
  InvalidReceiverException() : TransportMessageException("Нет получателя для команды") {}
};

class ConnectionLostException : public TransportMessageException {
 public:
  ConnectionLostException() : TransportMessageException("Соединение потеряно") {}
};

// The register's 16-bit result code of an answer, first character in the
// low byte: the characters "24" give 0x3432.
class ProtocolException : public TransportMessageException {
 public:
  explicit ProtocolException(int code);
  int errorCode() const { return code_; }

 private:
  int code_;
};

class TransportException : public std::exception {
 public:
  explicit TransportException(int code);
  TransportException(int code, int packetID);
  TransportException(int code, int packetID, int expectedPacketID);

  int errorCode() const { return code_; }
  int packetID() const { return packetID_; }
  int expectedPacketID() const { return expectedPacketID_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  int code_;
  int packetID_ = 0;
  int expectedPacketID_ = 0;
  std::string message_;
};

class PacketOverflowException : public TransportMessageException {
 public:
  // A negative maximum gives the one-number message.
  PacketOverflowException(int size, int maximum);
};

// The codes of TransportException.
namespace TransportError {
inline constexpr int kTimeout = 0;
inline constexpr int kDeviceCrc = 1;
inline constexpr int kCrc = 2;
inline constexpr int kVersion = 3;
inline constexpr int kDeviceOverflow = 4;
inline constexpr int kReceiverFull = 5;
inline constexpr int kNoReceiver = 6;
inline constexpr int kReceiverBusy = 7;
inline constexpr int kFrameOrder = 8;
inline constexpr int kPortFailure = 9;
inline constexpr int kOrderAfterReset = 10;
inline constexpr int kUnknown = 11;
}  // namespace TransportError

}  // namespace Plix10::FiscalPrinter

namespace Plix10::FiscalPrinter::Quen {

// Text of a device transport error code of an error frame (0x4131..0x4138);
// "Ошибок нет" for 0, "Неизвестная ошибка" for anything else.
std::wstring transportErrorText_50(int code);

// The rows of the device transport error table, for tests and the simulator.
struct TransportErrorRow {
  int deviceCode;
  const wchar_t* text;
  int exceptionCode;  // the TransportException code the link raises
};
extern const TransportErrorRow kTransportErrorRows[8];

}  // namespace Plix10::FiscalPrinter::Quen
