/*
 * Builds JSON log lines and hands each to a writer as one string. A logger makes an entry that
 * already holds the level and context, chained calls append members to its buffer, and msg runs
 * the hooks, adds the message and writes. An entry counts as enabled while it holds a writer, so a
 * disabled one passes through the same calls without encoding. Loggers are changed by copying, and
 * the copies share writer, sampler and hooks.
 */
#include "nox/noxa/logger/structured_logger.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "services/platform/json_writer.h"

namespace Nox::Logging {
namespace {

// Log lines keep "<", ">" and "&" plain, as the programs always wrote them.
constexpr Plix10::Services::JsonEscaping kLogEscaping{.html = false};

// A length of 1 means the buffer holds just the opening brace, so the first member gets no comma.
void appendKey(std::string& buffer, std::string_view key) {
  if (buffer.size() > 1) buffer += ',';
  Plix10::Services::appendJsonString(buffer, key, kLogEscaping);
  buffer += ':';
}

// Hooks run from msg, so the time is that of writing the entry, not of creating it, and it stands
// after the caller's members.
class TimestampHook : public Hook {
 public:
  explicit TimestampHook(std::function<std::chrono::system_clock::time_point()> now) : now_(std::move(now)) {}
  void run(Entry& entry, Severity, std::string_view) override { entry.str("time", logTimeText(now_())); }

 private:
  std::function<std::chrono::system_clock::time_point()> now_;
};

}  // namespace

const char* severityName(Severity severity) {
  switch (severity) {
    case Severity::Debug:
      return "debug";
    case Severity::Info:
      return "info";
    case Severity::Warn:
      return "warn";
    case Severity::Error:
      return "error";
    case Severity::Fatal:
      return "fatal";
    case Severity::Panic:
      return "panic";
    case Severity::None:
      break;
  }
  return "";
}

std::string logTimeText(std::chrono::system_clock::time_point time) {
  const auto sinceEpoch = time.time_since_epoch();
  // floor, unlike a plain cast, leaves a remainder of 0 to 999 milliseconds for times before 1970
  // too.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
  const std::time_t whole = seconds.count();
  std::tm local{};
  localtime_r(&whole, &local);
  char text[48];
  int length = std::snprintf(text, sizeof text, "%04d.%02d.%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string out(text, static_cast<size_t>(length));
  // 120 ms gives ".12", 7 ms gives ".007" and a whole second gives no fraction. Being above zero
  // also ensures that the trimming loop stops at a digit.
  if (millis > 0) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(millis));
    std::string digits = fraction;
    while (digits.back() == '0') digits.pop_back();
    out += digits;
  }
  return out;
}

std::shared_ptr<Hook> timestampHook(std::function<std::chrono::system_clock::time_point()> now) {
  return std::make_shared<TimestampHook>(std::move(now));
}

Entry& Entry::str(std::string_view key, std::string_view value) {
  if (enabled()) {
    appendKey(buffer_, key);
    Plix10::Services::appendJsonString(buffer_, value, kLogEscaping);
  }
  return *this;
}

Entry& Entry::integer(std::string_view key, long long value) {
  if (enabled()) {
    appendKey(buffer_, key);
    buffer_ += std::to_string(value);
  }
  return *this;
}

Entry& Entry::uinteger(std::string_view key, unsigned long long value) {
  if (enabled()) {
    appendKey(buffer_, key);
    buffer_ += std::to_string(value);
  }
  return *this;
}

Entry& Entry::boolean(std::string_view key, bool value) {
  if (enabled()) {
    appendKey(buffer_, key);
    buffer_ += value ? "true" : "false";
  }
  return *this;
}

Entry& Entry::number(std::string_view key, double value) {
  if (enabled()) {
    appendKey(buffer_, key);
    Plix10::Services::appendJsonNumber(buffer_, value);
  }
  return *this;
}

// The text goes in unescaped, so the caller must pass one complete JSON value without line breaks,
// or the line is no longer valid.
Entry& Entry::rawJson(std::string_view key, std::string_view json) {
  if (enabled()) {
    appendKey(buffer_, key);
    buffer_ += json;
  }
  return *this;
}

Entry& Entry::err(const Error& error) {
  if (enabled() && error) str("error", error->text());
  return *this;
}

// Hooks run while the entry is still enabled, so they can add members of their own. Dropping the
// writer afterwards disables the entry, and a second call writes nothing. The final action runs
// for disabled entries too.
void Entry::msg(std::string_view message) {
  if (enabled()) {
    if (hooks_)
      for (const auto& hook : *hooks_) hook->run(*this, severity_, message);
    if (!message.empty()) str("msg", message);
    buffer_ += "}\n";
    // A failing log write is dropped: logging never fails its caller.
    (void)writer_->write(buffer_);
    writer_.reset();
  }
  if (done_) {
    // The action is taken out and cleared before it is called, because it may throw; this way it
    // can't run twice.
    const Done done = std::move(done_);
    done_ = nullptr;
    done(std::string(message));
  }
}

void Entry::msgf(const char* format, ...) {
  // A disabled fatal or panic entry still needs its text for the final action, so it is formatted
  // all the same.
  if (!enabled() && !done_) return;
  va_list arguments;
  va_start(arguments, format);
  // Measuring uses up an argument list, so the first pass works on a copy. "%d files" with 12
  // measures 8, and the second pass is given 9 bytes for the terminator. A formatting error leaves
  // the message empty.
  va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  va_end(arguments);
  msg(text);
}

StructuredLogger::StructuredLogger(std::shared_ptr<Writer> writer, Severity minimum)
    : writer_(std::move(writer)), minimum_(minimum) {}

// Levels compare by number: a minimum of Warn (2) stops Info (1) and passes Fatal (4). None is the
// highest, so entries without a level pass any minimum, and as a minimum it stops all others.
bool StructuredLogger::enabled(Severity severity) const { return severity >= minimum_ && writer_ != nullptr; }

// The final action is attached before the level is tested, so fatal and panic act even when their
// line is not written.
Entry StructuredLogger::entry(Severity severity) const {
  Entry entry;
  if (severity == Severity::Fatal) {
    // The action holds its own reference, since msg drops the entry's writer before running it.
    auto writer = writer_;
    entry.done_ = [writer](const std::string& message) {
      if (writer && writer->closable()) (void)writer->close();
      // The reason the program ends also reaches its standard error,
      // for whoever started it and does not read the log file.
      std::fprintf(stderr, "%s\n", message.c_str());
      // _Exit runs no destructors or exit handlers, which is why the writer is closed by hand
      // above.
      std::_Exit(1);
    };
  } else if (severity == Severity::Panic) {
    entry.done_ = [](const std::string& message) { throw Plix10::Services::Fault(message); };
  }
  // The sampler is asked only about entries that pass the minimum, so a counting one doesn't see
  // the rest.
  if (!enabled(severity) || (sampler_ && !sampler_->sample(severity))) return entry;
  entry.writer_ = writer_;
  entry.hooks_ = hooks_;
  entry.severity_ = severity;
  entry.buffer_.reserve(256);
  entry.buffer_.push_back('{');
  if (severity != Severity::None) {
    entry.buffer_ += "\"level\":\"";
    entry.buffer_ += severityName(severity);
    entry.buffer_ += '"';
  }
  // The context is already encoded and is copied as it is. Without a level it follows the brace
  // directly and needs no comma.
  if (!context_.empty()) {
    if (entry.buffer_.size() > 1) entry.buffer_ += ',';
    entry.buffer_ += context_;
  }
  return entry;
}

StructuredLogger StructuredLogger::output(std::shared_ptr<Writer> writer) const {
  StructuredLogger copy = *this;
  copy.writer_ = std::move(writer);
  return copy;
}

StructuredLogger StructuredLogger::level(Severity minimum) const {
  StructuredLogger copy = *this;
  copy.minimum_ = minimum;
  return copy;
}

StructuredLogger StructuredLogger::sample(std::shared_ptr<Sampler> sampler) const {
  StructuredLogger copy = *this;
  copy.sampler_ = std::move(sampler);
  return copy;
}

// The list may be shared with other loggers and with entries being built, so the new hook goes
// into a fresh copy. Hooks run in the order they were added.
StructuredLogger StructuredLogger::hook(std::shared_ptr<Hook> hook) const {
  StructuredLogger copy = *this;
  auto hooks =
      std::make_shared<std::vector<std::shared_ptr<Hook>>>(hooks_ ? *hooks_ : std::vector<std::shared_ptr<Hook>>{});
  hooks->push_back(std::move(hook));
  copy.hooks_ = std::move(hooks);
  return copy;
}

ContextBuilder StructuredLogger::with() const { return ContextBuilder(*this); }

// The context has no opening brace, so any content at all calls for a comma, unlike in appendKey.
void ContextBuilder::key(std::string_view name) {
  std::string& context = logger_.context_;
  if (!context.empty()) context += ',';
  Plix10::Services::appendJsonString(context, name, kLogEscaping);
  context += ':';
}

ContextBuilder& ContextBuilder::str(std::string_view name, std::string_view value) {
  key(name);
  Plix10::Services::appendJsonString(logger_.context_, value, kLogEscaping);
  return *this;
}

ContextBuilder& ContextBuilder::integer(std::string_view name, long long value) {
  key(name);
  logger_.context_ += std::to_string(value);
  return *this;
}

ContextBuilder& ContextBuilder::boolean(std::string_view name, bool value) {
  key(name);
  logger_.context_ += value ? "true" : "false";
  return *this;
}

ContextBuilder& ContextBuilder::err(const Error& error) {
  if (error) str("error", error->text());
  return *this;
}

}  // namespace Nox::Logging
