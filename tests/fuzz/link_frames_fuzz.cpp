// What the register sends back, read by the protocol-5 link over a port that
// plays the input as the register's byte stream and takes every write. The
// first byte chooses the exchange: bits 0-1 raw frames (0, 3), a channel's
// packet size (1) or a fiscal command (2); bit 2 a line that asks for
// acknowledgements instead of a socket. The rest is the stream.
//
// The port never waits: it hands out input bytes or, once they are spent,
// reports a lost connection and refuses to reopen, so every exchange ends
// and a run depends on the input alone. The link's waits are long and its
// pauses zero for the same reason.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/frame/settings.h"
#include "driver/ports/abstract_port.h"
#include "driver/protocol5/link/quen50_channel_transports.h"
#include "driver/protocol5/link/quen50_channels.h"
#include "driver/protocol5/link/quen50_low_transport.h"
#include "driver/protocol5/link/quen50_simple_transports.h"
#include "driver/protocol5/link/transport_errors.h"
#include "driver/utils/exception.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace Plix10::FiscalPrinter;
using namespace Plix10::FiscalPrinter::Quen;

class FeedPort : public Plix10::Ports::AbstractPort {
 public:
  FeedPort(const uint8_t* data, size_t size, bool integrity)
      : AbstractPort(integrity ? LIBPLIX_PORT_TCPIP : LIBPLIX_PORT_COM),
        data_(data),
        left_(size),
        integrity_(integrity) {}

  int subtype() const override { return 0; }
  void open() override {
    if (left_ == 0) throw Plix10::Utils::Exception(2, L"");
    opened_ = true;
  }
  void close() override { opened_ = false; }
  bool isOpened() const override { return opened_; }
  int write(const unsigned char*, int size) override { return size; }
  int read(unsigned char* buffer, int size) override {
    if (left_ == 0 || size <= 0) return -1;
    const size_t count = std::min(left_, static_cast<size_t>(size));
    std::memcpy(buffer, data_, count);
    data_ += count;
    left_ -= count;
    return static_cast<int>(count);
  }
  void purge(bool) override {}
  bool isWithIntegrityControl() const override { return integrity_; }
  void applyWaitTimeouts() override {}

 private:
  const uint8_t* data_;
  size_t left_;
  bool integrity_;
  bool opened_ = true;
};

Quen50Timings neverIdle() {
  Quen50Timings t;
  for (int* wait : {&t.defaultTimeout, &t.frameByteTimeout, &t.ackWait, &t.repeatAnswerWait, &t.taskStatusWait,
                    &t.packetSizeTimeout}) {
    *wait = 600000;
  }
  for (int* pause : {&t.busyPause, &t.overflowPause, &t.simpleOverflowPause, &t.reopenPause, &t.reconnectDelay,
                     &t.simpleReconnectDelay}) {
    *pause = 0;
  }
  t.reconnectAttempts = 1;
  return t;
}

void readFrames(Quen50LowTransport& link) {
  const std::vector<int> channels{0xC2, 0xC3, 0xC5, 0xC9, 0xE0};
  try {
    for (;;) {
      std::vector<unsigned char> data;
      bool ack = false;
      int frameId = 0;
      int channel = 0;
      try {
        link.recv(channels, data, 600000, ack, frameId, channel, true);
      } catch (const TransportException& e) {
        if (e.errorCode() == TransportError::kPortFailure) return;
      }
    }
  } catch (const Plix10::Utils::Exception&) {
  }
}

void askPacketSize(Quen50LowTransport& link, const std::string& stream) {
  Quen50TrAppTransport trApp(&link);
  try {
    constexpr int kDefault = 256;
    const int size = getSubSystemMaxPacketSize(trApp, 0xC3, kDefault);
    // The size is the default or the number the register wrote, digit for
    // digit, and a packet can have it.
    if (size <= 0) Plix10::Fuzz::fail("a packet size above zero");
    if (size != kDefault && stream.find(std::to_string(size)) == std::string::npos)
      Plix10::Fuzz::fail("the packet size the register wrote, or the default");
  } catch (const Plix10::Utils::Exception&) {
    // No answer at all (2) or no task-status channel (11).
  } catch (const TransportMessageException&) {
    // A refusal or a protocol version the link does not speak reaches the
    // device's start-up as it is.
  }
}

void runFiscalCommand(Quen50LowTransport& link) {
  Quen50TrAppTransport trApp(&link);
  Plix10::FiscalPrinter::Settings settings;
  Quen50FiscalTransport fiscal(&link, &trApp, settings, true, 4096);
  try {
    fiscal.query({0x30, 0x31}, 0, 0);
  } catch (const TransportMessageException&) {
  } catch (const TransportException&) {
  } catch (const Plix10::Utils::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Plix10::Fuzz::useScratchHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const bool integrity = (mode & 0x04) == 0;
  Quen50LowTransport link;
  link.setTimings(neverIdle());
  link.setPort(std::make_unique<FeedPort>(data + 1, size - 1, integrity).release());
  if (!integrity) {
    // Only activation reads the port's kind; holding the link keeps the
    // receive thread it starts away from the port until it is stopped.
    link.lock();
    link.activate();
    link.deactivate(false);
    link.unlock();
  }
  switch (mode & 0x03) {
    case 1:
      askPacketSize(link, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
      break;
    case 2:
      runFiscalCommand(link);
      break;
    default:
      readFrames(link);
      break;
  }
  return 0;
}
