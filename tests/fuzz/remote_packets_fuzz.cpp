// Bytes from a remote-connection server, as the client's framing reads them
// from its port, and every packet's body handed to each reader of server
// answers: a RESPONSE, CONNECT ERROR, MAPPING and SERVER INFO. Each reader
// either reads the body or refuses it with a driver error; none crashes,
// allocates what a header claims beyond the bound, or throws anything else.
#include <cstdint>
#include <memory>

#include "driver/protocol5/link/transport_errors.h"
#include "driver/remote/owned_properties.h"
#include "driver/remote/rpc_bodies.h"
#include "driver/remote/rpc_proto.h"
#include "driver/remote/scripted_port_test_util.h"
#include "driver/utils/exception.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace Plix10::FiscalPrinter::Remote;

template <typename Read>
void refusedOrRead(Read read) {
  try {
    read();
  } catch (const Plix10::Utils::Exception&) {
    // refused with a driver error: what the device reports
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Plix10::Fuzz::useScratchHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RPCProto proto;
  auto owned = std::make_unique<Testing::ScriptedPort>();
  Testing::ScriptedPort* port = owned.get();
  port->input.assign(reinterpret_cast<const char*>(data), size);
  proto.setPort(owned.release());  // the proto owns it from here on
  for (int packets = 0; packets < 64; ++packets) {
    PacketData packet;
    try {
      packet = proto.recv();
    } catch (const Plix10::FiscalPrinter::NoAnswerException&) {
      break;
    } catch (const Plix10::Utils::Exception&) {
      if (port->isOpened()) Plix10::Fuzz::fail("a refused header closes the port");
      break;
    }
    if (packet.data.size() > kMaxBodySize) Plix10::Fuzz::fail("bodies stay within the bound");
    OwnedProperties out;
    refusedOrRead([&] { readResponse(packet.data, out, false, nullptr); });
    refusedOrRead([&] { throwConnectError(packet.data); });
    refusedOrRead([&] { parseMappingData(packet.data); });
    refusedOrRead([&] { parseServerInfo(packet.data); });
  }
  return 0;
}
