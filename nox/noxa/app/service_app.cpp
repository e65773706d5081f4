/*
 * Connects the service object to the bus: subscribe ties each topic to the member function that
 * handles it, and from then on messages drive the storage and configuration work. The handlers
 * answer through the same bus, and platform commands tell their progress through report, spaced
 * out by pause. The bus pointer is therefore set once, before the first subscription.
 */
#include "nox/noxa/app/service_app.h"

#include "nox/noxa/bus/topics.h"

namespace Nox::App {

namespace Topics = Bus::Topics;

// Only stores what it is given; no handler can run until subscribe has been called.
ServiceApp::ServiceApp(std::shared_ptr<Config::IConfig> cnf, std::shared_ptr<Storage::IStorage> st,
                       std::shared_ptr<Logging::Logger> log, std::shared_ptr<Plix10::Services::TimeSource> time,
                       LifecycleSeams lifecycle)
    : cnf_(std::move(cnf)),
      st_(std::move(st)),
      log_(std::move(log)),
      time_(std::move(time)),
      lifecycle_(std::move(lifecycle)) {}

void ServiceApp::subscribe(std::shared_ptr<Bus::EventBus> bus) {
  // Must come before the subscriptions: a message may arrive as soon as its topic is registered,
  // and its handler publishes through eb_.
  eb_ = std::move(bus);
  auto& eb = *eb_;
  // Handlers run on bus threads; the service object outlives the bus's use.
  auto bind = [this](auto member) { return [this, member](const auto& message) { (this->*member)(message); }; };
  // The message type given here has to match both the handler's parameter and what is published on
  // the topic. The helper bind takes messages generically, so one helper serves handlers of every
  // type.
  eb.Subscribe<Bus::Config>(Topics::kCloudAgentConfigRequest, bind(&ServiceApp::handleConfigRequest));
  eb.Subscribe<Bus::StartResponse>(Topics::kCloudAgentConfigReportRequest,
                                   bind(&ServiceApp::handleConfigReportRequest));
  eb.Subscribe<Bus::ConfigTemplate>(Topics::kCloudAgentTemplateRequest, bind(&ServiceApp::handleTemplateRequest));
  eb.Subscribe<Bus::Config>(Topics::kCloudAgentConfigWrite, bind(&ServiceApp::handleConfigWrite));
  eb.Subscribe<Bus::IDRequest>(Topics::kSessionRequest, bind(&ServiceApp::handleGetSession));
  eb.Subscribe<Bus::Session>(Topics::kSessionWrite, bind(&ServiceApp::handleAddSession));
  eb.Subscribe<Bus::IDRequest>(Topics::kSessionDelete, bind(&ServiceApp::handleDeleteSession));
  eb.Subscribe<Bus::IDRequest>(Topics::kAppRequest, bind(&ServiceApp::handleGetApp));
  eb.Subscribe<Bus::IDRequest>(Topics::kAppByIDRequest, bind(&ServiceApp::handleGetAppByAppID));
  eb.Subscribe<Bus::CommonRequest>(Topics::kConnectedVerifiedRequest,
                                   bind(&ServiceApp::handleGetConnectedVerifiedApps));
  eb.Subscribe<Bus::BusinessApp>(Topics::kAppWrite, bind(&ServiceApp::handleAddApp));
  // Synchronous like the task writes below: the publisher goes on only after the handler has
  // returned, so a request it sends next comes after the write.
  eb.SubscribeSync<Bus::Param>(Topics::kParamWrite, bind(&ServiceApp::handleParamWrite));
  eb.Subscribe<Bus::Param>(Topics::kParamRequest, bind(&ServiceApp::handleParamRequest));
  eb.Subscribe<Bus::InnerConfig>(Topics::kInnerConfigRequest, bind(&ServiceApp::handleInnerConfigRequest));
  // A task is stored before its publisher goes on to hand it over: an
  // application may answer it within a millisecond, and the answer's
  // lookup must find it.
  eb.SubscribeSync<Bus::Task>(Topics::kTaskWrite, bind(&ServiceApp::handleTaskWrite));
  // Also synchronous, so a status change is handled before its publisher continues.
  eb.SubscribeSync<Bus::TaskStatusInternal>(Topics::kTaskStatusWrite, bind(&ServiceApp::handleTaskStatusWrite));
  eb.Subscribe<Bus::IDRequest>(Topics::kTaskRequest, bind(&ServiceApp::handleTaskRequest));
  eb.Subscribe<Bus::IDRequest>(Topics::kTaskDelete, bind(&ServiceApp::handleDeleteTask));
  eb.Subscribe<Bus::PendingTask>(Topics::kPendingTaskWrite, bind(&ServiceApp::handlePendingTaskWrite));
  eb.Subscribe<Bus::PendingTaskQuery>(Topics::kPendingTaskRequest, bind(&ServiceApp::handlePendingTaskRequest));
  eb.Subscribe<Bus::Update>(Topics::kUpdateWrite, bind(&ServiceApp::handleUpdateWrite));
}

// The address supplies the common request fields, so the report goes back along the way the
// command came. Without an error text the Error field stays empty, as in the executing and done
// reports.
void ServiceApp::report(const Bus::CommonRequest& address, const std::string& taskId, const std::string& status,
                        const std::string& error) {
  Bus::TaskStatus report;
  static_cast<Bus::CommonRequest&>(report) = address;
  report.TaskType = "status_update";
  report.TaskID = taskId;
  report.Status = status;
  report.Error = error;
  eb_->Publish(Topics::kTaskStatusReport, std::move(report));
}

// Sleeps one second through time_, so a substituted time source decides how long that really
// takes. The fresh context is not ctx_, so cancelling the service does not cut the pause short.
void ServiceApp::pause() { time_->sleep(std::chrono::seconds(1), Plix10::Services::Context()); }

}  // namespace Nox::App
