#include "trevo/pkg/clients/rest_client.h"

#include "trevo/pkg/clients/local_api_records.h"

namespace Trevo::Clients {
using Plix10::Services::Context;
using Plix10::Services::Error;
using Plix10::Services::HttpRequest;
using Plix10::Services::newError;
using Plix10::Services::Result;
using Plix10::Services::RetryPolicy;
using Plix10::Services::TransportFailure;

namespace {
const char* const kRestJsonContentType = "application/json; charset=utf-8";
}

RetryPolicy LocalApiClient::policy() {
  RetryPolicy policy;
  policy.attempts = 4;
  policy.firstWait = std::chrono::milliseconds(100);
  policy.maxWait = std::chrono::milliseconds(500);
  policy.growth = RetryPolicy::Growth::Doubling;
  retryTransportAndServerErrors(policy);
  policy.whenSpent = RetryPolicy::WhenSpent::LastAnswer;
  return policy;
}

LocalApiClient::LocalApiClient(const Context& context, std::string serviceName, int port,
                               std::shared_ptr<Plix10::Services::TimeSource> time,
                               std::shared_ptr<Plix10::Services::RandomSource> random)
    : context_(context),
      serviceName_(std::move(serviceName)),
      base_("http://127.0.0.1:" + std::to_string(port)),
      http_(std::make_unique<Plix10::Services::HttpClient>(Plix10::Services::HttpClientOptions{}, policy(),
                                                           std::move(time), std::move(random))) {}

Error LocalApiClient::statusError(int status, const std::string& body) const {
  if (auto record = decodeApiError(body)) return newError("ошибка " + serviceName_ + " Service - " + record->errorText);
  return newError("неизвестная ошибка (код = " + std::to_string(status) + ", данные - \"" + body + "\")");
}

Result<std::string> LocalApiClient::Get(const std::string& endpoint) {
  HttpRequest request;
  request.method = "GET";
  request.url = base_ + "/api/v1" + endpoint;
  request.headers = {{"Content-Type", kRestJsonContentType}};
  auto response = http_->send(context_, request);
  if (!response) return response.error();
  if (response->status == 200) return std::move(response->body);
  if (response->status == 204) return std::string();
  return statusError(response->status, response->body);
}

PostAnswer LocalApiClient::Post(const std::string& endpoint, const std::string& body) {
  HttpRequest request;
  request.method = "POST";
  request.url = base_ + "/api/v1" + endpoint;
  request.headers = {{"Content-Type", kRestJsonContentType}};
  request.body = body;
  // Not tied to the caller's context: a notice already on its way is
  // delivered even when the caller ends.
  auto response = http_->send(Context(), request);
  if (!response) return {{}, response.error()};
  if (response->status == 200 || response->status == 201) return {std::move(response->body), nullptr};
  return {response->body, statusError(response->status, response->body)};
}

std::unique_ptr<AgentRestClient> NewAgentRestClient(const Context& context, int port) {
  return std::make_unique<LocalApiClient>(context, "Agent", port);
}

std::unique_ptr<UpdaterRestClient> NewUpdaterRestClient(const Context& context, int port) {
  return std::make_unique<LocalApiClient>(context, "Updater", port);
}

std::unique_ptr<GuiRestClient> NewGuiRestClient(const Context& context, int port) {
  return std::make_unique<LocalApiClient>(context, "Gui", port);
}

void retryTransportAndServerErrors(RetryPolicy& policy) {
  // A certificate that does not verify stays refused: asking again cannot change it.
  policy.retriedFailures = {TransportFailure::Refused,  TransportFailure::Reset, TransportFailure::ClosedWithoutAnswer,
                            TransportFailure::TimedOut, TransportFailure::Name,  TransportFailure::Other};
  for (int status = 500; status < 600; ++status)
    if (status != 501) policy.retriedStatuses.insert(status);
  policy.retriedStatuses.insert(429);
}

std::optional<TransportFailure> transportFailureOf(const Error& error) {
  if (const auto transport = Plix10::Services::errorAs<Plix10::Services::TransportError>(error)) return transport->kind;
  return std::nullopt;
}

}  // namespace Trevo::Clients
