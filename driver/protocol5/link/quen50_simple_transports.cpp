/*
 * Sends one command over a link shared with other channels and waits for its answer, resending or
 * giving up according to the transport error met. The three transports share query and exchange
 * and differ in sendOnce: the simple one sends raw bytes on its own channel, the other two put an
 * id and a flag byte in front and send on the system channel. query holds the link's lock
 * throughout and turns transport failures into "no answer". Each sendOnce records the frame id,
 * and the application id where there is one, against which exchange matches what comes back.
 */
#include "driver/protocol5/link/quen50_simple_transports.h"

#include "driver/logging/logger.h"
#include "driver/protocol5/link/packet_dump_title.h"
#include "driver/protocol5/link/quen50_low_transport.h"
#include "driver/protocol5/link/transport_errors.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
constexpr const char* kTransport = "Transport";
constexpr int kOverflowResends = 5;
constexpr int kDamagedResends = 5;
using Utils::TimeUtils;

// For sensitive exchanges nothing is formatted or logged. The title, with its terminator, must fit
// 48 wide characters.
void dump(const wchar_t* format, int value, const Bytes& bytes, bool sensitive) {
  if (sensitive) return;
  wchar_t title[48];
  swprintf(title, 48, format, value);
  log_dmp_info(kTransport, title, bytes.data(), static_cast<int>(bytes.size()), static_cast<int>(bytes.size()));
}

// The application packets come by the dozen per receipt: their title is only
// made when the line is written.
void dumpAppPacket(const wchar_t* direction, const wchar_t* channel, int value, const Bytes& bytes, bool sensitive) {
  if (sensitive) return;
  if (!Logger::instance().isEnabled(kTransport, Logger::Info)) return;
  log_dmp_info(kTransport, packetDumpTitle(direction, channel, value), bytes.data(), static_cast<int>(bytes.size()),
               static_cast<int>(bytes.size()));
}

// Layout is id, flag byte, command. With id 5 and both kNoAnswer and kRepeatRequest set, the
// packet starts 05 43, as 0x40, 0x01 and 0x02 are combined.
Bytes appPacket(int id, const Bytes& command, int flags) {
  Bytes packet;
  packet.reserve(command.size() + 2);
  packet.push_back(static_cast<unsigned char>(id));
  unsigned char appFlags = 0x40;
  if (flags & ExchangeFlag::kNoAnswer) appFlags |= 0x01;
  if (flags & ExchangeFlag::kRepeatRequest) appFlags |= 0x02;
  packet.push_back(appFlags);
  packet.insert(packet.end(), command.begin(), command.end());
  return packet;
}
}  // namespace

// Decimal text, not a binary number: channel 12 gives the bytes 31 32. Zero or a negative channel
// gives no bytes.
Bytes channelDigits(int channel) {
  if (channel <= 0) return {};
  const std::string digits = std::to_string(channel);
  return Bytes(digits.begin(), digits.end());
}

void Quen50LightTransport::transportLock() { link_->lock(); }
void Quen50LightTransport::transportUnlock() { link_->unlock(); }

Bytes Quen50LightTransport::query(const Bytes& command, int timeout, int flags) {
  Quen50TransportLocker locker(this);
  // The senders ask the link whether to dump, so the mark must be set before the first send.
  // Declared after the locker, it is taken back before the link is unlocked.
  Quen50LowTransport::SensitiveScope sensitive(link_, (flags & ExchangeFlag::kSensitive) != 0);
  try {
    return exchange(command, timeout, flags);
  } catch (const TransportException&) {
    // A failed send ends up here: the first one is made outside the inner try of exchange, and
    // resends are made inside its handler, where that try no longer catches.
    link_->needReinit();
    throw NoAnswerException();
  } catch (const NoAnswerException&) {
    link_->needReinit();
    throw NoAnswerException();
  } catch (const ProtocolException& e) {
    if (kind_ == Kind::TrApp && e.errorCode() == 0x4331) throw InvalidReceiverException();
    throw;
  }
}

Bytes Quen50LightTransport::exchange(const Bytes& command, int timeout, int flags) {
  Logger& log = Logger::instance();
  const Quen50Timings& timing = link_->timings();
  // Zero and negative timeouts, such as the usual -1, select the default.
  const int T = timeout > 0 ? timeout : timing.defaultTimeout;
  const bool sensitive = (flags & ExchangeFlag::kSensitive) != 0;
  if (kind_ == Kind::TrApp) lastError_ = 0;

  sendOnce(command, flags);
  if (flags & ExchangeFlag::kNoAnswer) return {};

  int overflowResends = 0;
  int damagedResends = 0;
  const uint32_t start = TimeUtils::tickCount();
  // The whole waiting window, counted from start and not from the latest packet. With T at 500,
  // one extension by T makes it 1000 from the first send, however late it is granted.
  uint32_t W = static_cast<uint32_t>(T);
  const wchar_t* recvChannel = kind_ == Kind::TrApp ? L"tr" : L"boot";

  while (TimeUtils::wait(start, W)) {
    try {
      Bytes data;
      bool ack = false;
      int frameId = 0;
      // When recv delivers nothing for this channel, the window is lengthened a little so that
      // foreign traffic does not eat up the time for our answer.
      if (!link_->recv(channel_, data, T, ack, frameId, true)) {
        W += static_cast<uint32_t>(timing.otherChannelGrace);
        log.debug(kTransport, L"Пропускаем пакет...");
        continue;
      }
      // An acknowledgement carries no answer, so the wait goes on.
      if (ack) continue;
      // Raw channels have no id or result code in front, so the data is returned whole.
      if (kind_ == Kind::Simple) {
        dump(L"recv <sys%02X> ", channel_, data, sensitive);
        return data;
      }
      dumpAppPacket(L"recv ", recvChannel, data.empty() ? 0 : data[0], data, sensitive);
      if (data.size() < 3) {
        // Too short to carry an id and a result code: as damaged as a bad sum.
        throw TransportException(TransportError::kCrc, lastFrameId_);
      }
      // An answer to an earlier request must not be taken for this one. The exception is handled
      // by the catch below, in the same pass of the loop.
      if (kind_ == Kind::TrApp && data[0] != lastAppId_) {
        log.info(kTransport, L"answer tr id = %02X. Expected %02X", data[0], lastAppId_);
        throw TransportException(TransportError::kOrderAfterReset, data[0], lastAppId_);
      }
      // Low byte first: bytes 31 43 give 0x4331, the value query looks for. Both 0x3030 and 0
      // count as success. With kAnyResult the data is returned whatever the code, which stays in
      // lastError_.
      lastError_ = data[1] + 256 * data[2];
      if (lastError_ != 0x3030 && lastError_ != 0 && !(flags & ExchangeFlag::kAnyResult)) {
        throw ProtocolException(lastError_);
      }
      return Bytes(data.begin() + 3, data.end());
    } catch (const TransportException& e) {
      // Each resend gets its frame id recorded anew, so a late complaint about an earlier sending
      // is ignored in the cases that test this and does not cause one more.
      const bool thisFrame = e.packetID() == lastFrameId_;
      switch (e.errorCode()) {
        case TransportError::kTimeout:
          log.debug(kTransport, L"Время ожидания истекло");
          break;
        case TransportError::kDeviceCrc:
          // The register did not take our frame: sending it again is safe.
          if (!thisFrame) break;
          // Five resends are allowed and the sixth damage gives up. The count is shared with
          // damaged answers below.
          if (++damagedResends > kDamagedResends) throw NoAnswerException();
          log.debug(kTransport, L"Возможна порча отправленного пакета. Повторяем...");
          sendOnce(command, flags);
          break;
        case TransportError::kCrc:
        case TransportError::kUnknown:
          // A damaged answer is no answer. A status question may simply be
          // asked again; a raw or boot-loader command is not repeated blindly,
          // so the wait goes on and ends in no answer.
          log.debug(kTransport, e.errorCode() == TransportError::kCrc
                                    ? L"CRC не прошла проверку"
                                    : L"Неизвестная ошибка. Проверяем результат задачи...");
          if (kind_ == Kind::TrApp) {
            if (++damagedResends > kDamagedResends) throw NoAnswerException();
            sendOnce(command, flags);
          }
          break;
        case TransportError::kVersion:
          log.debug(kTransport, L"Неверная версия протокола");
          throw InvalidVersionException();
        case TransportError::kDeviceOverflow:
        case TransportError::kReceiverFull:
          if (!thisFrame) break;
          log.debug(kTransport, e.errorCode() == TransportError::kDeviceOverflow
                                    ? L"Переполнение буфера транспорта/канала. Повторяем..."
                                    : L"Переполнение буфера получателя. Повторяем...");
          // Only the simple transport counts overflows; for the others the waiting window is the
          // limit.
          if (kind_ == Kind::Simple && ++overflowResends > kOverflowResends) {
            throw PacketOverflowException(static_cast<int>(command.size()), -1);
          }
          // The pause is taken from the waiting window, which is not extended here.
          TimeUtils::msleep(timing.simpleOverflowPause);
          sendOnce(command, flags);
          break;
        case TransportError::kNoReceiver:
          if (!thisFrame) break;
          log.debug(kTransport, L"Неверный получатель");
          throw InvalidReceiverException();
        case TransportError::kReceiverBusy:
          if (!thisFrame) break;
          log.debug(kTransport, L"Получатель занят. Повторяем...");
          TimeUtils::msleep(timing.busyPause);
          sendOnce(command, flags);
          break;
        case TransportError::kFrameOrder:
        case TransportError::kOrderAfterReset:
          if (kind_ == Kind::TrApp) {
            if (e.packetID() + 1 == lastFrameId_) {
              log.debug(kTransport, L"Некритичный сбой порядка пакетов. Повторяем тот же пакет");
              // The reuse mark must be set before sendOnce, because nextID consumes it there; the
              // packet then goes out under the same application id. The cast relies on kind_ being
              // TrApp only for objects of that class.
              static_cast<Quen50TrAppTransport*>(this)->setReuseID();
              W += static_cast<uint32_t>(T);
              sendOnce(command, flags);
            } else {
              log.debug(kTransport, L"Сбой порядка пакетов. Переинициализируем транспорт ...");
              link_->needReinit();
              throw NoAnswerException();
            }
          } else {
            log.debug(kTransport, L"Сбой порядка пакетов. Сбрасываем нумерацию и повторяем");
            link_->needReinit();
            W += static_cast<uint32_t>(T);
            sendOnce(command, flags);
          }
          break;
        case TransportError::kPortFailure:
          // Only the simple transport reconnects and repeats; the others report no answer at once.
          if (kind_ != Kind::Simple) {
            log.debug(kTransport, L"Обрыв связи");
            throw NoAnswerException();
          }
          if (autoReconnect_) {
            log.debug(kTransport, L"Возможен обрыв связи. Переподключаемся и проверяем результат задачи...");
            if (!link_->reconnect(timing.simpleReconnectDelay, 1)) throw NoAnswerException();
            // Reconnecting has used up part of the window, so the repeated command is given
            // another T.
            W += static_cast<uint32_t>(T);
            sendOnce(command, flags);
          } else {
            log.info(kTransport, L"Возможен разрыв связи, но автоматическое восстановление связи запрещено...");
            link_->close();
            throw ConnectionLostException();
          }
          break;
        default:
          break;
      }
    }
  }
  // Reached when the window runs out without an answer being returned.
  link_->needReinit();
  throw NoAnswerException();
}

// Ids run from 0 to 255 to fit the single id byte, so 254 is followed by 255 and then 0. A reuse
// request holds for one call only and leaves the counter as it is.
int Quen50TrAppTransport::nextID() {
  if (reuseId_) {
    reuseId_ = false;
    return counter_;
  }
  counter_ = counter_ + 1 > 255 ? 0 : counter_ + 1;
  return counter_;
}

// The frame id goes to a variable of the caller's choice, so a packet can be sent without touching
// the ids exchange is waiting for.
int Quen50TrAppTransport::packAndSend(const Bytes& command, int flags, int& frameId) {
  const int id = nextID();
  const Bytes packet = appPacket(id, command, flags);
  dumpAppPacket(L"send ", L"tr", id, packet, link_->isSensitive());
  frameId = link_->send(SYSTEM_ID, packet, -1);
  return id;
}

void Quen50TrAppTransport::sendOnce(const Bytes& command, int flags) {
  lastAppId_ = packAndSend(command, flags, lastFrameId_);
}

// Sends without waiting and returns the application id for the caller to match. Channel 12 goes
// out as A9 AB 31 32. A local frame id keeps lastFrameId_ and lastAppId_ unchanged, though the id
// counter still moves on.
int Quen50TrAppTransport::sendThreadStatusRequest(int channel) {
  Bytes command{0xA9, 0xAB};
  const Bytes digits = channelDigits(channel);
  command.insert(command.end(), digits.begin(), digits.end());
  int frameId = 0;
  return packAndSend(command, 0, frameId);
}

// The id is sent and recorded, but exchange compares it with the answer only for TrApp.
int Quen50BootTransport::packAndSend(const Bytes& command, int flags, int& frameId) {
  const int id = nextID();
  const Bytes packet = appPacket(id, command, flags);
  dumpAppPacket(L"send ", L"boot", id, packet, link_->isSensitive());
  frameId = link_->send(SYSTEM_ID, packet, -1);
  return id;
}

void Quen50BootTransport::sendOnce(const Bytes& command, int flags) {
  lastAppId_ = packAndSend(command, flags, lastFrameId_);
}

// There is no flag byte to carry the flags, so they are ignored here; exchange still honours
// kNoAnswer by not waiting.
void Quen50SimpleTransport::sendOnce(const Bytes& command, int) {
  dump(L"send <sys%02X> ", channel_, command, link_->isSensitive());
  lastFrameId_ = link_->send(channel_, command, -1);
}

}  // namespace Plix10::FiscalPrinter::Quen
