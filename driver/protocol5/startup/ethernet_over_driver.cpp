/*
 * Runs the relay between the link and four TCP slots. onDataReceived stores link bytes in
 * received_; the relay's thread cuts records from them and process() hands each to its slot or
 * answers it. Replies from this thread and from the slots' own threads meet in send(), which
 * passes them to the link one at a time. Until the protocol version is confirmed, each pass asks
 * for it; afterwards a request goes out only after a long silence. Three separate locks guard the
 * input, the queue and the output, so that receiving need not wait for sending.
 */
#include "driver/protocol5/startup/ethernet_over_driver.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "driver/logging/logger.h"
#include "driver/utils/encodings.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr uint8_t kRequestVersion = 0x01;
constexpr uint8_t kResponseVersion = 0x02;
constexpr uint8_t kReset = 0x03;
constexpr uint8_t kDeviceVersion = 0x40;
constexpr uint8_t kDeviceAsksVersion = 0x42;
constexpr uint8_t kDeviceLog = 0xA0;
constexpr int kModelWithShortSilence = 94;
constexpr int kShortSilenceMs = 5000;
constexpr int kSilenceMs = 30000;

// The throw matters to the callers: from process() it ends the relay's thread, while logReceived
// catches it and goes on.
uint8_t firstByte(const E2U_TLV& record) {
  if (record.value.empty()) throw std::length_error("record too short");
  return record.value[0];
}

// The traffic the relay carries is the register's fiscal documents and its
// server exchanges: the log names the record and its length, never its bytes.
void logRecordDump(const wchar_t* direction, const E2U_TLV& record) {
  Logger& log = Logger::instance();
  if (!log.isEnabled(EthernetOverDriver::TAG, Logger::Debug)) return;
  log.debug(EthernetOverDriver::TAG, L"%ls KKT | %02X %d", direction, record.command,
            static_cast<int>(record.value.size()));
}

void logSent(const E2U_TLV& record) {
  Logger& log = Logger::instance();
  if (!log.isEnabled(EthernetOverDriver::TAG, Logger::Info)) return;
  const std::wstring name = e2uCommandName(record.command);
  const uint8_t family = record.command & 0xF0;
  if (record.command == kResponseVersion && !record.value.empty()) {
    log.info(EthernetOverDriver::TAG, L"Command --> %ls | %d", name.c_str(), record.value[0]);
  } else if (family == 0x10 && !record.value.empty()) {
    log.info(EthernetOverDriver::TAG, L"Command --> %ls | %ls", name.c_str(), record.value[0] == 1 ? L"ON" : L"OFF");
  } else if (family == 0x20) {
    log.info(EthernetOverDriver::TAG, L"Command --> %ls | %d", name.c_str(), static_cast<int>(record.value.size()));
  } else {
    log.info(EthernetOverDriver::TAG, L"Command --> %ls", name.c_str());
  }
}

std::wstring widened(const char* text) { return Utils::Encodings::utf8_to_wstr(text ? text : ""); }

}  // namespace

// A positive silenceMs wins over the model. The slots must exist before reset(), which walks
// through all of them.
EthernetOverDriver::EthernetOverDriver(OnTransportDataListener* sender, int model, const RelayTimings& timings)
    : timings_(timings),
      thread_(Utils::Threading::Thread::create(this, "EOT")),
      sender_(sender),
      timeout_(timings.silenceMs > 0             ? timings.silenceMs
               : model == kModelWithShortSilence ? kShortSilenceMs
                                                 : kSilenceMs) {
  // Each slot gets this relay as its sender, so its state and data records leave through send().
  for (int slot = 0; slot < static_cast<int>(sockets_.size()); ++slot)
    sockets_[slot] = std::make_unique<EthernetOverDriverSocket>(slot, this, timings_.sendTimeoutMs);
  reset();
}

// The owner stops the relay first; stopping again here keeps a forgotten
// stop from leaving threads that run into freed memory.
EthernetOverDriver::~EthernetOverDriver() {
  if (onDestroy_) onDestroy_();
  stop();
}

void EthernetOverDriver::start() {
  delay_ = timings_.unconfirmedDelayMs;
  stopped_ = false;
  silence_ = timeout_;
  versionUnconfirmed_ = true;
  // A failed reset record is logged and does not keep the threads from starting.
  try {
    send(E2U_TLV(kReset, {}));
  } catch (const std::exception& error) {
    Logger::instance().error(TAG, L"Ошибка в потоке EthernetOverTransport (%ls)", widened(error.what()).c_str());
  }
  thread_->stop();  // joins a thread that an error ended
  thread_->start(timings_.passPauseMs, -1);
  for (auto& socket : sockets_) socket->start();
}

// The flag goes up first: thread_routine looks at it between wait steps and between records, so
// the thread can leave early instead of finishing its whole delay.
void EthernetOverDriver::stop() {
  stopped_ = true;
  for (auto& socket : sockets_) socket->stop();
  thread_->stop();
}

// Returns the relay to its unconfirmed state and throws away a half-received record, whose rest
// would otherwise be read as the head of a new one. The receive lock keeps new link data out until
// the slots are reset too.
void EthernetOverDriver::reset() {
  std::lock_guard<std::mutex> guard(receiveLock_);
  versionUnconfirmed_ = true;
  delay_ = timings_.unconfirmedDelayMs;
  silence_ = timeout_;
  received_.clear();
  backlogDropped_ = false;
  for (auto& socket : sockets_) socket->reset();
}

// The reset stands between stop and start because start() itself clears neither the received bytes
// nor the slots.
void EthernetOverDriver::onTransportReinit() {
  stop();
  reset();
  start();
}

void EthernetOverDriver::onDataReceived(const std::vector<unsigned char>& data) {
  std::lock_guard<std::mutex> guard(receiveLock_);
  size_t accepted = data.size();
  if (stopped_ || thread_->isStopped()) {
    // The test before the subtraction matters: a running relay has no bound, so received_ may
    // already be longer than it, and the unsigned difference would wrap to a huge room. With 65000
    // bytes held, 536 more are taken.
    const size_t room = received_.size() < kStoppedBacklogBound ? kStoppedBacklogBound - received_.size() : 0;
    if (accepted > room) {
      accepted = room;
      // One message per stop is enough; reset() allows the next one.
      if (!backlogDropped_) {
        Logger::instance().error(TAG, L"Ретранслятор остановлен: лишние данные канала отброшены");
        backlogDropped_ = true;
      }
    }
  }
  received_.insert(received_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(accepted));
}

// Leaves the record for the relay's thread, which sends it in its next pass; send() is the direct
// way.
void EthernetOverDriver::appendTlv(const E2U_TLV& record) {
  std::lock_guard<std::mutex> guard(queueLock_);
  queued_.push_back(record);
}

// Called from the relay's thread and from the slots' threads; the lock keeps the log lines and the
// hand-over of one record together. Without a sender the record is dropped silently.
void EthernetOverDriver::send(const E2U_TLV& record) {
  if (!sender_) return;
  std::lock_guard<std::mutex> guard(sendLock_);
  const std::vector<uint8_t> bytes = record.encode();
  logSent(record);
  logRecordDump(L"-->", record);
  sender_->onTransportDataReady(kChannel, bytes);
}

// The lock is held for the cut alone, not while the record is carried out, so the link can go on
// delivering during process().
bool EthernetOverDriver::recv(E2U_TLV& record) {
  std::lock_guard<std::mutex> guard(receiveLock_);
  if (!takeE2uRecord(received_, record)) return false;
  logRecordDump(L"<--", record);
  return true;
}

// One pass of the relay: wait, ask for the version if it is unconfirmed, send what was queued,
// carry out each whole record received, then choose the next delay and count the silence. The
// thread repeats it, so what must outlast a pass lives in members.
void EthernetOverDriver::thread_routine() {
  try {
    if (stopped_) return;
    // Waits in small steps so that a stop is noticed after about 10 ms by default and not after
    // the full 100.
    for (int waited = 0; waited < delay_; waited += timings_.waitStepMs) {
      if (stopped_) return;
      Utils::TimeUtils::msleep(timings_.waitStepMs);
    }
    if (stopped_) return;
    if (versionUnconfirmed_) send(E2U_TLV(kRequestVersion, {}));
    {
      std::vector<E2U_TLV> pending;
      {
        std::lock_guard<std::mutex> guard(queueLock_);
        // Swapped out under the lock and sent without it, so appendTlv does not have to wait for
        // the link.
        pending.swap(queued_);
      }
      for (const auto& record : pending) send(record);
    }
    E2U_TLV record;
    while (recv(record)) {
      if (stopped_) return;
      process(record);
      silence_ = timeout_;
    }
    delay_ = versionUnconfirmed_ ? timings_.unconfirmedDelayMs : timings_.confirmedDelayMs;
    // No silence is counted here, since the next pass asks for the version anyway.
    if (versionUnconfirmed_) return;
    // Counts the passes' delays, not real time: 30000 ms at 50 ms a pass lasts 600 passes without
    // a record, and the one after them sends the request. A record sets the count back to the full
    // timeout.
    if (silence_ > 0) {
      silence_ -= delay_;
    } else {
      // Asks for a sign of life; versionUnconfirmed_ stays false, so the relay keeps its shorter
      // delay.
      send(E2U_TLV(kRequestVersion, {}));
      silence_ = timeout_;
    }
  } catch (const std::exception& error) {
    Logger::instance().error(TAG, L"Ошибка в потоке EthernetOverTransport (%ls)", widened(error.what()).c_str());
    // Errors are not retried: a malformed record or a failing send ends the relay's thread until
    // start() runs it again.
    thread_->requestStop();
  } catch (...) {
    Logger::instance().error(TAG, L"Неизвестное исключение в потоке EthernetOverTransport");
    thread_->requestStop();
  }
}

// Four bits can name 16 slots but there are four: 0x73 is slot 3, and 0x74 throws, which ends the
// relay's thread.
EthernetOverDriverSocket& EthernetOverDriver::slotOf(uint8_t command) {
  const size_t slot = command & 0x0F;
  if (slot >= sockets_.size()) throw std::out_of_range("socket slot " + std::to_string(slot) + " does not exist");
  return *sockets_[slot];
}

void EthernetOverDriver::logReceived(const E2U_TLV& record) {
  Logger& log = Logger::instance();
  if (!log.isEnabled(TAG, Logger::Info)) return;
  const std::wstring name = e2uCommandName(record.command);
  // Has its own catch so that a short record cannot fail in the log. process() checks the length
  // again where the value is really used.
  try {
    const uint8_t family = record.command & 0xF0;
    if (record.command == kDeviceVersion || family == 0x50) {
      log.info(TAG, L"Command <-- %ls | %d", name.c_str(), firstByte(record));
    } else if (family == 0x60) {
      if (record.value.size() < 2) throw std::length_error("record too short");
      // The port comes low byte first: BB 01 is 187 + 256 * 1 = 443.
      log.info(TAG, L"Command <-- %ls | %d", name.c_str(), record.value[0] + 256 * record.value[1]);
    } else if (family == 0x70) {
      const std::wstring host = widened(record.value.asCString().c_str());
      log.info(TAG, L"Command <-- %ls | %ls", name.c_str(), host.c_str());
    } else if (family == 0xB0) {
      log.info(TAG, L"Command <-- %ls | %ls", name.c_str(), firstByte(record) == 1 ? L"ON" : L"OFF");
    } else if (family == 0x90) {
      log.info(TAG, L"Command <-- %ls | %d", name.c_str(), static_cast<int>(record.value.size()));
    } else {
      log.info(TAG, L"Command <-- %ls", name.c_str());
    }
  } catch (...) {
    // The line names the command; why its detail was short is no news.
    log.error(TAG, L"Ошибка логирования команды %02X - %ls", record.command, name.c_str());
  }
}

void EthernetOverDriver::logDeviceExchange(const Utils::CmdBuf& value) {
  Logger& log = Logger::instance();
  if (!log.isEnabled(TAG_DEBUG_INFO, Logger::Info)) return;
  // The register's exchange with its fiscal storage: lengths only.
  log.info(TAG_DEBUG_INFO, L"Лог: %d", static_cast<int>(value.size()));
  if (value.size() < 2) return;
  // The first byte tells the kind of message and is not counted: a value of 33 bytes is logged as
  // 33 above and as 32 in its title line.
  const int payload = static_cast<int>(value.size()) - 1;
  static constexpr const wchar_t* kTitles[] = {
      L"Начало передачи сообщения в ФН: %d", L"Продолжение передачи сообщения в ФН: %d",
      L"Начало приема сообщения от ФН: %d", L"Продолжение приема сообщения от ФН: %d"};
  const uint8_t kind = value[0];
  if (kind >= 1 && kind <= 4) {
    log.info(TAG_DEBUG_INFO, kTitles[kind - 1], payload);
  } else if (kind == 5) {
    log.info(TAG_DEBUG_INFO, L"Ошибка в процессе обмена с ФН [%02X]", value[1]);
  }
}

// Runs on the relay's thread. The single codes are settled first, then the high four bits choose
// the action and the low four the slot. A value too short for its command throws.
void EthernetOverDriver::process(const E2U_TLV& record) {
  logReceived(record);
  const uint8_t command = record.command;
  const uint8_t family = command & 0xF0;
  if (command == kDeviceVersion) {
    const uint8_t version = firstByte(record);
    // A register with version 3 or lower is accepted. A higher one leaves the version unconfirmed,
    // so the request is repeated in each pass.
    if (version <= kVersion) {
      versionUnconfirmed_ = false;
    } else {
      Logger::instance().error(TAG, L"Несовпадение версии протокола [%d > %d]", version, kVersion);
    }
    return;
  }
  if (command == kDeviceAsksVersion) {
    Utils::CmdBuf value;
    value.push_back(kVersion);
    send(E2U_TLV(kResponseVersion, value));
    // The register's own question counts as confirmation too, with no number to compare.
    versionUnconfirmed_ = false;
    return;
  }
  if (command == kDeviceLog) {
    logDeviceExchange(record.value);
    return;
  }
  switch (family) {
    case 0x50:
      // One byte, so at most 255, which is also the most a record's length byte can express.
      slotOf(command).setTxPacketSize(firstByte(record));
      return;
    case 0x60:
      if (record.value.size() < 2) throw std::length_error("record too short");
      // The slot keeps the port until its thread carries out a connect, so this record has to come
      // before the 0x70 that uses it.
      slotOf(command).setWorkerPort(record.value[0] + 256 * record.value[1]);
      return;
    case 0x70: {
      EthernetOverDriverSocket& slot = slotOf(command);
      if (record.value.empty()) {
        Logger::instance().info(TAG, L"Пустой адрес. Пропускаем...");
        return;
      }
      // Returns at once: the slot's thread opens the connection and reports the outcome in a
      // record of its own.
      slot.connect(Utils::Encodings::utf8_to_wstr(std::string(record.value.begin(), record.value.end())));
      return;
    }
    case 0x80:
      slotOf(command).close();
      return;
    case 0x90:
      slotOf(command).write(record.value);
      return;
    case 0xB0:
      slotOf(command).useBuffering(firstByte(record) == 1);
      return;
    default:
      return;  // 0x41, the driver's own codes and unknown ones: logged only
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
