// The parts of a command topic: external/agent:AUID/svc:service/.../operation.
#pragma once

#include <string>
#include <string_view>

#include "services/platform/error.h"

namespace Nox::Mqtt {

struct TopicComponents {
  std::string auid;
  std::string service;
  std::string operation;
};

// "invalid input format" under three segments, "agent prefix not found" or
// "service prefix not found" when a segment is missing or empty.
Plix10::Services::Result<TopicComponents> extractComponents(std::string_view topic);

}  // namespace Nox::Mqtt
