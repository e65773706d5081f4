// The configuration file: YAML with the sections storage, the two ports,
// info, noxconfig, logconfig and monitoringconfig, in that order.
#pragma once

#include <string>
#include <string_view>

#include "nox/noxa/config/agent_config.h"
#include "services/platform/error.h"

namespace Nox::Config {

std::string encodeYaml(const AgentConfig& config);

// A field the text lacks stays zero and unknown keys are ignored; an empty
// text, a text that is not a mapping and a value of the wrong kind are
// refused with the decoder's message.
Plix10::Services::Result<AgentConfig> decodeYaml(std::string_view text);

}  // namespace Nox::Config
