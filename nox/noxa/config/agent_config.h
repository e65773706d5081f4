// The agent's settings record. The embedded records stand flat in the JSON
// forms and as nested mappings in the file, as earlier agents wrote them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace Nox::Config {

using TimePoint = std::chrono::system_clock::time_point;

struct StorageConfig {
  std::string FileName;
  // Read from the environment only: never written, exported or logged.
  std::string Key;
  bool operator==(const StorageConfig&) const = default;
};

struct Product {
  std::string Name;
  bool operator==(const Product&) const = default;
};

struct InfoConfig {
  Product product;
  std::string Version;
  // Empty stands for the zero time ("0001-01-01T00:00:00Z").
  std::optional<TimePoint> Modified;
  bool operator==(const InfoConfig&) const = default;
};

struct NOXConfig {
  std::string NOXMqqtHost;
  int64_t NOXMqqtPort = 0;
  std::string NOXRegHost;
  // The broker's host and port, "%s:%d".
  std::string GetMqqtAddress() const;
  bool operator==(const NOXConfig&) const = default;
};

struct LogConfig {
  std::string LogFileName;
  std::string LogLevel;
  // Days that rotated files stay (key log_depth_in_days): the field
  // names say the opposite of their use, as the keys and titles show.
  int64_t LogMaxSize = 0;
  // Megabytes at which the file rotates (key log_depth_in_mb).
  int64_t LogMaxAge = 0;
  bool operator==(const LogConfig&) const = default;
};

struct MonitoringConfig {
  int64_t StaticTimeout = 0;
  int64_t DynamicTimeout = 0;
  bool operator==(const MonitoringConfig&) const = default;
};

struct AgentConfig : NOXConfig, LogConfig, MonitoringConfig {
  StorageConfig Storage;
  int64_t NOXAPort = 0;
  int64_t NOXUPort = 0;
  InfoConfig Info;
  bool operator==(const AgentConfig&) const = default;
};

}  // namespace Nox::Config
