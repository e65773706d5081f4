#include "nox/noxu/client/rest/otaclient/ota_instances.h"

#include <gtest/gtest.h>

namespace Nox::Noxu::OtaClient {
namespace {

// A member of the wrong JSON type refuses the list with the text Go's
// decoder gives: the kind of the value found, the field's path and type.
TEST(OtaInstances, AMemberOfAnotherTypeIsRefusedWithItsKindAndPath) {
  struct Case {
    const char* body;
    const char* want;
  };
  const Case kCases[] = {
      {R"({"data":[{"id":"seven"}]})",
       "json: cannot unmarshal string into Go struct field OtaInstances.data.id of type int64"},
      {R"({"data":[{"status":7}]})",
       "json: cannot unmarshal number into Go struct field OtaInstances.data.status of type string"},
      {R"({"data":[{"name":true}]})",
       "json: cannot unmarshal bool into Go struct field OtaInstances.data.name of type string"},
      {R"({"data":[{"privUpd":[1]}]})",
       "json: cannot unmarshal array into Go struct field OtaInstances.data.privUpd of type bool"},
      {R"({"data":[{"meta":{"media":{"size":{}}}}]})",
       "json: cannot unmarshal object into Go struct field OtaInstances.data.meta.media.size of type int64"},
  };
  for (const auto& c : kCases) {
    auto decoded = decodeOtaInstances(c.body);
    ASSERT_FALSE(decoded.ok()) << c.body;
    EXPECT_EQ(Plix10::Services::errorText(decoded.error()), c.want) << c.body;
  }
}

}  // namespace
}  // namespace Nox::Noxu::OtaClient
