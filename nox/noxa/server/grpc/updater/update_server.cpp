/*
 * Answers the update service's calls on gRPC's threads while the thread inside Start only waits
 * for the context to end. Start keeps the bound port in an atomic, and the settings call reads it
 * to match the caller's connection to an account. Login and password are fetched over the bus by
 * key, host and port come from the configuration, and a failed fetch reaches the client through
 * statusOf.
 */
#include "nox/noxa/server/grpc/updater/update_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "nox/noxa/app/service_app.h"
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/helpers/agent_helpers.h"

namespace Nox::Server::Updater {
namespace {

using Plix10::Services::Error;
using Plix10::Services::errorText;
namespace Topics = Bus::Topics;

constexpr const char* kParamFailure = "Не удалось получить ответ от хранилища ключей";

// Blocks until the context ends.
void waitForEnd(const Plix10::Services::Context& ctx) {
  std::mutex mutex;
  std::condition_variable ended;
  // Guarded by the mutex. An end that comes before the wait starts is remembered here, where a
  // bare notification would be lost.
  bool done = false;
  // Declared after the locals its callback uses, so it is destroyed before them. The mutex is not
  // yet held here, since the callback locks it too.
  auto subscription = ctx.onDone([&] {
    std::lock_guard lock(mutex);
    done = true;
    ended.notify_all();
  });
  std::unique_lock lock(mutex);
  ended.wait(lock, [&] { return done; });
}

// Anything but a string gives empty text; asString alone would turn a number into text and throw
// on an array or object.
std::string textOf(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

}  // namespace

grpc::Status statusOf(const Error& error) {
  const auto code = Plix10::Services::errorIs(error, Plix10::Services::contextDeadlineExceeded())
                        ? grpc::StatusCode::DEADLINE_EXCEEDED
                        : grpc::StatusCode::UNKNOWN;
  return grpc::Status(code, errorText(error));
}

// Tries a bind without listening and closes the socket again. Only EADDRINUSE counts as busy: a
// missing permission, or no socket to probe with, gives false.
bool portBusy(const std::string& host, int port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  if (probe < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  // errno is read before close, which could overwrite it.
  const bool busy =
      ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
  ::close(probe);
  return busy;
}

Server::Server(Plix10::Services::Context ctx, std::shared_ptr<Bus::EventBus> eb, std::shared_ptr<Config::IConfig> cnf,
               std::shared_ptr<const Logging::Logger> log, ServerOptions options)
    : ctx_(std::move(ctx)),
      eb_(std::move(eb)),
      cnf_(std::move(cnf)),
      log_(std::move(log)),
      options_(std::move(options)) {
  // GetAgentInfo calls this without a check, and calling an empty std::function throws.
  if (!options_.executablePath) options_.executablePath = [] { return Helpers::GetExecutablePath(); };
}

void Server::Start() {
  const int port = static_cast<int>(cnf_->GetSettings().NOXUPort);
  const std::string host = "127.0.0.1";

  grpc::ServerBuilder builder;
  builder.RegisterService(this);
  // gRPC shares ports by default where the system supports it; a second server could then open the
  // same port without an error.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_IDLE_MS, 300 * 1000);
  builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_AGE_MS, 600 * 1000);
  // With the timeout below, a silent connection is pinged after 120 s and dropped when no reply
  // comes within another 10 s.
  builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS, 120 * 1000);
  builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 10 * 1000);
  int selected = 0;
  builder.AddListeningPort(host + ":" + std::to_string(port), grpc::InsecureServerCredentials(), &selected);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  // The port stays 0 when the bind failed, so both signs of failure are checked. The probe runs
  // only then, to word the message.
  if (!server || selected == 0) {
    const std::string reason =
        portBusy(host, port) ? "listen tcp " + host + ":" + std::to_string(port) + ": bind: address already in use"
                             : "listen tcp " + host + ":" + std::to_string(port) + ": cannot listen";
    log_->Fatal().msgf("Ошибка настройки grpc-сервера: %s", reason.c_str());
    return;
  }
  // A call served before this line sees port 0, for which the default peer check finds no owner
  // and refuses.
  boundPort_ = selected;
  log_->Info().msgf("gRPC-сервер сервиса обновлений запущен на порту %d", selected);

  waitForEnd(ctx_);
  log_->Info().msg("Получен сигнал завершения, останавливаем gRPC-сервер сервиса обновлений...");
  // Graceful: no new calls; running ones (an open ping stream) end first.
  server->Shutdown();
  server->Wait();
  log_->Debug().msg("gRPC-сервер сервиса обновлений перестал обслуживать новые соединения");
  // Cleared only after Wait, because calls still running during the shutdown check their caller
  // against this port.
  boundPort_ = 0;
  log_->Info().msg("gRPC-сервер сервиса обновлений остановлен");
}

grpc::Status Server::GetAgentInfo(grpc::ServerContext*, const Empty*, updater_agent::SoftwareInfo* answer) {
  log_->Info().msg("Запрос информации об Агенте NOX...");
  std::string path;
  // An unknown path does not fail the call: it is logged and the answer carries an empty path.
  if (auto resolved = options_.executablePath(); resolved.ok())
    path = resolved->string();
  else
    log_->Warn().msg(errorText(resolved.error()));
  answer->set_name(kAgentServiceName);
  answer->set_path(path);
  answer->set_log_path(Helpers::GetLogDir(*options_.folders).string());
  answer->set_version(App::kAgentVersion);
  if (auto entry = log_->Info(); entry.enabled())
    entry.msgf("Отправка информации об Агенте NOX: %s", answer->ShortDebugString().c_str());
  return grpc::Status::OK;
}

// The caller is checked before anything is fetched, and a missing check refuses everyone. Both
// values are fetched before the answer is filled, so a failed fetch leaves it untouched.
grpc::Status Server::GetOTAConnectionSettings(grpc::ServerContext* context, const Empty*,
                                              updater_agent::OTAConnectionSettings* answer) {
  // The answer carries the platform token: only the agent's own account
  // (its update service) may have it.
  if (!options_.peerCheck || !options_.peerCheck(context->peer(), boundPort()))
    return grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "доступ запрещён");
  log_->Info().msg("Получение настроек доступа к OTA...");
  auto auid = getParamFromStorage("auid");
  if (!auid) {
    log_->Error().err(auid.error()).msg(kParamFailure);
    return statusOf(auid.error());
  }
  auto token = getParamFromStorage("token");
  if (!token) {
    log_->Error().err(token.error()).msg(kParamFailure);
    return statusOf(token.error());
  }
  const auto settings = cnf_->GetSettings();
  answer->set_address(settings.NOXMqqtHost);
  answer->set_port(static_cast<decltype(answer->port())>(settings.NOXMqqtPort));
  answer->set_login(textOf(*auid));
  answer->set_password(textOf(*token));
  return grpc::Status::OK;
}

grpc::Status Server::Ping(grpc::ServerContext* context,
                          grpc::ServerReaderWriter<updater_agent::PingMessage, updater_agent::PingMessage>* stream) {
  log_->Info().msg("Ping stream started");
  updater_agent::PingMessage received;
  // One echo per message, with the same id, until the client closes its side or the call breaks.
  while (stream->Read(&received)) {
    updater_agent::PingMessage echo;
    echo.set_id(received.id());
    echo.set_ping_direction(updater_agent::UPDATER_TO_AGENT);
    if (!stream->Write(echo)) return grpc::Status(grpc::StatusCode::UNAVAILABLE, "transport is closing");
  }
  // Read returns false both for a normal close and for a cancelled call; this tells them apart.
  if (context->IsCancelled()) return grpc::Status(grpc::StatusCode::CANCELLED, "context canceled");
  return grpc::Status::OK;
}

// Sends the key with an empty value and gets the stored one back in the same record type. The
// value keeps its JSON type, so callers convert it themselves.
Plix10::Services::Result<Json::Value> Server::getParamFromStorage(const std::string& key) {
  auto answer = eb_->CallWithResponse<Bus::Param, Bus::Param>(
      Topics::kParamRequest, Topics::kParamResponse,
      [&](const std::string&) {
        return Bus::Param{key, {}};
      },
      Topics::kCallTimeout);
  if (!answer) {
    log_->Error().err(answer.error()).msg(kParamFailure);
    return answer.error();
  }
  return answer->Value;
}

}  // namespace Nox::Server::Updater
