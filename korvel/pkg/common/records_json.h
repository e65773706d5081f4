// The interface's JSON of the records, members in the order of the records'
// fields (peers and documentation show them so).
#pragma once

#include <string>

#include "korvel/pkg/common/records.h"
#include "services/platform/json_writer.h"

namespace Korvel::Common {

using Plix10::Services::JsonWriter;

void writeJson(JsonWriter& out, const Error& value);
void writeJson(JsonWriter& out, const ErrorResult& value);
void writeJson(JsonWriter& out, const TaskResult& value);
void writeJson(JsonWriter& out, const RequestResult& value);
void writeJson(JsonWriter& out, const CallbackResult& value);
void writeJson(JsonWriter& out, const Request& value);
void writeJson(JsonWriter& out, const RequestAddResult& value);
void writeJson(JsonWriter& out, const RequestsQueueStatus& value);
void writeJson(JsonWriter& out, const ConnectionSettings& value);
void writeJson(JsonWriter& out, const OtherSettings& value);
void writeJson(JsonWriter& out, const Device& value);
void writeJson(JsonWriter& out, const GlobalSettings& value);
// A time field: the quoted text of jsonTimeText.
void writeJson(JsonWriter& out, const TimeValue& value);
// Any JSON value as it came; null when empty.
void writeJson(JsonWriter& out, const Json::Value& value);

template <class Record>
std::string toJson(const Record& record) {
  JsonWriter out;
  writeJson(out, record);
  return out.text();
}

}  // namespace Korvel::Common
