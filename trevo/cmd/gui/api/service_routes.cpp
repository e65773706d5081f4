/*
 * Mounts the API routes that report on this service and its two siblings, "qas" and "qu", and that
 * pass task requests on to one of them. Handlers first get what they need locally, the program
 * hash or the settings, and stop if that step has already written an error answer. Sibling queries
 * then run as asynchronous tasks whose results are decoded and written out as JSON. In the
 * combined reports a silent sibling leaves a gap, while in the task routes its failure becomes a
 * 500.
 */
#include <future>

#include "services/platform/json_reader.h"
#include "trevo/cmd/gui/api/api_routes.h"
#include "trevo/cmd/gui/api/api_support.h"
#include "trevo/cmd/gui/api/gui_records.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/settings/settings_file.h"

namespace Trevo::Gui {
using Plix10::Services::errorText;
using Server::answerError;
using Server::answerJson;
using Server::ApiRequest;

namespace {

const char* const kApi = "/api/v1";

// The hash, or the answer 500 before anything else happens.
std::optional<std::string> hashOrAnswer(const GuiApiOptions& options, httplib::Response& response) {
  // The file is read and hashed again at each call, so the result describes the program file as it
  // is on disk at that moment.
  auto hash = fileHash(options.programFile);
  if (!hash) {
    answerError(response, 500, errorText(hash.error()));
    return std::nullopt;
  }
  return *hash;
}

// Each sibling query runs in a task of its own, so that both siblings are
// asked at the same time.
std::future<Plix10::Services::Result<std::string>> query(std::unique_ptr<Clients::LocalApiClient> client,
                                                         std::string endpoint) {
  // launch::async is required: a deferred task would start only at get(), and the siblings would
  // be asked one after the other. The task owns the client, so the caller need not keep it alive.
  // The client must not be null, as it is dereferenced without a test.
  return std::async(std::launch::async,
                    [client = std::move(client), endpoint = std::move(endpoint)] { return client->Get(endpoint); });
}

// A failed query and an undecodable answer both give none, which encode writes as null, so one
// sibling that is down does not spoil the answer about the other.
std::optional<Clients::ApiVersion> versionOf(const Plix10::Services::Result<std::string>& answer) {
  if (!answer) return std::nullopt;
  auto version = Clients::decodeServiceVersion(*answer);
  if (!version) return std::nullopt;
  return Clients::ApiVersion{version->serviceVersion, version->executableHash};
}

// Failure gives a default record here, because ServiceInformations has no way to hold a missing
// one.
Clients::ServiceInformation informationOf(const Plix10::Services::Result<std::string>& answer) {
  if (!answer) return {};
  auto info = Clients::decodeServiceInformation(*answer);
  return info ? *info : Clients::ServiceInformation{};
}

// The sibling named by the path's service key asked endpoint + "?" + the
// re-encoded query; none when the request was answered already (settings
// unreadable, unknown key).
std::optional<Plix10::Services::Result<std::string>> askNamedSibling(const ApiRequest& request,
                                                                     httplib::Response& response,
                                                                     const std::string& endpoint) {
  // Two levels of failure leave this function: an empty optional means the response is already
  // written and the caller must only return, while an error inside the Result is the sibling's and
  // the caller still has to answer it.
  const auto settings = settingsOrAnswer(request, response);
  if (!settings) return std::nullopt;
  // matches[1] is the first group of the route's pattern, so this function suits only routes that
  // capture the service key there.
  auto client = siblingClient(request.context, *settings, request.http.matches[1]);
  if (!client) {
    answerError(response, 400, "invalid service");
    return std::nullopt;
  }
  // Only one sibling is asked, so get() waits at once; the "?" is sent even when the query is
  // empty.
  return query(std::move(client), endpoint + "?" + encodedQuery(request.http)).get();
}

// The sibling's page is not passed on as received: reencodeTaskPage checks it and keeps the known
// members, and a page it refuses becomes a 500.
void getTasks(const ApiRequest& request, httplib::Response& response) {
  Log::info("GetTasks");
  const auto answer = askNamedSibling(request, response, "/tasks");
  if (!answer) return;
  // The first test was on the optional, this one is on the Result inside it.
  if (!*answer) {
    answerError(response, 500, errorText(answer->error()));
    return;
  }
  auto page = reencodeTaskPage(**answer);
  if (!page) {
    answerError(response, 500, errorText(page.error()));
    return;
  }
  answerJson(response, 200, *page);
}

// Unlike getTasks this passes none of the sibling's body on: an accepted answer becomes an empty
// JSON string for the browser.
void cancelTask(const ApiRequest& request, httplib::Response& response) {
  Log::info("QG TaskCancel");
  const auto answer = askNamedSibling(request, response, "/task_cancel");
  if (!answer) return;
  if (!*answer) {
    answerError(response, 500, errorText(answer->error()));
    return;
  }
  auto decoded = Plix10::Services::parseJsonStrict(**answer);
  // The body has to parse and be null or an object; text, numbers and arrays are refused. When
  // parsing itself failed, the parser's error is used instead of the fixed text.
  if (!decoded || !(decoded->isNull() || decoded->isObject())) {
    answerError(response, 500,
                decoded ? "json: cannot unmarshal value into an error record" : errorText(decoded.error()));
    return;
  }
  answerJson(response, 200, "\"\"\n");
}

}  // namespace

void mountServiceRoutes(Server::ApiServer& server, const GuiApiOptions& options) {
  const std::string api = kApi;
  // The handlers copy options, since they run long after this function has returned and a
  // reference might no longer be valid.
  server.get(api + "/service_info", [options](const ApiRequest&, httplib::Response& response) {
    const auto hash = hashOrAnswer(options, response);
    if (hash)
      answerJson(
          response, 200,
          Clients::encode(Clients::ServiceVersion{kGuiVersion, std::nullopt, options.programFile.string(), *hash}));
  });
  // A plain GET that ends the service, hence LoopbackOnly; the handler writes no answer of its
  // own.
  server.get(
      api + "/service_shutdown",
      [options](const ApiRequest&, httplib::Response&) {
        Log::info("Shutdown by command");
        options.shutdownNow();
      },
      Server::Access::LoopbackOnly);
  server.post(
      api + "/settings_changed",
      [](const ApiRequest& request, httplib::Response& response) {
        // The settings are read only to find out whether they can be read, and the value is
        // dropped. A failure is thrown as a Fault here, where other handlers answer through
        // settingsOrAnswer.
        if (auto settings = Settings::GetSettings(Service::settingsFileOf(request.context)); !settings)
          throw Plix10::Services::Fault("Ошибка при чтении настроек по оповещению от другого сервиса - " +
                                        errorText(settings.error()));
        answerJson(response, 200, Clients::encode(Clients::ApiError{}));
      },
      Server::Access::LoopbackOnly, Server::kNoticeMaxBody);
  server.get(api + "/version", [options](const ApiRequest&, httplib::Response& response) {
    if (const auto hash = hashOrAnswer(options, response))
      answerJson(response, 200, Clients::encode(Clients::ApiVersion{kGuiVersion, *hash}));
  });
  server.get(api + "/versions", [options](const ApiRequest& request, httplib::Response& response) {
    const auto hash = hashOrAnswer(options, response);
    if (!hash) return;
    const auto settings = settingsOrAnswer(request, response);
    if (!settings) return;
    // Both queries are started before the first get(), so the wait is about that of the slower
    // sibling and not the sum of both. Joining the first before starting the second would lose
    // this.
    auto agent = query(siblingClient(request.context, *settings, "qas"), "/service_info");
    auto updater = query(siblingClient(request.context, *settings, "qu"), "/service_info");
    ApiVersions versions;
    versions.qas = versionOf(agent.get());
    versions.qu = versionOf(updater.get());
    // This service's own entry comes from the hash computed above, without a request to itself.
    versions.qg = Clients::ApiVersion{kGuiVersion, *hash};
    answerJson(response, 200, encode(versions));
  });
  // The token stays here: the browser learns only whether it is non-empty, as is_authorized. The
  // values are given by position and must follow the member order of ApiInfo.
  server.get(api + "/info", [](const ApiRequest& request, httplib::Response& response) {
    const auto settings = settingsOrAnswer(request, response);
    if (settings)
      answerJson(response, 200,
                 encode(ApiInfo{settings->installationId, settings->hardwareId, settings->client.login,
                                !settings->client.token.empty()}));
  });
}

// The group takes neither "/" nor ".", so "/tasks/qas" yields "qas" and "/tasks/qas.json" does not
// match this pattern. askNamedSibling relies on the group being the first one.
void mountTaskRoutes(Server::ApiServer& server) {
  server.get(std::string(kApi) + "/tasks/([^/.]+)", getTasks);
  // A GET that changes something: it is absent from the read-only list in remote_access.cpp, so a
  // remote peer without a password set is refused.
  server.get(std::string(kApi) + "/task_cancel/([^/.]+)", cancelTask);
}

void mountServiceInfoRoute(Server::ApiServer& server, const GuiApiOptions& options) {
  server.get(std::string(kApi) + "/get_srvs_infos", [options](const ApiRequest& request, httplib::Response& response) {
    const auto hash = hashOrAnswer(options, response);
    if (!hash) return;
    const auto settings = settingsOrAnswer(request, response);
    if (!settings) return;
    // Started together and joined below, as for "/versions"; the keys are fixed, so no "invalid
    // service" answer is needed.
    auto agent = query(siblingClient(request.context, *settings, "qas"), "/get_srv_info");
    auto updater = query(siblingClient(request.context, *settings, "qu"), "/get_srv_info");
    ServiceInformations infos;
    infos.qas = informationOf(agent.get());
    infos.qu = informationOf(updater.get());
    // Nothing in this service sets an error status of its own.
    infos.qg = Clients::ServiceInformation{kGuiVersion, *hash, "", "", false};
    answerJson(response, 200, encode(infos));
  });
}

}  // namespace Trevo::Gui
