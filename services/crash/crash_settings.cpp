/*
 * Holds the process's one reporter behind g_mutex and picks it from the address.
 * initCrashReporting() parses before it touches the slot, so a malformed address returns its error
 * and leaves the current reporter in place.
 */
#include "services/crash/crash_settings.h"

#include <cstdlib>
#include <utility>

#ifndef NOX_CRASH_DSN_DEFAULT
#define NOX_CRASH_DSN_DEFAULT ""
#endif

namespace Plix10::Services {
namespace {

std::mutex g_mutex;
// A local static is built on first use, so processReporter() has a disabled reporter to return
// even before any set-up. Callers hold g_mutex.
std::shared_ptr<CrashReporter>& reporterSlot() {
  static std::shared_ptr<CrashReporter> reporter = std::make_shared<DisabledReporter>();
  return reporter;
}

}  // namespace

std::string crashReportingAddress() {
  if (const char* address = std::getenv("NOX_CRASH_DSN")) return address;
  return NOX_CRASH_DSN_DEFAULT;
}

Error initCrashReporting(const std::string& address, const std::string& release,
                         std::shared_ptr<Plix10::Services::TimeSource> time) {
  if (address.empty()) {
    setProcessReporter(std::make_shared<DisabledReporter>());
    return {};
  }
  auto parsed = parseCrashAddress(address);
  if (!parsed.ok()) return parsed.error();
  setProcessReporter(std::make_shared<HttpCrashReporter>(*parsed, release, std::move(time)));
  return {};
}

std::shared_ptr<CrashReporter> processReporter() {
  std::lock_guard lock(g_mutex);
  return reporterSlot();
}

void setProcessReporter(std::shared_ptr<CrashReporter> reporter) {
  std::lock_guard lock(g_mutex);
  reporterSlot() = std::move(reporter);
}

void stopCrashReporting() {
  // Swapped out under the lock but stopped after it, since stop() joins a thread and would hold up
  // processReporter() meanwhile.
  std::shared_ptr<CrashReporter> ending;
  {
    std::lock_guard lock(g_mutex);
    ending = std::exchange(reporterSlot(), std::make_shared<DisabledReporter>());
  }
  // Whoever still holds the old reporter keeps an object that reports nothing.
  if (ending) ending->stop();
}

}  // namespace Plix10::Services
