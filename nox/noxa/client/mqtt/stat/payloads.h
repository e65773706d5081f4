// The static and dynamic statistics payloads as JSON texts. The builders
// over given records are what the payload looks like; GetStaticData and
// GetDynamicData feed them from the machine's inventories.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "nox/noxa/hardstats/hardware.h"
#include "nox/noxa/logger/logger.h"
#include "nox/noxa/softstats/software_models.h"
#include "services/platform/context.h"

namespace Nox::Stat {

struct AgentIds {
  std::string auid;
  std::string appuid;
};

// The label of the maker's till program, the second fixed application entry.
extern const char* const kClientProductLabel;

// "2024-05-01 13:45:00", in UTC.
std::string requestTime(std::chrono::system_clock::time_point at);

// os is empty when the system record failed; software holds the error when
// the program list failed.
std::string buildStaticPayload(const AgentIds& ids, std::chrono::system_clock::time_point at,
                               const std::optional<SoftStats::OsInfo>& os, const HardStats::HardwareList& hardware,
                               const Plix10::Services::Result<std::vector<SoftStats::SoftwareInfo>>& software);

std::string buildDynamicPayload(const AgentIds& ids, std::chrono::system_clock::time_point at,
                                const HardStats::HardwareDynamicInfo& dynamic);

Plix10::Services::Result<std::string> GetStaticData(const Plix10::Services::Context& context, const std::string& auid,
                                                    const std::string& appuid, const Nox::Logging::Logger& log);
Plix10::Services::Result<std::string> GetDynamicData(const std::string& auid, const std::string& appuid,
                                                     const Nox::Logging::Logger& log);

}  // namespace Nox::Stat
