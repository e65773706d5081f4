// Texts in the forms Go's standard library prints them. Peers and log
// readers of the service programs were written against those forms, so a
// duration, a time stamp or a gRPC status reads here exactly as there.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/platform/error.h"

namespace Plix10::Services {

// "1h2m3.5s", "1.5ms", "0s", "-2µs" as Go's Duration.String prints them.
std::string formatDuration(std::chrono::nanoseconds duration);
// Go's ParseDuration: "300ms", "-1.5h", "2h45m", units ns, us, µs, ms, s, m, h.
Result<std::chrono::nanoseconds> parseDuration(std::string_view text);

// RFC 3339 with the zone offset ("2026-12-17T18:15:06+03:00"; "Z" for UTC),
// whole seconds; with nanoseconds the fraction is kept without trailing zeros.
std::string formatRfc3339(std::chrono::system_clock::time_point time, int offsetSeconds, bool nanoseconds = false);
// The same in the machine's local zone at that time.
std::string formatRfc3339Local(std::chrono::system_clock::time_point time, bool nanoseconds = false);
// The local zone's UTC offset at that time, in seconds east of UTC.
int localUtcOffsetSeconds(std::chrono::system_clock::time_point time);
// An RFC 3339 text with an optional fraction and "Z" or an offset. A date
// the clock cannot hold (64-bit nanoseconds: before 1677-09-21 or after
// 2262-04-11) is refused, never wrapped round into another date.
Result<std::chrono::system_clock::time_point> parseRfc3339(std::string_view text);
// The same for a field where Go programs write their zero time
// ("0001-01-01T00:00:00Z", in any zone) for a time never set: that instant
// reads as no time; other dates outside the clock are refused as above.
Result<std::optional<std::chrono::system_clock::time_point>> parseRfc3339OrZero(std::string_view text);

// Go's camel-case name of a gRPC status code ("DeadlineExceeded"), or
// "Code(17)" for a number outside the table.
std::string grpcCodeName(int code);
// "rpc error: code = Unavailable desc = ..." as a gRPC status error prints.
std::string grpcStatusText(int code, std::string_view description);

// A text in double quotes with Go's escapes for quotes, backslashes and
// control characters, as the error texts of the time package quote input.
std::string goQuote(std::string_view text);
// The same escapes without the quotes (a quote stays as it came): a peer's
// text written into a log line, where a line end or an escape sequence it
// carries must not start a line of its own or restyle the terminal.
std::string goEscape(std::string_view text);

}  // namespace Plix10::Services
