/*
 * Connects the update service to the agent: it checks the address, makes a channel and puts one
 * stub over it, which the unary calls and the monitoring share. Both unary calls go through
 * unaryCall, which ties them to the caller's context and a deadline. A failure is logged with its
 * full gRPC status and then handed on as a coded error. Monitoring is started ping first and
 * stopped watchdog first.
 */
#include "nox/noxu/client/grpc/agent/agent_client.h"

#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include "nox/noxa/helpers/masking.h"
#include "nox/noxu/client/grpc/agent/grpc_status_error.h"
#include "nox/noxu/client/grpc/agent/parse_error.h"

namespace Nox::Noxu::Agent {

using namespace Plix10::Services;

namespace {

// A call the agent accepts and never answers must not hold an update poll
// for ever: the service's end cancels it, and this bound ends it otherwise.
constexpr auto kUnaryCallBound = std::chrono::seconds(60);

// The call is passed in as a function so that the deadline and the cancelling are set up in one
// place for each method. A failed call gives the status as an error, and a partly filled answer is
// dropped.
template <class Answer, class Call>
Result<Answer> unaryCall(const Context& context, Call call) {
  // Shared with the cancelling action, which may still run when the call
  // has ended.
  auto callContext = std::make_shared<grpc::ClientContext>();
  // A gRPC deadline is a point in time, not a length, so it is computed anew for each call.
  callContext->set_deadline(std::chrono::system_clock::now() + kUnaryCallBound);
  // The subscription has to stay a named local: it must last until the blocking call below has
  // returned, or the end of the context would no longer cancel it.
  auto cancel = context.onDone([callContext] { callContext->TryCancel(); });
  google::protobuf::Empty request;
  Answer answer;
  const grpc::Status status = call(callContext.get(), request, &answer);
  if (!status.ok()) return statusError(status);
  return answer;
}

}  // namespace

Result<std::shared_ptr<grpc::Channel>> setupConnection(const std::string& address) {
  // Splits at the last colon: "agent.local:1" gives host "agent.local" and port "1". Without a
  // colon both parts stay empty and the address is refused.
  const auto colon = address.rfind(':');
  const std::string host = colon == std::string::npos ? std::string() : address.substr(0, colon);
  const std::string port = colon == std::string::npos ? std::string() : address.substr(colon + 1);
  // The order of the checks matters: std::stoi throws on text that is not a number or does not
  // fit. After the digit and length checks the largest value is 99999, which fits an int, and the
  // range check then refuses it.
  const bool portOk = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos &&
                      std::stoi(port) >= 1 && std::stoi(port) <= 65535;
  if (host.empty() || !portOk || host.find_first_of(" /\\") != std::string::npos)
    return newError("invalid agent address " + address);
  return grpc::CreateChannel(address, grpc::InsecureChannelCredentials());
}

Client::Client(std::shared_ptr<grpc::Channel> channel, const Logging::Logger& log, MonitoringSettings settings,
               MonitoringSeams seams)
    : Client(
          std::shared_ptr<updater_agent::UpdateService::StubInterface>(updater_agent::UpdateService::NewStub(channel)),
          log, std::move(settings), std::move(seams)) {}

// Monitoring is given client_, not stub, which is empty after the move. This relies on client_
// being declared before agentMonitoring_. The logger is kept by reference and must outlive the
// client.
Client::Client(std::shared_ptr<updater_agent::UpdateService::StubInterface> stub, const Logging::Logger& log,
               MonitoringSettings settings, MonitoringSeams seams)
    : log_(log),
      client_(std::move(stub)),
      agentMonitoring_(std::make_unique<Monitoring>(client_, log, std::move(settings), std::move(seams))) {}

AgentResult<updater_agent::SoftwareInfo> Client::GetInfo(const Context& context) {
  auto answer = unaryCall<updater_agent::SoftwareInfo>(
      context, [this](auto* call, auto& request, auto* info) { return client_->GetAgentInfo(call, request, info); });
  if (!answer.ok()) {
    // The log line keeps the gRPC code and message, because the caller gets only what parseError
    // makes of them.
    log_.Warn().msg("Не удалось получить информацию об Агенте: " + errorText(answer.error()));
    return Error(parseError(answer.error()));
  }
  // The message text is built only if the entry will be written.
  if (auto entry = log_.Info(); entry.enabled())
    entry.msg("Информация из Агента получена: " + answer->ShortDebugString());
  return answer;
}

AgentResult<updater_agent::OTAConnectionSettings> Client::GetOTAConnectionSettings(const Context& context) {
  auto answer =
      unaryCall<updater_agent::OTAConnectionSettings>(context, [this](auto* call, auto& request, auto* settings) {
        return client_->GetOTAConnectionSettings(call, request, settings);
      });
  if (!answer.ok()) {
    log_.Warn().msg("не удалось получить настройки OTA: " + errorText(answer.error()));
    return Error(parseError(answer.error()));
  }
  // Unlike in GetInfo, the answer is not printed with ShortDebugString, which would put the
  // password into the log.
  if (auto entry = log_.Info(); entry.enabled())
    entry.msg("настройки получены: " + describeConnectionSettings(*answer));
  return answer;
}

std::string describeConnectionSettings(const updater_agent::OTAConnectionSettings& settings) {
  return "{address: " + settings.address() + " port: " + std::to_string(settings.port()) +
         " login: " + Nox::Helpers::MaskText(settings.login()) +
         " password: " + Nox::Helpers::MaskSecret(settings.password()) + "}";
}

Error Client::StartMonitoring() {
  log_.Debug().msg("Запуск мониторинга...");
  // The ping comes first because StartPing sets the time from which the watchdog measures silence.
  // If a ping is already running, the call ends here and leaves the running tasks alone.
  if (auto failure = agentMonitoring_->StartPing()) return failure;
  if (auto failure = agentMonitoring_->StartWatchdog()) {
    // Takes back the ping started above, so a failed start does not leave half of the monitoring
    // running.
    agentMonitoring_->stopPing();
    return failure;
  }
  log_.Debug().msg("Мониторинг запущен");
  return {};
}

// Returns after both task threads have been joined. It does nothing to a task that is not running,
// and StartMonitoring can be called again afterwards.
void Client::StopMonitoring() {
  log_.Debug().msg("Остановка мониторинга...");
  // The watchdog first, so that it cannot restart the ping meanwhile.
  agentMonitoring_->stopWatchdog();
  agentMonitoring_->stopPing();
  log_.Debug().msg("Мониторинг остановлен");
}

}  // namespace Nox::Noxu::Agent
