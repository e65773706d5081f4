#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "services/platform/service_host.h"

namespace Plix10::Services {
namespace {

// One stop pipe for the process, never closed: a signal handler may write
// to it at any moment, and a closed descriptor could by then belong to
// something else.
struct StopPipe {
  int fds[2] = {-1, -1};
  StopPipe() { [[maybe_unused]] int made = pipe2(fds, O_CLOEXEC | O_NONBLOCK); }
};

const StopPipe& stopPipe() {
  static const StopPipe pipe;
  return pipe;
}

void onStopSignal(int) {
  const int fd = stopPipe().fds[1];
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(fd, &byte, 1);
  }
}

// Forgets stop requests left from an earlier run.
void drain(int fd) {
  char buffer[64];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

// An argument as systemd reads ExecStart: quoted when it holds blanks or
// quotes, with "%" and "$" doubled so that no specifier or variable is
// expanded in it.
std::string unitArgument(const std::string& argument) {
  std::string escaped;
  bool quote = argument.empty();
  for (const char c : argument) {
    if (c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '\\' || c == ';') quote = true;
    if (c == '"' || c == '\\') escaped += '\\';
    if (c == '%' || c == '$') escaped += c;
    escaped += c;
  }
  return quote ? "\"" + escaped + "\"" : escaped;
}

// Unit texts are line-based: a line break in a description would start a
// new directive.
std::string oneLine(std::string text) {
  for (auto& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

ServiceHost::ServiceHost(ServiceDefinition definition, std::shared_ptr<CommandRunner> runner,
                         std::filesystem::path unitFolder, std::filesystem::path systemctl)
    : definition_(std::move(definition)),
      runner_(std::move(runner)),
      unitFolder_(std::move(unitFolder)),
      systemctl_(std::move(systemctl)) {}

bool ServiceHost::interactive() const {
  if (interactive_) return *interactive_;
  // systemd sets INVOCATION_ID for every process it starts as a unit.
  const char* invocation = std::getenv("INVOCATION_ID");
  if (invocation != nullptr && *invocation != '\0') return false;
  return getppid() != 1;
}

Error ServiceHost::run(Service& service) {
  const int readEnd = stopPipe().fds[0];
  if (readEnd < 0) return newError("pipe: cannot make the stop pipe");
  drain(readEnd);

  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction oldInt {
  }, oldTerm{};
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);

  Error error = service.start();
  if (!error) {
    pollfd wait{readEnd, POLLIN, 0};
    while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
    }
    error = service.stop();
  }

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  return error;
}

void ServiceHost::requestStop() { onStopSignal(0); }

std::filesystem::path ServiceHost::unitPath() const { return unitFolder_ / (definition_.name + ".service"); }

std::string ServiceHost::unitText() const {
  std::string execStart = unitArgument(definition_.executable.string());
  for (const auto& argument : definition_.arguments) execStart += " " + unitArgument(argument);
  std::string text = "[Unit]\n";
  text +=
      "Description=" + oneLine(definition_.description.empty() ? definition_.displayName : definition_.description) +
      "\n";
  text += "After=network-online.target\nWants=network-online.target\n\n";
  text += "[Service]\n";
  text += "ExecStart=" + execStart + "\n";
  if (definition_.restartOnFailure) text += "Restart=on-failure\nRestartSec=5\n";
  text += "\n[Install]\nWantedBy=multi-user.target\n";
  return text;
}

Error ServiceHost::systemctl(const std::vector<std::string>& arguments) {
  auto outcome = runner_->run(Context(), Command{systemctl_, arguments, {}});
  if (!outcome.ok()) return outcome.error();
  if (auto failed = exitStatusError(*outcome)) {
    std::string detail = outcome->standardError;
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
    return detail.empty() ? failed : wrapError(errorText(failed), newError(detail));
  }
  return {};
}

Error ServiceHost::control(const std::string& command) {
  const std::string unit = definition_.name + ".service";
  if (command == "install") {
    std::error_code exists;
    if (std::filesystem::exists(unitPath(), exists)) return newError("Init already exists: " + unitPath().string());
    std::filesystem::create_directories(unitFolder_, exists);
    {
      std::ofstream file(unitPath(), std::ios::binary | std::ios::trunc);
      file << unitText();
      if (!file.flush()) return newError("write " + unitPath().string() + ": " + std::strerror(errno));
    }
    std::filesystem::permissions(unitPath(), std::filesystem::perms(0644), exists);
    if (auto error = systemctl({"daemon-reload"})) return error;
    return systemctl({"enable", unit});
  }
  if (command == "uninstall") {
    std::error_code missing;
    if (!std::filesystem::exists(unitPath(), missing)) return newError("Service is not installed");
    if (auto error = systemctl({"disable", unit})) return error;
    std::filesystem::remove(unitPath(), missing);
    if (missing) return newError("remove " + unitPath().string() + ": " + missing.message());
    return systemctl({"daemon-reload"});
  }
  if (command == "start" || command == "stop" || command == "restart") return systemctl({command, unit});
  return newError("Unknown action " + command);
}

}  // namespace Plix10::Services
