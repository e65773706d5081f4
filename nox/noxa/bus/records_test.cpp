/*
 * Pins the JSON text of the bus records in both directions. The first test builds records and
 * compares the encoder's output byte for byte, so key names, key order and omitted fields are all
 * fixed. The second decodes: full round trips, input with absent or unknown keys, and the exact
 * error text for values of the wrong kind. Both compare through small tables whose strings are
 * computed before the loop runs.
 */
#include "nox/noxa/bus/records.h"

#include <gtest/gtest.h>

namespace Nox::Bus {
namespace {

using Plix10::Services::errorText;

TEST(BusRecords, JsonFormsKeepTheirKeysAndOmissions) {
  BusinessApp app;
  app.SID = "s";
  app.ID = "i";
  app.Verify = true;
  // toJson leaves Secret out, so the expected text for this record has no trace of it.
  app.Secret = "never written";
  // The payload is written as base64: "body" becomes "Ym9keQ==", while an empty payload becomes
  // null.
  Task task{"t1", "accepted", "", 7, "body", ""};
  TaskStatus status;
  status.TaskType = "status_update";
  status.TaskID = "t1";
  status.Status = "done";
  // Result already holds JSON and is embedded as an object, {"a":1}, not as a quoted string.
  status.Result = "{\"a\":1}";
  StartResponse start;
  start.AgentVersion = "0.2.2.0";
  start.Application = {"uid", "Агент", "vendor", "1"};
  start.Status = "error";
  start.Operation = "config_export";
  start.Error = "x";

  struct Case {
    std::string json;
    const char* want;
  };
  // The records differ in what they drop when empty. A default Session shrinks to {}, but a
  // default Task still writes ID, Status, SID, TaskType and Data, and loses only Owner.
  const Case kCases[] = {
      {toJson(Session{"s", "", "app", ""}), "{\"session_id\":\"s\",\"app_name\":\"app\"}"},
      {toJson(Session{}), "{}"},
      {toJson(app), "{\"session_id\":\"s\",\"id\":\"i\",\"verify\":true}"},
      {toJson(task), "{\"ID\":\"t1\",\"Status\":\"accepted\",\"SID\":\"\",\"TaskType\":7,\"Data\":\"Ym9keQ==\"}"},
      {toJson(Task{}), "{\"ID\":\"\",\"Status\":\"\",\"SID\":\"\",\"TaskType\":0,\"Data\":null}"},
      {toJson(Task{"t1", "accepted", "", 1, "", "app-1"}),
       "{\"ID\":\"t1\",\"Status\":\"accepted\",\"SID\":\"\",\"TaskType\":1,\"Data\":null,\"Owner\":\"app-1\"}"},
      {toJson(PendingTask{"p", ""}), "{\"ID\":\"p\"}"},
      {toJson(PendingTask{"p", "app-1"}), "{\"ID\":\"p\",\"Owner\":\"app-1\"}"},
      {toJson(status), "{\"type\":\"status_update\",\"task\":\"t1\",\"status\":\"done\",\"result\":{\"a\":1}}"},
      {toJson(start),
       "{\"agent_version\":\"0.2.2.0\",\"application\":{\"appuid\":\"uid\",\"name\":\"Агент\",\"vendor\":"
       "\"vendor\",\"version\":\"1\"},\"status\":\"error\",\"operation\":\"config_export\",\"error\":\"x\"}"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.json, c.want);
}

TEST(BusRecords, DecodingRoundTripsAndRefusesWrongKinds) {
  // The explicit length 3 keeps the leading zero byte, which would otherwise end the literal at
  // once and leave an empty payload.
  Task task{"t1", "accepted", "sid", 3, std::string("\0\1\2", 3), "app-1"};
  EXPECT_EQ(*taskFromJson(toJson(task)), task);
  // A task stored before owners were kept reads without one.
  EXPECT_EQ(taskFromJson("{\"ID\":\"old\",\"SID\":\"\",\"Data\":null}")->Owner, "");
  BusinessApp app;
  app.ID = "i";
  app.AppUID = "u";
  app.Verify = true;
  EXPECT_EQ(*businessAppFromJson(toJson(app)), app);
  EXPECT_EQ(pendingTaskFromJson("{\"ID\":\"old\"}")->Owner, "");
  // An unknown key is skipped whatever its kind, here an array.
  EXPECT_EQ(sessionFromJson("{\"id\":\"x\",\"extra\":[1]}")->ID, "x");

  struct Case {
    std::string error;
    const char* want;
  };
  // The wording is compared in full, including the Go type and field names, so changing a message
  // in the decoder breaks these cases.
  const Case kCases[] = {
      {errorText(sessionFromJson("{\"id\":5}").error()),
       "json: cannot unmarshal number into Go struct field Session.id of type string"},
      {errorText(businessAppFromJson("{\"verify\":\"yes\"}").error()),
       "json: cannot unmarshal string into Go struct field BusinessApp.verify of type bool"},
      {errorText(taskFromJson("[]").error()), "json: cannot unmarshal array into Go value of type bus.Task"},
      {errorText(taskFromJson("{\"Data\":\"!\"}").error()), "illegal base64 data at input byte 0"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.error, c.want);
}

}  // namespace
}  // namespace Nox::Bus
