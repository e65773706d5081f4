#include "nox/noxa/server/grpc/software/session_handler.h"

#include <tuple>

#include "nox/noxa/bus/topics.h"
#include "nox/noxa/server/grpc/software/field_limits.h"
#include "nox/noxa/server/grpc/software/session_helpers.h"

namespace Nox::Server::Software {

using Plix10::Services::errorText;
namespace Topics = Bus::Topics;

SessionHandler::SessionHandler(std::shared_ptr<Bus::EventBus> eb, std::shared_ptr<const Logging::Logger> log,
                               std::shared_ptr<Plix10::Services::RandomSource> random,
                               std::shared_ptr<StreamLimiter> streams)
    : eb_(std::move(eb)), log_(std::move(log)), random_(std::move(random)), streams_(std::move(streams)) {}

grpc::Status SessionHandler::Connect(grpc::ServerContext*, const software_agent::SoftwareInfo* request,
                                     software_agent::SessionInfo* answer) {
  if (auto entry = log_->Info(); entry.enabled())
    entry.msgf("Коннект нового бизнес-приложения: uid=%s version=%s", LoggedText(request->software_uid()).c_str(),
               LoggedText(request->software_version()).c_str());
  // Anyone may connect, and what it names itself is stored.
  for (const auto& [field, value, limit] :
       {std::tuple{"software_uid", &request->software_uid(), kMaxSoftwareUidLength},
        std::tuple{"software_version", &request->software_version(), kMaxSoftwareVersionLength},
        std::tuple{"software_vendor", &request->software_vendor(), kMaxSoftwareVendorLength}})
    if (auto status = CheckFieldLength(field, *value, limit, *log_); !status.ok()) return status;
  auto token = GenerateSessionToken(*random_);
  if (!token) {
    log_->Error().err(token.error()).msg("Ошибка генерации токена сессии");
    return grpc::Status(grpc::StatusCode::INTERNAL, "не удалось создать сессию: " + errorText(token.error()));
  }
  const Bus::Session session{*token, {}, request->software_uid(), request->software_version()};
  if (auto status = StoreWrite(*eb_, Topics::kSessionWrite, session, kSessionWriteRefused, *log_); !status.ok())
    return status;
  answer->set_id(*token);
  return grpc::Status::OK;
}

grpc::Status SessionHandler::Disconnect(grpc::ServerContext* context, const Empty*, Empty*) {
  log_->Info().msg("Дисконнект бизнес приложения");
  auto session = ValidateAndGetSessionInfo(*context, *eb_, *log_);
  if (!session.ok()) return session.status;

  auto app = eb_->CallWithResponse<Bus::IDRequest, Bus::BusinessApp>(
      Topics::kAppRequest, Topics::kAppResponse, [&](const std::string&) { return Bus::IDRequest{session.value.ID}; },
      Topics::kCallTimeout);
  if (!app) {
    // The session goes all the same.
    log_->Error().err(app.error()).msg(kStoreNoAnswer);
  } else if (app->Verify) {
    if (auto entry = log_->Debug(); entry.enabled())
      entry.msgf("Отправка уведомления об отключении верифицированного приложения: %s", describe(*app).c_str());
    Bus::BusinessApp notice{session.value.SID, app->ID, app->AppUID, app->AppName, app->Verify, app->Version, {}};
    eb_->Publish(Topics::kConnCloseRequest, std::vector<Bus::BusinessApp>{std::move(notice)});
  }
  eb_->Publish(Topics::kSessionDelete, Bus::IDRequest{session.value.SID});
  return grpc::Status::OK;
}

StreamLimiter::Caller SessionHandler::callerOf(const grpc::ServerContext& context) {
  StreamLimiter::Caller caller{context.peer(), {}, {}};
  // A ping needs no session; one that names a known session counts
  // against its application, any other against its connection's share of
  // calls without one.
  auto sid = GetSessionID(context);
  if (!sid || sid->size() > kMaxSessionIdLength) return caller;
  auto session = GetSessionInfo(*eb_, *sid, *log_);
  if (!session.ok()) return caller;
  caller.session = session.value.SID;
  caller.instance = session.value.ID;
  return caller;
}

grpc::Status SessionHandler::Ping(grpc::ServerContext* context, grpc::ServerReaderWriter<Empty, Empty>* stream) {
  auto slot = streams_->admit(callerOf(*context), *log_);
  if (!slot) return StreamLimiter::refusal();
  log_->Info().msg("Ping stream started");
  Empty received;
  while (stream->Read(&received)) {
    log_->Info().msg("Ping received, sending response");
    if (!stream->Write(Empty())) return grpc::Status(grpc::StatusCode::UNAVAILABLE, "transport is closing");
  }
  if (context->IsCancelled()) return grpc::Status(grpc::StatusCode::CANCELLED, "context canceled");
  return grpc::Status::OK;
}

}  // namespace Nox::Server::Software
