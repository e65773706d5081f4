#include "driver/protocol5/link/quen50_low_transport.h"

#include <atomic>
#include <mutex>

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
}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
