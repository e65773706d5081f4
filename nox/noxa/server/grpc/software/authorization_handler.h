// Registration, authentication and verification of business applications:
// every step an exchange on the bus with the store or the cloud link.
#pragma once

#include <memory>

#include "nox/noxa/bus/event_bus.h"
#include "nox/noxa/bus/records.h"
#include "nox/noxa/logger/logger.h"
#include "nox/proto/unimplemented_servers.h"
#include "services/platform/random.h"

namespace Nox::Server::Software {

class AuthorizationHandler : public Nox::Proto::UnimplementedAuthorizationServiceServer {
 public:
  AuthorizationHandler(std::shared_ptr<Bus::EventBus> eb, std::shared_ptr<const Logging::Logger> log,
                       std::shared_ptr<Plix10::Services::RandomSource> random = Plix10::Services::systemRandom());

  grpc::Status Authenticate(grpc::ServerContext* context, const software_agent::AuthenticationRequest* request,
                            software_agent::AuthenticationResponse* answer) override;
  grpc::Status Register(grpc::ServerContext* context, const software_agent::RegistrationRequest* request,
                        software_agent::RegistrationResponse* answer) override;
  grpc::Status Verify(grpc::ServerContext* context, const software_agent::VerificationRequest* request,
                      software_agent::VerificationResponse* answer) override;

 private:
  // The stored application; DEADLINE_EXCEEDED when the store is silent.
  grpc::Status lookUpApp(const std::string& id, Bus::BusinessApp& app);
  void announceConnection(const Bus::BusinessApp& app, const std::string& sid);

  std::shared_ptr<Bus::EventBus> eb_;
  std::shared_ptr<const Logging::Logger> log_;
  std::shared_ptr<Plix10::Services::RandomSource> random_;
};

}  // namespace Nox::Server::Software
