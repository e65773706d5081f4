/*
 * Builds the request packet, sends it over TCP on a thread of its own and keeps a code, a text and
 * the answer for the caller. The constructor prepares the port and the packet and starts the
 * thread; the run fills the result fields, and join reads them after stopping the thread. Failures
 * inside the exchange travel as exceptions up to thread_routine, which turns them into a result.
 * The fields have no lock, so they must not be read while the run goes on.
 */
#include "driver/protocol5/startup/fnm_keys_updater.h"

#include <exception>

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/ports/read_up_to.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Ofd {
namespace {

constexpr size_t kSerialWidth = 16;
// Where the length stands in the header: after 8 fixed bytes and the 16 of the serial.
constexpr size_t kLengthOffset = 24;
constexpr int kWaitStepMs = 100;
constexpr const char* kTag = FnmKeysUpdater::TAG;

[[noreturn]] void keysExchangeFailed(const wchar_t* what) {
  throw Utils::Exception(LIBPLIX_ERROR_OFD_EXCHANGE, std::wstring(L"Ошибка обновления ключей проверки - ") + what);
}

void appendLittleEndian16(Utils::CmdBuf& packet, size_t value) {
  packet.push_back(static_cast<uint8_t>(value & 0xFF));
  packet.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

Utils::Threading::Thread* makeThread(const FnmKeysTimings& timings, Utils::Threading::Routine* routine) {
  if (timings.makeThread) return timings.makeThread(routine, "FNMKEYS");
  return Utils::Threading::Thread::create(routine, "FNMKEYS");
}

// The caller owns the returned port. wrapPort is given ownership of the TCP port, fully configured
// by then.
Ports::AbstractPort* makePort(const FnmKeysTimings& timings, const std::wstring& host, uint16_t port) {
  std::unique_ptr<Ports::TcpPort> tcp(Ports::TcpPort::create(false, kTag));
  // The request and the answer are the storage's keys: no traffic dump.
  tcp->setLog(false);
  tcp->setHost(host);
  tcp->setPort(port);
  tcp->setConnectionTimeout(timings.connectMs);
  tcp->setWaitTimeouts(timings.headerWaitMs, kWaitStepMs, 0);
  tcp->setAutoReconnect(true);
  if (timings.wrapPort) return timings.wrapPort(tcp.release());
  return tcp.release();
}

}  // namespace

std::unique_ptr<FnmKeysUpdater> FnmKeysUpdater::start(const std::wstring& host, uint16_t port,
                                                      const std::wstring& fnSerial, const Utils::CmdBuf& request,
                                                      const FnmKeysTimings& timings) {
  return std::make_unique<FnmKeysUpdater>(host, port, fnSerial, request, timings);
}

// The thread is made early in the member order but started in the body, when the port and the
// packet that the run uses already exist.
FnmKeysUpdater::FnmKeysUpdater(const std::wstring& host, uint16_t port, const std::wstring& fnSerial,
                               const Utils::CmdBuf& request, const FnmKeysTimings& timings)
    : timings_(timings),
      thread_(makeThread(timings, this)),
      port_(makePort(timings, host, port)),
      packet_(formPacket(fnSerial, request)) {
  const int refused = thread_->start(0, 1);
  if (refused == 0) return;
  // Without its thread the exchange never happens: that is the result, so
  // that nobody takes the empty answer for the server's.
  code_ = LIBPLIX_ERROR_INTERNAL;
  text_ = L"Ошибка обновления ключей проверки - не удалось запустить поток";
  Logger::instance().error(TAG, L"Не удалось запустить поток FNMKEYS (%d)", refused);
}

// The run uses the port and the packet, so the thread is stopped before the members are destroyed.
FnmKeysUpdater::~FnmKeysUpdater() { thread_->stop(); }

FnmKeysUpdateResult FnmKeysUpdater::join() {
  thread_->stop();
  return {code_, text_, answer_};
}

// The field is right-aligned: a longer serial keeps its last sixteen
// characters, so that the header never moves.
Utils::CmdBuf FnmKeysUpdater::formPacket(const std::wstring& fnSerial, const Utils::CmdBuf& request) {
  Utils::CmdBuf packet;
  for (uint8_t byte : {0xDD, 0x80, 0xCA, 0xA1, 0x82, 0xA1, 0x00, 0x01}) packet.push_back(byte);
  std::string serial;
  for (wchar_t c : fnSerial) serial.push_back(static_cast<char>(c));
  // An 18-character serial loses its first two characters here, while "123" gets 13 zeros in front
  // below. The field is 16 bytes either way.
  if (serial.size() > kSerialWidth) serial.erase(0, serial.size() - kSerialWidth);
  serial.insert(0, kSerialWidth - serial.size(), '0');
  for (char c : serial) packet.push_back(static_cast<uint8_t>(c));
  // Three 16-bit numbers, low byte first, finish the header: 8 + 16 + 6 = 30 bytes. A request of
  // 100 bytes writes 64 00 here.
  appendLittleEndian16(packet, request.size());
  appendLittleEndian16(packet, 20);
  appendLittleEndian16(packet, 0);
  packet.append(request);
  return packet;
}

void FnmKeysUpdater::exchange() {
  port_->open();
  const int size = static_cast<int>(packet_.size());
  // A partial write counts as a failure too, since the server would be left with an incomplete
  // request.
  if (port_->write(packet_.constData(), size) < size) keysExchangeFailed(L"не удалось отправить запрос");
  const Utils::CmdBuf header = Ports::readUpTo(*port_, kHeaderSize);
  if (header.size() < kHeaderSize) keysExchangeFailed(L"заголовок не был получен");
  // The port was made with the header's wait; the answer gets its own from here on.
  port_->setWaitTimeouts(timings_.answerWaitMs, kWaitStepMs, 0);
  // Low byte first: 2C 01 gives 44 + 256 = 300. A length of 0 is a valid empty answer and ends in
  // success.
  const size_t length = header[kLengthOffset] | (size_t{header[kLengthOffset + 1]} << 8);
  answer_ = Ports::readUpTo(*port_, length);
  // The bytes that did arrive are still in answer_ at this point; the handler in thread_routine
  // clears them.
  if (answer_.size() < length) keysExchangeFailed(L"ответ не был получен");
  code_ = 0;
  text_.clear();
}

void FnmKeysUpdater::thread_routine() {
  try {
    exchange();
  } catch (const Utils::Exception& error) {
    // A lost connection is reported under the exchange's own code; other driver errors keep their
    // code and text.
    if (error.code() == LIBPLIX_ERROR_NO_CONNECTION) {
      code_ = LIBPLIX_ERROR_OFD_EXCHANGE;
      text_ = L"Ошибка обновления ключей проверки - нет связи";
    } else {
      code_ = error.code();
      text_ = error.description();
    }
    answer_.clear();
  } catch (const std::exception&) {
    code_ = LIBPLIX_ERROR_OFD_EXCHANGE;
    text_ = L"Ошибка обновления ключей проверки - нет связи";
    answer_.clear();
  }
  // Reached after success and after both handlers, so the connection does not outlive the run.
  port_->close();
}

}  // namespace Plix10::FiscalPrinter::Ofd
