/*
 * Refuses each call of the two gRPC schemas with a status that names the method.
 * NOX_NOT_IMPLEMENTED writes one method definition from a class, a method name and the parameter
 * types, and the body hands that name to notImplemented(), which builds the status. No body
 * touches its context, request, response or stream, and nothing is shared between calls, so they
 * can run on several threads at once. The definitions pair one for one with the declarations in
 * the header; a declared method left without one shows up as a link error.
 */
#include "nox/proto/unimplemented_servers.h"

namespace Nox::Proto {

// The text holds the bare method name without its service, so Ping on the update service and Ping
// on the session service both end with "method Ping not implemented".
grpc::Status notImplemented(const std::string& method) {
  return grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "method " + method + " not implemented");
}

// #Method turns the name itself into the text, so the message can't drift from the method it is
// defined for. The parameters are variadic because the preprocessor also splits at commas inside
// angle brackets: ServerReaderWriter<Empty, ua::SoftwareInfo>* arrives as two arguments, and
// __VA_ARGS__ puts them back together with the comma.
#define NOX_NOT_IMPLEMENTED(Class, Method, ...) \
  grpc::Status Class::Method(__VA_ARGS__) { return notImplemented(#Method); }

using Empty = google::protobuf::Empty;
using grpc::ServerContext;
using grpc::ServerReader;
using grpc::ServerReaderWriter;
using grpc::ServerWriter;
namespace ua = updater_agent;
namespace sa = software_agent;

// The parameters stay unnamed because no body reads them. The short type names must denote the
// same types as the full names in the header, or the definition matches no declaration and fails
// to compile.
NOX_NOT_IMPLEMENTED(UnimplementedUpdateServiceServer, GetAgentInfo, ServerContext*, const Empty*, ua::SoftwareInfo*)
NOX_NOT_IMPLEMENTED(UnimplementedUpdateServiceServer, SendUpdaterInfo, ServerContext*,
                    ServerReaderWriter<Empty, ua::SoftwareInfo>*)
NOX_NOT_IMPLEMENTED(UnimplementedUpdateServiceServer, SubscribeToDownloadUpdateRequests, ServerContext*, const Empty*,
                    ServerWriter<ua::DownloadUpdateRequest>*)
NOX_NOT_IMPLEMENTED(UnimplementedUpdateServiceServer, SubscribeToStartUpdateRequests, ServerContext*, const Empty*,
                    ServerWriter<ua::StartUpdateRequest>*)
NOX_NOT_IMPLEMENTED(UnimplementedUpdateServiceServer, SubscribeToUpdateStatusRequests, ServerContext*,
                    ServerReaderWriter<ua::StatusUpdateRequest, ua::UpdateStatus>*)
NOX_NOT_IMPLEMENTED(UnimplementedUpdateServiceServer, SubscribeToDeleteUpdateRequests, ServerContext*, const Empty*,
                    ServerWriter<ua::DeleteUpdateRequest>*)
NOX_NOT_IMPLEMENTED(UnimplementedUpdateServiceServer, SubscribeToSettingsImportRequests, ServerContext*, const Empty*,
                    ServerWriter<ua::UpdaterSettings>*)
NOX_NOT_IMPLEMENTED(UnimplementedUpdateServiceServer, SubscribeToSettingsExportRequests, ServerContext*,
                    ServerReaderWriter<Empty, ua::UpdaterSettings>*)
NOX_NOT_IMPLEMENTED(UnimplementedUpdateServiceServer, SendUpdateProgress, ServerContext*, ServerReader<ua::StdMessage>*,
                    Empty*)
NOX_NOT_IMPLEMENTED(UnimplementedUpdateServiceServer, SendUpdateErrors, ServerContext*, ServerReader<ua::StdMessage>*,
                    Empty*)
NOX_NOT_IMPLEMENTED(UnimplementedUpdateServiceServer, Ping, ServerContext*,
                    ServerReaderWriter<ua::PingMessage, ua::PingMessage>*)
NOX_NOT_IMPLEMENTED(UnimplementedUpdateServiceServer, SendError, ServerContext*, const ua::Error*, Empty*)
NOX_NOT_IMPLEMENTED(UnimplementedUpdateServiceServer, StopRequest, ServerContext*, const Empty*, ua::Error*)
NOX_NOT_IMPLEMENTED(UnimplementedUpdateServiceServer, GetOTAConnectionSettings, ServerContext*, const Empty*,
                    ua::OTAConnectionSettings*)

NOX_NOT_IMPLEMENTED(UnimplementedSessionServiceServer, Connect, ServerContext*, const sa::SoftwareInfo*,
                    sa::SessionInfo*)
NOX_NOT_IMPLEMENTED(UnimplementedSessionServiceServer, Disconnect, ServerContext*, const Empty*, Empty*)
NOX_NOT_IMPLEMENTED(UnimplementedSessionServiceServer, Ping, ServerContext*, ServerReaderWriter<Empty, Empty>*)
NOX_NOT_IMPLEMENTED(UnimplementedAuthorizationServiceServer, Authenticate, ServerContext*,
                    const sa::AuthenticationRequest*, sa::AuthenticationResponse*)
NOX_NOT_IMPLEMENTED(UnimplementedAuthorizationServiceServer, Register, ServerContext*, const sa::RegistrationRequest*,
                    sa::RegistrationResponse*)
NOX_NOT_IMPLEMENTED(UnimplementedAuthorizationServiceServer, Verify, ServerContext*, const sa::VerificationRequest*,
                    sa::VerificationResponse*)
NOX_NOT_IMPLEMENTED(UnimplementedTaskServiceServer, TaskRequests, ServerContext*,
                    ServerReaderWriter<sa::TaskRequest, sa::TaskResponse>*)
NOX_NOT_IMPLEMENTED(UnimplementedTaskServiceServer, PendingTaskRequest, ServerContext*, const Empty*, Empty*)
NOX_NOT_IMPLEMENTED(UnimplementedMonitoringServiceServer, SendError, ServerContext*, const sa::Error*, Empty*)
NOX_NOT_IMPLEMENTED(UnimplementedMonitoringServiceServer, ConfigurationManualChangedNotification, ServerContext*,
                    const sa::Configuration*, Empty*)

#undef NOX_NOT_IMPLEMENTED

}  // namespace Nox::Proto
