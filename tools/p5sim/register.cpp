/*
 * Simulates a framed byte link driven from two ends. Bytes fed in are unstuffed, and a complete
 * frame is handled at once, inside that call: it is recorded, matched against queued faults,
 * checked, acknowledged and passed on by channel. Replies go into a timed queue that the reading
 * side drains. One mutex guards this state and is held while handlers run, so a handler must not
 * call a method that locks. After a drop, reading fails until the host reconnects; faults, stored
 * answers and counters outlive the reconnection.
 */
#include "tools/p5sim/register.h"

#include <algorithm>
#include <cstring>

namespace P5Sim {

namespace {
constexpr uint8_t kStart = 0x24;
constexpr uint8_t kEscape = 0x26;
constexpr int kTrApp = 0xC2;
constexpr int kBoot = 0xE0;
constexpr int kDebugLog = 0xF5;
constexpr int kProbe = 0xF7;
constexpr size_t kRawInputCap = 64 * 1024;

bool isApplication(int channel) { return channel == 0xC3 || channel == 0xC5 || channel == 0xC9; }

Bytes withResult(int appId, uint16_t code, const Bytes& data) {
  Bytes packet{static_cast<uint8_t>(appId), static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8)};
  packet.insert(packet.end(), data.begin(), data.end());
  return packet;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
}  // namespace

Register::Register() = default;

Bytes Register::encodeFrame(int id, int source, int destination, int flags, const Bytes& data) {
  Bytes body{0x40};
  // The length counts the start byte, the header, the data and the sum, but no escape bytes: three
  // data bytes give 12, while the body here ends up with 11 because the start byte is added later.
  const size_t length = data.size() + 9;
  body.push_back(static_cast<uint8_t>(length & 0xFF));
  body.push_back(static_cast<uint8_t>(length >> 8));
  body.push_back(static_cast<uint8_t>(id));
  body.push_back(static_cast<uint8_t>(source));
  body.push_back(static_cast<uint8_t>(destination));
  body.push_back(static_cast<uint8_t>(flags));
  body.insert(body.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (uint8_t b : body) sum += b;
  body.push_back(static_cast<uint8_t>(sum));
  Bytes frame{kStart};
  for (uint8_t b : body) {
    if (b == kStart || b == kEscape) frame.push_back(kEscape);
    frame.push_back(b);
  }
  return frame;
}

// Parser state lives in members, so a frame may be split over calls at any byte, even between an
// escape and the byte it protects.
void Register::feed(const uint8_t* bytes, size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Kept for tests of exact bytes; capped so that a long run stays small.
  const size_t room = kRawInputCap - std::min(kRawInputCap, rawInput_.size());
  rawInput_.insert(rawInput_.end(), bytes, bytes + std::min(room, count));
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    if (!escaped_ && b == kStart) {
      // A start byte always begins a frame; a half frame before it is lost.
      inFrame_ = true;
      body_.clear();
      wire_.assign(1, b);
      continue;
    }
    if (!inFrame_) continue;
    wire_.push_back(b);
    if (!escaped_ && b == kEscape) {
      escaped_ = true;
      continue;
    }
    escaped_ = false;
    body_.push_back(b);
    if (body_.size() < 3) continue;
    const size_t length = body_[1] | (body_[2] << 8);
    // A frame without data has length 9, so anything smaller is dropped and input is ignored until
    // the next start byte. This also keeps the slice below valid, which needs at least eight body
    // bytes.
    if (length <= 8) {
      inFrame_ = false;
      continue;
    }
    if (body_.size() < length - 1) continue;
    Frame frame;
    frame.id = body_[3];
    frame.source = body_[4];
    frame.destination = body_[5];
    frame.flags = body_[6];
    frame.data.assign(body_.begin() + 7, body_.end() - 1);
    unsigned sum = 0;
    for (size_t k = 0; k + 1 < body_.size(); ++k) sum += body_[k];
    frame.sumOk = static_cast<uint8_t>(sum) == body_.back();
    frame.wire = wire_;
    inFrame_ = false;
    onFrame(std::move(frame));
  }
  changed_.notify_all();
}

int Register::nextDeviceId() {
  // Device ids run from 0x18 to 0x1F and wrap; the counter starts at 0x1F, so the first id given
  // is 0x18.
  deviceCounter_ = deviceCounter_ + 1 > 0x1F ? 0x18 : deviceCounter_ + 1;
  return deviceCounter_;
}

void Register::emit(const Bytes& bytes, int delayMs) {
  // Chunks leave strictly in queue order: the delay only sets when this one is ready, and a late
  // chunk at the front holds back those behind it.
  outbox_.push_back({Clock::now() + std::chrono::milliseconds(delayMs), bytes});
}

void Register::errorFrame(int hostId, int channel, int code, int expected) {
  emit(encodeFrame(
      hostId, channel, 1, 0x41,
      {0, static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(expected)}));
}

void Register::answerFrame(int channel, const Bytes& data, const Fault* fault) {
  Bytes frame = encodeFrame(nextDeviceId(), channel, 1, 0x40, data);
  if (!fault) {
    emit(frame);
    return;
  }
  switch (fault->kind) {
    case FaultKind::DropAnswer:
      return;
    case FaultKind::CloseBeforeAnswer:
      dropped_ = true;
      outbox_.clear();
      return;
    case FaultKind::DelayAnswer:
      emit(frame, fault->param);
      return;
    case FaultKind::CorruptAnswer: {
      // Change the sum byte (and keep the stuffing valid).
      Bytes body(data);
      Bytes bad = encodeFrame(deviceCounter_, channel, 1, 0x40, body);
      uint8_t& last = bad.back();
      // Flipping the low bit must not produce a start or escape byte. A sum of 0x25 would become
      // 0x24, so 0x27 is used; 0x27 would become 0x26, and the next line replaces that with 0x10.
      last = static_cast<uint8_t>(last == 0x00 ? 0x01 : (last == 0x25 ? 0x27 : last ^ 0x01));
      if (last == kStart || last == kEscape) last = 0x10;
      emit(bad);
      return;
    }
    case FaultKind::DuplicateAnswer:
      emit(frame);
      emit(encodeFrame(nextDeviceId(), channel, 1, 0x40, data));
      return;
    default:
      emit(frame);
  }
}

// Takes the first queued fault that fits the frame and removes it, so a fault strikes once. On an
// application channel the second data byte holds flags, and bit 0x02 marks a repeat request.
std::optional<Fault> Register::takeFault(const Frame& frame) {
  const int channel = frame.destination;
  const bool repeatRequest = isApplication(channel) && frame.data.size() >= 2 && (frame.data[1] & 0x02);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->channel != -1 && it->channel != channel) continue;
    if (it->target == FaultTarget::RepeatRequest && !repeatRequest) continue;
    if (it->target == FaultTarget::Command && (!isApplication(channel) || repeatRequest)) continue;
    // A skipped frame ends the search, so faults queued behind this one do not see it. With skip
    // at 2, two fitting frames pass and the third is hit.
    if (it->skip > 0) {
      --it->skip;
      return std::nullopt;
    }
    Fault fault = *it;
    faults_.erase(it);
    return fault;
  }
  return std::nullopt;
}

// Called from feed with the lock held. Frames are recorded before faults and checks, so even
// dropped or damaged ones show up in received(). The fault is taken before the sum check, so a
// damaged frame can use one up.
void Register::onFrame(Frame frame) {
  if (Clock::now() < silentUntil_) return;  // still restarting
  received_.push_back(frame);
  const int channel = frame.destination;

  const std::optional<Fault> fault = takeFault(frame);
  if (fault && fault->kind == FaultKind::DropFrame) return;
  if (fault && fault->kind == FaultKind::CloseConnection) {
    dropped_ = true;
    outbox_.clear();
    return;
  }
  if (!frame.sumOk) {
    errorFrame(frame.id, channel, 0x4134, 0);
    return;
  }
  if (fault && fault->kind == FaultKind::TransportError) {
    errorFrame(frame.id, channel, fault->param, fault->param2);
    return;
  }
  if ((frame.flags & 0x04) && !(fault && fault->kind == FaultKind::DropAck)) {
    // The acknowledgement repeats the host's frame id and is queued ahead of any answer, which
    // gets a device id of its own.
    emit(encodeFrame(frame.id, channel, 1, 0x42, {}));
  }
  const Fault* answerFault = fault ? &*fault : nullptr;

  if (channel == kProbe) {
    if (probeReply_ == ProbeReply::Frame) answerFrame(kProbe, frame.data, answerFault);
    if (probeReply_ == ProbeReply::WrongByte) emit({wrongByte_});
    return;
  }
  if (channel == kDebugLog) {
    if (frame.data.size() == 1 && frame.data[0] == 0x01) debugLogRequested_ = true;
    return;
  }
  if (channel == kTrApp || channel == kBoot || isApplication(channel)) {
    if (frame.data.size() < 2) return;
    const int appId = frame.data[0];
    const int appFlags = frame.data[1];
    const Bytes command(frame.data.begin() + 2, frame.data.end());
    if (channel == kTrApp) {
      if (!taskStatusSupported_) {
        errorFrame(frame.id, channel, 0x4135, 0);
        return;
      }
      std::string reply;
      if (command.size() >= 2 && command[0] == 0xA9 && command[1] == 0xAB) {
        const bool running = busyPolls_ > 0;
        reply = running ? "2;" : "0;";
        if (!running && nextIdleStatus_) {
          reply = *nextIdleStatus_;
          nextIdleStatus_.reset();
        }
        // A status request made while busy counts down whether or not a command is waiting. With
        // two polls set and a command pending, the first request gets "2;", the second gets "2;"
        // and then the command's answer, and a third gets "0;" by default.
        if (running && --busyPolls_ == 0 && pendingChannel_ >= 0) {
          // The answer of the command follows the last "running" status.
          answerFrame(kTrApp, withResult(appId, 0x3030, text(reply)), answerFault);
          answerFrame(pendingChannel_, pendingAnswer_, nullptr);
          pendingChannel_ = -1;
          return;
        }
      } else if (command.size() >= 2 && command[0] == 0xA9 && command[1] == 0xA9) {
        const int asked = std::atoi(std::string(command.begin() + 2, command.end()).c_str());
        const auto found = packetSizes_.find(asked);
        reply = found == packetSizes_.end() ? kDefaultPacketSizeAnswer : found->second;
      }
      if (!(appFlags & 0x01)) answerFrame(kTrApp, withResult(appId, 0x3030, text(reply)), answerFault);
      return;
    }
    if (channel == kBoot) {
      if (!bootHandler_) {
        if (!(appFlags & 0x01)) answerFrame(kBoot, withResult(0x20, 0x3030, command), answerFault);
        return;
      }
      const std::optional<Answer> answer = bootHandler_(command);
      if (!answer) {
        errorFrame(frame.id, channel, 0x4135, 0);
        return;
      }
      if (!(appFlags & 0x01)) answerFrame(kBoot, withResult(0x20, answer->code, answer->data), answerFault);
      if (answer->restartAfterMs >= 0) {
        if (appFlags & 0x01) {
          restartNow(answer->restartAfterMs);
        } else {
          // An empty chunk with a restart time marks the place in the queue, so the host can read
          // the answer first. Restarting here would clear that answer unread.
          outbox_.push_back({Clock::now(), {}, answer->restartAfterMs});
        }
      }
      return;
    }
    if (appFlags & 0x02) {
      const auto last = lastAnswers_.find(channel);
      // Replays the stored packet unchanged, with the application id of the original command. The
      // handler does not run and the execution count stays; with nothing stored, no answer is
      // sent.
      if (last != lastAnswers_.end()) answerFrame(channel, last->second, answerFault);
      return;
    }
    // Counted before the handler runs, so commands with no handler or with a silent answer count
    // as well. The key leaves out the application id and flags.
    ++executions_[{channel, command}];
    Answer answer;
    const auto handler = handlers_.find(channel);
    if (handler != handlers_.end()) answer = handler->second(command);
    if (answer.silent) {
      lastAnswers_.erase(channel);
      return;
    }
    const Bytes packet = withResult(appId, answer.code, answer.data);
    // Stored before anything can hold back the answer, so a repeat request still finds it after a
    // fault, a drop or a command sent with flag 0x01.
    lastAnswers_[channel] = packet;
    if (appFlags & 0x01) {
      if (answer.restartAfterMs >= 0) restartNow(answer.restartAfterMs);
      return;
    }
    if (busyPolls_ > 0) {
      pendingChannel_ = channel;
      pendingAnswer_ = packet;
      return;
    }
    answerFrame(channel, packet, answerFault);
    if (answer.restartAfterMs >= 0) outbox_.push_back({Clock::now(), {}, answer.restartAfterMs});
    return;
  }
  // A stream handler takes precedence over a raw one on the same channel. It may return nothing to
  // stay quiet, whereas the raw path below answers even with empty data and echoes when no handler
  // is set.
  if (const auto stream = streamHandlers_.find(channel); stream != streamHandlers_.end()) {
    const Bytes reply = stream->second(frame.data);
    if (!reply.empty()) answerFrame(channel, reply, answerFault);
    return;
  }
  const auto raw = rawHandlers_.find(channel);
  answerFrame(channel, raw != rawHandlers_.end() ? raw->second(frame.data) : frame.data, answerFault);
}

int Register::take(uint8_t* buffer, int size, int timeoutMs, bool returnIfNoData) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  while (true) {
    if (dropped_) return -1;
    const auto now = Clock::now();
    if (!outbox_.empty() && outbox_.front().ready <= now) break;
    if (returnIfNoData || now >= deadline) return 0;
    auto until = deadline;
    if (!outbox_.empty()) until = std::min(until, outbox_.front().ready);
    changed_.wait_until(lock, until);
  }
  int copied = 0;
  const auto now = Clock::now();
  while (copied < size && !outbox_.empty() && outbox_.front().ready <= now) {
    Chunk& chunk = outbox_.front();
    // If bytes were copied, the marker stays queued and the next call finds it at the front: an
    // answer of 20 bytes read in full returns 20, then -1.
    if (chunk.restartMs >= 0) {
      // The answer before it is out first; then the line goes dead.
      if (copied > 0) break;
      silentUntil_ = now + std::chrono::milliseconds(chunk.restartMs);
      dropped_ = true;
      outbox_.clear();
      changed_.notify_all();
      return -1;
    }
    const int n = std::min<int>(size - copied, static_cast<int>(chunk.bytes.size()));
    std::memcpy(buffer + copied, chunk.bytes.data(), static_cast<size_t>(n));
    copied += n;
    chunk.bytes.erase(chunk.bytes.begin(), chunk.bytes.begin() + n);
    if (chunk.bytes.empty()) outbox_.pop_front();
  }
  return copied;
}

void Register::reconnect() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A restart the host did not read up to still happens: a new connection
  // does not stop the register from restarting.
  for (const Chunk& chunk : outbox_) {
    // The silence is counted from the reconnection, and must be set before the queue is cleared,
    // since the marker would be lost with it.
    if (chunk.restartMs >= 0) silentUntil_ = Clock::now() + std::chrono::milliseconds(chunk.restartMs);
  }
  dropped_ = false;
  inFrame_ = false;
  escaped_ = false;
  outbox_.clear();
  if (connectionHandler_) connectionHandler_();
  changed_.notify_all();
}

void Register::setConnectionHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  connectionHandler_ = std::move(handler);
}

bool Register::dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

std::vector<Frame> Register::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void Register::clearReceived() {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.clear();
  rawInput_.clear();
}

void Register::setProbeReply(ProbeReply reply, uint8_t wrongByte) {
  std::lock_guard<std::mutex> lock(mutex_);
  probeReply_ = reply;
  wrongByte_ = wrongByte;
}

Bytes Register::rawInput() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rawInput_;
}

int Register::executions(int channel, const Bytes& command) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = executions_.find({channel, command});
  return found == executions_.end() ? 0 : found->second;
}

// Frames with a bad sum or hit by a fault count too, but those lost during a restart do not.
// Returns false when time runs out first.
bool Register::waitReceived(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() >= count; });
}

void Register::addFault(const Fault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(fault);
}

void Register::setHandler(int channel, std::function<Answer(const Bytes&)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handlers_[channel] = std::move(handler);
}

void Register::setRawHandler(int channel, std::function<Bytes(const Bytes&)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  rawHandlers_[channel] = std::move(handler);
}

void Register::setStreamHandler(int channel, std::function<Bytes(const Bytes&)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!handler) {
    // Stored, an empty handler would still be found by onFrame and throw when called, so the entry
    // is removed and the channel returns to raw handling.
    streamHandlers_.erase(channel);
    return;
  }
  streamHandlers_[channel] = std::move(handler);
}

// A command that awaits no answer: the line goes dead at once.
void Register::restartNow(int silentMs) {
  silentUntil_ = Clock::now() + std::chrono::milliseconds(silentMs);
  dropped_ = true;
  // Unlike a queued restart, this discards output the host has not read yet; the wake-up lets a
  // waiting take return -1 at once.
  outbox_.clear();
  changed_.notify_all();
}

void Register::setBootHandler(std::function<std::optional<Answer>(const Bytes&)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  bootHandler_ = std::move(handler);
}

void Register::setPacketSizeAnswer(int channel, const std::string& answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  packetSizes_[channel] = answer;
}

void Register::setTaskStatusSupported(bool supported) {
  std::lock_guard<std::mutex> lock(mutex_);
  taskStatusSupported_ = supported;
}

void Register::setNextIdleStatus(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  nextIdleStatus_ = text;
}

void Register::setBusyPolls(int polls) {
  std::lock_guard<std::mutex> lock(mutex_);
  busyPolls_ = polls;
}

void Register::sendUnsolicited(int channel, const Bytes& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  emit(encodeFrame(nextDeviceId(), channel, 1, 0x40, data));
  changed_.notify_all();
}

void Register::sendRaw(const Bytes& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  emit(bytes);
  changed_.notify_all();
}

bool Register::debugLogRequested() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Set by the one-byte request 0x01 on channel 0xF5 and never cleared again, not even by a
  // reconnection.
  return debugLogRequested_;
}

}  // namespace P5Sim
