// The platform's MQTT payloads and command topics: every decoder either
// gives a record or an error, whatever arrives, and a command or a
// registration answer written back out reads the same again.
#include <cstdint>
#include <string>

#include "nox/noxa/client/mqtt/models/connection_notice.h"
#include "nox/noxa/client/mqtt/models/registration.h"
#include "nox/noxa/client/mqtt/models/task_request.h"
#include "nox/noxa/client/mqtt/models/update_push.h"
#include "nox/noxa/client/mqtt/topic_components.h"
#include "tests/fuzz/fuzz_support.h"

namespace Models = Nox::Mqtt::Models;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  // The reader keeps a text's bytes as they came; the writer puts each byte
  // that is not UTF-8 as the escape of U+FFFD, which reads back as the
  // character itself and is written raw from then on. So what is written
  // out from the second writing on comes back unchanged.
  if (auto request = Models::taskRequestFromJson(body)) {
    auto once = Models::taskRequestFromJson(Models::toJson(*request));
    if (!once) Plix10::Fuzz::fail("a command written out reads the same again");
    const std::string written = Models::toJson(*once);
    auto again = Models::taskRequestFromJson(written);
    if (!again || Models::toJson(*again) != written || again->Params != request->Params)
      Plix10::Fuzz::fail("a command written out reads the same again");
  }
  if (auto answer = Models::appRegResponseFromJson(body)) {
    auto once = Models::appRegResponseFromJson(Models::toJson(*answer));
    if (!once || once->Result.size() != answer->Result.size())
      Plix10::Fuzz::fail("a registration answer written out reads the same again");
    const std::string written = Models::toJson(*once);
    auto again = Models::appRegResponseFromJson(written);
    if (!again || Models::toJson(*again) != written)
      Plix10::Fuzz::fail("a registration answer written out reads the same again");
  }
  (void)Models::appVerifyResponseFromJson(body);
  (void)Models::appConnectionInitResponseFromJson(body);
  if (auto push = Models::appUpdateResponseFromJson(body); push && push->Params) {
    if (!push->Params->Package.Meta.empty() && push->Params->Package.Meta.front() != '{')
      Plix10::Fuzz::fail("an update's meta is an object");
  }
  if (auto parts = Nox::Mqtt::extractComponents(body)) {
    if (parts->auid.empty() || parts->service.empty()) Plix10::Fuzz::fail("a parsed topic names its agent and service");
  }
  return 0;
}
