// Every topic of the agent's bus with its record. A name is declared once
// here; publishers and subscribers of a name share its record type.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "nox/noxa/bus/records.h"
#include "nox/noxa/bus/topic.h"

namespace Nox::Bus::Topics {

// Parameters and configuration.
inline constexpr Topic<Param> kParamWrite{"any.app.param.write"};
// Request and answer share one record: the request carries the wanted Key with an empty Value, and
// the answer repeats the Key with the stored Value.
inline constexpr Topic<Param> kParamRequest{"app.app.param.request"};
// Answers for different keys arrive on this one name, so a caller has to filter by Key, as
// RegisterAndVerify does with its accept function.
inline constexpr Topic<Param> kParamResponse{"app.app.param.response"};
inline constexpr Topic<InnerConfig> kInnerConfigRequest{"app.app.cnf.request"};
inline constexpr Topic<InnerConfig> kInnerConfigResponse{"app.app.cng.response"};
inline constexpr Topic<Config> kCloudAgentConfigRequest{"cloud.agent.config.request"};
inline constexpr Topic<Config> kAgentCloudConfigResponse{"agent.cloud.config.response"};
inline constexpr Topic<Config> kCloudAgentConfigWrite{"cloud.agent.config.write"};
inline constexpr Topic<Config> kCloudAppConfigWrite{"cloud.app.config.write"};
inline constexpr Topic<ConfigTemplate> kCloudAgentTemplateRequest{"cloud.agent.template.request"};
inline constexpr Topic<ConfigTemplate> kAgentCloudTemplateResponse{"agent.cloud.template.response"};
// SendStartReport publishes the agent's start report here, at most once between two resets of its
// flag.
inline constexpr Topic<StartResponse> kCloudAgentConfigReportRequest{"cloud.agent.config.report.request"};
inline constexpr Topic<StartResponse> kAgentCloudConfigReportResponse{"agent.cloud.config.report.response"};

// Tasks and task statuses.
inline constexpr Topic<TaskStatus> kTaskStatusReport{"app.cloud.task.response"};
inline constexpr Topic<Task> kTaskWrite{"app.app.task.write"};
inline constexpr Topic<TaskStatusInternal> kTaskStatusWrite{"app.app.taskStatus.write"};
inline constexpr Topic<IDRequest> kTaskRequest{"app.app.taskStatus.request"};
// The optional lets an answer arrive without a task in it, which a caller can tell apart from no
// answer within the timeout.
inline constexpr Topic<std::optional<Task>> kTaskResponse{"app.app.taskStatus.response"};
inline constexpr Topic<IDRequest> kTaskDelete{"app.app.task.del"};
inline constexpr Topic<PendingTask> kPendingTaskWrite{"app.app.pendingTask.write"};
inline constexpr Topic<PendingTaskQuery> kPendingTaskRequest{"app.app.pendingTask.request"};
inline constexpr Topic<std::optional<PendingTask>> kPendingTaskResponse{"app.app.pendingTask.response"};
inline constexpr Topic<Update> kUpdateWrite{"app.app.update.write"};

// Statistics.
inline constexpr Topic<IDRequest> kStatisticsWrite{"app.app.statistics.write"};
inline constexpr Topic<IDRequest> kStatisticsAck{"agent.app.statistics.ack"};

// Sessions and application records.
inline constexpr Topic<IDRequest> kSessionRequest{"app.agent.session.request"};
inline constexpr Topic<Session> kSessionResponse{"app.agent.session.response"};
inline constexpr Topic<Session> kSessionWrite{"app.agent.session.write"};
inline constexpr Topic<IDRequest> kSessionDelete{"app.agent.session.del"};
inline constexpr Topic<IDRequest> kAppRequest{"app.agent.app.request"};
inline constexpr Topic<IDRequest> kAppByIDRequest{"app.agent.appByID.request"};
inline constexpr Topic<BusinessApp> kAppResponse{"agent.app.app.response"};
inline constexpr Topic<BusinessApp> kAppWrite{"app.agent.app.write"};
inline constexpr Topic<bool> kWriteDone{"agent.app.app.done"};
inline constexpr Topic<CommonRequest> kConnectedVerifiedRequest{"app.agent.connectedVerified.request"};
// The agent does not rely on this list to contain itself: notifyAboutVerifiedApps puts its own
// record in front.
inline constexpr Topic<std::vector<BusinessApp>> kConnectedVerifiedResponse{"app.agent.connectedVerified.response"};

// Cloud registration, verification and connection notices.
inline constexpr Topic<BusinessApp> kRegisterRequest{"app.cloudReg.register.request"};
// Answers for applications other than the agent. ID holds the temporary id and AppUID the assigned
// one; an empty AppUID means the platform refused.
inline constexpr Topic<BusinessApp> kRegisterResponse{"cloudReg.app.register.response"};
// Unlike kRegisterRequest, the request is repeated on a back-off until the platform's answer is
// handed over, and a duplicate for the same application is dropped meanwhile.
inline constexpr Topic<BusinessApp> kRegisterRetryRequest{"app.cloudReg.registerRetry.request"};
inline constexpr Topic<BusinessApp> kVerifyRequest{"app.cloud.verify.request"};
// Verify tells success from refusal, with the application in ID. A wholly empty record stands for
// a platform answer that could not be used, so a subscriber must not expect an ID.
inline constexpr Topic<BusinessApp> kVerifyResponse{"cloud.app.verify.response"};
// Repeated like kRegisterRetryRequest. The running request is known by topic name and application
// id, for example app.cloud.verifyRetry.request:G5.
inline constexpr Topic<BusinessApp> kVerifyRetryRequest{"app.cloud.verifyRetry.request"};
// Refusals of the agent's own application only, from registration as well as from verification;
// refusals of other applications travel on the ordinary response topics.
inline constexpr Topic<BusinessApp> kVerifyError{"cloud.app.verify.error"};
// The list starts with the agent itself, followed by the connected verified applications.
inline constexpr Topic<std::vector<BusinessApp>> kConnInitRequest{"app.cloud.connInit.request"};
inline constexpr Topic<std::vector<BusinessApp>> kConnCloseRequest{"app.cloud.connClose.request"};
inline constexpr Topic<bool> kConnCloseResponse{"cloud.app.connClose.response"};

// How long the callers of each exchange wait for its answer.
inline constexpr std::chrono::seconds kCallTimeout{3};
// Longer than kCallTimeout because the acknowledgement comes after the statistics have been sent,
// not after a local lookup.
inline constexpr std::chrono::seconds kStatisticsAckTimeout{90};

}  // namespace Nox::Bus::Topics
