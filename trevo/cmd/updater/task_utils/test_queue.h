// For the update service's tests: a real task queue in a test folder and a
// service context carrying it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "services/platform/time_source.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/storage/sqlite_storage.h"

namespace Trevo::Updater::Testing {

inline void openTestQueue(const std::filesystem::path& folder, std::shared_ptr<Storage::Sqlite3>& storage,
                          Plix10::Services::Context& context, const std::string& settingsFile = "",
                          std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime()) {
  storage = Storage::NewSqlite3(folder / "updater_db.sqlite3", std::move(time));
  Service::ServiceValues values;
  values.serviceType = "updater";
  values.storage = storage;
  values.settingsFile = settingsFile;
  context = Service::newServiceContext(Plix10::Services::Context(), values);
}

}  // namespace Trevo::Updater::Testing
