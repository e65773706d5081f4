// Packet framing: ids and their wrap, the header bytes, write recovery and
// the checks of a received header.
#include "driver/remote/rpc_proto.h"

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/transport_errors.h"
#include "driver/remote/fake_peer_test_util.h"
#include "driver/remote/scripted_port_test_util.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

using Testing::ScriptedPort;

// An RPCProto on a scripted port, with a pause of 1 ms before a rewrite to keep the tests quick.
// `port` is a second, non-owning pointer for inspecting the port and is valid only while `proto`
// lives.
struct ProtoRig {
  ProtoRig() {
    RemoteTimings timings;
    timings.rewritePause = 1;
    proto = std::make_unique<RPCProto>(timings);
    auto owned = std::make_unique<ScriptedPort>();
    port = owned.get();
    proto->setPort(owned.release());  // the proto owns it from here on
  }
  std::unique_ptr<RPCProto> proto;
  ScriptedPort* port;
};

TEST(RPCProtoTest, IdsRunInTwoRangesAndWrap) {
  ProtoRig rig;
  EXPECT_EQ(rig.proto->send(PacketData{PacketPing, {}, {}}), 1);
  EXPECT_EQ(rig.proto->send(PacketData{PacketRequest, {}, {}}), 256);
  // The first ping had id 1; these 254 bring the counter to 255, so the next one wraps to 1.
  for (int id = 2; id <= 255; ++id) rig.proto->send(PacketData{PacketPing, {}, {}});
  EXPECT_EQ(rig.proto->send(PacketData{PacketPing, {}, {}}), 1);
  // Connect packets draw from the same counter as requests, which these sends take from 256 to
  // 4095.
  for (int id = 257; id <= 4095; ++id) rig.proto->send(PacketData{PacketConnect, {}, {}});
  EXPECT_EQ(rig.proto->requestID(), 4095);
  EXPECT_EQ(rig.proto->send(PacketData{PacketRequest, {}, {}}), 256);
  // A packet sent again with its own id leaves both counters alone.
  EXPECT_EQ(rig.proto->send(PacketData{PacketRequest, {}, {}}, 300), 300);
  EXPECT_EQ(rig.proto->requestID(), 256);
  EXPECT_EQ(rig.proto->pingID(), 1);
}

// Pins the exact wire bytes. The sign 0xB65D9C62 travels as 62 9C 5D B6, and an unset device id as
// 20 zero bytes.
TEST(RPCProtoTest, HeaderBytes) {
  ProtoRig rig;
  rig.proto->send(PacketData{PacketPing, {}, {}});
  EXPECT_EQ(Testing::hex(rig.port->writes.back()), "629C5DB6" + std::string(40, '0') +
                                                       "0100"
                                                       "01"
                                                       "00000000");
  std::array<uint8_t, kDeviceIdSize> id{};
  id[0] = 0xAB;
  id[19] = 0x01;
  rig.proto->setDeviceID(id);
  const uint8_t body[] = {5, 0, 0, 0, 0};
  // The first request has id 256, hence "0001", and its 5-byte body gives the length "05000000".
  // Distinct first and last bytes of the device id show that it is neither shifted nor reversed.
  rig.proto->send(PacketData{PacketRequest, Utils::CmdBuf(body, 5), {}});
  EXPECT_EQ(Testing::hex(rig.port->writes.back()),
            "629C5DB6"
            "AB" +
                std::string(36, '0') +
                "01"
                "0001"
                "03"
                "05000000"
                "0500000000");
  EXPECT_EQ(deviceIdToString(id), L"AB" + std::wstring(36, L'0') + L"01");
  EXPECT_EQ(deviceIdToString({}), L"");
  // 0x85 is 133 and has no entry in the packet types, so the number itself is shown.
  EXPECT_EQ(typeToString(0x85), L"UNKNOWN (133)");
  EXPECT_EQ(typeToString(0x8E), L"SERVER INFO");
}

// A write that stops short is a failed write: half a packet would leave the
// server reading the next header out of this body.
TEST(RPCProtoTest, AShortOrFailedWriteIsRepeatedOnceAfterReopening) {
  // -1 stands for a failed write, 10 for one that stops inside the 31-byte header; both must take
  // the same path.
  for (const int firstResult : {-1, 10}) {
    SCOPED_TRACE(firstResult);
    ProtoRig rig;
    // Only the first write is given a result here, so the repeat goes through. Both writes must
    // hold the same bytes, and the single open is the one made by the recovery.
    rig.port->writeResults = {firstResult};
    EXPECT_EQ(rig.proto->send(PacketData{PacketPing, {}, {}}), 1);
    ASSERT_EQ(rig.port->writes.size(), 2u);
    EXPECT_EQ(rig.port->writes[0], rig.port->writes[1]);
    EXPECT_EQ(rig.port->opens, 1);

    // Now the repeat fails too, and send must give up with an error instead of trying a third
    // time.
    rig.port->writeResults = {firstResult, firstResult};
    try {
      rig.proto->send(PacketData{PacketPing, {}, {}});
      ADD_FAILURE() << "no error";
    } catch (const Utils::Exception& e) {
      EXPECT_EQ(e.code(), LIBPLIX_ERROR_NO_CONNECTION);
      EXPECT_EQ(e.description(), L"");
    }
  }
}

TEST(RPCProtoTest, IncompletePacketsAreNoAnswer) {
  ProtoRig rig;
  // 30 bytes are one short of a header.
  rig.port->input = Testing::FakeRpcServer::packet(PacketPong, 1, "").substr(0, 30);
  EXPECT_THROW(rig.proto->recv(), NoAnswerException);
  // The full packet would be 31 + 10 = 41 bytes; 37 leave a complete header but only 6 bytes of
  // the body.
  rig.port->input = Testing::FakeRpcServer::packet(PacketPong, 1, "0123456789").substr(0, 37);
  EXPECT_THROW(rig.proto->recv(), NoAnswerException);
  // The complete packet shows that the same object can still receive after two incomplete ones.
  rig.port->input = Testing::FakeRpcServer::packet(PacketPong, 7, "0123456789");
  const PacketData packet = rig.proto->recv();
  EXPECT_EQ(packet.type, PacketPong);
  EXPECT_EQ(packet.packet.id, 7);
  EXPECT_EQ(packet.data.size(), 10u);
}

TEST(RPCProtoTest, AForeignSignOrAnImplausibleLengthClosesThePort) {
  struct Case {
    uint32_t sign;
    uint32_t len;
  };
  // Each case breaks one rule only: a wrong sign with no body, then the right sign with a length
  // one byte above the limit.
  for (const Case c : {Case{0x12345678u, 0}, Case{kPacketSign, kMaxBodySize + 1}}) {
    ProtoRig rig;
    PacketHeader header;
    header.sign = c.sign;
    header.len = c.len;
    const auto bytes = header.encode();
    // Only the header is supplied, so the second case must be refused on the announced length,
    // before any body is read.
    rig.port->input.assign(bytes.begin(), bytes.end());
    try {
      rig.proto->recv();
      ADD_FAILURE() << "no error";
    } catch (const Utils::Exception& e) {
      EXPECT_EQ(e.code(), LIBPLIX_ERROR_RCP_SERVER_EXCHANGE);
    }
    EXPECT_FALSE(rig.port->isOpened());
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Remote
