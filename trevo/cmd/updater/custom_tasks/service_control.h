// The tasks that stop, start and restart a sibling service (the agent or
// the web-GUI service) around an installation, by running the sibling's
// program with a service command. The program run is always the one in the
// installation's binary folder: the path a sibling's local API names is
// only compared with it, because whoever answers on that port (the sibling
// is down, a local user bound the port) must not choose what this service
// runs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "services/platform/command_runner.h"
#include "services/platform/context.h"
#include "trevo/pkg/clients/local_api_records.h"
#include "trevo/pkg/settings/settings.h"
#include "trevo/pkg/tasks/task_processor.h"

namespace Trevo::Updater {

struct SiblingService {
  std::string programName;  // in the installation's binary folder
  std::string clientName;   // the error prefix: "Agent" or "Gui"
  std::function<int(const Settings::Settings&)> port;
};

const SiblingService& agentService();
const SiblingService& guiService();

// The sibling's answer to GET /service_info.
Plix10::Services::Result<Clients::ServiceVersion> getServiceInfo(const Plix10::Services::Context& context,
                                                                 const SiblingService& sibling);
// GET /service_shutdown; the sibling ends without answering, so success
// is an end-of-stream error.
Plix10::Services::Error shutdownService(const Plix10::Services::Context& context, const SiblingService& sibling);

inline Plix10::Services::Result<Clients::ServiceVersion> getAgentInfo(const Plix10::Services::Context& context) {
  return getServiceInfo(context, agentService());
}
inline Plix10::Services::Error shutdownAgent(const Plix10::Services::Context& context) {
  return shutdownService(context, agentService());
}

enum class ServiceCommand { Stop, Start, Restart };

// The processor of QAS_stop/start/restart and QG_stop/start/restart.
std::unique_ptr<Tasks::TaskProcessor> newServiceControlTask(const Plix10::Services::Context& context,
                                                            const SiblingService& sibling, ServiceCommand command,
                                                            std::string taskString,
                                                            std::shared_ptr<Plix10::Services::CommandRunner> runner);

// task_cancel: the range taskIdStart..taskIdFinish (0: the last known id).
std::unique_ptr<Tasks::TaskProcessor> newTaskCancel(const Plix10::Services::Context& context);

// Registers QAS_stop, QAS_start, QAS_restart, task_cancel, QG_stop,
// QG_start and QG_restart.
void registerUpdaterTaskProcessors(
    std::shared_ptr<Plix10::Services::CommandRunner> runner = Plix10::Services::systemCommandRunner());

}  // namespace Trevo::Updater
