/*
 * Writes an AgentConfig as the YAML configuration file and reads it back, both by walking the
 * settings table. The writer goes through kSections so that the file has a fixed layout; the
 * reader looks up each table row by name, so the order of keys in a file does not matter. The
 * modified time is no table row and is handled separately on both sides. Failures come back as
 * error values with texts in the style of Go's YAML decoder.
 */
#include "nox/noxa/config/config_yaml.h"

#include <charconv>

#include <yaml-cpp/yaml.h>

#include "nox/noxa/config/config_fields.h"
#include "services/platform/go_format.h"

namespace Nox::Config {
namespace {

using Plix10::Services::newError;

// The order of the file, with the empty name standing for the top-level keys. A section used in
// the table but absent here would be read and yet never written.
constexpr const char* kSections[] = {"storage", "", "info", "noxconfig", "logconfig", "monitoringconfig"};

std::string formatModified(const std::optional<TimePoint>& modified) {
  return modified ? Plix10::Services::formatRfc3339Local(*modified) : "0001-01-01T00:00:00Z";
}

void emitFields(YAML::Emitter& out, const AgentConfig& config, std::string_view section) {
  for (const auto& field : configFields()) {
    // Three reasons to pass over a row: it never goes into the file, it belongs to another
    // section, or it is zero and marked to be left out.
    if (!field.yamlKey || field.yamlSection != section || (field.yamlOmitEmpty && field.isZero(config))) continue;
    out << YAML::Key << field.yamlKey << YAML::Value;
    if (field.kind == FieldKind::Int)
      out << field.intOf(config);
    else
      out << field.textOf(config);
  }
}

// Looks only at rows that have a file key, so a storage key held in memory does not make the
// storage section appear.
bool sectionEmpty(const AgentConfig& config, std::string_view section) {
  for (const auto& field : configFields())
    if (field.yamlKey && field.yamlSection == section && !field.isZero(config)) return false;
  return true;
}

const char* sectionType(std::string_view section) {
  if (section == "storage") return "config.StorageConfig";
  if (section == "noxconfig") return "config.NOXConfig";
  if (section == "logconfig") return "config.LogConfig";
  return "config.MonitoringConfig";
}

std::string unmarshalError(const YAML::Node& node, const char* type) {
  // yaml-cpp counts lines from 0 and the message counts from 1.
  const auto mark = node.Mark();
  const std::string tag = node.IsScalar() ? "!!str `" + node.Scalar() + "`" : node.IsSequence() ? "!!seq" : "!!map";
  return "yaml: unmarshal errors:\n  line " + std::to_string(mark.line + 1) + ": cannot unmarshal " + tag + " into " +
         type;
}

// A missing or null key leaves the field at its zero value. A scalar is taken by its text, so a
// quoted "5050" is still a valid port.
Plix10::Services::Error readField(const ConfigField& field, const YAML::Node& node, AgentConfig& config) {
  if (!node || node.IsNull()) return {};
  if (!node.IsScalar()) return newError(unmarshalError(node, field.kind == FieldKind::Int ? "int" : "string"));
  const auto& text = node.Scalar();
  if (field.kind == FieldKind::Text) {
    field.textOf(config) = text;
    return {};
  }
  int64_t value = 0;
  // from_chars does not accept a leading plus sign, so it is stepped over.
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  // The whole text must be used up: "50x" stops after two characters and is refused, as are an
  // empty text and a number beyond int64_t.
  if (error != std::errc() || end != text.data() + text.size() || begin == end)
    return newError(unmarshalError(node, "int"));
  field.intOf(config) = value;
  return {};
}

}  // namespace

std::string encodeYaml(const AgentConfig& config) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  for (std::string_view section : kSections) {
    if (section.empty()) {
      emitFields(out, config, section);
      continue;
    }
    if (section == "info") {
      out << YAML::Key << "info" << YAML::Value << YAML::BeginMap << YAML::Key << "modified" << YAML::Value
          << formatModified(config.Info.Modified) << YAML::EndMap;
      continue;
    }
    // Only storage disappears when empty; the other sections are written even if their values are
    // all zero.
    if (section == "storage" && sectionEmpty(config, section)) continue;
    out << YAML::Key << std::string(section) << YAML::Value << YAML::BeginMap;
    emitFields(out, config, section);
    out << YAML::EndMap;
  }
  out << YAML::EndMap;
  return std::string(out.c_str()) + "\n";
}

Plix10::Services::Result<AgentConfig> decodeYaml(std::string_view text) {
  // The file comes from outside: no exception of the YAML library decides
  // what happens, every one becomes the decoder's error.
  try {
    const auto root = YAML::Load(std::string(text));
    // An empty file loads as a null node. It gets an error of its own, without the "yaml:" prefix
    // of the others.
    if (!root || root.IsNull()) return newError("EOF");
    if (!root.IsMap()) return newError(unmarshalError(root, "config.AgentConfig"));
    AgentConfig config;
    for (const auto& field : configFields()) {
      if (!field.yamlKey) continue;
      // Copies only: assigning a node for a missing key would throw.
      const YAML::Node section = *field.yamlSection ? root[field.yamlSection] : root;
      if (!section || section.IsNull()) continue;
      // The root was checked above, so this can fail only for a named section, for example
      // "noxconfig: 5".
      if (!section.IsMap()) return newError(unmarshalError(section, sectionType(field.yamlSection)));
      const YAML::Node node = section[field.yamlKey];
      if (auto error = readField(field, node, config)) return error;
    }
    const auto info = root["info"];
    // An info entry that is no mapping is ignored, and so is a missing or null time; only a time
    // that cannot be read fails the file.
    if (info && info.IsMap() && info["modified"] && !info["modified"].IsNull()) {
      const auto modified = info["modified"];
      // The zero time, written for a configuration never modified,
      // stays no time.
      auto time = modified.IsScalar() ? Plix10::Services::parseRfc3339OrZero(modified.Scalar())
                                      : Plix10::Services::Result<std::optional<TimePoint>>(newError("not a time"));
      if (!time) return newError(unmarshalError(modified, "time.Time"));
      config.Info.Modified = *time;
    }
    return config;
  } catch (const std::exception& fault) {
    return newError(std::string("yaml: ") + fault.what());
  }
}

}  // namespace Nox::Config
