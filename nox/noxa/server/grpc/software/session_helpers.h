// What every call of the application gateway does first: read the caller's
// session token from the request metadata and fetch its session record.
#pragma once

#include <string>

#include <grpcpp/grpcpp.h>

#include "nox/noxa/bus/event_bus.h"
#include "nox/noxa/bus/records.h"
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/logger/logger.h"
#include "services/platform/random.h"

namespace Nox::Server::Software {

inline constexpr const char* kSessionKey = "session-id";
inline constexpr const char* kStoreAnswerTimeout = "таймаут при ожидании ответа от хранилища";
inline constexpr const char* kStoreWriteTimeout = "таймаут сохранения данных в хранилище";
inline constexpr const char* kStoreNoAnswer = "Не удалось получить ответ от App-хранилища";
inline constexpr const char* kSessionWriteRefused = "не удалось сохранить сессию в хранилище";

// A value, or the status the call ends with.
template <class T>
struct Checked {
  grpc::Status status;
  T value{};
  bool ok() const { return status.ok(); }
};

// 32 random bytes in URL-safe base64 with padding (44 characters).
Plix10::Services::Result<std::string> GenerateSessionToken(
    Plix10::Services::RandomSource& random = *Plix10::Services::systemRandom());

// The first "session-id" value of the request metadata.
Plix10::Services::Result<std::string> GetSessionID(const grpc::ServerContext& context);
// The same, a failure becoming UNAUTHENTICATED.
Checked<std::string> ValidateSessionID(const grpc::ServerContext& context, const Logging::Logger& log);
// The stored session: DEADLINE_EXCEEDED when the store does not answer,
// UNAUTHENTICATED when it does not know the token.
Checked<Bus::Session> GetSessionInfo(Bus::EventBus& eb, const std::string& sid, const Logging::Logger& log);
Checked<Bus::Session> ValidateAndGetSessionInfo(const grpc::ServerContext& context, Bus::EventBus& eb,
                                                const Logging::Logger& log);

// A write to the store answered on "agent.app.app.done": OK,
// DEADLINE_EXCEEDED when the store is silent, INTERNAL with refusal when it
// refuses.
template <class T>
grpc::Status StoreWrite(Bus::EventBus& eb, const Bus::Topic<T>& topic, const T& record, const char* refusal,
                        const Logging::Logger& log) {
  auto done = eb.CallWithResponse<T, bool>(
      topic, Bus::Topics::kWriteDone, [&](const std::string&) { return record; }, Bus::Topics::kCallTimeout);
  if (!done) {
    log.Error().err(done.error()).msg(kStoreNoAnswer);
    return grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, kStoreWriteTimeout);
  }
  if (!*done) {
    log.Error().msg(kStoreNoAnswer);
    return grpc::Status(grpc::StatusCode::INTERNAL, refusal);
  }
  return grpc::Status::OK;
}

// A record with its field names for the log; the session token masked and
// the secret left out.
std::string describe(const Bus::BusinessApp& app);

// Adds the token to a client's call (for the tests, the bench and tools).
void setSessionID(grpc::ClientContext& context, const std::string& sid);

}  // namespace Nox::Server::Software
