// The update service program: its options, folders, log, banner, crash
// reports and the service host's commands and run.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "services/platform/command_runner.h"

namespace Trevo::Updater {

struct ProgramOptions {
  std::string service;
  std::string logsDirectory;
  std::string dataDirectory;
  std::string config;
};

inline constexpr const char* kServiceName = "quen-service-agent-updater";
inline constexpr const char* kDisplayName = "Quen Trevo Updater";
inline constexpr const char* kDescription = "Сервис обновления Quen Trevo";

// The program after its options were read; answers the exit status.
int runProgram(const ProgramOptions& options, const std::filesystem::path& programFile);

}  // namespace Trevo::Updater
