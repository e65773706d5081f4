// The structured JSON logger under Logger: an entry is encoded straight into
// its own buffer (level, the logger's context, the caller's members, the
// hooks' members such as the time, the message) and handed to the writer in
// one write. An entry below the minimum level is never encoded.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nox/noxa/logger/writer.h"

namespace Nox::Logging {

// The levels of log entries; None writes an entry without "level".
enum class Severity : int8_t { Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4, Panic = 5, None = 6 };

const char* severityName(Severity severity);

class Entry;

class Hook {
 public:
  virtual ~Hook() = default;
  virtual void run(Entry& entry, Severity severity, std::string_view message) = 0;
};

class Sampler {
 public:
  virtual ~Sampler() = default;
  // Whether an entry of that level is written.
  virtual bool sample(Severity severity) = 0;
};

// A log entry being built. A disabled entry (below the minimum level or not
// sampled) ignores its members and encodes nothing.
class Entry {
 public:
  using Done = std::function<void(const std::string& message)>;

  Entry(Entry&&) noexcept = default;
  Entry& operator=(Entry&&) = delete;
  ~Entry() = default;

  bool enabled() const { return writer_ != nullptr; }

  Entry& str(std::string_view key, std::string_view value);
  Entry& integer(std::string_view key, long long value);
  Entry& uinteger(std::string_view key, unsigned long long value);
  Entry& boolean(std::string_view key, bool value);
  Entry& number(std::string_view key, double value);
  // A JSON text made elsewhere, as the member's value.
  Entry& rawJson(std::string_view key, std::string_view json);
  // The member "error" with the error's text; nothing for no error.
  Entry& err(const Error& error);

  // Writes the entry with the message ("msg" left out when empty), then
  // does what the level asks (fatal ends the process, panic throws).
  void msg(std::string_view message);
  void msgf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void send() { msg({}); }

 private:
  friend class StructuredLogger;
  Entry() = default;

  std::shared_ptr<Writer> writer_;
  std::shared_ptr<const std::vector<std::shared_ptr<Hook>>> hooks_;
  Severity severity_ = Severity::None;
  std::string buffer_;
  Done done_;
};

class ContextBuilder;

class StructuredLogger {
 public:
  StructuredLogger(std::shared_ptr<Writer> writer, Severity minimum);

  Entry entry(Severity severity) const;
  // An entry that writes nothing, for callers that know the level is off.
  static Entry disabled() { return Entry(); }
  // Fatal closes a closable writer and ends the process with status 1;
  // panic throws a fault with the message. Both act even when disabled.
  Entry debug() const { return entry(Severity::Debug); }
  Entry info() const { return entry(Severity::Info); }
  Entry warn() const { return entry(Severity::Warn); }
  Entry error() const { return entry(Severity::Error); }
  Entry fatal() const { return entry(Severity::Fatal); }
  Entry panic() const { return entry(Severity::Panic); }
  Entry log() const { return entry(Severity::None); }

  // Copies with one property changed; this logger stays as it is.
  StructuredLogger output(std::shared_ptr<Writer> writer) const;
  StructuredLogger level(Severity minimum) const;
  StructuredLogger sample(std::shared_ptr<Sampler> sampler) const;
  StructuredLogger hook(std::shared_ptr<Hook> hook) const;
  ContextBuilder with() const;

  Severity minimum() const { return minimum_; }
  const std::shared_ptr<Writer>& writer() const { return writer_; }
  bool enabled(Severity severity) const;

 private:
  friend class ContextBuilder;
  std::shared_ptr<Writer> writer_;
  Severity minimum_;
  std::shared_ptr<Sampler> sampler_;
  std::shared_ptr<const std::vector<std::shared_ptr<Hook>>> hooks_;
  // Context members, encoded once: ,"key":value pairs without the
  // leading comma of the first.
  std::string context_;
};

// Members added to every entry of the logger it builds.
class ContextBuilder {
 public:
  explicit ContextBuilder(StructuredLogger base) : logger_(std::move(base)) {}
  ContextBuilder& str(std::string_view key, std::string_view value);
  ContextBuilder& integer(std::string_view key, long long value);
  ContextBuilder& boolean(std::string_view key, bool value);
  ContextBuilder& err(const Error& error);
  StructuredLogger logger() const { return logger_; }

 private:
  void key(std::string_view name);
  StructuredLogger logger_;
};

// A hook adding "time" in the local zone as "2006.01.02 15:04:05.999"
// (milliseconds without trailing zeros), read from the given clock.
std::shared_ptr<Hook> timestampHook(std::function<std::chrono::system_clock::time_point()> now);
// The time member's text for a time (exposed for tests).
std::string logTimeText(std::chrono::system_clock::time_point time);

}  // namespace Nox::Logging
