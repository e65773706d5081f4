/*
 * Prints and reads durations and RFC 3339 times, names gRPC status codes and escapes text, in the
 * forms Go uses. Durations are handled as unsigned magnitudes with the sign apart, so that the
 * most negative 64-bit count fits too. Reading a time takes two steps: the text becomes whole
 * seconds plus a nanosecond fraction, and those are range-checked while becoming a clock value;
 * one entry point looks for the zero time between the two. The parsers' error texts quote their
 * input through the same escaping that serves log lines.
 */
#include "services/platform/go_format.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <limits>

#include "services/platform/short_escape.h"

namespace Plix10::Services {
namespace {

constexpr uint64_t kSecond = 1000000000ULL;
// 2^63 is the magnitude of the lowest 64-bit signed count and one more than the highest, so a
// positive result needs a stricter check than a negative one.
constexpr uint64_t kLimit = 1ULL << 63;

// Writes the fraction digits of v (prec of them) in front of out, dropping
// trailing zeros, and returns v without them.
uint64_t prependFraction(std::string& out, uint64_t v, int prec) {
  bool print = false;
  std::string digits;
  // Digits come off the low end, and the first nonzero one switches printing on: 3500000000 with
  // nine digits skips eight zeros, writes .5 and returns 3.
  for (int i = 0; i < prec; ++i) {
    const auto digit = static_cast<char>(v % 10);
    print = print || digit != 0;
    if (print) digits.insert(digits.begin(), static_cast<char>('0' + digit));
    v /= 10;
  }
  if (print) out.insert(0, "." + digits);
  return v;
}

void prependInt(std::string& out, uint64_t v) { out.insert(0, std::to_string(v)); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Zero stands for an unknown unit, which the parser must test for before it divides by the result.
uint64_t unitNanoseconds(std::string_view unit) {
  if (unit == "ns") return 1;
  if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs") return 1000;
  if (unit == "ms") return 1000000;
  if (unit == "s") return kSecond;
  if (unit == "m") return 60 * kSecond;
  if (unit == "h") return 3600 * kSecond;
  return 0;
}

}  // namespace

std::string formatDuration(std::chrono::nanoseconds duration) {
  const int64_t count = duration.count();
  uint64_t u = static_cast<uint64_t>(count);
  const bool negative = count < 0;
  // Negating in unsigned arithmetic also works for the lowest count, whose magnitude has no signed
  // form.
  if (negative) u = ~u + 1;
  std::string out;
  if (u < kSecond) {
    if (u == 0) return "0s";
    // Below one second the unit shrinks with the value: 1500000 lies past the microsecond limit,
    // keeps six fraction digits and prints as 1.5ms.
    int prec = 6;
    out = "ms";
    if (u < 1000) {
      prec = 0;
      out = "ns";
    } else if (u < 1000000) {
      prec = 3;
      out = "\xC2\xB5s";
    }
    u = prependFraction(out, u, prec);
    prependInt(out, u);
  } else {
    // The text grows from right to left: 3723.5 seconds gives 3.5s, the remaining 62 minutes give
    // 2m3.5s, and the one hour left makes 1h2m3.5s.
    out = "s";
    u = prependFraction(out, u, 9);
    prependInt(out, u % 60);
    u /= 60;
    if (u > 0) {
      out.insert(0, "m");
      prependInt(out, u % 60);
      u /= 60;
      if (u > 0) {
        out.insert(0, "h");
        prependInt(out, u);
      }
    }
  }
  if (negative) out.insert(0, "-");
  return out;
}

Result<std::chrono::nanoseconds> parseDuration(std::string_view text) {
  const std::string_view original = text;
  const auto invalid = [&] { return newError("time: invalid duration " + goQuote(original)); };
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Zero is the one number that may stand without a unit, with or without a sign.
  if (text == "0") return std::chrono::nanoseconds(0);
  if (text.empty()) return invalid();
  uint64_t total = 0;
  while (!text.empty()) {
    if (!(text[0] == '.' || isDigit(text[0]))) return invalid();
    uint64_t whole = 0;
    size_t i = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
      // Testing before the multiplication keeps the product within 2^63, so adding a digit cannot
      // wrap the unsigned number.
      if (whole > kLimit / 10) return invalid();
      whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
      if (whole > kLimit) return invalid();
    }
    const bool hasWhole = i > 0;
    text.remove_prefix(i);
    uint64_t fraction = 0;
    double scale = 1;
    bool hasFraction = false;
    if (!text.empty() && text[0] == '.') {
      text.remove_prefix(1);
      bool overflow = false;
      size_t j = 0;
      for (; j < text.size() && isDigit(text[j]); ++j) {
        // Digits past the range are read but not counted; value and scale stop together, so their
        // ratio stays right to the digits kept.
        if (overflow) continue;
        if (fraction > (kLimit - 1) / 10) {
          overflow = true;
          continue;
        }
        const uint64_t next = fraction * 10 + static_cast<uint64_t>(text[j] - '0');
        if (next > kLimit) {
          overflow = true;
          continue;
        }
        fraction = next;
        scale *= 10;
      }
      hasFraction = j > 0;
      text.remove_prefix(j);
    }
    if (!hasWhole && !hasFraction) return invalid();
    size_t unitLength = 0;
    while (unitLength < text.size() && text[unitLength] != '.' && !isDigit(text[unitLength])) ++unitLength;
    if (unitLength == 0) return newError("time: missing unit in duration " + goQuote(original));
    const std::string_view unitText = text.substr(0, unitLength);
    text.remove_prefix(unitLength);
    const uint64_t unit = unitNanoseconds(unitText);
    if (unit == 0) return newError("time: unknown unit " + goQuote(unitText) + " in duration " + goQuote(original));
    if (whole > kLimit / unit) return invalid();
    whole *= unit;
    if (fraction > 0) {
      // For 1.5h the fraction is 5 and the scale 10, so half an hour, 1800 seconds in nanoseconds,
      // joins the 3600 of the whole part.
      whole += static_cast<uint64_t>(static_cast<double>(fraction) * (static_cast<double>(unit) / scale));
      if (whole > kLimit) return invalid();
    }
    total += whole;
    if (total > kLimit) return invalid();
  }
  // A total of exactly 2^63 passes here as the lowest count but is refused below without a minus
  // sign.
  if (negative) return std::chrono::nanoseconds(static_cast<int64_t>(~total + 1));
  if (total > kLimit - 1) return invalid();
  return std::chrono::nanoseconds(static_cast<int64_t>(total));
}

std::string formatRfc3339(std::chrono::system_clock::time_point time, int offsetSeconds, bool nanoseconds) {
  using namespace std::chrono;
  // Whole seconds and the fraction apart: near the ends of the clock the
  // shift by the offset or to the day's start would not fit nanoseconds.
  const auto sinceEpoch = duration_cast<std::chrono::nanoseconds>(time.time_since_epoch());
  auto fraction = sinceEpoch % seconds(1);
  auto whole = duration_cast<seconds>(sinceEpoch - fraction);
  // Before the epoch the remainder is negative, so a second is borrowed: -0.25 s becomes whole
  // second -1 plus 0.75 s, and the clock fields stay non-negative.
  if (fraction < std::chrono::nanoseconds::zero()) {
    fraction += seconds(1);
    whole -= seconds(1);
  }
  const sys_seconds shifted{whole + seconds(offsetSeconds)};
  const auto day = floor<days>(shifted);
  const year_month_day date{day};
  const hh_mm_ss clock{duration_cast<std::chrono::nanoseconds>(shifted - day) + fraction};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  std::string out = buffer;
  if (nanoseconds) {
    std::string fraction;
    // The fraction is under one second, so nine digits use it up; a zero fraction leaves the text
    // empty, without a point.
    prependFraction(fraction, static_cast<uint64_t>(clock.subseconds().count()), 9);
    out = buffer + fraction;
  }
  if (offsetSeconds == 0) return out + "Z";
  // The sign is taken off first so that hours and minutes divide as positive numbers: -5400 gives
  // 90 minutes and prints -01:30.
  const int minutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
  std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return out + buffer;
}

// Takes the instant because a zone's offset can change over the year, as with summer time.
int localUtcOffsetSeconds(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  return static_cast<int>(local.tm_gmtoff);
}

std::string formatRfc3339Local(std::chrono::system_clock::time_point time, bool nanoseconds) {
  return formatRfc3339(time, localUtcOffsetSeconds(time), nanoseconds);
}

namespace {

// Go's zero time, 0001-01-01T00:00:00Z, in seconds from the Unix epoch.
constexpr int64_t kZeroTimeSeconds = -62135596800;

struct ParsedInstant {
  int64_t seconds = 0;  // from the Unix epoch, whole
  int64_t fractionNs = 0;
};

Result<ParsedInstant> parseRfc3339Parts(std::string_view text) {
  using namespace std::chrono;
  const auto bad = [&] {
    return newError("parsing time " + goQuote(text) + " as \"2006-01-02T15:04:05Z07:00\": cannot parse");
  };
  const auto number = [&](size_t at, size_t width, int& out) {
    if (at + width > text.size()) return false;
    out = 0;
    for (size_t i = at; i < at + width; ++i) {
      if (!isDigit(text[i])) return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, s;
  // The length test comes first: 19 characters of date and time plus at least one for the zone
  // make the fixed positions below readable.
  if (text.size() < 20 || !number(0, 4, y) || text[4] != '-' || !number(5, 2, mo) || text[7] != '-' ||
      !number(8, 2, d) || (text[10] != 'T' && text[10] != 't') || !number(11, 2, h) || text[13] != ':' ||
      !number(14, 2, mi) || text[16] != ':' || !number(17, 2, s))
    return bad();
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // The calendar check refuses days such as 30 February, and a second of 60 is refused too.
  if (!date.ok() || h > 23 || mi > 59 || s > 59) return bad();
  size_t at = 19;
  int64_t fractionNs = 0;
  if (text[at] == '.') {
    ++at;
    // The first digit is worth 100000000 ns and the next a tenth of that: .25 gives 250000000.
    // After nine digits the scale is 0, so further digits are read without effect.
    int64_t scale = 100000000;
    const size_t start = at;
    while (at < text.size() && isDigit(text[at])) {
      fractionNs += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == start) return bad();
  }
  int offset = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int oh, om;
    if (!number(at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' || !number(at + 4, 2, om) || oh > 23 ||
        om > 59)
      return bad();
    offset = (oh * 3600 + om * 60) * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return bad();
  }
  if (at != text.size()) return bad();
  // Whole seconds fit 64 bits for every year of four digits; nanoseconds
  // do not, so the range is checked by the callers below.
  const int64_t dayNumber = static_cast<int64_t>(sys_days{date}.time_since_epoch().count());
  // Local time minus its offset is UTC: 18:15:06+03:00 counts as 15:15:06.
  return ParsedInstant{dayNumber * 86400 + h * 3600 + mi * 60 + s - offset, fractionNs};
}

Result<std::chrono::system_clock::time_point> toTimePoint(std::string_view text, const ParsedInstant& instant) {
  using Ticks = std::chrono::system_clock::duration;
  constexpr int64_t kTicksPerSecond = Ticks::period::den / Ticks::period::num;
  // In 128 bits the sum cannot overflow; the first tick of the clock is a
  // negative whole second plus a fraction.
  __extension__ typedef __int128 Wide;
  const Wide ticks =
      static_cast<Wide>(instant.seconds) * kTicksPerSecond + instant.fractionNs / (1000000000 / kTicksPerSecond);
  if (ticks < std::numeric_limits<Ticks::rep>::min() || ticks > std::numeric_limits<Ticks::rep>::max())
    return newError("parsing time " + goQuote(text) + ": outside the clock's range (" +
                    formatRfc3339(std::chrono::system_clock::time_point::min(), 0, true) + " to " +
                    formatRfc3339(std::chrono::system_clock::time_point::max(), 0, true) + ")");
  return std::chrono::system_clock::time_point(Ticks(static_cast<Ticks::rep>(ticks)));
}

}  // namespace

Result<std::chrono::system_clock::time_point> parseRfc3339(std::string_view text) {
  auto parts = parseRfc3339Parts(text);
  if (!parts) return parts.error();
  return toTimePoint(text, *parts);
}

Result<std::optional<std::chrono::system_clock::time_point>> parseRfc3339OrZero(std::string_view text) {
  auto parts = parseRfc3339Parts(text);
  if (!parts) return parts.error();
  // Tested before the conversion, which would refuse year 1 as outside a 64-bit nanosecond clock;
  // the offset is already taken off, so 0001-01-01T03:00:00+03:00 matches too.
  if (parts->seconds == kZeroTimeSeconds && parts->fractionNs == 0)
    return std::optional<std::chrono::system_clock::time_point>();
  auto time = toTimePoint(text, *parts);
  if (!time) return time.error();
  return std::optional<std::chrono::system_clock::time_point>(*time);
}

std::string grpcCodeName(int code) {
  // The position in the table is the code, so the order must stay: 4 gives DeadlineExceeded.
  static constexpr std::array<const char*, 17> kNames = {
      "OK",       "Canceled",       "Unknown",          "InvalidArgument",   "DeadlineExceeded",
      "NotFound", "AlreadyExists",  "PermissionDenied", "ResourceExhausted", "FailedPrecondition",
      "Aborted",  "OutOfRange",     "Unimplemented",    "Internal",          "Unavailable",
      "DataLoss", "Unauthenticated"};
  if (code >= 0 && code < static_cast<int>(kNames.size())) return kNames[static_cast<size_t>(code)];
  return "Code(" + std::to_string(code) + ")";
}

std::string grpcStatusText(int code, std::string_view description) {
  return "rpc error: code = " + grpcCodeName(code) + " desc = " + std::string(description);
}

namespace {

// The short escapes Go has beside the ones it shares with JSON.
std::string_view goOnlyEscape(char c) {
  switch (c) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\v':
      return "\\v";
    default:
      return {};
  }
}

void appendEscaped(std::string& out, std::string_view text, bool quotes) {
  for (const char c : text) {
    // This test must precede the shared escapes, so that a quote can stay as it came when no
    // quotes surround the text.
    if (c == '"' && !quotes) {
      out += c;
    } else if (const std::string_view escape = shortEscape(c); !escape.empty()) {
      out += escape;
    } else if (const std::string_view own = goOnlyEscape(c); !own.empty()) {
      out += own;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      // The unsigned comparison above leaves bytes from 0x80 up alone, so UTF-8 letters pass
      // unchanged, while the terminal's escape byte becomes \x1b.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string goQuote(std::string_view text) {
  std::string out = "\"";
  appendEscaped(out, text, true);
  return out + "\"";
}

std::string goEscape(std::string_view text) {
  std::string out;
  appendEscaped(out, text, false);
  return out;
}

}  // namespace Plix10::Services
