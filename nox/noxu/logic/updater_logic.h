// The update service's work. Once per polling interval: the installed
// versions of the agent and of the service itself, the update server's
// list, for each product the newest fitting installer downloaded into the
// installers folder (resumed where possible, checked against the announced
// size and MD5), then the installers run, the service's own first. The
// agent's watchdog runs beside it all along.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "nox/noxa/logger/logger.h"
#include "nox/noxu/client/grpc/agent/agent_client.h"
#include "nox/noxu/client/rest/otaclient/ota_client.h"
#include "nox/noxu/config/config.h"
#include "nox/noxu/logic/selection.h"
#include "nox/noxu/runexecutable/run_executable.h"
#include "services/platform/context.h"
#include "services/platform/registry.h"

namespace Nox::Noxu::Logic {

inline constexpr const char* kServiceVersion = "0.2.3.0";
inline constexpr const char* kAgentDisplayName = "NOX: Агент";
inline constexpr const char* kAgentProduct = "noxa";
inline constexpr const char* kServiceProduct = "noxu";
inline constexpr const char* kInstallerArguments = "/S /ALLUSERS=1";
inline constexpr const char* kForcedInstallerArguments = "/S /ALLUSERS=1 /forceUpdate";
inline constexpr int64_t kResumeOverlap = 1048576;

struct Update {
  std::string FileName;
  std::string Version;
  bool Flag = false;  // a checked installer is ready to run
};

struct Updates {
  Update NOXA;
  Update Updater;
};

struct LogicSeams {
  std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime();
  std::shared_ptr<Plix10::Services::RegistryReader> registry = Plix10::Services::systemRegistry();
  Agent::MonitoringSettings monitoring;
  // The agent's restarts and the installers go through these.
  std::shared_ptr<Plix10::Services::CommandRunner> runner = Plix10::Services::systemCommandRunner();
  std::shared_ptr<Plix10::Services::ProcessList> processes = Plix10::Services::systemProcessList();
  Rest::RestOptions rest;
};

// Whether a cached installer can run as it is, and where a download resumes.
struct CacheCheck {
  bool valid = false;
  int64_t offset = 0;
};

class UpdaterLogic {
 public:
  UpdaterLogic(Plix10::Services::Context context, std::shared_ptr<Config::IConfig> config, const Logging::Logger& log,
               LogicSeams seams, std::shared_ptr<grpc::Channel> agentConnection);

  // Runs until the service context ends; fails only when the watchdog
  // cannot start.
  Plix10::Services::Error MainLoop();

  // One poll's two halves.
  Plix10::Services::Error getUpdates();
  Plix10::Services::Error processUpdate();

  // The parts of a poll, open for tests.
  Plix10::Services::Error checkDownloadUpdate(const UpdateInstance& selection, Update& update);
  CacheCheck isValidUpdate(const std::filesystem::path& file, const UpdateInstance& selection);
  void addUpdatesToList(const std::vector<OtaClient::OtaInstance>& filtered);

  std::filesystem::path installersFolder() const;
  const Updates& gotUpdates() const { return gotUpdates_; }
  const std::map<std::string, ProductInfo>& products() const { return products_; }
  const std::string& otaToken() const { return otaToken_; }
  void setPackageFormat(std::string format) { pkgFormat_ = std::move(format); }

 private:
  void addUpdateToListWithAction(const OtaClient::OtaInstance& entry, const std::string& product, Update& update);
  Plix10::Services::Error runInstaller(const Update& update, const char* arguments, const char* failureText);

  Plix10::Services::Context ctx_;
  const Logging::Logger& log_;
  std::shared_ptr<Config::IConfig> cnf_;
  LogicSeams seams_;
  std::shared_ptr<grpc::Channel> agentConn_;
  std::unique_ptr<Agent::Client> agentClient_;
  std::string otaToken_;
  Updates gotUpdates_;
  std::map<std::string, ProductInfo> products_;
  std::string pkgFormat_ = "exe";
  // The agent answered GetInfo in this poll: its installer then runs as
  // a forced update over a working installation.
  bool agentAnswered_ = false;
};

// The logic over a new connection to the configured agent address, or
// "ошибка подключения к Агенту: ..." when no connection can be set up.
Plix10::Services::Result<std::unique_ptr<UpdaterLogic>> NewUpdaterLogic(Plix10::Services::Context context,
                                                                        std::shared_ptr<Config::IConfig> config,
                                                                        const Logging::Logger& log,
                                                                        LogicSeams seams = {});

}  // namespace Nox::Noxu::Logic
