/*
 * Answers the gRPC calls by which a business application registers, authenticates and is verified.
 * Each call resolves the caller's session, exchanges records with the store and, where needed, the
 * cloud over the event bus, and fills in its answer after its store writes have succeeded.
 * Registration obtains a cloud id for a new instance, and authentication binds the session to a
 * stored application. Verification finds the application through the session's ID, so it relies on
 * that binding. What has to outlast a call is kept in the session and application records.
 */
#include "nox/noxa/server/grpc/software/authorization_handler.h"

#include "nox/noxa/bus/topics.h"
#include "nox/noxa/helpers/masking.h"
#include "nox/noxa/helpers/tokens.h"
#include "nox/noxa/server/grpc/software/field_limits.h"
#include "nox/noxa/server/grpc/software/session_helpers.h"
#include "services/platform/go_format.h"

namespace Nox::Server::Software {
namespace {

using Plix10::Services::errorText;
namespace Topics = Bus::Topics;

constexpr const char* kAppWriteRefused = "не удалось обновить данные о приложении в хранилище";
// Marks an id that serves while the cloud is being asked. For a token "abc" the request carries
// "temp_abc", while the store and the caller get "abc".
constexpr const char* kTemporaryPrefix = "temp_";

grpc::Status failure(grpc::StatusCode code, const std::string& message) { return grpc::Status(code, message); }

// The Go-form text of a status error: "rpc error: code = X desc = Y".
std::string statusText(const grpc::Status& status) {
  return Plix10::Services::grpcStatusText(static_cast<int>(status.error_code()), status.error_message());
}

}  // namespace

AuthorizationHandler::AuthorizationHandler(std::shared_ptr<Bus::EventBus> eb,
                                           std::shared_ptr<const Logging::Logger> log,
                                           std::shared_ptr<Plix10::Services::RandomSource> random)
    : eb_(std::move(eb)), log_(std::move(log)), random_(std::move(random)) {}

// OK says that an answer came, not that the application is known: Authenticate tests the record's
// ID for that. A failed bus call is reported as a timeout, and app is then left as it was.
grpc::Status AuthorizationHandler::lookUpApp(const std::string& id, Bus::BusinessApp& app) {
  auto found = eb_->CallWithResponse<Bus::IDRequest, Bus::BusinessApp>(
      Topics::kAppRequest, Topics::kAppResponse, [&](const std::string&) { return Bus::IDRequest{id}; },
      Topics::kCallTimeout);
  if (!found) {
    log_->Error().err(found.error()).msg(kStoreNoAnswer);
    return failure(grpc::StatusCode::DEADLINE_EXCEEDED, kStoreAnswerTimeout);
  }
  app = std::move(*found);
  return grpc::Status::OK;
}

// The notice is filled by position, with the session id first and the application's ID second, so
// it depends on the field order of Bus::BusinessApp. The last field goes out empty. No answer is
// awaited, so the calls that use this end the same way whoever listens.
void AuthorizationHandler::announceConnection(const Bus::BusinessApp& app, const std::string& sid) {
  Bus::BusinessApp notice{sid, app.ID, app.AppUID, app.AppName, app.Verify, app.Version, {}};
  eb_->Publish(Topics::kConnInitRequest, std::vector<Bus::BusinessApp>{std::move(notice)});
}

// The request message is not read: name and version come from the session. The cloud is asked
// before anything is stored, so a refusal or a timeout leaves no application record behind. The
// session itself is not rebound here; Authenticate does that.
grpc::Status AuthorizationHandler::Register(grpc::ServerContext* context, const software_agent::RegistrationRequest*,
                                            software_agent::RegistrationResponse* answer) {
  log_->Info().msg("Регистрация бизнес приложения");
  auto session = ValidateAndGetSessionInfo(*context, *eb_, *log_);
  if (!session.ok()) return session.status;

  // A new token is drawn for each call, so registering again asks for another instance instead of
  // returning the earlier one.
  auto instance = Helpers::GenerateBase36Token(*random_);
  if (!instance) {
    constexpr const char* text = "Не удалось сгенерировать временный идентификатор приложения";
    log_->Info().err(instance.error()).msg(text);
    return failure(grpc::StatusCode::INTERNAL, text);
  }
  log_->Info().msg("Отправим запрос на регистрацию в облаке");
  const std::string temporaryId = kTemporaryPrefix + *instance;
  // The cloud's answer carries no call id: one registration waits at a
  // time, and only the answer naming this temporary id (or the empty
  // refusal) is taken for it.
  Bus::CallOptions<Bus::BusinessApp> options{
      true, [temporaryId](const Bus::BusinessApp& app) { return app.ID == temporaryId || app == Bus::BusinessApp{}; }};
  auto registered = eb_->CallWithResponse<Bus::BusinessApp, Bus::BusinessApp>(
      Topics::kRegisterRequest, Topics::kRegisterResponse,
      [&](const std::string&) {
        Bus::BusinessApp request;
        request.ID = temporaryId;
        request.AppName = session.value.AppName;
        request.Version = session.value.Version;
        return request;
      },
      Topics::kCallTimeout, std::move(options));
  if (!registered) {
    log_->Error().msgf("Не удалось выполнить регистрацию в облаке. Ошибка: %s", errorText(registered.error()).c_str());
    return failure(grpc::StatusCode::DEADLINE_EXCEEDED, errorText(registered.error()));
  }
  // The empty refusal let through by the filter ends up here, as does a matching answer without a
  // cloud id. The status differs from that of a timeout, so the caller can tell a refusal from
  // silence.
  if (registered->AppUID.empty()) {
    log_->Info().msg("Не удалось зарегистрировать бизнес-приложение в облаке.");
    return failure(grpc::StatusCode::UNAUTHENTICATED, "не удалось зарегистрировать бизнес-приложение в облаке");
  }

  // Starts from the cloud's record to keep its AppUID, then replaces the temporary ID with the
  // bare token and takes name, version and SID from the session. With the temporary ID left in,
  // the stored record would not match the id given to the caller.
  Bus::BusinessApp record = *registered;
  record.ID = *instance;
  record.SID = session.value.SID;
  record.AppName = session.value.AppName;
  record.Version = session.value.Version;
  if (auto status = StoreWrite(*eb_, Topics::kAppWrite, record, kAppWriteRefused, *log_); !status.ok()) return status;
  // The level is tested first, so the description is not built when it would not be logged.
  if (auto entry = log_->Debug(); entry.enabled()) entry.msgf("Регистрация выполнена: %s", describe(record).c_str());
  log_->Info().msgf("Процедура регистрации завершена. Идентификатор приложения в облаке: %s", record.AppUID.c_str());
  answer->set_software_instance_id(*instance);
  return grpc::Status::OK;
}

// Binds the session to a registered application and reports whether that application is verified.
// An unverified one still gets OK and learns its state from the answer's verified field.
grpc::Status AuthorizationHandler::Authenticate(grpc::ServerContext* context,
                                                const software_agent::AuthenticationRequest* request,
                                                software_agent::AuthenticationResponse* answer) {
  log_->Info().msg("Аутентификация бизнес приложения");
  // Checked ahead of the session and store lookups, so an overlong id ends the call before either
  // is made.
  if (auto status =
          CheckFieldLength("software_instance_id", request->software_instance_id(), kMaxInstanceIdLength, *log_);
      !status.ok())
    return status;
  auto session = ValidateAndGetSessionInfo(*context, *eb_, *log_);
  // A value refused for its length is the caller's fault, as in every call.
  if (session.status.error_code() == grpc::StatusCode::INVALID_ARGUMENT) return session.status;
  // Other session failures turn into INTERNAL, with the original status kept in the text as
  // "error: rpc error: code = X desc = Y". Register and Verify pass the session's status on
  // unchanged.
  if (!session.ok()) return failure(grpc::StatusCode::INTERNAL, "error: " + statusText(session.status));

  Bus::BusinessApp record;
  if (auto status = lookUpApp(request->software_instance_id(), record); !status.ok()) return status;
  if (auto entry = log_->Info(); entry.enabled())
    entry.msgf("Данные бизнес-приложения получены: %s", describe(record).c_str());
  // An identifier the store does not know would rebind the session to
  // nothing and then fail on the empty key: refuse before any write, so
  // that the session keeps its binding.
  if (record.ID.empty()) {
    log_->Error().msg(kStoreNoAnswer);
    return failure(grpc::StatusCode::INTERNAL, kAppWriteRefused);
  }

  // A copy of the session with just its ID changed. This ID is what Verify later looks the
  // application up by.
  Bus::Session bound = session.value;
  bound.ID = record.ID;
  if (auto status = StoreWrite(*eb_, Topics::kSessionWrite, bound, kSessionWriteRefused, *log_); !status.ok())
    return status;
  // Links the record back to the session, so that both sides name each other. The session is
  // written first, and a failure of either write ends the call.
  record.SID = session.value.SID;
  if (auto status = StoreWrite(*eb_, Topics::kAppWrite, record, kAppWriteRefused, *log_); !status.ok()) return status;

  // The version update and the notice are for verified applications. With 1.0 stored and 1.1 in
  // the session, 1.1 is written first and the notice then carries it; an unverified application
  // keeps its stored 1.0.
  if (record.Verify) {
    if (session.value.Version != record.Version) {
      log_->Info().msgf("Обновление версии приложения с %s на %s", record.Version.c_str(),
                        session.value.Version.c_str());
      record.Version = session.value.Version;
      if (auto status = StoreWrite(*eb_, Topics::kAppWrite, record, kAppWriteRefused, *log_); !status.ok())
        return status;
    }
    if (auto entry = log_->Debug(); entry.enabled())
      entry.msgf("Отправка уведомления о подключении верифицированного приложения: %s", describe(record).c_str());
    announceConnection(record, session.value.SID);
  }
  answer->set_verified(record.Verify);
  answer->set_software_instance_id(record.ID);
  return grpc::Status::OK;
}

// Passes the caller's token to the cloud and stores the verdict. The request names no application;
// it is found through the session. A negative verdict is a normal outcome: the call returns OK
// with verified set to false.
grpc::Status AuthorizationHandler::Verify(grpc::ServerContext* context,
                                          const software_agent::VerificationRequest* request,
                                          software_agent::VerificationResponse* answer) {
  // This runs before the length check, so the token is still of any length; it is masked because
  // it is a secret.
  if (auto entry = log_->Info(); entry.enabled())
    entry.msgf("Верификация бизнес-приложения: %s", LoggedText(Helpers::MaskText(request->token())).c_str());
  if (auto status = CheckFieldLength("token", request->token(), kMaxVerificationTokenLength, *log_); !status.ok())
    return status;
  auto session = ValidateAndGetSessionInfo(*context, *eb_, *log_);
  if (!session.ok()) return session.status;

  Bus::BusinessApp record;
  // This ID was put into the session by Authenticate, which therefore has to come first.
  if (auto status = lookUpApp(session.value.ID, record); !status.ok()) return status;

  // The cloud's verdict carries no call id: one verification waits at a
  // time, and only the verdict naming this application (or the empty
  // record) is taken for it. The cloud link names the application in the
  // verdict's ID by the cloud's id, which the agent's instance id is not.
  const std::string cloudId = record.AppUID;
  Bus::CallOptions<Bus::BusinessApp> options{
      true, [cloudId](const Bus::BusinessApp& app) { return app.ID == cloudId || app == Bus::BusinessApp{}; }};
  auto verdict = eb_->CallWithResponse<Bus::BusinessApp, Bus::BusinessApp>(
      Topics::kVerifyRequest, Topics::kVerifyResponse,
      [&](const std::string&) {
        // The application is named by its cloud id, and the token travels as the secret; the
        // remaining fields keep their defaults.
        Bus::BusinessApp ask;
        ask.AppUID = record.AppUID;
        ask.Secret = request->token();
        return ask;
      },
      Topics::kCallTimeout, std::move(options));
  if (!verdict) {
    log_->Error().err(verdict.error()).msg("Не удалось получить ответ от облака");
    return failure(grpc::StatusCode::DEADLINE_EXCEEDED, "таймаут при ожидании ответа от облака");
  }

  // Just the flag is taken over, because the verdict's ID holds the cloud's id and would overwrite
  // the instance id. A negative verdict is written too, so an application verified earlier loses
  // its mark.
  record.Verify = verdict->Verify;
  if (auto status = StoreWrite(*eb_, Topics::kAppWrite, record, kAppWriteRefused, *log_); !status.ok()) return status;
  // The notice follows the write, so an application whose new state could not be stored is not
  // announced.
  if (record.Verify) {
    if (auto entry = log_->Debug(); entry.enabled())
      entry.msgf("Отправка уведомления об инициализации приложения: %s", describe(record).c_str());
    announceConnection(record, session.value.SID);
  }
  if (auto entry = log_->Info(); entry.enabled())
    entry.msgf("Процедура верификации выполнена: %s", describe(*verdict).c_str());
  answer->set_verified(record.Verify);
  return grpc::Status::OK;
}

}  // namespace Nox::Server::Software
