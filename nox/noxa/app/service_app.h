// The agent's service object. This part of it is the only code that
// touches the storage: it answers the other components through the bus
// (sessions, application records, parameters, tasks, put-off tasks, update
// pushes and the platform's configuration commands).
#pragma once

#include "nox/noxa/bus/event_bus.h"
#include "nox/noxa/bus/records.h"
#include "nox/noxa/config/atomic_config.h"
#include "nox/noxa/logger/logger.h"
#include "nox/noxa/storage/storage.h"
#include "services/platform/time_source.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Nox::App {

inline constexpr const char* kAgentVersion = "0.2.2.0";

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

class ServiceApp {
public:
    ServiceApp(std::shared_ptr<Config::IConfig> cnf, std::shared_ptr<Storage::IStorage> st,
               std::shared_ptr<Logging::Logger> log,
               std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime());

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

    std::shared_ptr<Config::IConfig> cnf_;
    std::shared_ptr<Storage::IStorage> st_;
    std::shared_ptr<Logging::Logger> log_;
    std::shared_ptr<Plix10::Services::TimeSource> time_;
    std::shared_ptr<Bus::EventBus> eb_;
};

}  // namespace Nox::App
