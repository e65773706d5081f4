// The two schemas as the peers see them: numbers, presence, oneof order,
// methods, and the encodings the edge cases name.
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include "nox/proto/enum_text.h"
#include "software_agent.pb.h"
#include "updater_agent.pb.h"

namespace Nox::Proto {
namespace {

using google::protobuf::FileDescriptor;

// Gives the serialized bytes, so tests can compare what a peer would receive. Two messages that
// differ only in a field without presence being set to its default give equal strings.
std::string wire(const google::protobuf::Message& message) {
  std::string bytes;
  message.SerializeToString(&bytes);
  return bytes;
}

TEST(SoftwareAgentSchema, MessagesEnumerationsAndMethods) {
  // Any message of the schema leads to its file descriptor, from which the rest of the schema is
  // reachable.
  const FileDescriptor* file = software_agent::SessionInfo::descriptor()->file();
  EXPECT_EQ(file->package(), "software_agent");
  ASSERT_EQ(file->message_type_count(), 14);
  const char* kMessages[] = {"SessionInfo",
                             "SoftwareInfo",
                             "AuthenticationRequest",
                             "AuthenticationResponse",
                             "RegistrationRequest",
                             "RegistrationResponse",
                             "VerificationRequest",
                             "VerificationResponse",
                             "ConfigurationTemplate",
                             "Configuration",
                             "TaskRequest",
                             "TaskResponse",
                             "TaskStatus",
                             "Error"};
  // Indexes follow the order of declaration in the schema, so reordering messages fails here even
  // when no name changes.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(file->message_type(i)->name(), kMessages[i]);
  EXPECT_EQ(file->enum_type_count(), 2);

  struct Method {
    const char* service;
    const char* name;
    bool clientStream, serverStream;
    const char* in;
    const char* out;
  };
  // Each row fixes a method's streaming kind and its full input and output type names. Changing
  // any of them breaks peers built against the old schema.
  const Method kMethods[] = {
      {"SessionService", "Connect", false, false, "software_agent.SoftwareInfo", "software_agent.SessionInfo"},
      {"SessionService", "Disconnect", false, false, "google.protobuf.Empty", "google.protobuf.Empty"},
      {"SessionService", "Ping", true, true, "google.protobuf.Empty", "google.protobuf.Empty"},
      {"AuthorizationService", "Authenticate", false, false, "software_agent.AuthenticationRequest",
       "software_agent.AuthenticationResponse"},
      {"AuthorizationService", "Register", false, false, "software_agent.RegistrationRequest",
       "software_agent.RegistrationResponse"},
      {"AuthorizationService", "Verify", false, false, "software_agent.VerificationRequest",
       "software_agent.VerificationResponse"},
      {"TaskService", "TaskRequests", true, true, "software_agent.TaskResponse", "software_agent.TaskRequest"},
      {"TaskService", "PendingTaskRequest", false, false, "google.protobuf.Empty", "google.protobuf.Empty"},
      {"MonitoringService", "SendError", false, false, "software_agent.Error", "google.protobuf.Empty"},
      {"MonitoringService", "ConfigurationManualChangedNotification", false, false, "software_agent.Configuration",
       "google.protobuf.Empty"},
  };
  ASSERT_EQ(file->service_count(), 4);
  int total = 0;
  // The lookups below only prove that the ten rows exist. The total, 3 + 3 + 2 + 2 = 10, adds that
  // the schema has no method missing from the table.
  for (int s = 0; s < file->service_count(); ++s) total += file->service(s)->method_count();
  EXPECT_EQ(total, 10);
  for (const auto& m : kMethods) {
    // Lookup is by name, so unlike the message check this one does not depend on declaration
    // order.
    const auto* service = file->FindServiceByName(m.service);
    ASSERT_TRUE(service) << m.service;
    const auto* method = service->FindMethodByName(m.name);
    ASSERT_TRUE(method) << m.name;
    EXPECT_EQ(method->client_streaming(), m.clientStream) << m.name;
    EXPECT_EQ(method->server_streaming(), m.serverStream) << m.name;
    EXPECT_EQ(method->input_type()->full_name(), m.in) << m.name;
    EXPECT_EQ(method->output_type()->full_name(), m.out) << m.name;
  }
}

TEST(SoftwareAgentSchema, OneofOrderAndPresence) {
  for (const auto* descriptor :
       {software_agent::TaskRequest::descriptor(), software_agent::TaskResponse::descriptor()}) {
    ASSERT_EQ(descriptor->oneof_decl_count(), 2) << descriptor->name();
    EXPECT_EQ(descriptor->oneof_decl(0)->name(), "Data");
    // An optional proto3 field gets a synthetic oneof named after it with a leading underscore.
    // These come after the written oneofs, so Data keeps index 0 and _task_id takes index 1.
    EXPECT_EQ(descriptor->oneof_decl(1)->name(), "_task_id");
  }
  EXPECT_EQ(software_agent::AuthenticationResponse::descriptor()->oneof_decl(0)->name(), "_software_instance_id");
  EXPECT_EQ(software_agent::VerificationResponse::descriptor()->oneof_decl(0)->name(), "_error");
  EXPECT_EQ(software_agent::TaskStatus::descriptor()->oneof_decl(0)->name(), "_error");
  // The JSON name is the lowerCamelCase form of the field name: task_id becomes taskId.
  EXPECT_EQ(software_agent::TaskRequest::descriptor()->FindFieldByName("task_id")->json_name(), "taskId");

  // Unset and empty task identifiers differ on the wire.
  software_agent::TaskRequest unset, empty;
  empty.set_task_id("");
  // The field has presence, so the empty string is written as a tag with length zero, while the
  // unset message writes nothing.
  EXPECT_NE(wire(unset), wire(empty));
  software_agent::TaskRequest read;
  ASSERT_TRUE(read.ParseFromString(wire(empty)));
  // The difference survives a round trip: the reader sees a task_id that is present and empty.
  EXPECT_TRUE(read.has_task_id());

  // A response without a task status reads as RECEIVED.
  software_agent::TaskResponse response;
  response.set_task_id("t1");
  software_agent::TaskResponse parsed;
  ASSERT_TRUE(parsed.ParseFromString(wire(response)));
  EXPECT_FALSE(parsed.has_task_status());
  // Reading an unset submessage yields its default instance, whose status is number 0, and that is
  // RECEIVED. Callers that must tell a missing status from a received one have to ask
  // has_task_status first.
  EXPECT_EQ(parsed.task_status().status(), software_agent::RECEIVED);

  // A message with no field set serializes to zero bytes, so empty input is a valid request rather
  // than a broken one.
  EXPECT_EQ(wire(software_agent::RegistrationRequest()), "");
}

TEST(SoftwareAgentSchema, StatusTexts) {
  struct Case {
    int value;
    const char* text;
  };
  // Numbers 0 to 4 are the listed ones. 5 lies just past them and -1 below them, so both take the
  // decimal fallback of enumText, with the sign kept.
  const Case kCases[] = {{0, "RECEIVED"}, {1, "PENDING"}, {2, "PROCESSING"}, {3, "DONE"},
                         {4, "ERROR"},    {5, "5"},       {-1, "-1"}};
  for (const auto& c : kCases) EXPECT_EQ(enumText(static_cast<software_agent::Status>(c.value)), c.text);
  EXPECT_EQ(enumText(software_agent::ROLLBACK), "ROLLBACK");
}

TEST(UpdaterAgentSchema, MessagesAndMethodsInOrder) {
  const FileDescriptor* file = updater_agent::PingMessage::descriptor()->file();
  EXPECT_EQ(file->package(), "updater_agent");
  ASSERT_EQ(file->message_type_count(), 12);
  ASSERT_EQ(file->enum_type_count(), 3);
  ASSERT_EQ(file->service_count(), 1);
  const auto* service = file->service(0);
  EXPECT_EQ(service->full_name(), "updater_agent.UpdateService");
  struct Method {
    const char* name;
    bool clientStream, serverStream;
  };
  const Method kMethods[] = {
      {"GetAgentInfo", false, false},
      {"SendUpdaterInfo", true, true},
      {"SubscribeToDownloadUpdateRequests", false, true},
      {"SubscribeToStartUpdateRequests", false, true},
      {"SubscribeToUpdateStatusRequests", true, true},
      {"SubscribeToDeleteUpdateRequests", false, true},
      {"SubscribeToSettingsImportRequests", false, true},
      {"SubscribeToSettingsExportRequests", true, true},
      {"SendUpdateProgress", true, false},
      {"SendUpdateErrors", true, false},
      {"Ping", true, true},
      {"SendError", false, false},
      {"StopRequest", false, false},
      {"GetOTAConnectionSettings", false, false},
  };
  // The table has 14 rows and is walked by index below, so the count must match before any row is
  // compared. A method inserted in the middle shifts the rows after it and fails on their names.
  ASSERT_EQ(service->method_count(), 14);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(service->method(i)->name(), kMethods[i].name);
    EXPECT_EQ(service->method(i)->client_streaming(), kMethods[i].clientStream) << kMethods[i].name;
    EXPECT_EQ(service->method(i)->server_streaming(), kMethods[i].serverStream) << kMethods[i].name;
  }
  const auto* status = updater_agent::UpdateStatus::descriptor();
  ASSERT_EQ(status->oneof_decl_count(), 4);
  EXPECT_EQ(status->oneof_decl(0)->name(), "_error");
  // With four entries, index 3 is the last; checking both ends catches a oneof added before, after
  // or between them.
  EXPECT_EQ(status->oneof_decl(3)->name(), "_stderr_file_path");
}

TEST(UpdaterAgentSchema, WireEdgeCases) {
  updater_agent::PingMessage zero;
  zero.set_id(0);
  zero.set_ping_direction(updater_agent::UPDATER_TO_AGENT);
  // Both values are the defaults of fields without presence, id 0 and an enumeration value
  // numbered 0, so neither is written even though both were set. A peer cannot tell this message
  // from an untouched one.
  EXPECT_EQ(wire(zero), "");

  updater_agent::PingMessage high, echoed;
  high.set_id(0xFFFFFFFFFFFFFFFFULL);
  ASSERT_TRUE(echoed.ParseFromString(wire(high)));
  EXPECT_EQ(echoed.id(), 0xFFFFFFFFFFFFFFFFULL);
  // Close to 2^63 a double can only hold multiples of 2048, so the final 5 would be lost if the id
  // ever passed through one. The maximum above covers the case where all 64 bits are set.
  high.set_id((1ULL << 63) + 5);
  ASSERT_TRUE(echoed.ParseFromString(wire(high)));
  EXPECT_EQ(echoed.id(), (1ULL << 63) + 5);

  updater_agent::OTAConnectionSettings settings, onlyAddress;
  settings.set_address("tcp://broker:1883");
  settings.set_port(1883);
  settings.set_login("");
  settings.set_password("");
  onlyAddress.set_address("tcp://broker:1883");
  onlyAddress.set_port(1883);
  // Login and password have no presence: setting them to the empty string leaves the same bytes as
  // not setting them.
  EXPECT_EQ(wire(settings), wire(onlyAddress));

  updater_agent::StartUpdateRequest start, startRead;
  // Unlike login above, instructions has presence, so an empty value still arrives as set.
  start.set_instructions("");
  ASSERT_TRUE(startRead.ParseFromString(wire(start)));
  EXPECT_TRUE(startRead.has_instructions());
  updater_agent::UpdateStatus status, statusRead;
  status.set_stdout_file_path("");
  ASSERT_TRUE(statusRead.ParseFromString(wire(status)));
  EXPECT_TRUE(statusRead.has_stdout_file_path());
  // Setting one optional field must not make its neighbours look present.
  EXPECT_FALSE(statusRead.has_update_file_path());
  EXPECT_FALSE(statusRead.has_error());

  // Unlisted numbers survive and print as numbers.
  updater_agent::PingMessage odd, oddRead;
  odd.set_ping_direction(static_cast<updater_agent::PingDirection>(7));
  // 7 has no name in the enumeration, yet proto3 enumerations are open: the parser stores the
  // number in the field instead of dropping it.
  ASSERT_TRUE(oddRead.ParseFromString(wire(odd)));
  EXPECT_EQ(static_cast<int>(oddRead.ping_direction()), 7);
  EXPECT_EQ(enumText(oddRead.ping_direction()), "7");
  updater_agent::UpdateStatus unknownStatus, unknownRead;
  unknownStatus.set_status(static_cast<updater_agent::Status>(42));
  ASSERT_TRUE(unknownRead.ParseFromString(wire(unknownStatus)));
  EXPECT_EQ(enumText(unknownRead.status()), "42");
  updater_agent::StartUpdateRequest files;
  // No round trip here: the setter itself keeps the unlisted 9, and enumText prints it.
  files.set_update_type(static_cast<updater_agent::UpdateType>(9));
  EXPECT_EQ(enumText(files.update_type()), "9");
  EXPECT_EQ(enumText(updater_agent::AGENT_TO_UPDATER), "AGENT_TO_UPDATER");

  // Sizes are 32 bits: 4 GiB does not fit.
  updater_agent::UpdateMeta meta;
  // 4 * 1024^3 is 4294967296, exactly 2^32, so the conversion to 32 bits wraps to 0. The largest
  // size the field can carry is 4294967295 bytes.
  meta.set_update_size(static_cast<uint32_t>(4ULL * 1024 * 1024 * 1024));
  EXPECT_EQ(meta.update_size(), 0u);
}

}  // namespace
}  // namespace Nox::Proto
