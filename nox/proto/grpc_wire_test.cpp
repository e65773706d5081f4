// Real gRPC servers and clients of the generated code on loopback ports.
#include <google/protobuf/wrappers.pb.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include "google/rpc/status.pb.h"
#include "nox/proto/unimplemented_servers.h"

namespace Nox::Proto {
namespace {

using google::protobuf::Empty;

// The agent's side as far as the three calls in use.
class EchoAgent : public UnimplementedUpdateServiceServer {
 public:
  // Fixed values, so a client can tell this answer from a default-constructed SoftwareInfo.
  grpc::Status GetAgentInfo(grpc::ServerContext*, const Empty*, updater_agent::SoftwareInfo* info) override {
    info->set_name("NoxAgent");
    info->set_version("1.4.2");
    return grpc::Status::OK;
  }

  grpc::Status Ping(grpc::ServerContext*,
                    grpc::ServerReaderWriter<updater_agent::PingMessage, updater_agent::PingMessage>* stream) override {
    updater_agent::PingMessage message;
    // Read returns false once the client has called WritesDone or the call has ended, which is the
    // loop's only way out. Each message gets one answer before the next is read, so a client may
    // alternate Write and Read.
    while (stream->Read(&message)) {
      updater_agent::PingMessage answer;
      answer.set_id(message.id());
      answer.set_ping_direction(updater_agent::UPDATER_TO_AGENT);
      stream->Write(answer);
    }
    return grpc::Status::OK;
  }

  grpc::Status GetOTAConnectionSettings(grpc::ServerContext*, const Empty*,
                                        updater_agent::OTAConnectionSettings*) override {
    // A coded error as a string-value detail, as the update service reads it.
    google::protobuf::StringValue detail;
    detail.set_value(R"({"code":1002,"message":"Неизвестный тип ошибки","param":""})");
    google::rpc::Status status;
    // Code and message are stated twice, in this message and in the grpc::Status below. The peer
    // reads the outer pair directly and needs the inner message only for its details.
    status.set_code(grpc::StatusCode::UNKNOWN);
    status.set_message("нет токена");
    // PackFrom wraps the string value in an Any together with its type name, which lets the reader
    // check the type when it unpacks.
    status.add_details()->PackFrom(detail);
    // The third argument travels as opaque bytes beside code and message, so the whole
    // google.rpc.Status has to be serialized into it.
    return grpc::Status(grpc::StatusCode::UNKNOWN, "нет токена", status.SerializeAsString());
  }
};

class GrpcWire : public ::testing::Test {
 protected:
  void SetUp() override {
    grpc::ServerBuilder builder;
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The number is
    // written to port only by BuildAndStart, hence the check below and the channel being made
    // after it.
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(&agent);
    builder.RegisterService(&session);
    server = builder.BuildAndStart();
    ASSERT_TRUE(server);
    ASSERT_GT(port, 0);
    channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials());
  }
  // Shutdown without a deadline waits for calls in progress, so each test has to finish its
  // streams before it returns.
  void TearDown() override { server->Shutdown(); }

  // A ClientContext serves a single call, so each call asks for a new one. The deadline turns a
  // hanging call into a failed status after 60 seconds.
  std::unique_ptr<grpc::ClientContext> context() {
    auto made = std::make_unique<grpc::ClientContext>();
    made->set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(60));
    return made;
  }

  // The builder keeps only pointers to the services. Members are destroyed in reverse order, so
  // declaring them before server keeps them alive until it is gone.
  EchoAgent agent;
  UnimplementedSessionServiceServer session;
  int port = 0;
  std::unique_ptr<grpc::Server> server;
  std::shared_ptr<grpc::Channel> channel;
};

TEST_F(GrpcWire, UnaryCallAndPingEchoOverTheFullRange) {
  auto stub = updater_agent::UpdateService::NewStub(channel);
  updater_agent::SoftwareInfo info;
  auto call = context();
  ASSERT_TRUE(stub->GetAgentInfo(call.get(), Empty(), &info).ok());
  EXPECT_EQ(info.version(), "1.4.2");

  auto pingContext = context();
  auto ping = stub->Ping(pingContext.get());
  // The ids cover both ends of the unsigned 64-bit range. (1ULL << 63) + 1 lies above the signed
  // maximum and needs its lowest bit, so a detour through a signed or floating type would show.
  for (const uint64_t id : {0ULL, 1ULL, (1ULL << 63) + 1, 0xFFFFFFFFFFFFFFFFULL}) {
    updater_agent::PingMessage message, answer;
    message.set_id(id);
    ASSERT_TRUE(ping->Write(message));
    ASSERT_TRUE(ping->Read(&answer));
    EXPECT_EQ(answer.id(), id);
    EXPECT_EQ(answer.ping_direction(), updater_agent::UPDATER_TO_AGENT);
  }
  // Ends the server's read loop; without it the handler would keep waiting and Finish would not
  // get its OK status.
  ping->WritesDone();
  EXPECT_TRUE(ping->Finish().ok());
}

TEST_F(GrpcWire, UnimplementedCallsCarryTheirText) {
  auto stub = updater_agent::UpdateService::NewStub(channel);
  Empty empty;
  auto unary = context();
  // EchoAgent does not override SendError, so the answer comes from the unimplemented base class,
  // which names the method in its text.
  const auto status = stub->SendError(unary.get(), updater_agent::Error(), &empty);
  EXPECT_EQ(status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
  EXPECT_EQ(status.error_message(), "method SendError not implemented");

  // A server stream shows it on its first receive.
  auto streamContext = context();
  auto downloads = stub->SubscribeToDownloadUpdateRequests(streamContext.get(), Empty());
  updater_agent::DownloadUpdateRequest request;
  // The failed Read says only that no message came; the reason is available from Finish.
  EXPECT_FALSE(downloads->Read(&request));
  const auto finished = downloads->Finish();
  EXPECT_EQ(finished.error_code(), grpc::StatusCode::UNIMPLEMENTED);
  EXPECT_EQ(finished.error_message(), "method SubscribeToDownloadUpdateRequests not implemented");

  // A client stream on close-and-receive.
  auto progressContext = context();
  auto progress = stub->SendUpdateProgress(progressContext.get(), &empty);
  // Nothing is written: closing the sending side is enough for Finish to return the server's
  // status.
  progress->WritesDone();
  EXPECT_EQ(progress->Finish().error_message(), "method SendUpdateProgress not implemented");

  auto sessionStub = software_agent::SessionService::NewStub(channel);
  software_agent::SessionInfo info;
  auto connect = context();
  const auto connectStatus = sessionStub->Connect(connect.get(), software_agent::SoftwareInfo(), &info);
  EXPECT_EQ(connectStatus.error_code(), grpc::StatusCode::UNIMPLEMENTED);
  EXPECT_EQ(connectStatus.error_message(), "method Connect not implemented");

  // A service the server does not carry at all.
  auto tasks = software_agent::TaskService::NewStub(channel);
  auto pending = context();
  // No TaskService is registered, so the gRPC library itself answers. Its text is not the base
  // class's, and only the code is compared.
  EXPECT_EQ(tasks->PendingTaskRequest(pending.get(), Empty(), &empty).error_code(), grpc::StatusCode::UNIMPLEMENTED);
}

TEST_F(GrpcWire, StatusDetailsCarryACodedError) {
  auto stub = updater_agent::UpdateService::NewStub(channel);
  updater_agent::OTAConnectionSettings settings;
  auto call = context();
  const auto status = stub->GetOTAConnectionSettings(call.get(), Empty(), &settings);
  EXPECT_EQ(status.error_code(), grpc::StatusCode::UNKNOWN);
  EXPECT_EQ(status.error_message(), "нет токена");
  google::rpc::Status details;
  // Undoes the handler's nesting in reverse: bytes to google.rpc.Status, its single detail to a
  // StringValue, and that to the JSON text.
  ASSERT_TRUE(details.ParseFromString(status.error_details()));
  ASSERT_EQ(details.details_size(), 1);
  google::protobuf::StringValue coded;
  // UnpackTo fails when the Any holds another type, so this also checks the detail's type.
  ASSERT_TRUE(details.details(0).UnpackTo(&coded));
  EXPECT_EQ(coded.value(), R"({"code":1002,"message":"Неизвестный тип ошибки","param":""})");
}

}  // namespace
}  // namespace Nox::Proto
