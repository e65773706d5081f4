// Server bases for the two schemas whose every call, until a server class
// overrides it, ends with UNIMPLEMENTED and "method <name> not implemented",
// the text the programs' peers know (the generated bases send no text).
#pragma once

#include <string>

#include "software_agent.grpc.pb.h"
#include "updater_agent.grpc.pb.h"

namespace Nox::Proto {

// Takes the name by itself; the words around it are added here, so a server class that refuses a
// call by hand gets the same text.
grpc::Status notImplemented(const std::string& method);

// A server class derives from this and overrides just the calls it serves. The override on each
// method ties it to the generated base: if the schema changes a signature, the build fails instead
// of leaving a method that gRPC doesn't call.
class UnimplementedUpdateServiceServer : public updater_agent::UpdateService::Service {
 public:
  using Empty = google::protobuf::Empty;
  // One request, one reply: the reply object stays unfilled, since a status other than OK is sent
  // without a message.
  grpc::Status GetAgentInfo(grpc::ServerContext*, const Empty*, updater_agent::SoftwareInfo*) override;
  // In ServerReaderWriter the first type is what the server writes and the second what it reads,
  // so here SoftwareInfo comes in and Empty goes out. The default returns without a read, which
  // ends the stream whatever the client still sends.
  grpc::Status SendUpdaterInfo(grpc::ServerContext*,
                               grpc::ServerReaderWriter<Empty, updater_agent::SoftwareInfo>*) override;
  // A subscriber gets no item, just the final status; an override keeps the subscription open for
  // as long as it doesn't return.
  grpc::Status SubscribeToDownloadUpdateRequests(grpc::ServerContext*, const Empty*,
                                                 grpc::ServerWriter<updater_agent::DownloadUpdateRequest>*) override;
  grpc::Status SubscribeToStartUpdateRequests(grpc::ServerContext*, const Empty*,
                                              grpc::ServerWriter<updater_agent::StartUpdateRequest>*) override;
  // The server writes the StatusUpdateRequest and reads the UpdateStatus, so the questions flow
  // from server to client.
  grpc::Status SubscribeToUpdateStatusRequests(
      grpc::ServerContext*,
      grpc::ServerReaderWriter<updater_agent::StatusUpdateRequest, updater_agent::UpdateStatus>*) override;
  grpc::Status SubscribeToDeleteUpdateRequests(grpc::ServerContext*, const Empty*,
                                               grpc::ServerWriter<updater_agent::DeleteUpdateRequest>*) override;
  grpc::Status SubscribeToSettingsImportRequests(grpc::ServerContext*, const Empty*,
                                                 grpc::ServerWriter<updater_agent::UpdaterSettings>*) override;
  // Runs the other way from the import call: the settings are read from the client and Empty is
  // written back.
  grpc::Status SubscribeToSettingsExportRequests(
      grpc::ServerContext*, grpc::ServerReaderWriter<Empty, updater_agent::UpdaterSettings>*) override;
  // Many messages in, one Empty out once the method returns OK.
  grpc::Status SendUpdateProgress(grpc::ServerContext*, grpc::ServerReader<updater_agent::StdMessage>*,
                                  Empty*) override;
  grpc::Status SendUpdateErrors(grpc::ServerContext*, grpc::ServerReader<updater_agent::StdMessage>*, Empty*) override;
  grpc::Status Ping(grpc::ServerContext*,
                    grpc::ServerReaderWriter<updater_agent::PingMessage, updater_agent::PingMessage>*) override;
  grpc::Status SendError(grpc::ServerContext*, const updater_agent::Error*, Empty*) override;
  // The reply type is itself an Error, but the default leaves it untouched and reports through the
  // status.
  grpc::Status StopRequest(grpc::ServerContext*, const Empty*, updater_agent::Error*) override;
  grpc::Status GetOTAConnectionSettings(grpc::ServerContext*, const Empty*,
                                        updater_agent::OTAConnectionSettings*) override;
};

// Ping streams Empty both ways here, whereas the update service's Ping carries PingMessage, so one
// override can't serve both.
class UnimplementedSessionServiceServer : public software_agent::SessionService::Service {
 public:
  using Empty = google::protobuf::Empty;
  grpc::Status Connect(grpc::ServerContext*, const software_agent::SoftwareInfo*,
                       software_agent::SessionInfo*) override;
  grpc::Status Disconnect(grpc::ServerContext*, const Empty*, Empty*) override;
  grpc::Status Ping(grpc::ServerContext*, grpc::ServerReaderWriter<Empty, Empty>*) override;
};

// Has no Empty alias because its three calls each have their own request and reply types.
class UnimplementedAuthorizationServiceServer : public software_agent::AuthorizationService::Service {
 public:
  grpc::Status Authenticate(grpc::ServerContext*, const software_agent::AuthenticationRequest*,
                            software_agent::AuthenticationResponse*) override;
  grpc::Status Register(grpc::ServerContext*, const software_agent::RegistrationRequest*,
                        software_agent::RegistrationResponse*) override;
  grpc::Status Verify(grpc::ServerContext*, const software_agent::VerificationRequest*,
                      software_agent::VerificationResponse*) override;
};

class UnimplementedTaskServiceServer : public software_agent::TaskService::Service {
 public:
  using Empty = google::protobuf::Empty;
  // Tasks travel from server to client: TaskRequest is written and TaskResponse is read.
  grpc::Status TaskRequests(
      grpc::ServerContext*,
      grpc::ServerReaderWriter<software_agent::TaskRequest, software_agent::TaskResponse>*) override;
  grpc::Status PendingTaskRequest(grpc::ServerContext*, const Empty*, Empty*) override;
};

class UnimplementedMonitoringServiceServer : public software_agent::MonitoringService::Service {
 public:
  using Empty = google::protobuf::Empty;
  // Takes software_agent::Error, a different type from the updater_agent::Error of the update
  // service's SendError.
  grpc::Status SendError(grpc::ServerContext*, const software_agent::Error*, Empty*) override;
  grpc::Status ConfigurationManualChangedNotification(grpc::ServerContext*, const software_agent::Configuration*,
                                                      Empty*) override;
};

}  // namespace Nox::Proto
