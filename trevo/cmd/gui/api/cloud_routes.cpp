/*
 * Handles the cloud address and login kept in the settings, and tests whether a cloud server can
 * be reached. A request that changes settings runs in a fixed order: decode its body if it needs
 * one, ask the cloud if it is a login, change the settings inside an UpdateSettings callback, then
 * tell the sibling services what was saved. Address and credentials belong together, so changing
 * the address also drops or replaces the credentials. Reachability results travel in the body with
 * status 200, while bad input and settings failures get an error status.
 */
#include <thread>

#include "trevo/cmd/gui/api/api_routes.h"
#include "trevo/cmd/gui/api/api_support.h"
#include "trevo/cmd/gui/api/body_decoding.h"
#include "trevo/cmd/gui/api/gui_records.h"
#include "trevo/cmd/gui/api/server_address.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/settings/settings_file.h"

namespace Trevo::Gui {
using Plix10::Services::Error;
using Plix10::Services::errorText;
using Plix10::Services::newError;
using Server::answerError;
using Server::answerJson;
using Server::ApiRequest;

namespace {

const std::string kApi = "/api/v1";

void answerLogin(httplib::Response& response, int status, const std::string& result, const std::string& text) {
  answerJson(response, status, encode(LoginResult{result, text}));
}

// Decodes the body's text members; false when it answered the error.
bool decodeTexts(const ApiRequest& request, std::initializer_list<std::pair<const char*, std::string*>> members,
                 Error& error) {
  auto body = decodeBody(request.http.get_header_value("Content-Type"), request.http.body);
  // The error is only handed back, not answered here, because login reports failures in a
  // different record from the other routes.
  if (!body) {
    error = body.error();
    return false;
  }
  // Stops at the first member of a wrong kind; members earlier in the list are already filled by
  // then.
  for (const auto& [name, into] : members)
    if ((error = readText(*body, name, *into))) return false;
  return true;
}

// Once the settings and the body are read, the answer has status 200 whatever the server did, and
// the outcome is in the result record.
void checkServerConnection(const ApiRequest& request, httplib::Response& response, const GuiApiOptions& options) {
  const auto settings = settingsOrAnswer(request, response);
  if (!settings) return;
  std::string url;
  Error error;
  if (!decodeTexts(request, {{"url", &url}}, error)) {
    answerError(response, 400, errorText(error));
    return;
  }
  auto cloud = Clients::NewCloudApi(request.context, options.cloud);
  ApiPingResult result{"ok", ""};
  // The stored credentials go only to the server they belong to; another
  // server is only asked whether it speaks the cloud API.
  if (sameServer(url, settings->serverUrl)) {
    if (auto token = cloud->LoginAt(request.context, url, settings->client.login, settings->client.password); !token)
      result = {"error", errorText(token.error())};
  } else if (auto status = cloud->ProbeAuth(request.context, url); !status) {
    // No status at all came back, so the error text is reported instead of a code.
    result = {"error", errorText(status.error())};
  } else if (*status != 200 && *status != 400 && *status != 401) {
    // A 400 or 401 still shows that the server understood an authorization request, so it passes
    // like 200; a 404 gives "error while auth (status code = 404)".
    result = {"error", "error while auth (status code = " + std::to_string(*status) + ")"};
  }
  answerJson(response, 200, encode(result));
}

// The settings are read just to answer 500 when they cannot be. A transport error is looked at
// before the status, which means nothing without an answer; statuses below 400 count as reachable,
// while 401 gives "invalid http status code (401)".
void serverPing(const ApiRequest& request, httplib::Response& response, const GuiApiOptions& options) {
  if (!settingsOrAnswer(request, response)) return;
  const auto answer =
      Clients::NewCloudApiNoRetry(request.context, options.cloud)->Get(request.context, "/user/check_token");
  ApiPingResult result{"ok", ""};
  if (answer.error)
    result = {"error", errorText(answer.error)};
  else if (answer.status >= 400)
    result = {"error", "invalid http status code (" + std::to_string(answer.status) + ")"};
  answerJson(response, 200, encode(result));
}

void setConfig(const ApiRequest& request, httplib::Response& response) {
  std::string serverUrl;
  Error error;
  if (!decodeTexts(request, {{"server_url", &serverUrl}}, error)) {
    answerError(response, 400, errorText(error));
    return;
  }
  // A read failure is answered here, before any change is tried.
  if (!settingsOrAnswer(request, response)) return;
  auto written = Settings::UpdateSettings(Service::settingsFileOf(request.context), [&](Settings::Settings& s) {
    // Credentials stored for one server never go to another: a new
    // server means a new login.
    if (!sameServer(serverUrl, s.serverUrl)) s.client = {};
    // Must come after the comparison above: once the address is overwritten, the old and new
    // servers can no longer be told apart.
    s.serverUrl = serverUrl;
    return Error();
  });
  if (!written) {
    answerError(response, 500, errorText(written.error()));
    return;
  }
  // Passes on the settings as written, not those read earlier, so the services see the new address
  // and any cleared credentials.
  notifySettingsChanged(request.context, *written);
  answerJson(response, 200, Clients::encode(Clients::ApiError{}));
}

// The cloud checks the credentials before the settings are touched, so a refused login leaves the
// stored address and account as they were. Failures are 400 for the body, 401 for the cloud and
// 500 for the settings, all in the login record.
void login(const ApiRequest& request, httplib::Response& response, const GuiApiOptions& options) {
  std::string user, password, serverUrl;
  Error error;
  if (!decodeTexts(request, {{"login", &user}, {"password", &password}, {"server_url", &serverUrl}}, error)) {
    answerLogin(response, 400, "failed", errorText(error));
    return;
  }
  auto settings = Settings::GetSettings(Service::settingsFileOf(request.context));
  if (!settings) {
    answerLogin(response, 500, "failed", errorText(settings.error()));
    return;
  }
  std::string server = trimServerAddress(serverUrl);
  // An address that is empty after trimming means the stored server.
  if (server.empty()) server = settings->serverUrl;
  auto token = Clients::NewCloudApi(request.context, options.cloud)->LoginAt(request.context, server, user, password);
  if (!token) {
    answerLogin(response, 401, "failed", errorText(token.error()));
    return;
  }
  bool unchanged = false;
  auto written = Settings::UpdateSettings(Service::settingsFileOf(request.context), [&](Settings::Settings& s) {
    const Settings::ClientSettings client{*token, user, password};
    // All four values must match for the login to count as unchanged. The same user and password
    // with a new token are still saved and announced.
    if (s.serverUrl == server && s.client.token == client.token && s.client.login == client.login &&
        s.client.password == client.password) {
      // The callback backs out by returning an error, and the flag tells this case from a real
      // failure.
      unchanged = true;
      return newError("unchanged");
    }
    s.serverUrl = server;
    s.client = client;
    return Error();
  });
  // Must be checked before the result: an unchanged login also comes back as an error and would
  // otherwise be answered 500. The siblings are not notified, as they have nothing new to learn.
  if (unchanged) {
    answerLogin(response, 200, "ok", "");
    return;
  }
  if (!written) {
    answerLogin(response, 500, "no_server", errorText(written.error()));
    return;
  }
  answerLogin(response, 200, "ok", "");
  // The siblings hear of the login after the answer has gone.
  std::thread([context = request.context, saved = *written] {
    // Works on the thread's own copies of the context and settings, since the handler's locals and
    // the request may be gone by now. The login answer does not wait for the notifier.
    const auto values = Service::serviceValues(context);
    if (values && values->settingsChangeNotify) values->settingsChangeNotify(saved, context);
  }).detach();
}

// Clears the stored credentials without asking the cloud. The server address stays, so a later
// login that names no server goes to the same one.
void logout(const ApiRequest& request, httplib::Response& response) {
  if (!settingsOrAnswer(request, response)) return;
  auto written = Settings::UpdateSettings(Service::settingsFileOf(request.context), [](Settings::Settings& s) {
    s.client = {};
    return Error();
  });
  if (!written) {
    answerError(response, 500, errorText(written.error()));
    return;
  }
  notifySettingsChanged(request.context, *written);
  answerLogin(response, 200, "ok", "");
}

}  // namespace

void mountConfigRoutes(Server::ApiServer& server) {
  server.get(kApi + "/config", [](const ApiRequest& request, httplib::Response& response) {
    // When there are no settings the 500 is already in the response, so nothing more is written.
    if (const auto settings = settingsOrAnswer(request, response))
      answerJson(response, 200, encode(ApiConfig{settings->serverUrl, Settings::defaultServerUrl()}));
  });
  server.post(kApi + "/config", setConfig);
}

void mountConnectionRoutes(Server::ApiServer& server, const GuiApiOptions& options) {
  // The options are captured by copy because the handler runs long after this function has
  // returned.
  server.post(kApi + "/check_server_connection", [options](const ApiRequest& request, httplib::Response& response) {
    checkServerConnection(request, response, options);
  });
  server.post(kApi + "/server_ping", [options](const ApiRequest& request, httplib::Response& response) {
    serverPing(request, response, options);
  });
}

void mountLoginRoutes(Server::ApiServer& server, const GuiApiOptions& options) {
  server.post(kApi + "/login",
              [options](const ApiRequest& request, httplib::Response& response) { login(request, response, options); });
  server.post(kApi + "/logout", logout);
}

}  // namespace Trevo::Gui
