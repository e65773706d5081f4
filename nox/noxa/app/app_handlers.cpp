// Sessions and application records of the business applications.
#include <set>

#include "nox/noxa/app/log_error.h"
#include "nox/noxa/app/service_app.h"
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/helpers/masking.h"
#include "services/platform/json_reader.h"
#include "services/platform/json_writer.h"

namespace Nox::App {

using Plix10::Services::Error;
using Plix10::Services::Result;
namespace Topics = Bus::Topics;

namespace {

// The index bucket keeps an application's ID as a JSON string, so a1 is stored with its quotes.
// handleGetAppByAppID parses it back and expects exactly that type.
std::string jsonText(const std::string& text) {
  std::string out;
  Plix10::Services::appendJsonString(out, text);
  return out;
}

// A session's key is its token: a storage error names the key it failed on,
// so the token is masked out of the error's text before it reaches the log.
void logSessionError(Logging::Entry entry, const char* format, const Plix10::Services::Error& error,
                     const std::string& token) {
  // Leaving early spares the text and the masking when the line would not be written.
  if (!entry.enabled()) return;
  std::string text = Plix10::Services::errorText(error);
  // An empty token would be found at every position, so there is nothing to replace in that case.
  if (!token.empty()) {
    const std::string masked = Helpers::MaskSecret(token);
    // The search goes on behind the inserted mask, not at its start. Otherwise a mask that itself
    // contains the token would be replaced again without end.
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + masked.size()))
      text.replace(at, token.size(), masked);
  }
  entry.msgf(format, text.c_str());
}

}  // namespace

// Both ways to a session, handleAddSession and handleAddApp, write through here, so they share the
// key and the lifetime of 1800 seconds, half an hour.
Error ServiceApp::writeSession(const Bus::Session& session) {
  return st_->Put({kSessionsBucket, session.SID}, Bus::toJson(session), kSessionTimeToLive, false);
}

void ServiceApp::handleGetSession(const Bus::IDRequest& request) {
  auto stored = st_->Get({kSessionsBucket, request.ID}, false);
  // A failed read and a failed decoding end in the same Result, so one branch below handles both.
  Result<Bus::Session> session = stored ? Bus::sessionFromJson(*stored) : Result<Bus::Session>(stored.error());
  if (!session) {
    logSessionError(log_->Error(), "Не удалось получить сессию %s", session.error(), request.ID);
    // The requester gets an answer on failure too: a session with default fields stands for not
    // found or not readable.
    eb_->Publish(Topics::kSessionResponse, Bus::Session{});
    return;
  }
  log_->Info().msg("Сессия успешно получена");
  eb_->Publish(Topics::kSessionResponse, std::move(*session));
}

void ServiceApp::handleAddSession(const Bus::Session& session) {
  if (auto error = writeSession(session)) {
    logSessionError(log_->Error(), "Не удалось сохранить сессию %s", error, session.SID);
    eb_->Publish(Topics::kWriteDone, false);
    return;
  }
  log_->Info().msg("Сессия успешно добавлена/обновлена");
  eb_->Publish(Topics::kWriteDone, true);
}

// Nothing is published on either path, so the outcome of a deletion shows only in the log.
void ServiceApp::handleDeleteSession(const Bus::IDRequest& request) {
  if (auto error = st_->Delete({kSessionsBucket, request.ID})) {
    logSessionError(log_->Error(), "Не удалось удалить сессию %s", error, request.ID);
    return;
  }
  log_->Info().msg("Сессия успешно удалена");
}

// Failures are logged here before they are returned, so the handlers that call this only choose
// what to publish.
Result<Bus::BusinessApp> ServiceApp::GetApp(const std::string& id) {
  auto stored = st_->Get({kAppsBucket, id}, false);
  auto app = stored ? Bus::businessAppFromJson(*stored) : Result<Bus::BusinessApp>(stored.error());
  if (!app) {
    logError(log_->Error(), "Не удалось получить приложение %s", app.error());
    return app.error();
  }
  log_->Info().msg("Приложение успешно получено");
  return app;
}

void ServiceApp::handleGetApp(const Bus::IDRequest& request) {
  auto app = GetApp(request.ID);
  eb_->Publish(Topics::kAppResponse, app ? std::move(*app) : Bus::BusinessApp{});
}

// Looks up in two steps: the index bucket gives the record's ID for the requested AppUID, then
// GetApp reads the record under that ID. A failure in either step publishes an empty application,
// so each request gets one answer.
void ServiceApp::handleGetAppByAppID(const Bus::IDRequest& request) {
  auto stored = st_->Get({kAppsIndexBucket, request.ID}, false);
  Result<Json::Value> id = stored ? Plix10::Services::parseJsonStrict(*stored) : Result<Json::Value>(stored.error());
  // Valid JSON of another type, such as a number, becomes an error here, because asString below
  // would convert it instead of failing.
  if (id && !id->isString()) id = Plix10::Services::newError("json: cannot unmarshal into Go value of type string");
  if (!id) {
    logError(log_->Error(), "Не удалось получить приложение %s", id.error());
    eb_->Publish(Topics::kAppResponse, Bus::BusinessApp{});
    return;
  }
  auto app = GetApp(id->asString());
  eb_->Publish(Topics::kAppResponse, app ? std::move(*app) : Bus::BusinessApp{});
}

// Writes three entries in order: the record under its ID, the index from AppUID to ID, and the
// session under its SID. Each path publishes kWriteDone exactly once, and true only after all
// three were written.
void ServiceApp::handleAddApp(const Bus::BusinessApp& app) {
  if (auto error = st_->Put({kAppsBucket, app.ID}, Bus::toJson(app), {}, false)) {
    logError(log_->Error(), "Не удалось сохранить данные приложения %s", error);
    eb_->Publish(Topics::kWriteDone, false);
    return;
  }
  // The record is written before its index, so an index entry does not appear ahead of the record
  // it points to.
  if (auto error = st_->Put({kAppsIndexBucket, app.AppUID}, jsonText(app.ID), {}, false)) {
    logError(log_->Error(), "Не удалось сохранить данные приложения %s", error);
    // No record without its index: the record goes again.
    if (auto undo = st_->Delete({kAppsBucket, app.ID})) logError(log_->Error(), "Не удалось откатить запись %s", undo);
    eb_->Publish(Topics::kWriteDone, false);
    return;
  }
  log_->Info().msg("Данные приложения успешно сохранены/обновлены");
  // A failure here answers false, while the record and the index written above stay.
  if (auto error = writeSession({app.SID, app.ID, app.AppName, app.Version})) {
    logSessionError(log_->Error(), "Не удалось сохранить сессию %s", error, app.SID);
    eb_->Publish(Topics::kWriteDone, false);
    return;
  }
  log_->Info().msg("Сессия успешно добавлена/обновлена");
  eb_->Publish(Topics::kWriteDone, true);
}

// Joins two buckets: the sessions give the IDs of connected applications, and the application
// records are filtered by them and by Verify. Failing to read a bucket fails the call, while a
// single entry that cannot be decoded is logged and skipped.
Result<std::vector<Bus::BusinessApp>> ServiceApp::GetConnectedVerifiedApps() {
  auto sessions = st_->GetAllFromBucket(kSessionsBucket);
  if (sessions.error) {
    logError(log_->Error(), "Не удалось получить сессии: %s", sessions.error);
    return sessions.error;
  }
  // The set folds several sessions of one application into one ID: three sessions with the IDs a,
  // a and b give two entries.
  std::set<std::string> ids;
  for (const auto& [token, json] : sessions.values) {
    auto session = Bus::sessionFromJson(json);
    if (!session) {
      logError(log_->Error(), "Не удалось декодировать сессию: %s", session.error());
      continue;
    }
    if (!session->ID.empty()) ids.insert(session->ID);
  }
  // Without IDs no record could match, so the applications are not read at all.
  if (ids.empty()) {
    log_->Info().msg("Нет активных сессий");
    return std::vector<Bus::BusinessApp>{};
  }
  auto apps = st_->GetAllFromBucket(kAppsBucket);
  if (apps.error) {
    logError(log_->Error(), "Не удалось получить приложения: %s", apps.error);
    return apps.error;
  }
  std::vector<Bus::BusinessApp> connected;
  for (const auto& [id, json] : apps.values) {
    // The key is checked before decoding, so a broken record of an application that is not
    // connected is neither decoded nor logged.
    if (!ids.count(id)) continue;
    auto app = Bus::businessAppFromJson(json);
    if (!app) {
      if (auto entry = log_->Error(); entry.enabled())
        entry.msgf("Не удалось декодировать приложение %s: %s", id.c_str(), errorText(app.error()).c_str());
      continue;
    }
    // The record is moved out, so app must not be used after this line.
    if (app->Verify) connected.push_back(std::move(*app));
  }
  log_->Info().msgf("Найдено подключенных верифицированных приложений: %zu из %zu активных сессий", connected.size(),
                    ids.size());
  return connected;
}

void ServiceApp::handleGetConnectedVerifiedApps(const Bus::CommonRequest&) {
  auto apps = GetConnectedVerifiedApps();
  if (!apps) {
    log_->Error().err(apps.error()).msg("Ошибка получения списка подключенных верифицированных приложений");
    // An empty list answers a failure as well, so the requester cannot tell it from no connected
    // applications; the log can.
    eb_->Publish(Topics::kConnectedVerifiedResponse, std::vector<Bus::BusinessApp>{});
    return;
  }
  eb_->Publish(Topics::kConnectedVerifiedResponse, std::move(*apps));
}

}  // namespace Nox::App
