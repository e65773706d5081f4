// Reads the members of one received payload as the platform's own decoder
// does: unknown members are ignored, a missing or null member leaves the
// field empty, and a member of another kind refuses the whole payload.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <json/value.h>

#include "services/platform/error.h"
#include "services/platform/json_reader.h"

namespace Nox::Mqtt::Models {

class FieldReader {
 public:
  // source is the text value was parsed from, for the raw members.
  FieldReader(const Json::Value& value, std::string_view source, std::string typeName, Plix10::Services::Error& error);

  // False when the value is null (the record stays empty) or refused.
  bool isObject() const { return object_; }
  // The error shared with the readers of nested records.
  Plix10::Services::Error& errorSlot() { return error_; }

  FieldReader& text(const char* key, std::string& target);
  FieldReader& boolean(const char* key, bool& target);
  // The member's JSON text exactly as received, "null" included.
  FieldReader& raw(const char* key, std::string& target);
  // A JSON object of any members; kept as its text.
  FieldReader& objectText(const char* key, std::string& target);
  // A nested record: read is called with the member when it is present
  // and not null; sets present.
  FieldReader& nested(const char* key, bool& present, const std::function<void(const Json::Value&)>& read);
  // A list: read is called for each element (null elements included).
  FieldReader& list(const char* key, const std::function<void(const Json::Value&)>& read);

 private:
  const Json::Value* member(const char* key, const char* goType, bool (Json::Value::*fits)() const);
  void refuse(const Json::Value& value, const std::string& target);

  const Json::Value& value_;
  std::string_view source_;
  std::string typeName_;
  Plix10::Services::Error& error_;
  bool object_ = false;
};

// The exact text of a parsed value inside its source.
std::string rawText(const Json::Value& value, std::string_view source);

// Parses text strictly and reads one record from it with read(reader, record).
template <class T, class Read>
Plix10::Services::Result<T> decodeRecord(std::string_view text, const char* typeName, Read read) {
  auto parsed = Plix10::Services::parseJsonStrict(text);
  if (!parsed) return parsed.error();
  Plix10::Services::Error error;
  T record;
  FieldReader reader(*parsed, text, typeName, error);
  read(reader, record);
  if (error) return error;
  return record;
}

}  // namespace Nox::Mqtt::Models
