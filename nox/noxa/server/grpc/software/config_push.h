// A configuration the cloud sends for an application, pushed down every
// open task stream of that application as one stored task, with the
// cloud's task reported "executing" and then "done" or "error".
#pragma once

#include <chrono>
#include <memory>

#include "nox/noxa/bus/event_bus.h"
#include "nox/noxa/bus/records.h"
#include "nox/noxa/logger/logger.h"
#include "nox/noxa/server/grpc/software/stream_registry.h"
#include "services/platform/random.h"

namespace Nox::Server::Software {

class ConfigPush {
 public:
  // How long a push waits for room in one stream's queue.
  static constexpr std::chrono::seconds kHandOffLimit{5};

  ConfigPush(std::shared_ptr<Bus::EventBus> eb, std::shared_ptr<const Logging::Logger> log,
             std::shared_ptr<StreamRegistry> registry, std::shared_ptr<Plix10::Services::RandomSource> random,
             std::chrono::steady_clock::duration handOffLimit = kHandOffLimit);

  void handle(const Bus::Config& config);

 private:
  void report(const Bus::Config& config, const char* status, const std::string& error = {});
  // "done" when at least one stream accepted; else "error" with the text.
  void fail(const Bus::Config& config, const std::string& text);

  std::shared_ptr<Bus::EventBus> eb_;
  std::shared_ptr<const Logging::Logger> log_;
  std::shared_ptr<StreamRegistry> registry_;
  std::shared_ptr<Plix10::Services::RandomSource> random_;
  std::chrono::steady_clock::duration handOffLimit_;
};

}  // namespace Nox::Server::Software
