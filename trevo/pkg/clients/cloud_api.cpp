/*
 * Logs in to the cloud and sends requests that carry the resulting token. Get and Post go through
 * authorised, which takes the cloud mutex, reads the settings, sends with the stored token and, on
 * a 401, calls Login and sends once more. Login wraps LoginAt and can write the new token back to
 * the settings file; LoginAt and ProbeAuth share postAuth. Failures come back as error values,
 * except unreadable settings in Get and Post, which throw a Fault.
 */
#include "trevo/pkg/clients/cloud_api.h"

#include <thread>

#include "services/platform/go_format.h"
#include "services/platform/json_reader.h"
#include "services/platform/json_writer.h"
#include "services/platform/secure_address.h"
#include "trevo/pkg/clients/rest_client.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/settings/settings_file.h"
#include "trevo/pkg/shell/service_status.h"

namespace Trevo::Clients {
using Plix10::Services::Context;
using Plix10::Services::Error;
using Plix10::Services::errorText;
using Plix10::Services::Fault;
using Plix10::Services::HttpRequest;
using Plix10::Services::newError;
using Plix10::Services::Result;
using Plix10::Services::RetryPolicy;

namespace {

const char* const kJson = "application/json; charset=utf-8";

// With retry set, attempts is the first try plus the retries; without it one repeat after a second
// remains. With retries = 10 there are up to 11 attempts, and the waits double from 1 s to 64 s,
// after which the 120 s cap applies because 128 would pass it.
RetryPolicy cloudPolicy(bool retry, int retries, std::chrono::seconds longest) {
  RetryPolicy policy;
  policy.attempts = retry ? retries + 1 : 2;
  policy.firstWait = std::chrono::seconds(1);
  policy.maxWait = retry ? longest : std::chrono::seconds(1);
  policy.growth = RetryPolicy::Growth::Doubling;
  retryTransportAndServerErrors(policy);
  return policy;
}

// The login's password and the token go to the cloud server: never over
// plain HTTP to another machine.
const char* const kCloudPurpose = "облачный сервер (server_url)";

std::string cloudBase(const Settings::Settings& settings) {
  // An address without a scheme is an HTTPS one, as the settings reader
  // reads it.
  std::string base = Settings::withScheme(settings.serverUrl);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/api/v1";
}

Settings::Settings settingsOrFault(const std::string& file) {
  auto settings = Settings::GetSettings(file);
  if (!settings) throw Fault(errorText(settings.error()));
  return std::move(*settings);
}

}  // namespace

RetryPolicy CloudApi::loginPolicy(bool retry) { return cloudPolicy(retry, 3, std::chrono::seconds(30)); }

RetryPolicy CloudApi::requestPolicy(bool retry) { return cloudPolicy(retry, 10, std::chrono::seconds(120)); }

// Logins and requests need separate clients because their retry policies differ: up to 4 attempts
// against 11 when retry is set. The body reads options_, since the options parameter has already
// been moved from.
CloudApi::CloudApi(std::string settingsFile, bool retry, CloudApiOptions options)
    : settingsFile_(std::move(settingsFile)), retry_(retry), options_(std::move(options)) {
  Plix10::Services::HttpClientOptions http;
  http.caFile = options_.caFile;
  // checkCloudAddress sees just the first address. A 307 answer would have the login body sent
  // again to wherever Location points, so redirect targets are held to the same rule here.
  http.checkRedirect = Plix10::Services::secureRedirects(kCloudPurpose);
  loginHttp_ =
      std::make_unique<Plix10::Services::HttpClient>(http, loginPolicy(retry_), options_.time, options_.random);
  requestHttp_ =
      std::make_unique<Plix10::Services::HttpClient>(http, requestPolicy(retry_), options_.time, options_.random);
}

// The address comes from base and ids supplies the installation and hardware ids, so a login can
// be tried at a server other than the one in the settings.
Result<Plix10::Services::HttpResponse> CloudApi::postAuth(const Context& context, const std::string& base,
                                                          const std::string& login, const std::string& password,
                                                          const Settings::Settings& ids) {
  Plix10::Services::JsonWriter body;
  body.beginObject()
      .key("login")
      .value(login)
      .key("password")
      .value(password)
      .key("uuid")
      .value(ids.installationId)
      .key("hard_id")
      .value(ids.hardwareId)
      .endObject();
  // Checked here so that LoginAt and ProbeAuth both pass it before anything is sent.
  if (auto insecure = checkCloudAddress(base)) return insecure;
  HttpRequest request;
  request.method = "POST";
  request.url = base + "/user/auth";
  request.headers = {{"Content-Type", kJson}};
  request.body = body.text();
  return loginHttp_->send(context, request);
}

// An HTTP status of any value, 401 included, is a successful probe; an error means that the
// address was refused or the exchange failed.
Result<int> CloudApi::ProbeAuth(const Context& context, const std::string& serverUrl) {
  // No login, password, installation id or hardware id leaves for a
  // server the user has not logged in to.
  Settings::Settings probe;
  probe.serverUrl = serverUrl;
  auto response = postAuth(context, cloudBase(probe), "", "", probe);
  if (!response) return response.error();
  return response->status;
}

// Without store, or when the login fails, the settings are not written. With store, a failed write
// returns its error in place of the token.
Result<std::string> CloudApi::Login(const Context& context, const std::string& login, const std::string& password,
                                    bool store) {
  auto settings = Settings::GetSettings(settingsFile_);
  if (!settings) return settings.error();
  auto token = LoginAt(context, settings->serverUrl, login, password);
  if (!token || !store) return token;
  auto written = Settings::UpdateSettings(settingsFile_, [&](Settings::Settings& s) {
    s.client.token = *token;
    s.client.login = login;
    s.client.password = password;
    return Error();
  });
  if (!written) return written.error();
  const auto values = Service::serviceValues(context);
  if (values && values->settingsChangeNotify) {
    // authorised calls Login while holding the cloud mutex, so the notifier gets its own thread
    // instead of running under that lock. The detached thread may outlive this call and the
    // CloudApi object, hence the captures by value and no use of members.
    std::thread([notify = values->settingsChangeNotify, saved = *written, context] {
      if (auto error = notify(saved, context))
        Log::error("Ошибка при оповещении сервисов об изменении настроек - " + errorText(error));
    }).detach();
  }
  return token;
}

Result<std::string> CloudApi::LoginAt(const Context& context, const std::string& serverUrl, const std::string& login,
                                      const std::string& password) {
  auto settings = Settings::GetSettings(settingsFile_);
  if (!settings) return settings.error();
  // The password, the body and the token never reach the log; the login
  // is the browser's text.
  Log::info("Авторизация в облаке: логин " + Plix10::Services::goEscape(login) + ", uuid " + settings->installationId +
            ", hard_id " + settings->hardwareId);
  Settings::Settings target;
  target.serverUrl = serverUrl;
  auto response = postAuth(context, cloudBase(target), login, password, *settings);
  if (!response) return response.error();
  if (response->status == 401) return newError("введен неверный логин или пароль");
  if (response->status != 200)
    return newError("error while auth (status code = " + std::to_string(response->status) + ")");
  auto answer = Plix10::Services::parseJsonStrict(response->body);
  if (!answer) return answer.error();
  // The object test comes first, so the token is looked up in an object only; an array, null or a
  // numeric token ends in this error.
  if (!answer->isObject() || !(*answer)["token"].isString()) return newError("json: the auth answer carries no token");
  return (*answer)["token"].asString();
}

// A status of 0 means that there is no HTTP answer to report; otherwise it is the cloud's status,
// even when error is set.
CloudAnswer CloudApi::authorised(const Context& context, const std::string& method, const std::string& endpoint,
                                 const std::string& body) {
  // Held through both sends, their retry waits and the login between them, so one caller's token
  // renewal ends before the next caller reads the settings. Login must therefore not lock this
  // mutex itself.
  std::lock_guard cloud(Shell::CloudMutex());
  const auto settings = settingsOrFault(settingsFile_);
  if (auto insecure = checkCloudAddress(settings.serverUrl)) return {{}, 0, insecure};
  auto send = [&](const std::string& token) {
    HttpRequest request;
    request.method = method;
    request.url = cloudBase(settings) + endpoint;
    request.headers = {{"Authorization", "JWT " + token}};
    if (method != "GET") request.headers.emplace_back("Content-Type", kJson);
    request.body = body;
    return requestHttp_->send(context, request);
  };
  auto response = send(settings.client.token);
  if (!response) return {{}, 0, response.error()};
  // One renewal per call: a second 401, now with the new token, ends in "unauthorized" instead of
  // another login.
  if (response->status == 401) {
    auto token = Login(context, settings.client.login, settings.client.password, true);
    // The first answer's body and its 401 stay in the result, beside the login's own error.
    if (!token) return {response->body, response->status, token.error()};
    response = send(*token);
    if (!response) return {{}, 0, response.error()};
    if (response->status == 401) return {response->body, response->status, newError("unauthorized")};
  }
  if (response->status >= 400)
    return {response->body, response->status,
            newError("invalid http status code (" + std::to_string(response->status) + ")")};
  return {std::move(response->body), response->status, nullptr};
}

CloudAnswer CloudApi::Get(const Context& context, const std::string& endpoint) {
  return authorised(context, "GET", endpoint, {});
}

CloudAnswer CloudApi::Post(const Context& context, const std::string& endpoint, const std::string& body) {
  return authorised(context, "POST", endpoint, body);
}

Error checkCloudAddress(const std::string& serverUrl) {
  // An address without a scheme is an HTTPS one, as the settings reader
  // reads it.
  return Plix10::Services::checkSecureAddress(Settings::withScheme(serverUrl), kCloudPurpose);
}

void logRefusedCloudAddress(const std::string& serverUrl) {
  if (auto insecure = checkCloudAddress(serverUrl)) Log::error("Обмен с облаком невозможен: " + errorText(insecure));
}

std::unique_ptr<CloudApi> NewCloudApi(const Context& serviceContext, CloudApiOptions options) {
  return std::make_unique<CloudApi>(Service::settingsFileOf(serviceContext), true, std::move(options));
}

// Without retry there are still up to two attempts, one second apart, as cloudPolicy sets.
std::unique_ptr<CloudApi> NewCloudApiNoRetry(const Context& serviceContext, CloudApiOptions options) {
  return std::make_unique<CloudApi>(Service::settingsFileOf(serviceContext), false, std::move(options));
}

}  // namespace Trevo::Clients
