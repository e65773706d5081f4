// Running a program as a system service. The programs were written as
// Windows services; here a service runs in the foreground under systemd (or
// from a terminal), SIGINT and SIGTERM stop it, and the control commands
// write or remove its unit and call systemctl.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/platform/command_runner.h"
#include "services/platform/error.h"

namespace Plix10::Services {

class Service {
 public:
  virtual ~Service() = default;
  // Starts the work and returns; the work goes on in the service's threads.
  virtual Error start() = 0;
  // Ends the work; the host returns from run() afterwards.
  virtual Error stop() = 0;
};

struct ServiceDefinition {
  std::string name;  // the unit is "<name>.service"
  std::string displayName;
  std::string description;
  std::filesystem::path executable;
  std::vector<std::string> arguments;
  // The service manager starts the program again when it ends with a
  // failure status (a clean exit stays ended).
  bool restartOnFailure = true;
};

class ServiceHost {
 public:
  ServiceHost(ServiceDefinition definition, std::shared_ptr<CommandRunner> runner,
              std::filesystem::path unitFolder = "/etc/systemd/system",
              std::filesystem::path systemctl = "/usr/bin/systemctl");

  // Started from a terminal rather than by the service manager.
  bool interactive() const;
  void overrideInteractive(std::optional<bool> interactive) { interactive_ = interactive; }

  // Starts the service, waits for SIGINT, SIGTERM or requestStop, stops
  // it. The error of start or stop, if any.
  Error run(Service& service);
  // Ends a run() from another thread as a signal would.
  void requestStop();

  // "install", "uninstall", "start", "stop" or "restart".
  Error control(const std::string& command);

  // The unit file's text.
  std::string unitText() const;
  std::filesystem::path unitPath() const;

 private:
  Error systemctl(const std::vector<std::string>& arguments);

  ServiceDefinition definition_;
  std::shared_ptr<CommandRunner> runner_;
  std::filesystem::path unitFolder_;
  std::filesystem::path systemctl_;
  std::optional<bool> interactive_;
};

}  // namespace Plix10::Services
