// Reports of faults to the crash-report service. Every service program
// reports through one reporter per process; it is disabled when the
// reporting address is empty.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "services/platform/error.h"
#include "services/platform/time_source.h"

namespace Plix10::Services {

struct CrashEvent {
  std::string message;
  std::string stack;
  std::vector<std::pair<std::string, std::string>> extra;
};

class CrashReporter {
 public:
  virtual ~CrashReporter() = default;
  // Hands a caught fault to the reporter (sending may go on afterwards).
  virtual void capture(const CrashEvent& event) = 0;
  // Waits up to timeout for what was captured to be sent; false when
  // something was still unsent then.
  virtual bool flush(std::chrono::nanoseconds timeout) = 0;
  // Ends reporting for good: what is still unsent is dropped, later
  // captures too, and no thread of the reporter runs once it returns.
  virtual void stop() {}
};

// Reports nothing (an empty reporting address).
class DisabledReporter : public CrashReporter {
 public:
  void capture(const CrashEvent&) override {}
  bool flush(std::chrono::nanoseconds) override { return true; }
};

// Keeps the events, for tests.
class RecordingReporter : public CrashReporter {
 public:
  void capture(const CrashEvent& event) override;
  bool flush(std::chrono::nanoseconds timeout) override;
  std::vector<CrashEvent> events() const;
  std::vector<std::chrono::nanoseconds> flushes() const;

 private:
  mutable std::mutex mutex_;
  std::vector<CrashEvent> events_;
  std::vector<std::chrono::nanoseconds> flushes_;
};

// The parts of a reporting address "https://KEY@HOST/PROJECT".
struct CrashAddress {
  std::string scheme;
  std::string publicKey;
  std::string host;  // with its port, if any
  std::string project;
  // Where events are posted.
  std::string storeUrl() const;
};

Result<CrashAddress> parseCrashAddress(const std::string& address);

// Posts each event as JSON from its own thread, one request at a time, each
// within the transport's 3 s limit. Flushing waits on the time source.
// The thread, and with it the TLS library's start-up, begins at the first
// capture: a program that reports nothing never runs it. A program that
// did report stops the reporter before it returns from main, because a
// thread still alive then would run while exit's handlers take the TLS
// library down (and joining it from a static destructor comes too late).
class HttpCrashReporter : public CrashReporter {
 public:
  HttpCrashReporter(CrashAddress address, std::string release,
                    std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime());
  ~HttpCrashReporter() override;

  void capture(const CrashEvent& event) override;
  bool flush(std::chrono::nanoseconds timeout) override;
  void stop() override;

  // The JSON body of an event: event_id, timestamp, level, release,
  // message, stack, extra (members in that order).
  std::string eventJson(const CrashEvent& event) const;

 private:
  void run();

  const CrashAddress address_;
  const std::string release_;
  const std::shared_ptr<Plix10::Services::TimeSource> time_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  bool sending_ = false;
  bool stopping_ = false;
  std::vector<std::function<void()>> drained_;
  // Ends with stop(): the request under way is cut short.
  const Plix10::Services::Context stopContext_ = Plix10::Services::Context::withCancel(Plix10::Services::Context());
  std::thread worker_;
};

}  // namespace Plix10::Services
