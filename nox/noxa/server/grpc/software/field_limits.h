// The longest values the gateway takes from an application, which no one
// has authenticated when it connects: what is stored or looked up is
// refused beyond them, and what is only logged is cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <grpcpp/grpcpp.h>

#include "nox/noxa/logger/logger.h"

namespace Nox::Server::Software {

// Session tokens are 44 characters, instance ids 8 and the agent's task
// ids 36; the rest is room for what applications call themselves.
inline constexpr size_t kMaxSessionIdLength = 64;
inline constexpr size_t kMaxInstanceIdLength = 64;
inline constexpr size_t kMaxTaskIdLength = 64;
inline constexpr size_t kMaxSoftwareUidLength = 256;
inline constexpr size_t kMaxSoftwareVersionLength = 64;
inline constexpr size_t kMaxSoftwareVendorLength = 256;
inline constexpr size_t kMaxVerificationTokenLength = 4096;
// How much of a peer's text one log line carries.
inline constexpr size_t kMaxLoggedLength = 512;

// OK, or INVALID_ARGUMENT naming the field, logged with its length.
grpc::Status CheckFieldLength(const char* field, std::string_view value, size_t limit, const Logging::Logger& log);

// The text as a log line carries it: at most kMaxLoggedLength bytes, cut
// on a character boundary, with the full length said after the cut.
std::string LoggedText(std::string_view text);

}  // namespace Nox::Server::Software
