// A real UpdateService server of the agent on a loopback port, for the
// update service's tests: it answers or stays silent on Ping, answers the
// two unary calls or fails them with or without a string-value detail.
// Header-only, so that only test programs carry it.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <google/protobuf/wrappers.pb.h>
#include <grpcpp/grpcpp.h>

#include "google/rpc/status.pb.h"
#include "nox/proto/unimplemented_servers.h"

namespace Nox::Noxu::Testing {

class AgentServer : public Nox::Proto::UnimplementedUpdateServiceServer {
 public:
  struct Failure {
    grpc::StatusCode code = grpc::StatusCode::UNKNOWN;
    std::string message = "ошибка агента";
    // The JSON of a coded error sent as a string-value detail; empty: none.
    std::string codedErrorJson;
  };

  AgentServer() {
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.RegisterService(this);
    server_ = builder.BuildAndStart();
    if (!server_ || port_ <= 0) throw std::runtime_error("agent server: cannot listen");
  }
  ~AgentServer() override { stop(); }

  void stop() {
    if (!server_) return;
    server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
    // Destroying the server joins the threads that ran the handlers, so none
    // still reads a member when the members go.
    server_->Wait();
    server_.reset();
  }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Behaviour, changeable while serving.
  std::atomic<bool> answerPings{true};
  void setVersion(std::string version) {
    std::lock_guard lock(mutex_);
    version_ = std::move(version);
  }
  void setPassword(std::string password) {
    std::lock_guard lock(mutex_);
    password_ = std::move(password);
  }
  void failInfo(std::optional<Failure> failure) {
    std::lock_guard lock(mutex_);
    infoFailure_ = std::move(failure);
  }
  void failSettings(std::optional<Failure> failure) {
    std::lock_guard lock(mutex_);
    settingsFailure_ = std::move(failure);
  }

  std::atomic<int> pingStreams{0};
  std::atomic<int> pings{0};
  std::atomic<int> infoCalls{0};
  std::atomic<int> settingsCalls{0};

  grpc::Status GetAgentInfo(grpc::ServerContext*, const Empty*, updater_agent::SoftwareInfo* info) override {
    ++infoCalls;
    std::lock_guard lock(mutex_);
    if (infoFailure_) return statusOf(*infoFailure_);
    info->set_name("nox-agent");
    info->set_path("/opt/NOX/Agent/noxa");
    info->set_version(version_);
    return grpc::Status::OK;
  }

  grpc::Status GetOTAConnectionSettings(grpc::ServerContext*, const Empty*,
                                        updater_agent::OTAConnectionSettings* settings) override {
    ++settingsCalls;
    std::lock_guard lock(mutex_);
    if (settingsFailure_) return statusOf(*settingsFailure_);
    settings->set_address("ssl://broker.example");
    settings->set_port(8883);
    settings->set_login("auid-1234");
    settings->set_password(password_);
    return grpc::Status::OK;
  }

  grpc::Status Ping(grpc::ServerContext*,
                    grpc::ServerReaderWriter<updater_agent::PingMessage, updater_agent::PingMessage>* stream) override {
    ++pingStreams;
    updater_agent::PingMessage message;
    while (stream->Read(&message)) {
      ++pings;
      if (!answerPings) continue;
      updater_agent::PingMessage answer;
      answer.set_id(message.id());
      answer.set_ping_direction(updater_agent::UPDATER_TO_AGENT);
      stream->Write(answer);
    }
    return grpc::Status::OK;
  }

  static grpc::Status statusOf(const Failure& failure) {
    if (failure.codedErrorJson.empty()) return grpc::Status(failure.code, failure.message);
    google::protobuf::StringValue detail;
    detail.set_value(failure.codedErrorJson);
    google::rpc::Status status;
    status.set_code(failure.code);
    status.set_message(failure.message);
    status.add_details()->PackFrom(detail);
    return grpc::Status(failure.code, failure.message, status.SerializeAsString());
  }

 private:
  int port_ = 0;
  std::unique_ptr<grpc::Server> server_;
  std::mutex mutex_;
  std::string version_ = "1.4.2";
  std::string password_ = "agent-secret-token";
  std::optional<Failure> infoFailure_;
  std::optional<Failure> settingsFailure_;
};

}  // namespace Nox::Noxu::Testing
