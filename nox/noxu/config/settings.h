// The update service's settings record, as "config.yml" holds it under the
// key "settings".
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace Nox::Noxu::Config {

struct LogsConfig {
  std::string Dir;         // logs.dir
  std::string LogLevel;    // logs.log_level: info, warn, else debug
  int64_t LogMaxSize = 0;  // logs.log_depth_in_days (stored, not used)
  int64_t LogMaxAge = 0;   // logs.log_depth_in_mb (stored, not used)
};

struct CommonConfig {
  std::string AppDir;       // the program folder; not stored, set at every start
  bool AutoUpdate = false;  // common.autoUpdate (stored, not used)
};

struct AgentConfig {
  std::string Host;  // agent.host; empty means 127.0.0.1
  int64_t Port = 0;  // agent.port
  // "host:port" of the agent's update gRPC service.
  std::string GRPCAddress() const;
};

struct OtaConfig {
  std::string URL;                              // ota.url: scheme and host, no trailing "/"
  std::chrono::nanoseconds PollingInterval{0};  // ota.pollingInterval
};

struct Settings {
  LogsConfig Logs;
  CommonConfig Common;
  AgentConfig Agent;
  OtaConfig OTA;
};

}  // namespace Nox::Noxu::Config
