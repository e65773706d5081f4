/*
 * Turns the session token in a request's metadata into a session record, in stages that stop at
 * the first failure. The token is read, checked for presence and length, then looked up over the
 * event bus, and the failing stage decides the status the client sees. Token generation and the
 * client-side setter serve the other end of the same exchange. Nothing here keeps state between
 * calls.
 */
#include "nox/noxa/server/grpc/software/session_helpers.h"

#include <array>

#include "nox/noxa/bus/topics.h"
#include "nox/noxa/helpers/masking.h"
#include "nox/noxa/server/grpc/software/field_limits.h"
#include "services/platform/base64.h"

namespace Nox::Server::Software {

using Plix10::Services::errorText;
using Plix10::Services::newError;
namespace Topics = Bus::Topics;

// 32 bytes make 44 base64 characters, the last a '='. Replacing '+' and '/' one for one keeps that
// length, and the padding stays.
Plix10::Services::Result<std::string> GenerateSessionToken(Plix10::Services::RandomSource& random) {
  std::array<uint8_t, 32> bytes{};
  // Leaves before encoding, so a failed fill cannot yield a token made of the zeroes the array
  // starts with.
  if (auto error = random.fill(bytes)) return error;
  auto token = Plix10::Services::base64Encode(bytes.data(), bytes.size());
  for (auto& c : token) {
    if (c == '+')
      c = '-';
    else if (c == '/')
      c = '_';
  }
  return token;
}

Plix10::Services::Result<std::string> GetSessionID(const grpc::ServerContext& context) {
  const auto& metadata = context.client_metadata();
  if (metadata.empty()) return newError("отсутствуют метаданные запроса");
  const auto found = metadata.find(kSessionKey);
  if (found == metadata.end() || found->second.empty()) return newError("session-id не указан");
  // gRPC hands out metadata values as a pointer and a length without a terminating zero, so the
  // size must be passed; the copy also outlives the context.
  return std::string(found->second.data(), found->second.size());
}

Checked<std::string> ValidateSessionID(const grpc::ServerContext& context, const Logging::Logger& log) {
  auto sid = GetSessionID(context);
  if (!sid) {
    log.Error().err(sid.error()).msg("Отсутствует токен сессии");
    return {grpc::Status(grpc::StatusCode::UNAUTHENTICATED, errorText(sid.error()))};
  }
  // No token of ours is longer; a longer one is not looked up.
  if (auto status = CheckFieldLength(kSessionKey, *sid, kMaxSessionIdLength, log); !status.ok()) return {status};
  // Masking runs only when the entry will be written, and the full token stays out of the log.
  if (auto entry = log.Info(); entry.enabled()) entry.msgf("Сессия: %s", Helpers::MaskText(*sid).c_str());
  return {grpc::Status::OK, *sid};
}

Checked<Bus::Session> GetSessionInfo(Bus::EventBus& eb, const std::string& sid, const Logging::Logger& log) {
  auto session = eb.CallWithResponse<Bus::IDRequest, Bus::Session>(
      Topics::kSessionRequest, Topics::kSessionResponse, [&](const std::string&) { return Bus::IDRequest{sid}; },
      Topics::kCallTimeout);
  if (!session) {
    log.Error().err(session.error()).msg(kStoreNoAnswer);
    return {grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, kStoreAnswerTimeout)};
  }
  // An unknown token comes back as a record with an empty SID, not as a bus error. Keeping the two
  // apart lets a silent store end in DEADLINE_EXCEEDED and an unknown session in UNAUTHENTICATED.
  if (session->SID.empty()) {
    log.Info().msg("Сессия в хранилище не найдена");
    return {grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "сессия в хранилище не найдена")};
  }
  return {grpc::Status::OK, *session};
}

Checked<Bus::Session> ValidateAndGetSessionInfo(const grpc::ServerContext& context, Bus::EventBus& eb,
                                                const Logging::Logger& log) {
  // A missing or overlong token ends here with its own status, before the bus is used.
  auto sid = ValidateSessionID(context, log);
  if (!sid.ok()) return {sid.status};
  return GetSessionInfo(eb, sid.value, log);
}

std::string describe(const Bus::BusinessApp& app) {
  return "{SID:" + Helpers::MaskText(app.SID) + " ID:" + app.ID + " AppUID:" + app.AppUID + " AppName:" + app.AppName +
         " Verify:" + (app.Verify ? "true" : "false") + " Version:" + app.Version + "}";
}

// Metadata has to be added before the call that uses this context is started.
void setSessionID(grpc::ClientContext& context, const std::string& sid) { context.AddMetadata(kSessionKey, sid); }

}  // namespace Nox::Server::Software
