// The service context: a cancellable context that a Trevo service builds at
// start, carrying six named values ("service_type", "storage",
// "settings_file", "data_dir", "logs_dir", "settings_change_notify"). The
// local API attaches it to every request; the shared routines read what
// they need from it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "services/platform/context.h"
#include "trevo/pkg/settings/settings.h"
#include "trevo/pkg/tasks/storage.h"

namespace Trevo::Service {

// Tells the process's listeners and the sibling services that the settings
// file changed; answers the first sibling's error.
using SettingsChangeNotify =
    std::function<Plix10::Services::Error(const Settings::Settings&, const Plix10::Services::Context&)>;

struct ServiceValues {
  std::string serviceType;
  std::shared_ptr<Tasks::Storage> storage;
  std::string settingsFile;  // empty: the default settings file
  std::filesystem::path dataDir;
  std::filesystem::path logsDir;
  SettingsChangeNotify settingsChangeNotify;
};

// A cancellable child of parent carrying the values.
Plix10::Services::Context newServiceContext(const Plix10::Services::Context& parent, ServiceValues values);
// The values the context carries; empty when it carries none.
std::shared_ptr<const ServiceValues> serviceValues(const Plix10::Services::Context& context);
// The settings file named by the context ("" when it names none).
std::string settingsFileOf(const Plix10::Services::Context& context);

}  // namespace Trevo::Service
