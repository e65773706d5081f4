/*
 * Turns an AgentConfig into the platform's JSON and back by walking the settings table. The
 * writers share the choice of fields in jsonFields, and the two exports also share writeHead and
 * writeValue; they differ in key order and in whether a value is wrapped. Both imports go through
 * parseObject, then fieldValue for each setting, and fill a new record that is returned only when
 * no field failed. Error texts copy the wording of Go's decoder.
 */
#include "nox/noxa/config/config_json.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "nox/noxa/config/config_fields.h"
#include "services/platform/go_format.h"
#include "services/platform/json_reader.h"
#include "services/platform/json_writer.h"

namespace Nox::Config {
namespace {

using Plix10::Services::Error;
using Plix10::Services::JsonWriter;
using Plix10::Services::newError;
using Plix10::Services::Result;
using Plix10::Services::wrapError;

// Rows without a JSON key are dropped here, which is what keeps the storage path, the storage key
// and the log file out of the JSON forms. The pointers lead into the constant table and stay
// valid.
std::vector<const ConfigField*> jsonFields(bool sorted) {
  std::vector<const ConfigField*> fields;
  for (const auto& field : configFields())
    if (field.jsonKey) fields.push_back(&field);
  // The order is by character code: nox_reg_host comes before noxa_port, because the underscore
  // sorts before the letter a.
  if (sorted)
    std::sort(fields.begin(), fields.end(),
              [](const ConfigField* a, const ConfigField* b) { return std::string_view(a->jsonKey) < b->jsonKey; });
  return fields;
}

// The cast picks the writer's long long overload, since int64_t may be a different type of the
// same size.
void writeValue(JsonWriter& writer, const ConfigField& field, const AgentConfig& config) {
  if (field.kind == FieldKind::Int)
    writer.value(static_cast<long long>(field.intOf(config)));
  else
    writer.value(field.textOf(config));
}

// Writes the key and its whole object, so the caller must already have opened the root object and
// goes on with the next key.
void writeHead(JsonWriter& writer, const AgentConfig& config) {
  writer.key("head")
      .beginObject()
      .key("source")
      .beginObject()
      .key("product")
      .value(config.Info.product.Name)
      .key("name")
      .value("some_name")
      .key("version")
      .value("some_version")
      .endObject()
      .key("meta_version")
      .value(config.Info.Version)
      .key("modified")
      .value(formatModifiedJson(config.Info.Modified))
      .endObject();
}

// A JSON number as Go's decoder puts it into an int: integral and in range.
std::optional<int64_t> integral(const Json::Value& value) {
  if (value.isInt64()) return value.asInt64();
  // Past the test above, an unsigned value is larger than int64_t can hold, for example
  // 9223372036854775808.
  if (value.isUInt64()) return std::nullopt;
  if (value.isDouble()) {
    const double number = value.asDouble();
    // The bound lies just under 2^63, about 9.22e18, because converting a double outside the range
    // of int64_t is undefined. A value of 1.5 fails the floor test and ends as no number.
    if (std::floor(number) == number && std::fabs(number) < 9.2e18) return static_cast<int64_t>(number);
  }
  return std::nullopt;
}

// Go's message for a value that does not fit the field; where names the
// field the way the decoder names it.
Error fieldValue(const ConfigField& field, const Json::Value& value, AgentConfig& config, const std::string& where) {
  // A null leaves the field as it is, as Go's decoder does; on a new record that means zero or
  // empty. A missing key read through jsoncpp also arrives as null.
  if (value.isNull()) return {};
  const char* type = field.kind == FieldKind::Int ? "int" : "string";
  if (field.kind == FieldKind::Text) {
    if (!value.isString()) return Plix10::Services::jsonUnmarshalError(value, where + " of type " + type);
    field.textOf(config) = value.asString();
    return {};
  }
  if (!value.isNumeric()) return Plix10::Services::jsonUnmarshalError(value, where + " of type " + type);
  const auto number = integral(value);
  if (!number) {
    // The number is written back as text for the message, so 1.5 reads "cannot unmarshal number
    // 1.5 into Go value of type int" in a full import.
    std::string literal;
    Plix10::Services::appendJsonNumber(literal, value.asDouble());
    return newError("json: cannot unmarshal number " + literal + " into " + where + " of type " + type);
  }
  field.intOf(config) = *number;
  return {};
}

// A document that is just null passes. The full import then reports the missing settings, while
// the plain import returns an all-zero record.
Result<Json::Value> parseObject(std::string_view json, const char* goType) {
  auto parsed = Plix10::Services::parseJsonStrict(json);
  if (!parsed) return parsed.error();
  if (!parsed->isObject() && !parsed->isNull())
    return Plix10::Services::jsonUnmarshalError(*parsed, std::string("Go value of type ") + goType);
  return parsed;
}

}  // namespace

// A configuration without a time gets Go's zero time, so the key always holds a time text.
std::string formatModifiedJson(const std::optional<TimePoint>& modified) {
  return modified ? Plix10::Services::formatRfc3339Local(*modified, true) : "0001-01-01T00:00:00Z";
}

// Builds the template from the table, and takes only the info block from the given record; the
// items show template defaults, not current settings.
std::string schemeJson(const AgentConfig& config) {
  // Objects that the template builds from maps come with their keys in
  // ascending order.
  JsonWriter writer;
  writer.beginObject()
      .key("info")
      .beginObject()
      .key("modified")
      .value(formatModifiedJson(config.Info.Modified))
      .key("product")
      .beginObject()
      .key("name")
      .value(config.Info.product.Name)
      .endObject()
      .key("version")
      .value(config.Info.Version)
      .endObject();
  writer.key("items").beginObject();
  for (const auto* field : jsonFields(true)) {
    writer.key(field->jsonKey).beginObject().key("title").value(field->title);
    // The enum test has to come first, because log_level is also of kind Text and would otherwise
    // be shown as a plain string. An enum item gets no default.
    if (!field->enumValues.empty()) {
      writer.key("type").beginObject().key("base").value("enum").key("values").beginArray();
      for (const char* value : field->enumValues) writer.value(value);
      writer.endArray().endObject();
    } else if (field->kind == FieldKind::Int) {
      writer.key("type").value("int");
      const auto text = templateDefaultOf(*field);
      int64_t number = 0;
      try {
        size_t used = 0;
        // stoll stops at the first character that is no digit, so the count it reports is compared
        // with the length: "30" uses 2 of 2 characters and is shown, whereas a text with a tail is
        // not.
        number = std::stoll(text, &used);
        if (used == text.size()) writer.key("default").value(static_cast<long long>(number));
      } catch (const std::exception&) {
        // No number: the template shows no default.
      }
    } else {
      writer.key("type").value("string").key("default").value(templateDefaultOf(*field));
    }
    writer.endObject();
  }
  writer.endObject().endObject();
  return writer.text();
}

// Wraps each value in an object, the shape decodeFullImport expects, with the keys in ascending
// order.
std::string fullExportJson(const AgentConfig& config) {
  JsonWriter writer;
  writer.beginObject();
  writeHead(writer, config);
  writer.key("settings").beginObject();
  for (const auto* field : jsonFields(true)) {
    writer.key(field->jsonKey).beginObject().key("value");
    writeValue(writer, *field, config);
    writer.endObject();
  }
  writer.endObject().endObject();
  return writer.text();
}

// Writes the values bare and in table order, so moving a row of the table changes this output.
std::string plainExportJson(const AgentConfig& config) {
  JsonWriter writer;
  writer.beginObject();
  writeHead(writer, config);
  writer.key("settings").beginObject();
  for (const auto* field : jsonFields(false)) {
    writer.key(field->jsonKey);
    writeValue(writer, *field, config);
  }
  writer.endObject().endObject();
  return writer.text();
}

// Settings absent from the input stay zero or empty in the result, so the caller receives a full
// replacement and not a patch. The first field that fails ends the import and the partly filled
// record is dropped.
Result<AgentConfig> decodeFullImport(std::string_view json) {
  auto root = parseObject(json, "map[string]interface {}");
  if (!root) return newError("не удалось распарсить json: " + errorText(root.error()));
  const auto unwrapFailed = [](const std::string& text) { return newError("ошибка в unwrapSettings: " + text); };
  if (!root->isMember("settings")) return unwrapFailed("поле 'settings' отсутствует в структуре");
  const auto& settings = (*root)["settings"];
  if (!settings.isObject()) return unwrapFailed("поле 'settings' должно быть объектом");
  AgentConfig config;
  for (const auto* field : jsonFields(false)) {
    const auto& member = settings[field->jsonKey];
    // An entry without the wrapper is skipped without an error: "log_level":5 leaves the level
    // empty, but "log_level":{"value":5} fails.
    if (!member.isObject() || !member.isMember("value")) continue;
    if (auto error = fieldValue(*field, member["value"], config, "Go value"))
      return unwrapFailed("unmarshal в поле " + std::string(field->jsonKey) + ": " + errorText(error));
  }
  return config;
}

Result<AgentConfig> decodePlainImport(std::string_view json) {
  const auto failed = [](const Error& error) { return wrapError("не удалось распарсить json", error); };
  auto root = parseObject(json, "struct { Settings config.AgentConfig \"json:\\\"settings\\\"\" }");
  if (!root) return failed(root.error());
  AgentConfig config;
  const auto& settings = (*root)["settings"];
  // Missing or null settings are no error here, unlike in the full import; the result is an
  // all-zero record.
  if (settings.isNull()) return config;
  if (!settings.isObject())
    return failed(
        Plix10::Services::jsonUnmarshalError(settings, "Go struct field .settings of type config.AgentConfig"));
  // Go's decoder goes on after a value of the wrong kind and reports the
  // first one at the end; the import fails either way.
  for (const auto* field : jsonFields(false)) {
    if (auto error = fieldValue(*field, settings[field->jsonKey], config,
                                std::string("Go struct field .settings.") + field->jsonKey))
      return failed(error);
  }
  return config;
}

}  // namespace Nox::Config
