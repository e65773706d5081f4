// The agent's service object. This part of it is the only code that
// touches the storage: it answers the other components through the bus
// (sessions, application records, parameters, tasks, put-off tasks, update
// pushes and the platform's configuration commands).
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "nox/noxa/app/wait_group.h"
#include "nox/noxa/bus/event_bus.h"
#include "nox/noxa/bus/records.h"
#include "nox/noxa/config/atomic_config.h"
#include "nox/noxa/logger/logger.h"
#include "nox/noxa/storage/storage.h"
#include "services/crash/crash_reporter.h"
#include "services/platform/admin_check.h"
#include "services/platform/context.h"
#include "services/platform/service_host.h"
#include "services/platform/time_source.h"

namespace Nox::App {

inline constexpr const char* kAgentVersion = "0.2.2.0";
// The agent's service and the name the platform knows it by.
inline constexpr const char* kServiceName = "nox-agent";
inline constexpr const char* kDisplayName = "NOX: Agent";
inline constexpr const char* kDescription = "NOX: Агент";
inline constexpr const char* kAgentAppName = "Велта Агент";
// How long the stop waits for the components.
inline constexpr std::chrono::seconds kComponentsWait{20};

// Buckets and times to live of what the handlers keep.
inline constexpr const char* kSessionsBucket = "sessions";
inline constexpr const char* kAppsBucket = "apps";
inline constexpr const char* kAppsIndexBucket = "apps_index";
inline constexpr const char* kCommonBucket = "common";
inline constexpr const char* kTasksBucket = "tasks";
inline constexpr const char* kPendingTasksBucket = "pending_tasks";
inline constexpr const char* kUpdatesBucket = "updates";
inline constexpr std::chrono::seconds kSessionTimeToLive{1800};
inline constexpr std::chrono::seconds kTaskTimeToLive{87000};

// The oldest put-off task found for an owner and its number in the queue.
struct PendingEntry {
  std::optional<Bus::PendingTask> task;
  int64_t number = 0;
};

// The three components the service runs. The servers serve until the
// context ends; the platform client starts its own tasks, joins the wait
// group with them, and returns at once.
struct Components {
  std::function<void(const Plix10::Services::Context&, std::shared_ptr<Bus::EventBus>)> appServer;
  std::function<void(const Plix10::Services::Context&, std::shared_ptr<Bus::EventBus>)> updaterServer;
  std::function<void(const Plix10::Services::Context&, std::shared_ptr<Bus::EventBus>, WaitGroup&)> platformClient;
};

struct LifecycleSeams {
  Components components;
  std::shared_ptr<Plix10::Services::AdminCheck> admin = Plix10::Services::systemAdminCheck();
  // Started from a terminal rather than by the service manager.
  bool interactive = true;
  std::shared_ptr<Plix10::Services::CrashReporter> reporter;  // empty: the process's reporter
  std::ostream* out = &std::cout;
  std::chrono::nanoseconds componentsWait = kComponentsWait;
};

class ServiceApp : public Plix10::Services::Service {
 public:
  ServiceApp(std::shared_ptr<Config::IConfig> cnf, std::shared_ptr<Storage::IStorage> st,
             std::shared_ptr<Logging::Logger> log,
             std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime(),
             LifecycleSeams lifecycle = {});
  ~ServiceApp() override;
  ServiceApp(const ServiceApp&) = delete;
  ServiceApp& operator=(const ServiceApp&) = delete;

  // The service host's calls: the rights check and the Run task; the
  // shutdown notice, the context's end and the wait for Run's clean-up.
  Plix10::Services::Error start() override;
  Plix10::Services::Error stop() override;
  // The service body: bus, store handlers, components; returns after the
  // context ended and the components were waited for.
  void Run();
  // Waits for the components, at most the bound; false at the bound.
  bool WaitAndClose();
  // Tells the platform that the agent and its connected applications go
  // offline, while the bus and the cloud link still run.
  void sendShutdownNotifications();

  bool isInteractiveMode() const { return isInteractiveMode_; }
  // Whether every component ended within the stop's bound; abandoned
  // ones may still use the storage.
  bool componentsEnded() { return waitGroup_.Running() <= 0; }
  // The bus of the running service; none before Run made it.
  std::shared_ptr<Bus::EventBus> bus() const;

  // Registers the store handlers on the bus, in their fixed order.
  void subscribe(std::shared_ptr<Bus::EventBus> bus);

  // Storage accessors.
  Plix10::Services::Result<Bus::BusinessApp> GetApp(const std::string& id);
  Plix10::Services::Error WriteTask(const Bus::Task& task);
  Plix10::Services::Result<Bus::Task> GetTask(const std::string& id);
  Plix10::Services::Result<std::vector<Bus::BusinessApp>> GetConnectedVerifiedApps();
  // Numbers the task one above the largest number in the queue, in the
  // same transaction that writes it.
  Plix10::Services::Error WritePendingTask(const Bus::PendingTask& task);
  // The oldest entry of the owner (entries without an owner go to
  // anyone); none when there is none. With take it leaves the queue in
  // the same transaction.
  Plix10::Services::Result<PendingEntry> GetPendingTask(const std::string& owner, bool take = false);
  Plix10::Services::Error DeletePendingTask(int64_t number);

 private:
  // Configuration commands of the platform.
  void handleConfigRequest(const Bus::Config& command);
  void handleConfigReportRequest(const Bus::StartResponse& request);
  void handleTemplateRequest(const Bus::ConfigTemplate& command);
  void handleConfigWrite(const Bus::Config& command);
  // Sessions and applications.
  void handleGetSession(const Bus::IDRequest& request);
  void handleAddSession(const Bus::Session& session);
  void handleDeleteSession(const Bus::IDRequest& request);
  void handleGetApp(const Bus::IDRequest& request);
  void handleGetAppByAppID(const Bus::IDRequest& request);
  void handleGetConnectedVerifiedApps(const Bus::CommonRequest& request);
  void handleAddApp(const Bus::BusinessApp& app);
  // Parameters, tasks and update pushes.
  void handleParamWrite(const Bus::Param& param);
  void handleParamRequest(const Bus::Param& param);
  void handleInnerConfigRequest(const Bus::InnerConfig& request);
  void handleTaskWrite(const Bus::Task& task);
  void handleTaskStatusWrite(const Bus::TaskStatusInternal& status);
  void handleTaskRequest(const Bus::IDRequest& request);
  void handleDeleteTask(const Bus::IDRequest& request);
  void handlePendingTaskWrite(const Bus::PendingTask& task);
  void handlePendingTaskRequest(const Bus::PendingTaskQuery& query);
  void handleUpdateWrite(const Bus::Update& update);

  // Publishes a status report of a platform command.
  void report(const Bus::CommonRequest& address, const std::string& taskId, const std::string& status,
              const std::string& error = {});
  void pause();
  // Runs change on the put-off queue's numbers (numeric order) inside one
  // write transaction; a failure is logged with the failure text, or as a
  // failed listing when the keys are not numbers.
  using QueueChange = std::function<Plix10::Services::Error(Storage::BucketTransaction&, const std::vector<int64_t>&)>;
  Plix10::Services::Error changeQueue(const char* failure, const QueueChange& change);
  Plix10::Services::Error writeSession(const Bus::Session& session);

  void startComponents();
  void runComponent(const char* startLine, const char* joinLine, const char* leaveLine, bool forceStop,
                    const std::function<void()>& body);
  void runGuarded(const std::function<void()>& body, bool forceStop);
  Plix10::Services::CrashReporter& reporter();

  std::shared_ptr<Config::IConfig> cnf_;
  std::shared_ptr<Storage::IStorage> st_;
  std::shared_ptr<Logging::Logger> log_;
  std::shared_ptr<Plix10::Services::TimeSource> time_;
  std::shared_ptr<Bus::EventBus> eb_;

  LifecycleSeams lifecycle_;
  bool isInteractiveMode_ = false;
  Plix10::Services::Context ctx_ = Plix10::Services::Context::withCancel(Plix10::Services::Context());
  WaitGroup waitGroup_;
  // The bus Run made, for the stop on the service host's thread.
  mutable std::mutex busMutex_;
  std::shared_ptr<Bus::EventBus> runningBus_;
  // Set when Run has finished its clean-up; stop waits for it.
  std::promise<void> exit_;
  std::shared_future<void> exited_ = exit_.get_future().share();
  std::thread runTask_;
  std::mutex componentsMutex_;
  std::vector<std::thread> components_;
};

}  // namespace Nox::App
