// The one table of the agent's settings: file key, JSON key, environment
// name, title and defaults of each field. The file, the exports, the
// imports, the template and the overrides all walk it, so that they cannot
// drift apart.
#pragma once

#include <span>
#include <string>

#include "nox/noxa/config/agent_config.h"

namespace Nox::Config {

enum class FieldKind { Int, Text };

struct ConfigField {
  // The file's mapping the key sits in (empty: the top level) and the
  // key; no key: never in the file.
  const char* yamlSection;
  const char* yamlKey;
  // Left out of the file when zero.
  bool yamlOmitEmpty;
  // The key of the JSON forms and the template; none: never in them.
  const char* jsonKey;
  const char* envName;
  const char* title;
  FieldKind kind;
  // What the template shows as default (none: computed or absent).
  const char* templateDefault;
  // The values a new file receives (computed ones are filled by the provider).
  int64_t builtInInt;
  const char* builtInText;
  std::span<const char* const> enumValues;
  int64_t* (*intField)(AgentConfig&);
  std::string* (*textField)(AgentConfig&);

  int64_t& intOf(AgentConfig& config) const { return *intField(config); }
  const int64_t& intOf(const AgentConfig& config) const { return *intField(const_cast<AgentConfig&>(config)); }
  std::string& textOf(AgentConfig& config) const { return *textField(config); }
  const std::string& textOf(const AgentConfig& config) const { return *textField(const_cast<AgentConfig&>(config)); }
  bool isZero(const AgentConfig& config) const {
    return kind == FieldKind::Int ? intOf(config) == 0 : textOf(config).empty();
  }
};

// In the record's field order.
std::span<const ConfigField> configFields();

// The template default of a field, the build settings filled in.
std::string templateDefaultOf(const ConfigField& field);

}  // namespace Nox::Config
