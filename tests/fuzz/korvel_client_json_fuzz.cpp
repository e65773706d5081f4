// The web server's client bodies: a request for the queue, a device, the
// global settings, a device id and a lock, each read from the same text.
#include <cstdint>
#include <string>

#include "korvel/pkg/common/client_json.h"
#include "services/platform/json_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

Korvel::Common::InputLists lists() {
  Korvel::Common::InputLists out;
  out.models = {57, 500};
  out.baudRates = {9600, 115200};
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Korvel::Common;
  const std::string text(reinterpret_cast<const char*>(data), size);
  static const InputLists known = lists();

  if (auto request = readRequest(text); request.ok()) {
    if (request->UUID.empty()) Plix10::Fuzz::fail("a read request has its uuid");
    if (request->callbacks && request->callbacks->ResultURL && !isUrl(*request->callbacks->ResultURL))
      Plix10::Fuzz::fail("a read request's result address is a URL");
    // The stored text of the request body reads back as the body itself.
    auto body = Plix10::Services::parseJsonStrict(request->RequestBodyString);
    if (!body.ok() || *body != request->RequestBodyJson)
      Plix10::Fuzz::fail("a request body's stored text reads back as the body");
  }
  if (auto device = readDeviceVar(text, known); device.ok()) {
    if (!isDeviceID(device->ID)) Plix10::Fuzz::fail("a read device has a valid id");
    if (device->Name && !isAtMostCharacters(*device->Name, 128))
      Plix10::Fuzz::fail("a read device's name keeps its bound");
    const auto& connection = device->connectionSettings;
    if (connection && connection->MACAddr && !isMac(*connection->MACAddr))
      Plix10::Fuzz::fail("a read device's MAC address is one");
  }
  (void)readGlobalSettingsVar(text);
  if (auto id = readDeviceID(text); id.ok() && !id->ID.empty() && !isDeviceID(id->ID))
    Plix10::Fuzz::fail("a read device id is empty or valid");
  if (auto lock = readLock(text); lock.ok() && lock->LockUuid.empty())
    Plix10::Fuzz::fail("a read lock has its lock uuid");
  return 0;
}
