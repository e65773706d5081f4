/*
 * Carries out device operations on a remote server, one REQUEST for each. The generated forwarders
 * all go through doCommand(), which builds the body, has query() exchange it and reads the answer
 * into the outputs. init() has to come first: it sets the port, and its connect() obtains the
 * device id; query() calls connect() again when the server no longer knows the device. These
 * methods lock exchangeLock() and call one another, so it must be a recursive lock.
 */
#include "driver/remote/rpc_fiscal_printer.h"

#include <memory>
#include <string_view>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/transport_errors.h"
#include "driver/remote/rpc_bodies.h"
#include "driver/remote/secret_settings.h"
#include "driver/utils/exception.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

using Utils::CmdBuf;
using Utils::TimeUtils;

[[noreturn]] void noConnection() { throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, L""); }

}  // namespace

RPCFiscalPrinter::RPCFiscalPrinter(void* handle, const Settings& settings, const RemoteTimings& timings)
    : RemoteDeviceBase(handle, settings, timings), RPCProto(timings) {}

RPCFiscalPrinter::~RPCFiscalPrinter() = default;

// The generated forwarders: one REQUEST each; only downloadPicture brings a
// file back.
#define PLIX_RPC_FORWARD(name, cFunction)                                                                           \
  void RPCFiscalPrinter::name(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) { \
    doCommand(#cFunction, in, out, user, std::string_view(#name) == "downloadPicture");                             \
  }
// The header expands the same list with the same stub test, so declarations and definitions stay
// in step.
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document) \
  PLIX_REMOTE_FORWARDS_##stub(PLIX_RPC_FORWARD(name, cFunction))
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION
#undef PLIX_RPC_FORWARD

void RPCFiscalPrinter::init(int, Ports::AbstractPort* port, const KKTParameter*, const unsigned char*) {
  std::lock_guard lock(exchangeLock());
  setPort(port);
  connect();
  OwnedProperties in, out, user;
  readModelFlags(in, out, user);
  cacheModelFlags(out);
  // Keeps the model flags out of the status outputs that cacheIdentity() reads.
  out.reset();
  in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_DATA_TYPE, LIBPLIX_DT_STATUS));
  queryDeviceData(in, out, user);
  cacheIdentity(out);
  loadJsonScripts(in, out, user);
}

CmdBuf RPCFiscalPrinter::connectData() const { return Remote::connectData(settings()); }

void RPCFiscalPrinter::connect() {
  std::lock_guard lock(exchangeLock());
  PacketData request{PacketConnect, connectData(), {}};
  uint16_t connectId = send(request);
  port()->setWaitTimeouts(settings().RemoteServerConnectionTimeout, 100, 0);
  const uint32_t start = TimeUtils::tickCount();
  PacketData answer;
  int type = PacketInvalid;
  try {
    // A negative timeout would turn into a huge unsigned one: -1 becomes 4294967295.
    while (TimeUtils::wait(start, static_cast<uint32_t>(std::max(0, settings().RemoteServerConnectionTimeout)))) {
      PacketData packet = recv();
      // Each repeated CONNECT has a new id, so late answers to earlier ones are dropped here.
      if (packet.packet.id != connectId) continue;
      type = packet.type;
      // type keeps this value if time runs out, which makes the result the busy error.
      if (type == PacketDeviceBusy) {
        TimeUtils::msleep(timings().busyPause);
        connectId = send(request);
        continue;
      }
      if (type == PacketInvalid) continue;
      answer = std::move(packet);
      break;
    }
  } catch (const NoAnswerException&) {
    noConnection();
  }
  port()->setWaitTimeouts(timings().keepAliveWait, 100, 0);
  switch (type) {
    case PacketConnectOk:
      setDeviceID(answer.packet.deviceID);
      return;
    case PacketInvalidVersion:
      throw Utils::Exception(LIBPLIX_ERROR_RCP_SERVER_VERSION, L"");
    case PacketDeviceBusy:
      throw Utils::Exception(LIBPLIX_ERROR_RCP_SERVER_BUSY, L"");
    case PacketConnectError:
      throwConnectError(answer.data);
    default:
      throw Utils::Exception(LIBPLIX_ERROR_RCP_SERVER_EXCHANGE, L"");
  }
}

CmdBuf RPCFiscalPrinter::query(const CmdBuf& body) {
  std::lock_guard lock(exchangeLock());
  // Set for each query, since a connect() that threw while waiting leaves its longer waits on the
  // port.
  port()->setWaitTimeouts(timings().keepAliveWait, 100, 0);
  const PacketData request{PacketRequest, body, {}};
  const uint16_t requestId = send(request);
  // The server ran nothing only when INVALID DEVICE answers this REQUEST on
  // the connection that carried it. Any other INVALID DEVICE leaves the
  // outcome unknown, and a second REQUEST could register a sale twice.
  unsigned requestConnection = reopenCount();
  int pingsLeft = timings().keepAlivePings;
  int lastPing = -1;
  for (;;) {
    PacketData packet;
    try {
      packet = recv();
    } catch (const NoAnswerException&) {
      // The first silence only sends a ping. With keepAlivePings at 5, the fifth ping leaves with
      // pingsLeft at 1, and the next silence ends the wait.
      if (lastPing >= 0 && --pingsLeft <= 0) noConnection();
      lastPing = send(PacketData{PacketPing, {}, {}});
      continue;
    }
    const bool ownAnswer = packet.packet.id == requestId;
    if (packet.type == PacketInvalidDevice) {
      if (!ownAnswer || reopenCount() != requestConnection) noConnection();
      connect();
      // The old id keeps ownAnswer valid for the repeat; the connection count is read anew because
      // connect() may have run on a reopened one.
      send(request, requestId);
      requestConnection = reopenCount();
      pingsLeft = timings().keepAlivePings;
      lastPing = -1;
      continue;
    }
    if (ownAnswer && packet.type == PacketResponse) return packet.data;
    // Only the PONG to the latest ping restores the full count.
    if (!ownAnswer && packet.type == PacketPong && packet.packet.id == lastPing) {
      pingsLeft = timings().keepAlivePings;
      lastPing = -1;
    }
  }
}

void RPCFiscalPrinter::doCommand(const std::string& method, const Utils::Properties& in, Utils::Properties& out,
                                 const Utils::Properties& user, bool download) {
  std::lock_guard lock(exchangeLock());
  // The body log lines show a secret setting's value empty for this exchange.
  struct SettingValueMask {
    RPCFiscalPrinter& device;
    ~SettingValueMask() { device.setHideSettingValue(false); }
  } mask{*this};
  // mask is declared after lock, so the flag is cleared before the lock is released, also when an
  // exception leaves here.
  setHideSettingValue(touchesSecretSetting(in));
  const CmdBuf body = requestData(method, in, user, download);
  const CmdBuf answer = query(body);
  const Utils::Property* file = in.get(LIBPLIX_PARAM_FILENAME);
  const std::wstring path = file ? file->asString() : std::wstring();
  readResponse(answer, out, download, file ? &path : nullptr);
}

}  // namespace Plix10::FiscalPrinter::Remote
