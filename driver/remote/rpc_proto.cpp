/*
 * Sends and receives whole packets over the port it owns. send picks an id, writes header and body
 * in one piece and recovers once from a failed write; recv reads the header, checks it and only
 * then reads the body. The returned id is what a caller compares with the id of an answer, as
 * matching is not done here. Sending needs a port but does not open it first.
 */
#include "driver/remote/rpc_proto.h"

#include <vector>

#include "driver/capi/libplix10.h"
#include "driver/frame/fiscal_printer.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/link/transport_errors.h"
#include "driver/remote/rpc_log_text.h"
#include "driver/utils/exception.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

const char* category() { return FiscalPrinter::TAG; }

bool infoEnabled() { return Logger::instance().isEnabled(category(), Logger::Info); }

// Each format passed here must take the same five values in this order: sign, device id text,
// packet id, type text, length.
void logHeader(const wchar_t* fmt, const PacketHeader& header) {
  if (!infoEnabled()) return;
  Logger::instance().info(category(), fmt, header.sign, deviceIdToString(header.deviceID).c_str(), header.id,
                          typeToString(header.type).c_str(), static_cast<int>(header.len));
}

}  // namespace

RPCProto::RPCProto(const RemoteTimings& timings) : timings_(timings) {}

RPCProto::~RPCProto() = default;

void RPCProto::setPort(Ports::AbstractPort* port) {
  // Resetting the pointer to the port it already holds would delete that port and keep using it,
  // so the same port is left alone.
  if (port == port_.get()) return;
  port_.reset(port);
  if (port_) port_->watchSensitiveExchanges(&rawDumpsOff_);
}

void RPCProto::open() {
  if (port_) port_->open();
}

void RPCProto::close() {
  if (port_) port_->close();
}

bool RPCProto::isOpened() const { return port_ && port_->isOpened(); }

// Pings run from 1 to 255 and all other packets from 256 to 4095, so a new ping never shares an id
// with a new request. The counters start at their upper ends, which makes the first ids 1 and 256.
uint16_t RPCProto::nextId(int type) {
  if (type == PacketPing) {
    pingID_ = pingID_ >= 255 ? 1 : static_cast<uint16_t>(pingID_ + 1);
    return pingID_;
  }
  requestID_ = requestID_ >= 4095 ? 256 : static_cast<uint16_t>(requestID_ + 1);
  return requestID_;
}

void RPCProto::logBody(const wchar_t* title, const Utils::CmdBuf& body) const {
  if (body.empty() || !infoEnabled()) return;
  Logger::instance().info(category(), L"%s data %ls", title, bodyLogText(body, hideSettingValue_).c_str());
}

uint16_t RPCProto::send(const PacketData& packet, int id) {
  if (!port_) throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, L"");
  PacketHeader header;
  header.deviceID = deviceID_;
  header.id = id >= 0 ? static_cast<uint16_t>(id) : nextId(packet.type);
  header.type = static_cast<uint8_t>(packet.type);
  header.len = packet.data.size();
  logHeader(L"send header sign=[%08X] deviceID=[%ls] id=%04X type=[%ls] len=%d", header);
  logBody(L"send", packet.data);

  const auto headerBytes = header.encode();
  // Header and body go out in one write, and the same buffer serves the retry, so the repeated
  // packet has the same id and bytes.
  std::vector<uint8_t> buffer(headerBytes.begin(), headerBytes.end());
  buffer.insert(buffer.end(), packet.data.begin(), packet.data.end());
  const int size = static_cast<int>(buffer.size());
  // A short write counts as failed: half a packet would leave the peer
  // reading the next packet's header out of this one's body.
  if (port_->write(buffer.data(), size) != size) {
    port_->close();
    Utils::TimeUtils::msleep(timings_.rewritePause);
    // Counted before the port is opened, so an attempt that throws is counted as well.
    ++reopenCount_;
    port_->open();
    if (port_->write(buffer.data(), size) != size) throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, L"");
  }
  return header.id;
}

PacketData RPCProto::recv() {
  if (!port_) throw NoAnswerException();
  uint8_t headerBytes[kHeaderSize];
  if (port_->read(headerBytes, kHeaderSize) != kHeaderSize) throw NoAnswerException();
  PacketData packet;
  packet.packet = PacketHeader::decode(headerBytes);
  logHeader(L"recv header sign=[%08X] deviceID=[%ls] id=%04X type=[%ls] len=%d", packet.packet);
  // Checked before anything is allocated: a foreign service or a stream out
  // of step must not size our buffers.
  if (packet.packet.sign != kPacketSign || packet.packet.len > kMaxBodySize) {
    // After a bad header there is no telling where the next packet starts, so the connection is
    // given up.
    port_->close();
    throw Utils::Exception(LIBPLIX_ERROR_RCP_SERVER_EXCHANGE, L"");
  }
  packet.type = packet.packet.type;
  // A packet without a body ends with its header; a further read would wait for bytes that belong
  // to the next packet.
  if (packet.packet.len != 0) {
    packet.data.resize(packet.packet.len);
    // The limit of 64 MiB checked above keeps this length within an int.
    const int size = static_cast<int>(packet.packet.len);
    if (port_->read(packet.data.data(), size) != size) throw NoAnswerException();
    logBody(L"recv", packet.data);
  }
  return packet;
}

}  // namespace Plix10::FiscalPrinter::Remote
