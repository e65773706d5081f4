/*
 * Runs one command exchange at a time as a state machine. query() takes the link's lock, run()
 * packs the command once and moves from step to step, and recvPacket() turns what the link
 * delivers into an acknowledgement, an answer, a task status or an exception. The catch block in
 * run() maps transport errors to the next step, so recovery is a change of state rather than a
 * nested call. A transport error or a missing answer that leaves run() marks the link for
 * reinitialising and reaches the caller as NoAnswerException.
 */
#include "driver/protocol5/link/quen50_channel_transports.h"

#include <algorithm>
#include <cstring>

#include "driver/logging/logger.h"
#include "driver/protocol5/link/packet_dump_title.h"
#include "driver/protocol5/link/quen50_low_transport.h"
#include "driver/protocol5/link/quen50_simple_transports.h"
#include "driver/protocol5/link/register_numbers.h"
#include "driver/protocol5/link/transport_errors.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
constexpr const char* kChannelTransportLogTag = "Transport";
// Limits how often one run() sends the command as a new frame: the sixth attempt fails the
// exchange instead. Repeats under the old frame id are not counted here.
constexpr int kMaxSends = 5;
constexpr int kMaxRepeatRequests = 5;
constexpr int kStatusLimit = 5;
constexpr const wchar_t* kNoRepeatText = L"Повтор отправки для данной команды запрещён во избежание дублирования...";
using Utils::TimeUtils;

// Returns before anything is formatted when the exchange is sensitive, so neither the title nor
// the bytes reach the logger.
void dumpChannelPacket(const wchar_t* direction, const wchar_t* name, int value, const Bytes& bytes, bool sensitive) {
  if (sensitive) return;
  // The title is made only for a line that is written.
  Logger::instance().lazyDump(
      Logger::Info, kChannelTransportLogTag, [&] { return packetDumpTitle(direction, name, value); }, bytes.data(),
      static_cast<int>(bytes.size()), static_cast<int>(bytes.size()));
}
}  // namespace

// Both pointers are kept without ownership and used without a null check, so the link and the
// task-status transport must outlive this object.
Quen50ChannelTransport::Quen50ChannelTransport(Quen50LowTransport* link, Quen50TrAppTransport* trApp,
                                               const Settings& settings, bool taskStatusSupported, int maxPacketSize,
                                               int channel, const wchar_t* name, bool checkConnection)
    : link_(link),
      trApp_(trApp),
      settings_(settings),
      taskStatusSupported_(taskStatusSupported),
      maxPacketSize_(maxPacketSize),
      channel_(channel),
      name_(name),
      checkConnection_(checkConnection) {}

// The lock belongs to the link, not to the channel, so transports built on the same link exclude
// each other for a whole exchange.
void Quen50ChannelTransport::transportLock() { link_->lock(); }
void Quen50ChannelTransport::transportUnlock() { link_->unlock(); }

// Application ids run 0 to 255 and wrap to 0. lastId_ starts at 255, so the first packet gets id
// 0. Commands and repeat requests draw from the same sequence.
int Quen50ChannelTransport::nextID() {
  lastId_ = lastId_ + 1 > 255 ? 0 : lastId_ + 1;
  return lastId_;
}

// Puts two bytes before the command: the application id and the flags. "A1" as the first packet
// becomes 00 40 41 31; with kNoAnswer the flag byte is 41, and an empty repeat request is just an
// id and 42.
Bytes Quen50ChannelTransport::pack(const Bytes& command, int flags, int& appId) {
  const int size = static_cast<int>(command.size()) + 2;
  // Checked before nextID(), so a command that is too long uses up no id. The two header bytes
  // count towards the limit.
  if (size > maxPacketSize_) throw PacketOverflowException(size, maxPacketSize_);
  appId = nextID();
  Bytes packet;
  packet.reserve(static_cast<size_t>(size));
  packet.push_back(static_cast<unsigned char>(appId));
  unsigned char appFlags = 0x40;
  if (flags & ExchangeFlag::kNoAnswer) appFlags |= 0x01;
  if (flags & ExchangeFlag::kRepeatRequest) appFlags |= 0x02;
  packet.push_back(appFlags);
  packet.insert(packet.end(), command.begin(), command.end());
  return packet;
}

// Returns the link's frame id, which run() needs to match acknowledgements and frame errors. A
// frameId of -1 asks for a new frame; an earlier id repeats that frame.
int Quen50ChannelTransport::send(int appId, const Bytes& packet, int frameId) {
  dumpChannelPacket(L"send ", name_, appId, packet, sensitive_);
  return link_->send(channel_, packet, frameId);
}

// Waits for the first event that concerns this exchange and skips the rest. Two kinds of id are in
// play: frameId matches link acknowledgements, while appId and statusId match the first byte of
// answers on the two channels.
Quen50ChannelTransport::Received Quen50ChannelTransport::recvPacket(int wait, int appId, int statusId, int frameId,
                                                                    int flags) {
  Logger& log = Logger::instance();
  const std::vector<int> channels{channel_, Quen50TrAppTransport::SYSTEM_ID};
  // The deadline counts from here across all skipped packets, so a stream of unrelated traffic
  // that merely hits "continue" cannot prolong the wait.
  const uint32_t start = TimeUtils::tickCount();
  while (true) {
    if (!TimeUtils::wait(start, static_cast<uint32_t>(wait))) throw TransportException(TransportError::kTimeout);
    // Never 0: the link reads 0 as "only look".
    const int left = std::max(1, wait - static_cast<int>(TimeUtils::elapsed(start, TimeUtils::tickCount())));
    Received received;
    int receivedFrame = 0;
    int channel = 0;
    if (!link_->recv(channels, received.data, left, received.ack, receivedFrame, channel, true)) {
      log.debug(kChannelTransportLogTag, L"Пропускаем пакет...");
      // A packet passed over by the link extends the deadline by the grace period, since it took
      // up time on the line that the awaited answer could have used.
      wait += link_->timings().otherChannelGrace;
      continue;
    }
    if (received.ack) {
      // An acknowledgement of another frame says nothing about this one and is dropped.
      if (receivedFrame != frameId) continue;
      received.data.clear();
      return received;
    }
    Bytes& data = received.data;
    if (channel == channel_) {
      dumpChannelPacket(L"recv ", name_, data.empty() ? 0 : data[0], data, sensitive_);
      // An answer too short for its id and result code is as damaged as one
      // with a bad sum.
      if (data.size() < 3) throw TransportException(TransportError::kCrc, frameId);
      if (data[0] != appId) {
        log.info(kChannelTransportLogTag, L"answer id = %02X. Expected %02X", data[0], appId);
        // After a repeat request both the late original and its repeat may arrive. If command 7
        // asked for a repeat under id 8 and finished on the first copy, command 9 meets the second
        // copy with id 7 and skips it here. The mark is cleared, so this is forgiven once.
        if (data[0] == repeatAwaitedId_) {
          log.info(kChannelTransportLogTag, L"Пришёл повтор пакета на предыдущую команду id = %02X. Пропускаем ...",
                   data[0]);
          repeatAwaitedId_ = -1;
          continue;
        }
        throw TransportException(TransportError::kOrderAfterReset, data[0], appId);
      }
      // The register has moved on to the current command, so a leftover repeat of the earlier one
      // is no longer expected.
      if (repeatAwaitedId_ != -1 && repeatAwaitedId_ != data[0]) {
        log.info(kChannelTransportLogTag, L"Прекращаем ожидать повтор пакета на предыдущую команду id = %02X",
                 repeatAwaitedId_);
        repeatAwaitedId_ = -1;
      }
      // The result code is two characters, low byte first: "00" gives 0x3030, the success value,
      // and "12" gives 0x3231. It is stored before the throw so that lastError() can report it.
      lastErrorCode_ = data[1] + 256 * data[2];
      if (lastErrorCode_ != 0x3030 && !(flags & ExchangeFlag::kAnyResult)) throw ProtocolException(lastErrorCode_);
      // Only the id is removed; the caller still finds the two result code bytes at the front of
      // the answer.
      data.erase(data.begin());
      return received;
    }
    if (channel == Quen50TrAppTransport::SYSTEM_ID) {
      // A status answer with another id belongs to an earlier question and must not decide the
      // fate of this command.
      if (data.empty() || data[0] != statusId) continue;
      dumpChannelPacket(L"recv ", L"tr", data[0], data, sensitive_);
      data.erase(data.begin());
      received.taskStatus = true;
      return received;
    }
  }
}

// Returns false only when reconnecting is allowed and the link did not succeed. With AutoReconnect
// off it closes the link and throws, so callers never go on with the old connection.
bool Quen50ChannelTransport::reconnect() {
  const Quen50Timings& timing = link_->timings();
  if (settings_.AutoReconnect) return link_->reconnect(timing.reconnectDelay, timing.reconnectAttempts);
  Logger::instance().info(kChannelTransportLogTag, L"Автоматическое восстановление связи запрещено...");
  link_->close();
  throw ConnectionLostException();
}

Bytes Quen50ChannelTransport::query(const Bytes& command, int timeout, int flags) {
  // Taken first because sensitive_, lastErrorCode_ and the id counters are shared by all exchanges
  // of this object. It is declared before the scope below, so the link's sensitive mode ends while
  // the lock is still held.
  Quen50TransportLocker locker(this);
  sensitive_ = (flags & ExchangeFlag::kSensitive) != 0;
  Quen50LowTransport::SensitiveScope sensitive(link_, sensitive_);
  lastErrorCode_ = 0;
  try {
    return run(command, timeout, flags);
  } catch (const TransportException&) {
    link_->needReinit();
    throw NoAnswerException();
  } catch (const NoAnswerException&) {
    link_->needReinit();
    throw NoAnswerException();
  }
}

// T is the normal answer wait and W the wait for the next receive. A step that needs a shorter or
// longer wait sets W, and the handlers put it back to T.
Bytes Quen50ChannelTransport::run(const Bytes& command, int timeout, int flags) {
  Logger& log = Logger::instance();
  const Quen50Timings& timing = link_->timings();
  int T = timeout > 0 ? timeout : timing.defaultTimeout;
  if (timeout > 0 && timing.commandTimeoutDivisor > 1) {
    // A long timeout is cut into shorter waits but never below the default. With a divisor of 10
    // and a default of 5000, 60000 becomes 6000 and 20000 becomes 5000 rather than 2000.
    T = std::max(timeout / timing.commandTimeoutDivisor, timing.defaultTimeout);
  }

  if (checkConnection_ && link_->isDisconnected()) {
    log.warn(kChannelTransportLogTag,
             L"Возможно, во время простоя произошла потеря соединения. Восстановим соединение перед отправкой...");
    reconnect();
  }

  int appId = 0;
  // Packed once for the whole exchange: every send carries the same application id, so an answer
  // to any copy of the command matches.
  const Bytes packet = pack(command, flags, appId);
  int sends = 0;
  int repeatRequests = 0;
  int statusTries = 0;
  int statusLimit = kStatusLimit;
  bool portReopened = false;
  int frameId = 0;
  int statusId = 0;
  int W = T;
  Step step = Step::Send;
  Bytes answer;
  Bytes statusAnswer;
  // RESEND puts the frame last sent under `frameId` on the wire again. Once
  // the answer was lost that is the repeat request: the command itself under
  // the repeat request's frame id would be a new frame to the register, which
  // would run the command a second time.
  Bytes repeatPacket;
  int repeatAppId = 0;
  bool repeatSentLast = false;

  // Chooses what follows a command frame. Without an expected answer the exchange ends at once
  // with an empty result; otherwise acknowledgement mode adds a short wait before the full one.
  auto afterSend = [&]() {
    if (flags & ExchangeFlag::kNoAnswer) {
      answer.clear();
      W = T;
      step = Step::Done;
    } else if (link_->isRequestAckMode()) {
      W = timing.ackWait;
      step = Step::WaitAck;
    } else {
      W = T;
      step = Step::WaitAnswer;
    }
  };
  // Waiting for an answer the register is to send again.
  auto afterRepeatRequest = [&]() {
    if (link_->isRequestAckMode()) {
      W = timing.ackWait;
      step = Step::WaitRepeatAck;
    } else {
      W = timing.repeatAnswerWait;
      step = Step::WaitRepeatAnswer;
    }
  };

  while (true) {
    try {
      switch (step) {
        case Step::Send:
          if (++sends > kMaxSends) {
            log.warn(kChannelTransportLogTag, L"Превышено количество попыток повтора отправки команды...");
            step = Step::Fail;
            break;
          }
          // From here a Resend must repeat the command again, not an older repeat request.
          repeatSentLast = false;
          frameId = send(appId, packet, -1);
          afterSend();
          break;
        case Step::Resend:
          if (repeatSentLast) {
            frameId = send(repeatAppId, repeatPacket, frameId);
            afterRepeatRequest();
          } else {
            frameId = send(appId, packet, frameId);
            afterSend();
          }
          break;
        case Step::WaitAck:
        case Step::WaitAnswer:
        case Step::WaitRepeatAck:
        case Step::WaitTaskStatus: {
          // The three outcomes are handled alike for these steps because they may arrive in any
          // order: the answer can come while a status or an acknowledgement is awaited, and it
          // then ends the exchange.
          Received r = recvPacket(W, appId, statusId, frameId, flags);
          // Anything received shows that the register is alive, so only status timeouts in a row
          // count.
          statusTries = 0;
          W = T;
          if (r.ack) {
            step = Step::WaitAnswer;
          } else if (r.taskStatus) {
            statusAnswer = std::move(r.data);
            step = Step::CheckTaskStatus;
          } else {
            answer = std::move(r.data);
            step = Step::Done;
          }
          break;
        }
        // Kept apart from the other waits because an acknowledgement leaves the step unchanged and
        // only renews the repeat wait.
        case Step::WaitRepeatAnswer: {
          Received r = recvPacket(W, appId, statusId, frameId, flags);
          statusTries = 0;
          if (r.ack) {
            W = timing.repeatAnswerWait;
          } else if (r.taskStatus) {
            W = T;
            statusAnswer = std::move(r.data);
            step = Step::CheckTaskStatus;
          } else {
            W = T;
            answer = std::move(r.data);
            step = Step::Done;
          }
          break;
        }
        // Asks for the stored answer instead of running the command again. At most five such
        // requests go out in one exchange; the sixth attempt fails it.
        case Step::RequestRepeat:
          if (++repeatRequests > kMaxRepeatRequests) {
            W = T;
            step = Step::Fail;
            break;
          }
          repeatPacket = pack({}, ExchangeFlag::kRepeatRequest, repeatAppId);
          frameId = send(repeatAppId, repeatPacket, -1);
          repeatSentLast = true;
          // The repeated answer carries the id of the original command, not of the request, so
          // appId stays the id to match and to remember.
          repeatAwaitedId_ = appId;
          log.info(kChannelTransportLogTag, L"Запрошен повтор пакета id = %02X", appId);
          afterRepeatRequest();
          break;
        case Step::AskTaskStatus:
          statusId = trApp_->sendThreadStatusRequest(channel_);
          W = timing.taskStatusWait;
          step = Step::WaitTaskStatus;
          break;
        case Step::CheckTaskStatus:
          if (reportsRunning(statusAnswer)) {
            // A running task gets another status-length wait. If that expires too, the timeout
            // branch asks for the status again, which makes a polling loop for long commands.
            W = timing.taskStatusWait;
            step = Step::WaitAnswer;
          } else {
            W = T;
            // Nothing is running, so the command has either finished with its answer lost or never
            // started; the repeat request covers the first case without a second run.
            step = Step::RequestRepeat;
          }
          break;
        case Step::Done:
          // Done only after the answer is in, since the exchange itself still relies on the
          // current frame ids.
          if (flags & ExchangeFlag::kResetIdsAfter) link_->resetID(true);
          return answer;
        case Step::Fail:
          link_->needReinit();
          throw NoAnswerException();
      }
    } catch (const TransportException& e) {
      // Errors about another frame leave step and W untouched, so the loop simply resumes the
      // interrupted step.
      const bool thisFrame = e.packetID() == frameId;
      const Step failed = step;
      const bool waitingFirst = failed == Step::WaitAck || failed == Step::WaitAnswer;
      switch (e.errorCode()) {
        case TransportError::kTimeout:
          if (!taskStatusSupported_) {
            log.warn(kChannelTransportLogTag, L"Время ожидания истекло. Проверяем результат задачи...");
            // Only a missing answer reopens the port here; a missing acknowledgement goes straight
            // to the repeat request.
            if (failed == Step::WaitAnswer) {
              log.warn(kChannelTransportLogTag, L"Переподключаемся....");
              if (!reconnect()) throw ReopenPortException();
            }
            step = Step::RequestRepeat;
          } else if (failed != Step::WaitTaskStatus) {
            log.warn(kChannelTransportLogTag,
                     L"Время ожидания истекло. Сделаем запрос для выяснения, выполняется ли задание в данный момент "
                     L"или нет...");
            step = Step::AskTaskStatus;
          } else if (!settings_.AutoReconnect) {
            log.warn(kChannelTransportLogTag,
                     L"Автоматическое переподключение отключено. Превышено ожидание ответа...");
            step = Step::Fail;
          } else if (statusTries < statusLimit) {
            // With a limit of 5 the first question and five retries may go unanswered; the sixth
            // timeout in a row leads to reopening the port.
            ++statusTries;
            log.warn(kChannelTransportLogTag, L"Время ожидания статуса потока истекло. Повторим попытку...");
            step = Step::AskTaskStatus;
          } else if (portReopened) {
            log.warn(kChannelTransportLogTag,
                     L"Число попыток получения статуса потока истекло. Превышено ожидание ответа...");
            statusTries = 0;
            step = Step::Fail;
          } else {
            log.warn(kChannelTransportLogTag,
                     L"Число попыток получения статуса потока истекло. Пробуем переоткрыть порт...");
            if (!reconnect()) throw ReopenPortException();
            TimeUtils::msleep(timing.reopenPause);
            // After reopening, one retry is enough: two more unanswered questions end the
            // exchange. portReopened stays set, so this branch runs once per exchange.
            statusLimit = 1;
            statusTries = 0;
            portReopened = true;
            step = Step::AskTaskStatus;
          }
          W = T;
          break;
        case TransportError::kDeviceCrc:
          if (!thisFrame) break;
          log.warn(kChannelTransportLogTag, L"Возможна порча отправленного пакета. Проверяем еще раз...");
          // The register reports the frame as damaged, so it did not take the command and the same
          // frame can go out again, even for a command that must not be repeated.
          step = Step::Resend;
          W = T;
          break;
        case TransportError::kCrc:
          if (!thisFrame) break;
          log.warn(kChannelTransportLogTag, L"CRC не прошла проверку. Проверяем результат задачи...");
          // Here the answer was damaged, not the command. Sending the command again could run it
          // twice, so only its answer is requested.
          step = Step::RequestRepeat;
          W = T;
          break;
        case TransportError::kVersion:
          log.warn(kChannelTransportLogTag, L"Неверная версия протокола");
          throw InvalidVersionException();
        case TransportError::kDeviceOverflow:
        case TransportError::kReceiverFull:
          if (!thisFrame) break;
          log.warn(kChannelTransportLogTag, e.errorCode() == TransportError::kDeviceOverflow
                                                ? L"Переполнение буфера транспорта/канала. Повторяем..."
                                                : L"Переполнение буфера получателя. Повторяем...");
          TimeUtils::msleep(timing.overflowPause);
          step = Step::Resend;
          W = T;
          break;
        case TransportError::kNoReceiver:
          if (!thisFrame) break;
          log.warn(kChannelTransportLogTag, L"Неверный получатель");
          throw InvalidReceiverException();
        case TransportError::kReceiverBusy:
          if (!thisFrame) break;
          log.warn(kChannelTransportLogTag, L"Получатель занят. Повторяем...");
          TimeUtils::msleep(timing.busyPause);
          step = Step::Resend;
          W = T;
          break;
        case TransportError::kFrameOrder:
          if (!thisFrame) {
            log.warn(kChannelTransportLogTag, L"Сбой порядка пакетов на другом пакете. Пропускаем...");
            break;
          }
          W = T;
          // The register restarted its frame numbering after a reboot. Whether the command ran
          // before that is unknown, so it goes out as a new frame only if isNoRepeat() allows it.
          if (e.expectedPacketID() == 0x20) {
            if (isNoRepeat(command)) {
              log.warn(kChannelTransportLogTag, kNoRepeatText);
              throw NoAnswerException();
            }
            log.warn(kChannelTransportLogTag,
                     L"Порядок пакетов сбросился, устройство было перезагружено, дальнейшая обработка текущего пакета "
                     L"невозможна...");
            link_->needReinit();
            link_->onReboot();
            step = Step::Send;
          } else if (waitingFirst && e.expectedPacketID() == frameId) {
            log.warn(kChannelTransportLogTag, L"Повторяемый пакет уже есть в ККТ. Ничего не делаем");
            link_->needReinit();
            afterRepeatRequest();  // no repeat request is sent: the register has the frame
          } else if (waitingFirst) {
            log.warn(kChannelTransportLogTag, L"Ожидаемый ID не совпадает с текущим. Повторяем отправку...");
            link_->needReinit();
            if (isNoRepeat(command)) {
              log.warn(kChannelTransportLogTag, kNoRepeatText);
              throw NoAnswerException();
            }
            // Send, not Resend: the register expects another frame id, so the old one would be
            // refused again.
            step = Step::Send;
          } else {
            log.warn(kChannelTransportLogTag, L"Сбой порядка в неожиданном состоянии. Проверяем результат...");
            step = Step::Resend;
          }
          break;
        case TransportError::kPortFailure:
          log.warn(kChannelTransportLogTag, L"Возможен обрыв связи. Переподключаемся и проверяем результат задачи...");
          if (!reconnect()) throw ReopenPortException();
          // The command may have been carried out before the line broke, so its answer is asked
          // for first.
          step = Step::RequestRepeat;
          W = T;
          break;
        case TransportError::kOrderAfterReset:
          if (isNoRepeat(command)) {
            log.warn(kChannelTransportLogTag, kNoRepeatText);
            throw NoAnswerException();
          }
          log.warn(kChannelTransportLogTag, L"Некритичный сбой порядка пакетов. Пробуем повторить...");
          step = Step::Send;
          W = T;
          break;
        case TransportError::kUnknown:
          log.warn(kChannelTransportLogTag, L"Неизвестная ошибка. Проверяем результат задачи...");
          step = Step::RequestRepeat;
          W = T;
          break;
        default:
          break;
      }
    }
  }
}

// True means the command must not go out as a new frame after an uncertain outcome. Codes starting
// with 0, 1, 2, 3 or q and the listed pairs may be repeated: "A1" gives false, "A2" true. An
// unknown or empty command counts as not repeatable, so a new code is guarded until it is listed.
bool Quen50FiscalTransport::isNoRepeat(const Bytes& command) const {
  // strchr also finds the terminating zero of its string, so a zero first byte needs the extra
  // test to avoid passing as repeatable.
  if (!command.empty() && std::strchr("0123q", command[0]) && command[0] != 0) return false;
  if (command.size() < 2) return true;
  static const char* const kRepeatable[] = {"A1", "C3", "P1", "P2", "P3", "Q1", "Q2", "QA",
                                            "QB", "QE", "S1", "S3", "S4", "U0", "U1", "U2"};
  for (const char* code : kRepeatable) {
    if (command[0] == static_cast<unsigned char>(code[0]) && command[1] == static_cast<unsigned char>(code[1])) {
      return false;
    }
  }
  return true;
}

}  // namespace Plix10::FiscalPrinter::Quen
