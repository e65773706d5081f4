/*
 * Gives the request handlers their common steps: reading settings with the failure already
 * answered, choosing the client for a sibling service, rebuilding a query string and announcing
 * saved settings. No state is kept here between calls. A handler that gets no settings must return
 * at once, because its response is already filled.
 */
#include "trevo/cmd/gui/api/api_support.h"

#include <cctype>

#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/settings/settings_file.h"

namespace Trevo::Gui {
using Plix10::Services::errorText;

namespace {

// Goes through unsigned bytes, so that a UTF-8 byte above 127 still gives an index from 0 to 15
// into the digits: "a b&c" becomes "a+b%26c".
std::string queryEscaped(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

}  // namespace

std::optional<Settings::Settings> settingsOrAnswer(const Server::ApiRequest& request, httplib::Response& response) {
  auto settings = Settings::GetSettings(Service::settingsFileOf(request.context));
  if (!settings) {
    Server::answerError(response, 500, errorText(settings.error()));
    return std::nullopt;
  }
  return std::move(*settings);
}

// Makes a new client on each call, owned by the caller, who must check for null first.
std::unique_ptr<Clients::LocalApiClient> siblingClient(const Plix10::Services::Context& context,
                                                       const Settings::Settings& settings, const std::string& key) {
  if (key == "qu") return Clients::NewUpdaterRestClient(context, settings.updater.restPort);
  if (key == "qas") return Clients::NewAgentRestClient(context, settings.agent.restPort);
  return nullptr;
}

std::string encodedQuery(const httplib::Request& request) {
  // The parameters are a multimap: sorted by name, values in their order.
  std::string query;
  for (const auto& [name, value] : request.params) {
    if (!query.empty()) query += '&';
    // A parameter without a value keeps its equals sign: "flag" becomes "flag=".
    query += queryEscaped(name) + "=" + queryEscaped(value);
  }
  return query;
}

// Runs on the caller's thread, so a handler that answers afterwards waits for the notifier.
void notifySettingsChanged(const Plix10::Services::Context& context, const Settings::Settings& settings) {
  const auto values = Service::serviceValues(context);
  if (!values || !values->settingsChangeNotify) return;
  if (auto error = values->settingsChangeNotify(settings, context); error && Log::enabled(Log::Level::Error))
    Log::error("Ошибка при оповещении сервисов об изменении настроек - " + errorText(error));
}

}  // namespace Trevo::Gui
