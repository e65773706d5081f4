// A simulated protocol-5 cash register: the register's side of the framed
// link. Test equipment: it unstuffs and checks the host's frames, records
// them, acknowledges them on ports without integrity control, answers the
// application, task-status, boot-loader and raw channels, replays its last
// answer on a repeat request, sends unsolicited frames, and injects faults.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace P5Sim {

using Bytes = std::vector<uint8_t>;

struct Frame {
  int id = 0;
  int source = 0;
  int destination = 0;
  int flags = 0;
  Bytes data;
  bool sumOk = true;
  Bytes wire;  // the stuffed bytes as received, start byte included
};

enum class FaultKind {
  DropFrame,        // ignore the frame entirely
  DropAck,          // no acknowledgement
  DropAnswer,       // no answer (it is still kept for a repeat request)
  DelayAnswer,      // answer after `param` ms
  CorruptAnswer,    // answer with a wrong sum
  DuplicateAnswer,  // answer twice
  CloseConnection,  // the connection drops instead of answering
  TransportError,   // an error frame with device code `param` and expected id `param2`
  // The command runs and its answer is kept for a repeat request, but the
  // connection drops before the answer leaves.
  CloseBeforeAnswer,
};

// Which frames of the channel a fault waits for.
enum class FaultTarget {
  AnyFrame,
  RepeatRequest,  // only an application repeat request (flags 0x42): the
                  // recovery after a lost answer must survive its refusal
  Command,        // only an application command, not a repeat request
};

struct Fault {
  FaultKind kind;
  int channel = -1;  // -1: the next frame of any channel
  int param = 0;
  int param2 = 0;
  FaultTarget target = FaultTarget::AnyFrame;
  // Frames the fault waits for that pass untouched before it takes one.
  int skip = 0;
};

// How the register meets the driver's probe, a "test" frame on channel 0xF7.
enum class ProbeReply {
  Frame,      // echoes the frame, as a protocol-5 register does
  Silent,     // says nothing, as a switched-off register
  WrongByte,  // one byte that starts no frame, as a register of another protocol
};

struct Answer {
  uint16_t code = 0x3030;  // first result character in the low byte
  Bytes data;
  // The command ran but no answer leaves the register, not even for a
  // repeat request: the answer is lost for good.
  bool silent = false;
  // Not negative: the register restarts once this answer is out. The
  // connection drops and the register hears nothing for this many ms.
  int restartAfterMs = -1;
};

// What the register answers when asked how large a packet a channel takes,
// the link's own (0xC2) included: room for the largest picture command, 800
// bytes of dot rows with every byte escaped, and its frame.
inline constexpr const char* kDefaultPacketSizeAnswer = "2048;";

class Register {
 public:
  Register();

  // Host to register.
  void feed(const uint8_t* bytes, size_t count);
  // Register to host: up to `size` bytes, waiting up to `timeoutMs` for the
  // first (none with `returnIfNoData`); -1 once the connection dropped.
  int take(uint8_t* buffer, int size, int timeoutMs, bool returnIfNoData);
  // A new connection: clears the dropped state, half-read input and output,
  // then tells the connection handler.
  void reconnect();
  // Told of every new connection; runs under the register's lock, as the
  // channel handlers do. A null handler removes it.
  void setConnectionHandler(std::function<void()> handler);
  bool dropped() const;

  std::vector<Frame> received() const;
  void clearReceived();
  // Waits until at least `count` frames were received.
  bool waitReceived(size_t count, int timeoutMs) const;

  void addFault(const Fault& fault);
  void setHandler(int channel, std::function<Answer(const Bytes& command)> handler);
  void setRawHandler(int channel, std::function<Bytes(const Bytes& data)> handler);
  // The register's end of a data stream: the channel's frames go to the
  // handler, which runs under the register's lock, and only what it returns
  // is answered (nothing when empty). A null handler removes it.
  void setStreamHandler(int channel, std::function<Bytes(const Bytes& data)> handler);
  // The boot loader on channel 0xE0; nothing from the handler is a
  // register without one (it refuses the channel). Without a handler the
  // channel echoes the command.
  void setBootHandler(std::function<std::optional<Answer>(const Bytes& command)> handler);
  // Text after the result code of a packet-size answer for the channel
  // (kDefaultPacketSizeAnswer unless set); a small size tests a register
  // with small buffers.
  void setPacketSizeAnswer(int channel, const std::string& text);
  void setTaskStatusSupported(bool supported);
  // Text after the result code of the next task-status answer given while
  // no command runs ("0;" otherwise).
  void setNextIdleStatus(const std::string& text);
  // The next application command is answered only after `polls` task-status
  // requests reported it as running.
  void setBusyPolls(int polls);
  void sendUnsolicited(int channel, const Bytes& data);
  // Bytes on the wire exactly as given (noise, broken or odd frames).
  void sendRaw(const Bytes& bytes);
  bool debugLogRequested() const;
  void setProbeReply(ProbeReply reply, uint8_t wrongByte = 0x15);
  // The bytes the host sent since construction or clearReceived (the first
  // 64 KiB of them).
  Bytes rawInput() const;
  // How often the register executed `command` on an application channel
  // (repeat requests replay an answer and execute nothing).
  int executions(int channel, const Bytes& command) const;

  // A frame as the register writes it, start byte and stuffing included.
  static Bytes encodeFrame(int id, int source, int destination, int flags, const Bytes& data);

 private:
  using Clock = std::chrono::steady_clock;
  struct Chunk {
    Clock::time_point ready;
    Bytes bytes;
    int restartMs = -1;  // not negative: no bytes, the restart itself
  };

  void onFrame(Frame frame);
  std::optional<Fault> takeFault(const Frame& frame);
  void answerFrame(int channel, const Bytes& data, const Fault* fault);
  void emit(const Bytes& bytes, int delayMs = 0);
  void restartNow(int silentMs);
  int nextDeviceId();
  void errorFrame(int hostId, int channel, int code, int expected);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Chunk> outbox_;
  bool dropped_ = false;
  Clock::time_point silentUntil_{};  // restarting: frames before this are lost
  // Input state.
  bool inFrame_ = false;
  bool escaped_ = false;
  Bytes body_;
  Bytes wire_;

  std::vector<Frame> received_;
  std::deque<Fault> faults_;
  std::map<int, std::function<Answer(const Bytes&)>> handlers_;
  std::map<int, std::function<Bytes(const Bytes&)>> rawHandlers_;
  std::map<int, std::function<Bytes(const Bytes&)>> streamHandlers_;
  std::function<std::optional<Answer>(const Bytes&)> bootHandler_;
  std::function<void()> connectionHandler_;
  std::map<int, std::string> packetSizes_;
  std::map<int, Bytes> lastAnswers_;
  std::map<std::pair<int, Bytes>, int> executions_;
  bool taskStatusSupported_ = true;
  int busyPolls_ = 0;
  std::optional<std::string> nextIdleStatus_;
  int pendingChannel_ = -1;
  Bytes pendingAnswer_;
  bool debugLogRequested_ = false;
  int deviceCounter_ = 0x1F;
  ProbeReply probeReply_ = ProbeReply::Frame;
  uint8_t wrongByte_ = 0x15;
  Bytes rawInput_;
};

}  // namespace P5Sim
