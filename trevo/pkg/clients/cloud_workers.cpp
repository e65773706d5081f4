#include "trevo/pkg/clients/cloud_workers.h"

#include <cctype>
#include <thread>

#include "services/platform/json_writer.h"
#include "trevo/pkg/clients/local_api_records.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/settings/settings_file.h"
#include "trevo/pkg/shell/service_status.h"

namespace Trevo::Clients {
using Plix10::Services::Context;
using Plix10::Services::errorText;
using Plix10::Services::JsonWriter;

namespace {

constexpr auto kResultsPeriod = std::chrono::seconds(5);

// Runs a worker's body in a thread counted in the group; a fault inside is
// logged and ends only that worker.
void startWorker(WaitGroup group, const char* name, std::function<void()> body) {
  group.add();
  std::thread([group, name, body = std::move(body)]() mutable {
    try {
      body();
    } catch (const Plix10::Services::Fault& fault) {
      Log::error(std::string(name) + ": " + fault.text() + ":" + fault.stack());
    } catch (const std::exception& fault) {
      Log::error(std::string(name) + ": " + fault.what());
    }
    group.done();
  }).detach();
}

std::shared_ptr<Tasks::Storage> storageOf(const Context& context) {
  const auto values = Service::serviceValues(context);
  return values ? values->storage : nullptr;
}

// Every record the exchange sends opens with the installation's two ids.
JsonWriter& beginInstallationRecord(JsonWriter& out, const Settings::Settings& settings) {
  return out.beginObject().key("uuid").value(settings.installationId).key("hard_id").value(settings.hardwareId);
}

}  // namespace

std::string queryEscape(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void queryTasksOnce(const Context& cloud, CloudApi& api, const std::string& path, const ExchangeSetup& setup) {
  const auto storage = storageOf(cloud);
  auto settings = Settings::GetSettings(Service::settingsFileOf(cloud));
  if (!settings || !storage) {
    Log::error("Ошибка получения заданий: " +
               (settings ? std::string("нет хранилища заданий") : errorText(settings.error())));
    return;
  }
  auto last = storage->GetLastTaskServerID();
  if (!last) {
    Log::error("Ошибка получения заданий: " + errorText(last.error()));
    return;
  }
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(setup.cloud.time->now().time_since_epoch()).count();
  const std::string query = path + "?uuid=" + queryEscape(settings->installationId) +
                            "&hard_id=" + queryEscape(settings->hardwareId) + "&timestamp=" + std::to_string(seconds) +
                            "&ack_task_id=" + std::to_string(*last);
  auto answer = api.Get(cloud, query);
  if (answer.error) {
    if (cloud.done()) return;
    Shell::serviceInfoErrors().setCloudConnectionErr(errorText(answer.error));
    Log::error("Ошибка получения заданий из облака - " + errorText(answer.error));
    return;
  }
  Shell::serviceInfoErrors().setCloudConnectionErr({});
  auto transaction = Tasks::decodeTransaction(answer.body);
  if (!transaction) {
    // Nothing is stored and the id does not move: the cloud sends the
    // same transaction again.
    Log::error("Ошибка разбора заданий из облака - " + errorText(transaction.error()));
    return;
  }
  if (transaction->transactionId == 0 || transaction->taskCount() == 0) return;
  if (auto error = storage->AddTransaction(*transaction)) {
    Log::error("Ошибка сохранения транзакции " + std::to_string(transaction->transactionId) + " - " + errorText(error));
    return;
  }
  Log::info("Получена транзакция №" + std::to_string(transaction->transactionId) + " (" +
            std::to_string(transaction->taskCount()) + " заданий)");
}

void sendResultsOnce(const Context& cloud, CloudApi& api, const std::string& path, const ExchangeSetup& setup) {
  const auto storage = storageOf(cloud);
  if (!storage) return;
  auto results = storage->GetUnsentResults(setup.resultsPerRequest);
  if (!results) {
    Log::error("Ошибка чтения результатов заданий - " + errorText(results.error()));
    return;
  }
  if (results->empty()) return;
  auto settings = Settings::GetSettings(Service::settingsFileOf(cloud));
  if (!settings) {
    Log::error("Ошибка отправки результатов заданий - " + errorText(settings.error()));
    return;
  }
  JsonWriter out;
  beginInstallationRecord(out, *settings).key("results").beginArray();
  std::vector<int64_t> rows;
  for (const auto& result : *results) {
    out.beginObject();
    out.key("task_id").value(static_cast<long long>(result.taskId));
    out.key("transaction_id").value(static_cast<long long>(result.transactionId));
    out.key("status").value(result.status);
    out.key("code").value(result.code);
    out.key("description").value(result.description);
    out.key("data");
    writeJsonValue(out, result.data);
    out.key("finished_time").value(result.finishedTime.text());
    out.endObject();
    rows.push_back(result.rowId);
  }
  out.endArray().endObject();
  auto answer = api.Post(cloud, path, out.text());
  if (answer.error) {
    if (!cloud.done()) Log::error("Ошибка отправки результатов заданий - " + errorText(answer.error));
    return;
  }
  if (auto error = storage->MarkResultsSent(rows))
    Log::error("Ошибка отметки отправленных результатов - " + errorText(error));
}

bool sendStatOnce(const Context& cloud, CloudApi& api, const std::string& path, const ExchangeSetup& setup) {
  auto settings = Settings::GetSettings(Service::settingsFileOf(cloud));
  if (!settings) {
    Log::error("Ошибка отправки статистики - " + errorText(settings.error()));
    return false;
  }
  const auto values = Service::serviceValues(cloud);
  JsonWriter out;
  beginInstallationRecord(out, *settings)
      .key("service_type")
      .value(values ? values->serviceType : std::string())
      .key("service_version")
      .value(setup.serviceVersion)
      .key("executable_hash")
      .value(setup.executableHash)
      .endObject();
  auto answer = api.Post(cloud, path, out.text());
  if (answer.error) {
    if (!cloud.done()) Log::error("Ошибка отправки статистики - " + errorText(answer.error));
    return false;
  }
  return true;
}

void QueryTasks(WaitGroup group, const Context& cloud, const std::string& path, ExchangeSetup setup) {
  startWorker(group, "QueryTasks", [cloud, path, setup] {
    const auto api = std::make_unique<CloudApi>(Service::settingsFileOf(cloud), true, setup.cloud);
    while (!cloud.done()) {
      queryTasksOnce(cloud, *api, path, setup);
      // The period is read again every round: a settings change counts
      // from the next wait on.
      int period = 60;
      if (auto settings = Settings::GetSettings(Service::settingsFileOf(cloud))) period = settings->queryTasksTimeout;
      if (!setup.cloud.time->sleep(std::chrono::seconds(std::max(period, 1)), cloud)) break;
    }
  });
}

void SendTasksResults(WaitGroup group, const Context& cloud, const std::string& path, ExchangeSetup setup) {
  startWorker(group, "SendTasksResults", [cloud, path, setup] {
    const auto api = std::make_unique<CloudApi>(Service::settingsFileOf(cloud), true, setup.cloud);
    while (setup.cloud.time->sleep(kResultsPeriod, cloud)) sendResultsOnce(cloud, *api, path, setup);
  });
}

void SendStat(WaitGroup group, const Context& cloud, const std::string& path, ExchangeSetup setup) {
  startWorker(group, "SendStat", [cloud, path, setup] {
    const auto api = std::make_unique<CloudApi>(Service::settingsFileOf(cloud), true, setup.cloud);
    sendStatOnce(cloud, *api, path, setup);
  });
}

}  // namespace Trevo::Clients
