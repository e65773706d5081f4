#include "driver/protocol5/link/quen50_low_transport.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "driver/ports/forwarding_port.h"
#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/link/transport_errors.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {
using Bytes = std::vector<unsigned char>;

using LinkTest::eventually;
using LinkTest::hex;

class LowTransportTest : public LinkTest::LinkFixture {
 protected:
  std::string lastWire() { return hex(reg.received().back().wire); }
  int expectRecvError() {
    Bytes data;
    bool ack = false;
    int frameId = 0;
    try {
      link.recv(0xC3, data, 200, ack, frameId, false);
    } catch (const TransportException& e) {
      return e.errorCode();
    }
    return -1;
  }
  int expectRecvErrorPolling() {
    Bytes data;
    bool ack = false;
    int frameId = 0;
    try {
      link.recv(0xC3, data, 0, ack, frameId, false);
    } catch (const TransportException& e) {
      return e.errorCode();
    }
    return -1;
  }
};

TEST_F(LowTransportTest, FramesLeaveWithExactBytesIdsAndStuffing) {
  attach();
  EXPECT_EQ(link.send(0xC3, {0x01, 0x02}, -1), 0x20);
  EXPECT_EQ(lastWire(), "24 40 0B 00 20 01 C3 40 01 02 72");
  // 0x24 and 0x26 are escaped; the length counts the unstuffed bytes.
  link.send(0xC3, {0x24, 0x26}, -1);
  EXPECT_EQ(lastWire(), "24 40 0B 00 21 01 C3 40 26 24 26 26 BA");
  EXPECT_EQ(hex(reg.received().back().data), "24 26");
  link.send(0x10, Bytes(12, 0x00), -1);
  const Bytes wire = reg.received().back().wire;
  EXPECT_EQ(hex(Bytes(wire.begin() + 2, wire.begin() + 4)), "15 00");

  EXPECT_EQ(link.send(0xC3, {}, 0xFF), 0xFF);
  EXPECT_EQ(link.send(0xC3, {}, -1), 0x21);  // 0x20 only follows a reset
  link.resetID(false);
  EXPECT_EQ(link.send(0xC3, {}, -1), 0x20);
}

TEST_F(LowTransportTest, SerialPortsAskForAcknowledgements) {
  attach(false);
  link.activate();
  link.send(0xC3, {0x01}, -1);
  EXPECT_EQ(reg.received().back().flags, 0x44);
}

TEST_F(LowTransportTest, OversizedFrameIsRefusedAndTheCounterKept) {
  attach();
  // 512 bytes with start byte: 9 bytes of frame around 503 data bytes.
  EXPECT_EQ(link.send(0x10, Bytes(503, 0x01), -1), 0x20);
  EXPECT_THROW(link.send(0x10, Bytes(504, 0x01), -1), PacketOverflowException);
  EXPECT_EQ(link.send(0x10, {}, -1), 0x21);
  EXPECT_EQ(reg.received().size(), 2u);
}

TEST_F(LowTransportTest, ShortWritesAreCompleted) {
  attach();
  simPort->setMaxWriteChunk(3);
  link.send(0xC3, {0x01, 0x02, 0x03, 0x04, 0x05}, -1);
  ASSERT_EQ(reg.received().size(), 1u);
  EXPECT_TRUE(reg.received()[0].sumOk);
  EXPECT_EQ(hex(reg.received()[0].data), "01 02 03 04 05");
  simPort->failNextWrite();
  try {
    link.send(0xC3, {0x01}, -1);
    FAIL();
  } catch (const TransportException& e) {
    EXPECT_EQ(e.errorCode(), 9);
    EXPECT_EQ(e.packetID(), -1);
  }
}

TEST_F(LowTransportTest, IncomingFramesAreCheckedAndClassified) {
  attach();
  // A damaged sum.
  reg.addFault({P5Sim::FaultKind::CorruptAnswer, 0x30});
  link.send(0x30, {0x01}, -1);
  EXPECT_EQ(expectRecvError(), 2);
  // Nothing arrives: code 0; bytes before the start byte are skipped.
  EXPECT_EQ(expectRecvError(), 0);
  // An unknown flag.
  reg.sendUnsolicited(0xC3, {});
  Bytes data;
  bool ack = false;
  int frameId = 0;
  EXPECT_TRUE(link.recv(0xC3, data, 200, ack, frameId, false));
  EXPECT_FALSE(ack);
}

TEST_F(LowTransportTest, OrderFailureRightAfterResetIsCodeTen) {
  attach();
  link.resetID(true);
  for (int expectedCode : {10, 8}) {
    reg.addFault({P5Sim::FaultKind::TransportError, 0xC3, 0x4138, 0x33});
    const int id = link.send(0xC3, {0x01}, -1);
    Bytes data;
    bool ack = false;
    int frameId = 0;
    try {
      link.recv(0xC3, data, 200, ack, frameId, false);
      FAIL();
    } catch (const TransportException& e) {
      EXPECT_EQ(e.errorCode(), expectedCode);
      EXPECT_EQ(e.packetID(), id);
      EXPECT_EQ(e.expectedPacketID(), 0x33);
    }
  }
  // After a device error frame the numbering restarts.
  EXPECT_EQ(link.send(0xC3, {}, -1), 0x20);
}

TEST_F(LowTransportTest, DeviceErrorCodesMapToTheirExceptions) {
  attach();
  for (const auto& row : kTransportErrorRows) {
    if (row.deviceCode == 0x4138) continue;
    reg.addFault({P5Sim::FaultKind::TransportError, 0xC3, row.deviceCode, 0});
    link.send(0xC3, {0x01}, -1);
    EXPECT_EQ(expectRecvError(), row.exceptionCode) << std::hex << row.deviceCode;
  }
  reg.addFault({P5Sim::FaultKind::TransportError, 0xC3, 0x4199, 0});
  link.send(0xC3, {0x01}, -1);
  EXPECT_EQ(expectRecvError(), 11);
}

struct Collector : ITransportDataCallback {
  void onDataReceived(const std::vector<unsigned char>& data) override {
    std::lock_guard<std::mutex> guard(mutex);
    frames.push_back(data);
  }
  void onTransportReinit() override { ++reinits; }
  size_t count() {
    std::lock_guard<std::mutex> guard(mutex);
    return frames.size();
  }
  std::mutex mutex;
  std::vector<std::vector<unsigned char>> frames;
  std::atomic<int> reinits{0};
};

TEST_F(LowTransportTest, UnsolicitedFramesReachTheirListenerFromTheReceiveThread) {
  attach();
  Collector debugLog;
  link.setSystemCallback(0xF5, &debugLog);
  link.activate();
  reg.sendUnsolicited(0x77, {0x09});  // no listener: dropped
  reg.sendUnsolicited(0xF5, {0x41, 0x42});
  ASSERT_TRUE(eventually([&] { return debugLog.count() == 1; }));
  EXPECT_EQ(hex(debugLog.frames[0]), "41 42");
  link.setSystemCallback(0xF5, nullptr);
  reg.sendUnsolicited(0xF5, {0x43});
  reg.sendUnsolicited(0xC3, {0x00});  // drained too
  link.deactivate(false);
  EXPECT_EQ(debugLog.count(), 1u);
}

TEST_F(LowTransportTest, UnsolicitedFramesReachTheirListenerFromAWaitingRequest) {
  attach();
  Collector printer;
  link.setSystemCallback(0xC7, &printer);
  link.needReinit();
  reg.sendUnsolicited(0xC7, {0x00, 0x01, 0xAA});
  reg.sendUnsolicited(0xC3, {0x05});
  Bytes data;
  bool ack = false;
  int frameId = 0;
  EXPECT_FALSE(link.recv(0xC3, data, 200, ack, frameId, true));
  EXPECT_EQ(printer.count(), 1u);
  EXPECT_EQ(printer.reinits, 1);
  EXPECT_TRUE(link.recv(0xC3, data, 200, ack, frameId, true));
  EXPECT_EQ(hex(data), "05");
}

TEST_F(LowTransportTest, PortFailureStopsTheReceiveThread) {
  attach();
  link.activate();
  reg.addFault({P5Sim::FaultKind::CloseConnection});
  link.send(0xC3, {0x01}, -1);
  ASSERT_TRUE(eventually([&] { return link.isDisconnected(); }));
  simPort->failNextOpens(5);
  EXPECT_FALSE(link.reconnect(1, 5));
  EXPECT_TRUE(link.reconnect(1, 1));
}

TEST_F(LowTransportTest, OddIncomingFramesAndTheirLogLines) {
  attach();
  LinkTest::LogLines log;
  using P5Sim::Register;
  Bytes data;
  bool ack = false;
  int frameId = 0;
  auto next = [&]() -> int {
    try {
      return link.recv(0xC3, data, 200, ack, frameId, false) ? 1 : 0;
    } catch (const TransportException& e) {
      return -100 - e.errorCode();
    }
  };

  // Noise before the start byte is skipped; a data frame numbered 0x1C where
  // 0x18 was due is taken, with a debug line about the possible loss.
  reg.sendRaw({0x00, 0x11, 0x26, 0x40});
  reg.sendRaw(Register::encodeFrame(0x1C, 0xC3, 1, 0x40, {0x07}));
  EXPECT_EQ(next(), 1);
  EXPECT_EQ(hex(data), "07");
  EXPECT_TRUE(log.has("Transport", Logger::Debug, L"Возможна потеря пакета (ждем 18, получен 1C)"));
  EXPECT_EQ(log.find("Transport", L"recv transport (1C) 24 40 0A 00 1C C3 01 40 07").size(), 1u);

  // An acknowledgement names the frame it acknowledges.
  reg.sendRaw(Register::encodeFrame(0x25, 0x99, 1, 0x42, {}));
  EXPECT_EQ(next(), 1);
  EXPECT_TRUE(ack);
  EXPECT_EQ(frameId, 0x25);

  // An unknown flag.
  reg.sendRaw(Register::encodeFrame(0x1D, 0xC3, 1, 0x48, {}));
  EXPECT_EQ(next(), -111);
  EXPECT_TRUE(log.has("FiscalPrinter", Logger::Info, L"Возведен неизвестный флаг 8"));

  // A length field of 3.
  reg.sendRaw({0x24, 0x40, 0x03, 0x00});
  EXPECT_EQ(next(), -100);

  // The register's error frame is logged with the text of its code.
  reg.sendRaw(Register::encodeFrame(0x1E, 0xC3, 1, 0x41, {0x00, 0x34, 0x41, 0x00}));
  EXPECT_EQ(next(), -101);
  EXPECT_TRUE(log.has("Transport", Logger::Info, L"Ошибка транспорта 4134h - Ошибка CRC пакета"));
  reg.sendRaw(Register::encodeFrame(0x1F, 0xC3, 1, 0x41, {0x00, 0x99, 0x41, 0x00}));
  EXPECT_EQ(next(), -111);
  EXPECT_TRUE(log.has("Transport", Logger::Info, L"Ошибка транспорта 4199h - Неизвестная ошибка"));

  // A frame of another channel goes to nobody and reports false.
  reg.sendRaw(Register::encodeFrame(0x18, 0x77, 1, 0x40, {0x01}));
  EXPECT_EQ(next(), 0);
}

TEST_F(LowTransportTest, PollModeReturnsAtOnceWhenNothingWaits) {
  attach();
  EXPECT_TRUE(link.read(0).empty());
  EXPECT_EQ(expectRecvErrorPolling(), 0);
  reg.sendUnsolicited(0xC3, {0x05});
  ASSERT_TRUE(eventually([&] { return !link.read(0).empty(); }));
}

TEST_F(LowTransportTest, SentFramesAreDumpedAndOversizedOnesLogged) {
  attach();
  LinkTest::LogLines log;
  link.send(0xC3, {0x01, 0x02}, -1);
  EXPECT_EQ(log.find("Transport", L"send transport (20) 24 40 0B 00 20 01 C3 40 01 02 72").size(), 1u);
  link.updateMaxPacketSize(10);
  EXPECT_THROW(link.send(0xC3, {0x01, 0x02}, -1), PacketOverflowException);
  EXPECT_TRUE(log.has("FiscalPrinter", Logger::Error, L"Превышен размер буфера транспорта ..."));
}

TEST_F(LowTransportTest, ListenersSendThroughTheLinkOnlyWhileItIsActive) {
  attach();
  link.onTransportDataReady(0xF5, {0x01});
  EXPECT_TRUE(reg.received().empty());
  link.activate();
  link.onTransportDataReady(0xF5, {0x01});
  ASSERT_EQ(reg.received().size(), 1u);
  EXPECT_EQ(reg.received()[0].destination, 0xF5);
  EXPECT_EQ(hex(reg.received()[0].data), "01");
  simPort->failNextWrite();
  try {
    link.onTransportDataReady(0xF5, {0x01});
    FAIL();
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 2);
    EXPECT_EQ(e.description(), L"");
  }
}

TEST_F(LowTransportTest, ReceiveThreadComesBackWithTheNextDataFrame) {
  attach();
  LinkTest::LogLines log;
  link.activate();
  reg.addFault({P5Sim::FaultKind::CloseConnection});
  link.send(0xC3, {0x01}, -1);
  ASSERT_TRUE(eventually([&] { return link.isDisconnected(); }));
  EXPECT_TRUE(log.has("Transport", Logger::Error, L"Соединение потеряно..."));
  ASSERT_TRUE(link.reconnect(1, 1));
  reg.sendUnsolicited(0xC3, {0x05});
  Bytes data;
  bool ack = false;
  int frameId = 0;
  link.lock();
  EXPECT_TRUE(link.recv(0xC3, data, 500, ack, frameId, true));
  link.unlock();
  EXPECT_FALSE(link.isDisconnected());
}

// Hands out the wire bytes at most `chunk` at a time and counts the reads.
class ChunkPort : public Ports::AbstractPort {
 public:
  ChunkPort(Bytes wire, size_t chunk) : AbstractPort(LIBPLIX_PORT_TCPIP), wire_(std::move(wire)), chunk_(chunk) {}
  int subtype() const override { return 0; }
  void open() override {}
  void close() override {}
  bool isOpened() const override { return true; }
  int write(const unsigned char*, int size) override { return size; }
  int read(unsigned char* buffer, int size) override {
    ++reads;
    const size_t count = std::min({static_cast<size_t>(size), chunk_, wire_.size() - at_});
    std::copy_n(wire_.begin() + static_cast<std::ptrdiff_t>(at_), count, buffer);
    at_ += count;
    return static_cast<int>(count);
  }
  void purge(bool) override {}
  bool isWithIntegrityControl() const override { return true; }
  void applyWaitTimeouts() override {}

  int reads = 0;

 private:
  Bytes wire_;
  size_t chunk_;
  size_t at_ = 0;
};

// Frames come in whatever pieces the port gives, an escape byte may end a
// piece, and reading one frame never takes bytes of the next.
TEST(LowTransportReading, FramesAreRebuiltFromAnyPiecesAndNothingBeyondIsTaken) {
  const Bytes stuffedData = {0x24, 0x01, 0x26, 0x26, 0x24, 0x02, 0x26};
  const Bytes plainData = {0x01, 0x02, 0x03};
  Bytes wire = P5Sim::Register::encodeFrame(0x18, 0xC3, 1, 0x40, stuffedData);
  const Bytes second = P5Sim::Register::encodeFrame(0x19, 0xC3, 1, 0x40, plainData);
  wire.insert(wire.end(), second.begin(), second.end());
  for (size_t chunk : {1u, 2u, 3u, 5u, 1000u}) {
    SCOPED_TRACE("pieces of " + std::to_string(chunk));
    Quen50LowTransport link;
    auto* port = new ChunkPort(wire, chunk);
    link.setPort(port);
    Bytes data;
    bool ack = false;
    int frameId = 0;
    ASSERT_TRUE(link.recv(0xC3, data, 1000, ack, frameId, false));
    EXPECT_EQ(hex(data), hex(stuffedData));
    EXPECT_EQ(frameId, 0x18);
    const int readsBefore = port->reads;
    ASSERT_TRUE(link.recv(0xC3, data, 1000, ack, frameId, false));
    EXPECT_EQ(hex(data), hex(plainData));
    EXPECT_EQ(frameId, 0x19);
    // Start byte, header, the rest: not one read per byte.
    if (chunk == 1000u) {
      EXPECT_EQ(port->reads - readsBefore, 3);
    }
  }
}

// The simulated register's port, except that a look at the idle port lasts
// until something comes or someone interrupts it (or a minute passes): a
// request that waited for the look to end would miss the deadlines below by
// far. A watchable port is looked at without reading, as a TCP port is; the
// other kind only through its read.
class IdlePort : public Ports::ForwardingPort {
 public:
  IdlePort(Ports::AbstractPort* inner, bool watchable) : ForwardingPort(inner), watchable_(watchable) {}
  int read(unsigned char* buffer, int size) override {
    if (watchable_ || !returnIfNoData()) return ForwardingPort::read(buffer, size);
    look();
    return 0;
  }
  bool waitReadable(int ms) override { return watchable_ ? look() : ForwardingPort::waitReadable(ms); }
  void interruptIdleWait() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++interruptions_;
    interrupted_ = true;
    woken_.notify_all();
  }
  void dataCame() {
    std::lock_guard<std::mutex> lock(mutex_);
    dataCame_ = true;
    woken_.notify_all();
  }
  bool looking() {
    std::lock_guard<std::mutex> lock(mutex_);
    return looking_;
  }
  int interruptions() {
    std::lock_guard<std::mutex> lock(mutex_);
    return interruptions_;
  }

 private:
  bool look() {
    std::unique_lock<std::mutex> lock(mutex_);
    looking_ = true;
    woken_.wait_for(lock, std::chrono::minutes(1), [this] { return interrupted_ || dataCame_; });
    const bool came = dataCame_;
    interrupted_ = dataCame_ = looking_ = false;
    return came;
  }

  const bool watchable_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool looking_ = false;
  bool interrupted_ = false;
  bool dataCame_ = false;
  int interruptions_ = 0;
};

// The link over an idle port, its receive thread passing often.
IdlePort* attachIdlePort(P5Sim::Register& reg, Quen50LowTransport& link, bool watchable) {
  Quen50Timings timings = Quen50Timings::scaled(50);
  timings.pollPeriod = 1;
  link.setTimings(timings);
  auto* port = new IdlePort(new P5Sim::SimPort(reg, true), watchable);
  link.setPort(port);
  port->open();
  return port;
}

// A request from another thread: takes the I/O lock, has the register answer
// `byte` on the fiscal channel and reads it. "late" when it is not served
// within the deadline.
std::string requestUnderTheLock(Quen50LowTransport& link, P5Sim::Register& reg, unsigned char byte) {
  auto served = std::async(std::launch::async, [&] {
    link.lock();
    reg.sendUnsolicited(0xC3, {byte});
    Bytes data;
    bool ack = false;
    int frameId = 0;
    const bool received = link.recv(0xC3, data, 5000, ack, frameId, false);
    link.unlock();
    return received ? hex(data) : std::string("nothing");
  });
  if (served.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return "late";
  return served.get();
}

TEST(LowTransportIdleLook, ARequestIsServedWithoutWaitingForTheLookToEnd) {
  P5Sim::Register reg;
  Quen50LowTransport link;
  IdlePort* port = attachIdlePort(reg, link, false);
  link.activate();

  for (int request = 0; request < 3; ++request) {
    SCOPED_TRACE("request " + std::to_string(request));
    ASSERT_TRUE(eventually([&] { return port->looking(); }, 20000));
    EXPECT_EQ(requestUnderTheLock(link, reg, static_cast<unsigned char>(request)),
              hex(Bytes{static_cast<unsigned char>(request)}));
  }
  link.deactivate(false);  // ends the look it finds, too
}

// A port that can be watched is watched without the I/O lock: a request
// takes the lock with nothing to interrupt, and what the register sends
// unasked while the port is idle still reaches its listener.
TEST(LowTransportIdleWatch, TheIdlePortIsWatchedWithoutTheLock) {
  P5Sim::Register reg;
  Quen50LowTransport link;
  IdlePort* port = attachIdlePort(reg, link, true);
  Collector debugLog;
  link.setSystemCallback(0xF5, &debugLog);
  link.activate();

  ASSERT_TRUE(eventually([&] { return port->looking(); }, 20000));
  EXPECT_EQ(requestUnderTheLock(link, reg, 0x07), "07");
  EXPECT_EQ(port->interruptions(), 0);

  ASSERT_TRUE(eventually([&] { return port->looking(); }, 20000));
  reg.sendUnsolicited(0xF5, {0x41, 0x42});
  port->dataCame();
  ASSERT_TRUE(eventually([&] { return debugLog.count() == 1; }, 20000));
  EXPECT_EQ(hex(debugLog.frames[0]), "41 42");
  link.setSystemCallback(0xF5, nullptr);
  link.deactivate(false);  // ends the watch it finds, too
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
