/*
 * Parses the reporting address and delivers captured faults over HTTP from one worker thread.
 * capture() builds the JSON on the caller's thread and queues it; run() takes one body at a time
 * and sends it without the lock. flush() leaves a wake-up in drained_ and sleeps until run() finds
 * the queue empty, stop() ends it, or the bound passes. mutex_ guards the queue, both flags, the
 * wake-ups and the worker handle. The recording reporter just stores what it is given.
 */
#include "services/crash/crash_reporter.h"

#include "services/platform/go_format.h"
#include "services/platform/http_client.h"
#include "services/platform/json_writer.h"
#include "services/platform/random.h"

namespace Plix10::Services {

using Plix10::Services::newError;

void RecordingReporter::capture(const CrashEvent& event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event);
}

// Notes the bound and returns at once, so a test can check which timeout its caller chose.
bool RecordingReporter::flush(std::chrono::nanoseconds timeout) {
  std::lock_guard lock(mutex_);
  flushes_.push_back(timeout);
  return true;
}

std::vector<CrashEvent> RecordingReporter::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::chrono::nanoseconds> RecordingReporter::flushes() const {
  std::lock_guard lock(mutex_);
  return flushes_;
}

std::string CrashAddress::storeUrl() const { return scheme + "://" + host + "/api/" + project + "/store/"; }

Result<CrashAddress> parseCrashAddress(const std::string& address) {
  const auto bad = [&](const char* why) { return newError("invalid crash-reporting address: " + std::string(why)); };
  CrashAddress parts;
  const auto scheme = address.find("://");
  if (scheme == std::string::npos) return bad("no scheme");
  parts.scheme = address.substr(0, scheme);
  if (parts.scheme != "https" && parts.scheme != "http") return bad("unsupported scheme");
  const std::string rest = address.substr(scheme + 3);
  const auto at = rest.find('@');
  if (at == std::string::npos || at == 0) return bad("no public key");
  parts.publicKey = rest.substr(0, at);
  if (parts.publicKey.find(':') != std::string::npos) parts.publicKey.resize(parts.publicKey.find(':'));
  const auto slash = rest.find('/', at);
  if (slash == std::string::npos || slash == at + 1) return bad("no host or project");
  parts.host = rest.substr(at + 1, slash - at - 1);
  parts.project = rest.substr(slash + 1);
  // Digits only, so a trailing slash or a longer path is refused too.
  if (parts.project.empty() || parts.project.find_first_not_of("0123456789") != std::string::npos)
    return bad("project is not a number");
  return parts;
}

HttpCrashReporter::HttpCrashReporter(CrashAddress address, std::string release,
                                     std::shared_ptr<Plix10::Services::TimeSource> time)
    : address_(std::move(address)), release_(std::move(release)), time_(std::move(time)) {}

HttpCrashReporter::~HttpCrashReporter() { stop(); }

// Can be called again: the worker handle is moved out under the lock, so the destructor after an
// explicit stop finds nothing to join.
void HttpCrashReporter::stop() {
  std::thread worker;
  std::vector<std::function<void()>> waiting;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    worker = std::move(worker_);
    waiting = std::move(drained_);
    drained_.clear();
    changed_.notify_all();
  }
  stopContext_.cancel();
  // A flush under way ends now rather than at its bound.
  for (auto& wake : waiting) wake();
  // Joined without the lock, because run() must take mutex_ again to see stopping_ and return.
  if (worker.joinable()) worker.join();
}

std::string HttpCrashReporter::eventJson(const CrashEvent& event) const {
  std::string id = Plix10::Services::uuidV4();
  // A UUID has 36 characters; without its four dashes the id is 32.
  std::erase(id, '-');
  Plix10::Services::JsonWriter json;
  json.beginObject()
      .key("event_id")
      .value(id)
      .key("timestamp")
      .value(Plix10::Services::formatRfc3339(time_->now(), 0))
      .key("level")
      .value("fatal")
      .key("release")
      .value(release_)
      .key("message")
      .value(event.message)
      .key("stack")
      .value(event.stack)
      .key("extra")
      .beginObject();
  for (const auto& [name, value] : event.extra) json.key(name).value(value);
  json.endObject().endObject();
  return json.text();
}

void HttpCrashReporter::capture(const CrashEvent& event) {
  // Built before the lock is taken, so the timestamp is that of the capture and not of the
  // sending.
  std::string body = eventJson(event);
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  queue_.push_back(std::move(body));
  // Tested and started under the lock, so captures on two threads can't start two workers.
  if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
  changed_.notify_all();
}

bool HttpCrashReporter::flush(std::chrono::nanoseconds timeout) {
  // The wait runs on the time source and ends early once the queue drains.
  Plix10::Services::Context drained = Plix10::Services::Context::withCancel(Plix10::Services::Context());
  {
    std::lock_guard lock(mutex_);
    // An empty queue isn't enough: the report being sent has already left it.
    const bool sent = queue_.empty() && !sending_;
    if (sent || stopping_) return sent;
    drained_.push_back([drained] { drained.cancel(); });
  }
  time_->sleep(timeout, drained);
  std::lock_guard lock(mutex_);
  return queue_.empty() && !sending_;
}

void HttpCrashReporter::run() {
  Plix10::Services::HttpClientOptions options;
  options.timeout = std::chrono::seconds(3);
  options.connectTimeout = std::chrono::seconds(3);
  Plix10::Services::HttpClient client(options, Plix10::Services::RetryPolicy{});
  const std::string url = address_.storeUrl();
  const std::string auth = "Sentry sentry_version=7, sentry_client=nox/1.0, sentry_key=" + address_.publicKey;
  std::unique_lock lock(mutex_);
  for (;;) {
    // The condition is tested before waiting, so a capture made before this thread gets here isn't
    // missed.
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    std::string body = std::move(queue_.front());
    queue_.pop_front();
    // Set under the same lock as the pop, so flush() can't take a report in hand for a sent one.
    sending_ = true;
    lock.unlock();
    // An unreachable service drops the report: nothing more can be done.
    (void)client.send(stopContext_,
                      {"POST", url, {{"Content-Type", "application/json"}, {"X-Sentry-Auth", auth}}, body});
    lock.lock();
    sending_ = false;
    if (queue_.empty()) {
      // Taken out under the lock but called without it, after sending_ is cleared, so a woken
      // flush() can lock and find the queue drained.
      auto waiting = std::move(drained_);
      drained_.clear();
      lock.unlock();
      for (auto& wake : waiting) wake();
      lock.lock();
    }
  }
}

}  // namespace Plix10::Services
