// The record each stored value lives in: {"created_at", "expires_at",
// "data"}, the data being standard base64 of the value's JSON, sealed when
// the bucket keeps its values encrypted. Files written by earlier versions
// of the agent hold exactly this record.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/platform/error.h"

namespace Nox::Storage {

struct StoragePayload {
  int64_t CreatedAt = 0;
  int64_t ExpiresAt = 0;
  std::string Data;

  // Live during the second of ExpiresAt, expired from the next one.
  bool expiredAt(int64_t nowUnix) const { return ExpiresAt != 0 && ExpiresAt < nowUnix; }
};

std::string encodePayload(const StoragePayload& payload);
// Refuses what is not the record, with the decoder's message.
Plix10::Services::Result<StoragePayload> decodePayload(std::string_view text);

// The record for a value written now: CreatedAt is the writing time plus the
// time to live, and ExpiresAt the same when there is a time to live, else 0.
StoragePayload makePayload(std::string_view valueBytes, std::chrono::system_clock::time_point now,
                           std::chrono::nanoseconds timeToLive);

// Unix seconds of a time, rounded down as Go's Unix() does.
int64_t unixSeconds(std::chrono::system_clock::time_point time);

}  // namespace Nox::Storage
