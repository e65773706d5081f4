/*
 * Turns channel messages into numbered, summed and stuffed frames on a port, and the port's bytes
 * back into messages. Outgoing data passes through send, which holds sendMutex_ while pack numbers
 * the frame and write pushes it out. Incoming bytes pass through read into recv, which throws for
 * error frames, reports acknowledgements, returns data of the channels asked for and gives other
 * data to dispatch. recv takes no lock itself: a request holds lock() around its exchange, because
 * the receive thread runs the same recv under ioMutex_ between requests. activate starts that
 * thread and deactivate joins it.
 */
#include "driver/protocol5/link/quen50_low_transport.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "driver/logging/logger.h"
#include "driver/protocol5/link/transport_errors.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/string_utils.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
constexpr const char* kLowTransportLogTag = "Transport";
constexpr const char* kFiscalPrinter = "FiscalPrinter";
using Utils::TimeUtils;

// Taking the array by reference ties the caller's buffer to the 48 passed to swprintf; returning
// it lets the title be built inside the logging call.
wchar_t* hexTitle(wchar_t (&buffer)[48], const wchar_t* format, int value) {
  swprintf(buffer, 48, format, value);
  return buffer;
}
}  // namespace

Quen50LowTransport::Quen50LowTransport(Quen50FiscalPrinter* owner)
    : ioMutex_(Utils::Threading::Mutex::create()),
      sendMutex_(Utils::Threading::Mutex::create()),
      pollThread_(Utils::Threading::Thread::create(this, "P50POLL")),
      owner_(owner) {}

Quen50LowTransport::~Quen50LowTransport() {
  // The device stops the thread in its close; stopping here as well keeps a
  // forgotten close from leaving a thread on a destroyed object.
  pollThread_->requestStop();
  if (port_) port_->interruptIdleWait();
  pollThread_->stop();
}

void Quen50LowTransport::setPort(Ports::AbstractPort* port) {
  // Resetting a unique_ptr to the pointer it already holds would delete the port and keep the
  // dangling pointer, so the same port is left alone.
  if (port == port_.get()) return;
  port_.reset(port);
  // The port's own dumps follow the exchanges of this link.
  if (port_) port_->watchSensitiveExchanges(&sensitiveDepth_);
}

void Quen50LowTransport::open() {
  if (port_) port_->open();
  activate();
}

void Quen50LowTransport::close() {
  deactivate(true);
  if (port_) port_->close();
}

void Quen50LowTransport::activate() {
  // Must be set before startThreadIfNeeded, which does nothing while activation is not wanted.
  activationWanted_ = true;
  // Decides the flags of outgoing frames: a port without integrity control, or no port at all,
  // makes pack ask for an acknowledgement. The answer is taken only here, so a newly attached port
  // counts from the next activate.
  integrityControl_ = port_ ? port_->isWithIntegrityControl() : false;
  startThreadIfNeeded();
  active_ = true;
}

void Quen50LowTransport::deactivate(bool keepWanted) {
  // Cleared first, so that listeners calling onTransportDataReady stop sending while the thread
  // winds down. The stop request precedes the interruption for a similar reason: a thread woken
  // from its look must already find the request, or it could begin another look.
  active_ = false;
  pollThread_->requestStop();
  if (port_) port_->interruptIdleWait();  // the thread need not finish its look
  pollThread_->stop();
  // With keepWanted, as in close(), a data frame received later may start the thread again;
  // without it the link stays quiet until activate is called.
  activationWanted_ = keepWanted;
}

void Quen50LowTransport::startThreadIfNeeded() {
  if (!pollThread_->isStopped() || !activationWanted_) return;
  // A thread that ended by itself after a port failure is joined before the
  // next one starts.
  pollThread_->stop();
  // Cleared before the start, because the new thread may set it again at once when the port fails.
  disconnected_ = false;
  pollThread_->start(timings_.pollPeriod, -1);
}

// Closes and reopens the port up to `attempts` times, pausing `delay` ms before each opening. Both
// mutexes are held throughout, so no frame is sent and the receive thread reads nothing meanwhile.
// It does not restart a receive thread that ended on a failure; recv does that with the next data
// frame. Without a port it reports success.
bool Quen50LowTransport::reconnect(int delay, int attempts) {
  if (!port_) return true;
  Utils::Threading::ScopedMutex sendGuard(sendMutex_);
  Utils::Threading::ScopedMutex ioGuard(ioMutex_);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    port_->close();
    TimeUtils::msleep(delay);
    try {
      port_->open();
      return true;
    } catch (...) {
      // The next attempt follows.
    }
  }
  return false;
}

int Quen50LowTransport::nextID() {
  int id = hostCounter_ + 1;
  // Numbers run from 0x20 to 0xFF and then continue at 0x21, so 0x20 appears only as the first
  // number after a reset to 0x1F.
  if (id > 0xFF) id = 0x21;
  hostCounter_ = id;
  return id;
}

int Quen50LowTransport::expectedID() {
  int id = deviceCounter_ + 1;
  // The device numbers its frames in a range of its own, 0x18 to 0x1F. The counter starts at 0x1F,
  // so the first frame is expected as 0x18.
  if (id > 0x1F) id = 0x18;
  deviceCounter_ = id;
  return id;
}

// `mark` makes recv report the next order failure as kOrderAfterReset instead of kFrameOrder. recv
// itself resets without marking.
void Quen50LowTransport::resetID(bool mark) {
  hostCounter_ = 0x1F;
  if (mark) idsJustReset_ = true;
}

unsigned char Quen50LowTransport::crc(const unsigned char* bytes, size_t length) {
  unsigned sum = 0;
  for (size_t i = 0; i < length; ++i) sum += bytes[i];
  return static_cast<unsigned char>(sum & 0xFF);
}

// Puts an escape byte before each start or escape byte: 24 26 becomes 26 24 26 26. The reserve is
// only a guess at how many will need it; the vector grows if there are more.
Quen50LowTransport::Bytes Quen50LowTransport::stuff(const Bytes& bytes) {
  Bytes stuffed;
  stuffed.reserve(bytes.size() + bytes.size() / 8 + 1);
  for (unsigned char b : bytes) {
    if (b == kStart || b == kEscape) stuffed.push_back(kEscape);
    stuffed.push_back(b);
  }
  return stuffed;
}

// A negative id takes the next number. A given id is used as it is and also moves the counter, so
// numbering goes on from there: after a frame sent as 0xFF, the next automatic one is 0x21.
int Quen50LowTransport::pack(int channel, const Bytes& data, Bytes& frame, int id) {
  if (id < 0) {
    id = nextID();
  } else {
    hostCounter_ = id;
  }
  // The 9 are the start byte, marker, two length bytes, id, address, channel, flags and sum.
  // Escape bytes are not counted: two data bytes give 0B 00 even when both get stuffed.
  const size_t length = data.size() + 9;
  Bytes body;
  body.reserve(length);
  body.push_back(kMarker);
  body.push_back(static_cast<unsigned char>(length & 0xFF));
  body.push_back(static_cast<unsigned char>((length >> 8) & 0xFF));
  body.push_back(static_cast<unsigned char>(id));
  body.push_back(hostAddress_);
  body.push_back(static_cast<unsigned char>(channel));
  body.push_back(isRequestAckMode() ? kFlagsRequestAck : kFlagsPlain);
  body.insert(body.end(), data.begin(), data.end());
  // The sum covers the unstuffed bytes from the marker through the data, without the start byte,
  // so it has to be taken before stuffing. For id 0x20, channel 0xC3 and data 01 02 the bytes add
  // up to 0x172, and 0x72 is sent.
  body.push_back(crc(body.data(), body.size()));
  frame.clear();
  frame.reserve(body.size() + body.size() / 8 + 2);
  frame.push_back(kStart);
  const Bytes stuffed = stuff(body);
  frame.insert(frame.end(), stuffed.begin(), stuffed.end());
  return id;
}

int Quen50LowTransport::write(const Bytes& bytes) {
  if (!port_) throw TransportException(TransportError::kPortFailure, -1);
  // A port may take fewer bytes than offered; a frame is only sent when all
  // of it left, so the rest is written until it has.
  size_t written = 0;
  int idleWrites = 0;
  while (written < bytes.size()) {
    const int result = port_->write(bytes.data() + written, static_cast<int>(bytes.size() - written));
    if (result < 0) throw TransportException(TransportError::kPortFailure, -1);
    if (result == 0) {
      // A port that takes nothing three times in a row counts as failed; any progress starts the
      // count again.
      if (++idleWrites >= 3) throw TransportException(TransportError::kPortFailure, -1);
      continue;
    }
    idleWrites = 0;
    written += static_cast<size_t>(std::min<int>(result, static_cast<int>(bytes.size() - written)));
  }
  return static_cast<int>(written);
}

// Returns the number the frame went out with, which a caller needs to match acknowledgements and
// errors to it. The mutex covers numbering and writing together, so frames from several threads
// leave whole and in the order of their numbers.
int Quen50LowTransport::send(int channel, const Bytes& data, int id) {
  Utils::Threading::ScopedMutex guard(sendMutex_);
  const int remembered = hostCounter_;
  Bytes frame;
  const int used = pack(channel, data, frame, id);
  // The limit applies to the stuffed frame with its start byte. At 512, 503 data bytes that need
  // no escaping just fit and 504 do not.
  if (static_cast<int>(frame.size()) > maxPacketSize_) {
    Logger::instance().error(kFiscalPrinter, L"Превышен размер буфера транспорта ...");
    // The refused frame never left, so its number is given back; otherwise the register would see
    // a gap.
    hostCounter_ = remembered;
    throw PacketOverflowException(static_cast<int>(frame.size()), maxPacketSize_);
  }
  if (!isSensitive() && Logger::instance().isEnabled(kLowTransportLogTag, Logger::Debug)) {
    wchar_t title[48];
    log_dmp_debug(kLowTransportLogTag, hexTitle(title, L"send transport (%02X)", used), frame.data(),
                  static_cast<int>(frame.size()), static_cast<int>(frame.size()));
  }
  write(frame);
  return used;
}

void Quen50LowTransport::readUnstuffed(Bytes& frame, size_t count, int timeout) {
  // The port is told only when the wait changes, since telling it costs a
  // system call on socket ports.
  if (port_->timeout() != timeout || port_->interval() != 100 || port_->multiplier() != 0) {
    port_->setWaitTimeouts(timeout, 100, 0);
  }
  // Each byte of the frame takes at least one byte on the wire, so asking
  // for all the bytes still missing never reads past the frame's end.
  unsigned char chunk[512];
  // An escape byte may be the last of a chunk, so the state outlives one port read. It need not
  // outlive the call: an escape byte does not lower `count`, so the loop goes on until the byte
  // after it has been taken.
  bool escaped = false;
  while (count > 0) {
    const int wanted = static_cast<int>(std::min(count, sizeof(chunk)));
    const int result = port_->read(chunk, wanted);
    if (result == -1) throw TransportException(TransportError::kPortFailure);
    if (result <= 0) throw TransportException(TransportError::kTimeout);
    for (int i = 0; i < std::min(result, wanted); ++i) {
      if (!escaped && chunk[i] == kEscape) {
        escaped = true;
        continue;
      }
      escaped = false;
      frame.push_back(chunk[i]);
      --count;
    }
  }
}

// Returns one unstuffed frame from the start byte through the data, with the sum checked and
// removed. A timeout of 0 selects poll mode, where an empty result means that nothing was waiting;
// otherwise silence throws kTimeout.
Quen50LowTransport::Bytes Quen50LowTransport::read(int timeout) {
  if (!port_) throw TransportException(TransportError::kPortFailure);
  const bool pollMode = timeout == 0;
  if (pollMode) timeout = timings_.pollWindow;
  port_->setReturnIfNoData(pollMode);
  // Each read waits 100 ms at most, so the loop gets to check the whole timeout in between.
  port_->setWaitTimeouts(std::min(timeout, 100), 100, 0);
  const uint32_t start = TimeUtils::tickCount();

  bool found = false;
  int lastByte = -1;
  while (TimeUtils::wait(start, static_cast<uint32_t>(timeout))) {
    unsigned char byte = 0;
    const int result = port_->read(&byte, 1);
    if (result == -1) throw TransportException(TransportError::kPortFailure);
    if (result == 1) {
      lastByte = byte;
      if (byte == kStart) {
        found = true;
        break;
      }
      // Bytes before a start byte are noise and are skipped, but they do not extend the timeout.
      continue;
    }
    if (pollMode) {
      port_->setReturnIfNoData(false);
      return {};
    }
  }
  if (!found && lastByte != kStart) {
    port_->setReturnIfNoData(false);
    throw TransportException(TransportError::kTimeout);
  }

  port_->setReturnIfNoData(false);
  port_->setWaitTimeouts(timings_.frameByteTimeout, 100, 0);
  Bytes frame;
  frame.push_back(kStart);
  readUnstuffed(frame, 3, timings_.frameByteTimeout);
  // The low byte comes first. The length includes the four bytes already read, so 0A 00 leaves six
  // to fetch, the last of them the sum, and a value of 3 or less cannot be a frame.
  const int length = frame[2] | (frame[3] << 8);
  if (length <= 3) throw TransportException(TransportError::kTimeout);
  frame.reserve(static_cast<size_t>(length));
  if (length > 4) readUnstuffed(frame, static_cast<size_t>(length - 4), timings_.frameByteTimeout);

  const int frameId = frame.size() > 4 ? frame[4] : 0;
  if (!isSensitive() && Logger::instance().isEnabled(kLowTransportLogTag, Logger::Debug)) {
    wchar_t title[48];
    log_dmp_debug(kLowTransportLogTag, hexTitle(title, L"recv transport (%02X)", frameId), frame.data(),
                  static_cast<int>(frame.size()), static_cast<int>(frame.size()));
  }
  // Only data frames advance the device's numbering; error frames and acknowledgements are left
  // out. A gap is logged and not refused: when 0x18 is due and 0x1C comes, the frame is taken and
  // counting goes on from 0x1C.
  if (frame.size() > 7 && (frame[7] & 0x03) == 0) {
    const int expected = expectedID();
    if (expected != frameId) {
      Logger::instance().debug(kLowTransportLogTag, L"Возможна потеря пакета (ждем %02X, получен %02X)", expected,
                               frameId);
      deviceCounter_ = frameId;
    }
  }
  if (crc(frame.data() + 1, frame.size() - 2) != frame.back()) throw TransportException(TransportError::kCrc);
  frame.pop_back();
  return frame;
}

// Returns true for an acknowledgement, whatever its channel, with `ack` set and `channel`
// untouched, and for data from one of `channels`. False means that the frame belonged to another
// channel and was dispatched, so the caller has to call again for its own answer.
bool Quen50LowTransport::recv(const std::vector<int>& channels, Bytes& data, int timeout, bool& ack, int& frameId,
                              int& channel, bool reinitCheck) {
  ack = false;
  data = read(timeout);
  if (data.empty()) throw TransportException(TransportError::kTimeout);
  // A frame shorter than its header reads as a frame with nothing in it.
  data.resize(std::max<size_t>(data.size(), kHeaderSize), 0);
  frameId = data[4];
  const int source = data[5];
  const int flags = data[7];
  data.erase(data.begin(), data.begin() + kHeaderSize);

  if ((flags & ~0x40) != 0) {
    if (flags & 0x01) {
      auto at = [&data](size_t i) -> int { return i < data.size() ? data[i] : 0; };
      // The error code follows one leading byte, low byte first: data 00 34 41 00 gives 0x4134.
      const int code = at(1) | (at(2) << 8);
      Logger::instance().info(kLowTransportLogTag, L"Ошибка транспорта %02Xh - %ls", code,
                              transportErrorText_50(code).c_str());
      // After an error frame the host's numbering starts over, so the next automatic id is 0x20.
      resetID(false);
      for (const auto& row : kTransportErrorRows) {
        if (row.deviceCode != code) continue;
        if (code == 0x4138) {
          // The exchange uses the mark up: of two order failures after a marked reset, the first
          // is kOrderAfterReset and the second kFrameOrder. The fourth data byte goes along as the
          // id the register expected.
          const bool afterReset = idsJustReset_.exchange(false);
          throw TransportException(afterReset ? TransportError::kOrderAfterReset : TransportError::kFrameOrder, frameId,
                                   at(3));
        }
        throw TransportException(row.exceptionCode, frameId);
      }
      throw TransportException(TransportError::kUnknown, frameId);
    }
    if (flags & 0x02) {
      ack = true;
      return true;
    }
    Logger::instance().info(kFiscalPrinter, L"Возведен неизвестный флаг %d", flags & ~0x40);
    throw TransportException(TransportError::kUnknown, frameId);
  }

  // Only a data frame gets this far, so listeners hear of the reinitialisation once the register
  // is talking again. The exchange makes one request lead to one notification, even with several
  // receivers.
  if (reinitCheck && needsReinit_.exchange(false)) {
    if (!active_ && activationWanted_) activate();
    notifyReinit();
  }
  // A data frame shows that the port works, so a receive thread that ended after a port failure is
  // started again here.
  startThreadIfNeeded();
  if (std::find(channels.begin(), channels.end(), source) != channels.end()) {
    channel = source;
    return true;
  }
  dispatch(source, data);
  return false;
}

bool Quen50LowTransport::recv(int channel, Bytes& data, int timeout, bool& ack, int& frameId, bool reinitCheck) {
  int found = 0;
  return recv(std::vector<int>{channel}, data, timeout, ack, frameId, found, reinitCheck);
}

void Quen50LowTransport::setSystemCallback(int channel, ITransportDataCallback* listener) {
  std::lock_guard<std::recursive_mutex> guard(listenersMutex_);
  // A null listener unregisters the channel but leaves its entry in the map, hence the null checks
  // before each call.
  listeners_[channel] = listener;
}

void Quen50LowTransport::dispatch(int channel, const Bytes& data) {
  std::lock_guard<std::recursive_mutex> guard(listenersMutex_);
  const auto found = listeners_.find(channel);
  if (found != listeners_.end() && found->second) found->second->onDataReceived(data);
}

void Quen50LowTransport::notifyReinit() {
  std::lock_guard<std::recursive_mutex> guard(listenersMutex_);
  // A listener may call setSystemCallback from inside this loop: the mutex is recursive, and
  // adding to a std::map leaves its iterators valid.
  for (const auto& [channel, listener] : listeners_) {
    if (listener) listener->onTransportReinit();
  }
}

void Quen50LowTransport::onTransportDataReady(int channel, const Bytes& data) {
  // Data offered while the link is inactive is dropped without an error.
  if (!active_) return;
  try {
    send(channel, data, -1);
  } catch (const TransportException&) {
    throw Utils::Exception(2, L"");
  }
}

void Quen50LowTransport::onReboot() {
  if (rebootHook_) rebootHook_();
}

void Quen50LowTransport::lock() {
  if (ioMutex_->tryLock()) return;
  // Held, most often by the receive thread looking at an idle port: end
  // that look rather than wait for its window to close.
  ++waitingCallers_;
  if (port_) port_->interruptIdleWait();
  // The look ends soon after the interruption: waiting for that on the
  // processor spares this thread a wake-up of its own, which on an idle
  // machine costs as much again. A longer hold (a frame being read) is
  // waited for asleep.
  const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
  bool locked = false;
  while (!(locked = ioMutex_->tryLock()) && std::chrono::steady_clock::now() < spinUntil) std::this_thread::yield();
  if (!locked) ioMutex_->lock();
  // Lowered only once the lock is held. Until then the count keeps the receive thread from taking
  // the lock; afterwards its tryLock fails anyway.
  --waitingCallers_;
}

void Quen50LowTransport::setTimings(const Quen50Timings& timings) {
  lock();
  timings_ = timings;
  // The idle look reads this atomic copy because it runs without the I/O lock. A new pollPeriod is
  // handed to the thread only when startThreadIfNeeded next starts it.
  pollWindow_ = timings.pollWindow;
  unlock();
}

void Quen50LowTransport::unlock() {
  // Asked while the lock is still held, since after the release another thread may be reading the
  // port.
  bufferedInput_ = port_ && port_->hasBufferedInput();
  ioMutex_->unlock();
}

void Quen50LowTransport::thread_routine() {
  if (pollThread_->isStopRequested()) return;
  if (waitingCallers_ > 0) return;  // a request comes first; look next time
  // The idle port is watched without the I/O lock, so a request takes the
  // lock at once instead of ending a look first; the lock is taken only when
  // something came.
  if (!bufferedInput_ && port_ && !port_->waitReadable(pollWindow_)) return;
  // Checked again because a stop or a request may have come during the watch. tryLock keeps the
  // thread from queueing against a caller.
  if (pollThread_->isStopRequested() || waitingCallers_ > 0 || !ioMutex_->tryLock()) return;
  try {
    Bytes data;
    bool ack = false;
    int frameId = 0;
    int channel = 0;
    // Channel -1 matches no source, which is a byte, so every data frame goes to its listener or
    // is dropped. The timeout of 0 makes this a poll.
    recv(std::vector<int>{-1}, data, 0, ack, frameId, channel, false);
  } catch (const TransportException& e) {
    if (e.errorCode() == TransportError::kFrameOrder) {
      Logger::instance().error(kLowTransportLogTag, L"Сбой ID...");
    } else if (e.errorCode() == TransportError::kPortFailure) {
      Logger::instance().error(kLowTransportLogTag, L"Соединение потеряно...");
      // The thread cannot join itself, so it only asks to stop; startThreadIfNeeded or deactivate
      // joins it later. Other transport errors, an empty poll among them, leave it running.
      pollThread_->requestStop();
      disconnected_ = true;
    }
  } catch (const std::exception& e) {
    Logger::instance().error(kLowTransportLogTag, L"Ошибка в потоке опроса ККТ (%ls)",
                             Utils::Encodings::to_wchar(e.what(), Utils::Encodings::Utf8).c_str());
    pollThread_->requestStop();
  }
  unlock();
}

}  // namespace Plix10::FiscalPrinter::Quen
