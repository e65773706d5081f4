/*
 * Builds the stored record, writes it as JSON text and reads it back. makePayload works out the
 * two times and the base64 data, encodePayload writes the three fields, and decodePayload accepts
 * that text again, with errors worded as Go's decoder words them. Times are whole seconds
 * throughout, so expiry has no finer grain.
 */
#include "nox/noxa/storage/storage_payload.h"

#include "services/platform/base64.h"
#include "services/platform/json_reader.h"
#include "services/platform/json_writer.h"

namespace Nox::Storage {

using Plix10::Services::newError;
using Plix10::Services::Result;

namespace {

Plix10::Services::Error fieldTypeError(const Json::Value& value, const char* field, const char* type) {
  return Plix10::Services::jsonUnmarshalError(
      value, std::string("Go struct field storagePayload.") + field + " of type " + type);
}

}  // namespace

int64_t unixSeconds(std::chrono::system_clock::time_point time) {
  return std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
}

std::string encodePayload(const StoragePayload& payload) {
  Plix10::Services::JsonWriter writer;
  writer.beginObject()
      .key("created_at")
      .value(static_cast<long long>(payload.CreatedAt))
      .key("expires_at")
      .value(static_cast<long long>(payload.ExpiresAt))
      .key("data")
      .value(payload.Data)
      .endObject();
  return writer.text();
}

Result<StoragePayload> decodePayload(std::string_view text) {
  auto parsed = Plix10::Services::parseJsonStrict(text);
  if (!parsed) return parsed.error();
  const auto& root = *parsed;
  // A bare null gives the empty record, which never expires because ExpiresAt stays 0.
  if (root.isNull()) return StoragePayload{};
  if (!root.isObject()) return Plix10::Services::jsonUnmarshalError(root, "Go value of type storage.storagePayload");
  StoragePayload payload;
  struct IntegerField {
    const char* name;
    int64_t StoragePayload::*field;
  };
  for (const auto& [name, field] : {IntegerField{"created_at", &StoragePayload::CreatedAt},
                                    IntegerField{"expires_at", &StoragePayload::ExpiresAt}}) {
    const auto& value = root[name];
    // A field that is absent or null keeps its default of 0; a text or a number such as 1.5 is
    // refused.
    if (value.isNull()) continue;
    if (!value.isInt64()) return fieldTypeError(value, name, "int64");
    payload.*field = value.asInt64();
  }
  const auto& data = root["data"];
  if (!data.isNull()) {
    if (!data.isString()) return fieldTypeError(data, "data", "string");
    payload.Data = data.asString();
  }
  return payload;
}

StoragePayload makePayload(std::string_view valueBytes, std::chrono::system_clock::time_point now,
                           std::chrono::nanoseconds timeToLive) {
  const auto positive = timeToLive > std::chrono::nanoseconds::zero();
  // The sum is rounded down, not its parts. Written at 1798761600 with 1800 seconds to live, both
  // times are 1798763400; with -5 seconds, CreatedAt is 1798761600 and ExpiresAt is 0.
  const auto at = unixSeconds(now + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                        positive ? timeToLive : std::chrono::nanoseconds::zero()));
  return {at, positive ? at : 0, Plix10::Services::base64Encode(valueBytes)};
}

}  // namespace Nox::Storage
