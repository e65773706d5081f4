// The records that travel on the agent's bus. Several are also stored or
// sent to the platform; their JSON keys are what stored files and the
// platform already hold, so they never change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <json/value.h>

#include "nox/noxa/config/agent_config.h"
#include "services/platform/error.h"

namespace Nox::Bus {

// A named value of the agent's key store ("key", "value").
struct Param {
  std::string Key;
  // Any JSON value; null in a request.
  Json::Value Value;
};

struct IDRequest {
  std::string ID;
};

// A task put off until an application asks for it; Owner is the instance
// identifier of the application whose stream put it off (empty in entries
// stored before owners were kept: those go to any caller). {"ID", "Owner"}.
struct PendingTask {
  std::string ID;
  std::string Owner;
};

// Asks for the oldest put-off task of an owner, to take it out of the
// queue or only to look at it.
struct PendingTaskQuery {
  std::string Owner;
  bool Take = true;
};

// The address of a cloud command; never serialised.
struct CommonRequest {
  std::string AppID;
  std::string Service;
  std::string TaskName;
};

struct Config : CommonRequest {
  std::string TaskID;
  std::string AUID;
  // A configuration in JSON; empty in an export request.
  std::string Config;
};

struct ConfigTemplate : CommonRequest {
  std::string TaskID;
  std::string AUID;
  std::string Template;
};

struct Update : CommonRequest {
  std::string OperationID;
  // The push's body as it came from the platform.
  std::string Data;
};

struct InnerConfig {
  ::Nox::Config::AgentConfig Config;
};

// {"session_id", "id", "app_name", "version"}, each left out when empty.
struct Session {
  std::string SID;
  std::string ID;
  std::string AppName;
  std::string Version;
  bool operator==(const Session&) const = default;
};

// {"session_id", "id", "app_uid", "app_name", "verify", "version"}, each
// left out when empty; the secret is never serialised.
struct BusinessApp {
  std::string SID;
  std::string ID;
  std::string AppUID;
  std::string AppName;
  bool Verify = false;
  std::string Version;
  std::string Secret;
  bool operator==(const BusinessApp&) const = default;
};

// {"ID", "Status", "SID", "TaskType", "Data" (base64), "Owner"}.
struct Task {
  std::string ID;
  std::string Status;
  std::string SID;
  int32_t TaskType = 0;
  std::string Data;
  // The instance the task was pushed to, the only one whose streams may
  // answer it; empty in tasks stored before it was kept.
  std::string Owner;
  bool operator==(const Task&) const = default;
};

struct TaskStatusInternal {
  std::string Status;
  std::string SID;
  std::string ID;
};

// A status report to the platform: {"type", "task", "status", "result",
// "error"}, the last two left out when empty.
struct TaskStatus : CommonRequest {
  std::string TaskType;
  std::string TaskID;
  std::string Status;
  std::string Result;  // raw JSON
  std::string Error;
};

struct Application {
  std::string AppUID;
  std::string Name;
  std::string Vendor;
  std::string Version;
  bool operator==(const Application&) const = default;
};

struct StartResponse : CommonRequest {
  std::string AgentVersion;
  ::Nox::Bus::Application Application;
  std::string Status;
  std::string Operation;
  std::string Result;  // raw JSON
  std::string Error;
};

std::string toJson(const Session& session);
std::string toJson(const BusinessApp& app);
std::string toJson(const Task& task);
std::string toJson(const PendingTask& task);
std::string toJson(const TaskStatus& status);
std::string toJson(const StartResponse& response);
std::string toJson(const Application& application);

// Decoders of stored and received records: unknown keys are ignored, a
// value of the wrong kind refuses the record with the decoder's message.
Plix10::Services::Result<Session> sessionFromJson(std::string_view json);
Plix10::Services::Result<BusinessApp> businessAppFromJson(std::string_view json);
Plix10::Services::Result<Task> taskFromJson(std::string_view json);
Plix10::Services::Result<PendingTask> pendingTaskFromJson(std::string_view json);

}  // namespace Nox::Bus
