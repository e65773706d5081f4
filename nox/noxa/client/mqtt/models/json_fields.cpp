/*
 * Turns members of a parsed JSON value into record fields, with one error slot shared by a reader
 * and the readers nested in it. The typed reads go through member(), which filters out absent and
 * null members and refuses those of the wrong kind. The first refusal stays in the slot and turns
 * the later reads into no-ops, so calls can be chained and the error checked once at the end.
 */
#include "nox/noxa/client/mqtt/models/json_fields.h"

#include "services/platform/json_reader.h"

namespace Nox::Mqtt::Models {

using Plix10::Services::jsonUnmarshalError;

// The offsets count from the start of the parsed text, so source must be that whole text, for
// values deep inside it too. An empty or out-of-range span gives an empty string.
std::string rawText(const Json::Value& value, std::string_view source) {
  const auto start = static_cast<size_t>(value.getOffsetStart());
  const auto limit = static_cast<size_t>(value.getOffsetLimit());
  if (start >= limit || limit > source.size()) return {};
  return std::string(source.substr(start, limit - start));
}

FieldReader::FieldReader(const Json::Value& value, std::string_view source, std::string typeName,
                         Plix10::Services::Error& error)
    : value_(value), source_(source), typeName_(std::move(typeName)), error_(error) {
  // An earlier error leaves object_ false, so this reader does nothing.
  if (error_) return;
  if (value_.isObject())
    object_ = true;
  else if (!value_.isNull())
    refuse(value_, "Go value of type models." + typeName_);
}

void FieldReader::refuse(const Json::Value& value, const std::string& target) {
  // Keeps the first error; later ones would hide the original cause.
  if (!error_) error_ = jsonUnmarshalError(value, target);
}

const Json::Value* FieldReader::member(const char* key, const char* goType, bool (Json::Value::*fits)() const) {
  // The null test precedes the kind test, so {"task":null} is skipped, not refused as a
  // non-string.
  if (error_ || !object_ || !value_.isMember(key) || value_[key].isNull()) return nullptr;
  const auto& found = value_[key];
  if (fits && !(found.*fits)()) {
    refuse(found, "Go struct field " + typeName_ + "." + key + " of type " + goType);
    return nullptr;
  }
  return &found;
}

FieldReader& FieldReader::text(const char* key, std::string& target) {
  if (const auto* found = member(key, "string", &Json::Value::isString)) target = found->asString();
  return *this;
}

FieldReader& FieldReader::boolean(const char* key, bool& target) {
  if (const auto* found = member(key, "bool", &Json::Value::isBool)) target = found->asBool();
  return *this;
}

FieldReader& FieldReader::raw(const char* key, std::string& target) {
  // Does not use member(), which would drop a null; here null must come out as the text "null".
  if (error_ || !object_ || !value_.isMember(key)) return *this;
  target = rawText(value_[key], source_);
  return *this;
}

FieldReader& FieldReader::objectText(const char* key, std::string& target) {
  if (member(key, "map[string]interface {}", &Json::Value::isObject)) target = rawText(value_[key], source_);
  return *this;
}

FieldReader& FieldReader::nested(const char* key, bool& present, const std::function<void(const Json::Value&)>& read) {
  // No kind is checked here, so goType goes unused; the reader built inside read refuses a
  // non-object.
  if (const auto* found = member(key, "", nullptr)) {
    present = true;
    read(*found);
  }
  return *this;
}

FieldReader& FieldReader::list(const char* key, const std::function<void(const Json::Value&)>& read) {
  const auto* found = member(key, "", nullptr);
  if (!found) return *this;
  if (!found->isArray()) {
    refuse(*found, "Go struct field " + typeName_ + "." + key + " of type []");
    return *this;
  }
  for (const auto& element : *found) {
    // A refusal inside read shows up here only if its reader was given this same error slot.
    if (error_) break;
    read(element);
  }
  return *this;
}

}  // namespace Nox::Mqtt::Models
