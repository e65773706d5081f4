/*
 * Pins the wire format of the message records by decoding literal payloads and comparing the
 * encoded text exactly. The cases cover what is kept verbatim, what is refused, which members are
 * left out when empty, and how null differs from a wrong kind. A change of member order or spacing
 * in the encoders fails these comparisons, since they match whole strings.
 */
#include <gtest/gtest.h>

#include "nox/noxa/client/mqtt/models/registration.h"
#include "nox/noxa/client/mqtt/models/task_request.h"
#include "nox/noxa/client/mqtt/models/update_push.h"

namespace Nox::Mqtt::Models {
namespace {

using Plix10::Services::errorText;

TEST(MqttModelsTest, ACommandKeepsItsParamsByteForByteAndIgnoresUnknownMembers) {
  // The uneven spaces, a number above the signed 64-bit range and the trailing zero of 2.50 would
  // hardly all survive parsing and writing again, so equality shows that the source text itself
  // was copied.
  const std::string params = R"({ "log_level" : 1,  "big": 12345678901234567890, "x":[1, 2.50]})";
  auto request =
      taskRequestFromJson(R"({"type":"config","task":"t-1","appuid":"A1","extra":{"n":1},"params":)" + params + "}");
  ASSERT_TRUE(request.ok()) << errorText(request.error());
  EXPECT_EQ(request->Type, "config");
  EXPECT_EQ(request->Task, "t-1");
  EXPECT_EQ(request->AppUID, "A1");
  EXPECT_EQ(request->Params, params);
  // "extra" is gone after the round trip, while params is inserted unquoted, as JSON and not as a
  // string.
  EXPECT_EQ(toJson(*request), R"({"type":"config","task":"t-1","appuid":"A1","params":)" + params + "}");

  // A missing or null member leaves the field as it was; params null stays the text null.
  auto sparse = taskRequestFromJson(R"({"task":null,"params":null})");
  ASSERT_TRUE(sparse.ok());
  EXPECT_EQ(sparse->Task, "");
  EXPECT_EQ(sparse->Params, "null");
  // A bare null is a valid payload that gives an empty record; compare the array below, which is
  // refused.
  EXPECT_TRUE(taskRequestFromJson("null").ok());
}

TEST(MqttModelsTest, PayloadsOfTheWrongShapeAreRefusedWhole) {
  struct Case {
    const char* json;
    const char* error;
  };
  // In order: no text, a truncated object, a wrong top-level kind, a wrong member kind, and text
  // left over after a complete object.
  const Case kTaskCases[] = {
      {"", "invalid JSON"},
      {R"({"task":"t-1")", "invalid JSON"},
      {R"([1])", "json: cannot unmarshal array into Go value of type models.TaskRequest"},
      {R"({"task":7})", "json: cannot unmarshal number into Go struct field TaskRequest.task of type string"},
      {R"({"task":"a"} x)", "invalid JSON"},
  };
  for (const auto& c : kTaskCases) {
    auto decoded = taskRequestFromJson(c.json);
    ASSERT_FALSE(decoded.ok()) << c.json;
    // Looks for a fragment, so the error text may carry more detail around it.
    EXPECT_NE(errorText(decoded.error()).find(c.error), std::string::npos)
        << c.json << ": " << errorText(decoded.error());
  }
  // The refusals at different depths: an object in place of the list, a string in place of a list
  // element, a number for a text, a text for the "meta" object and a text for a boolean.
  EXPECT_FALSE(appRegResponseFromJson(R"({"result":{"id":"A"}})").ok());
  EXPECT_FALSE(appRegResponseFromJson(R"({"result":["A"]})").ok());
  EXPECT_FALSE(appVerifyResponseFromJson(R"({"result":[{"application":1}]})").ok());
  EXPECT_FALSE(appUpdateResponseFromJson(R"({"params":{"update_package":{"meta":"text"}}})").ok());
  EXPECT_FALSE(appUpdateResponseFromJson(R"({"params":{"update_package":{"is_full":"yes"}}})").ok());
}

TEST(MqttModelsTest, AnswersDecodeTheirResultListsAndRequestsWriteTheirFieldsInOrder) {
  // The null in the middle must still take a place, so that the third answer stays at index 2.
  auto reg = appRegResponseFromJson(R"({"result":[{"temporary_id":"temp_1","id":"A7"},null,{"error":"dup"}]})");
  ASSERT_TRUE(reg.ok()) << errorText(reg.error());
  ASSERT_EQ(reg->Result.size(), 3u);
  EXPECT_EQ(reg->Result[0].TemporaryID, "temp_1");
  EXPECT_EQ(reg->Result[0].ID, "A7");
  EXPECT_EQ(reg->Result[2].Error, "dup");
  // "temporary_id" is written even when empty, "id" and "error" are not; the null element
  // therefore comes back as {"temporary_id":""}.
  EXPECT_EQ(
      toJson(*reg),
      R"({"result":[{"temporary_id":"temp_1","id":"A7"},{"temporary_id":""},{"temporary_id":"","error":"dup"}]})");

  // A null list reads as an empty one and does not stop the members after it from being read.
  auto verify = appVerifyResponseFromJson(R"({"result":null,"error":"boom"})");
  ASSERT_TRUE(verify.ok());
  EXPECT_TRUE(verify->Result.empty());
  EXPECT_EQ(verify->Error, "boom");

  EXPECT_EQ(
      toJson(AppRegRequest{{{"temp_1", "Велта Агент", "Quen", "0.2.2.0"}}}),
      R"({"params":{"applications":[{"temporary_id":"temp_1","name":"Велта Агент","vendor":"Quen","version":"0.2.2.0"}]}})");
  EXPECT_EQ(toJson(AppVerifyRequest{{{"A7", "auid-1"}}}),
            R"({"params":{"applications":[{"id":"A7","secret":"auid-1"}]}})");
}

TEST(MqttModelsTest, AnUpdatePushReadsItsParamsOrTellsThatThereAreNone) {
  // "meta" must be an object and "instr" is a list here, yet both are expected back as their JSON
  // text.
  auto push = appUpdateResponseFromJson(
      R"({"params":{"appuid":"B1","name":"Касса","os_family":"linux","update_package":{"version":"2.0","is_full":true,)"
      R"("meta":{"size":10},"instr":[1]},"operation_id":"op-9"},"external_id":"e-1"})");
  ASSERT_TRUE(push.ok()) << errorText(push.error());
  ASSERT_TRUE(push->Params.has_value());
  EXPECT_EQ(push->Params->AppUID, "B1");
  EXPECT_EQ(push->Params->OsFamily, "linux");
  EXPECT_EQ(push->Params->OperationID, "op-9");
  EXPECT_EQ(push->Params->Package.Version, "2.0");
  EXPECT_TRUE(push->Params->Package.IsFull);
  EXPECT_EQ(push->Params->Package.Meta, R"({"size":10})");
  EXPECT_EQ(push->Params->Package.Instr, "[1]");
  EXPECT_EQ(push->ExternalID, "e-1");

  // Null params, absent params and a null payload all decode without error, so a caller must test
  // has_value() before using Params.
  for (const char* none : {R"({"params":null})", R"({"external_id":"e"})", "null"}) {
    auto decoded = appUpdateResponseFromJson(none);
    ASSERT_TRUE(decoded.ok()) << none;
    EXPECT_FALSE(decoded->Params.has_value()) << none;
  }
}

}  // namespace
}  // namespace Nox::Mqtt::Models
