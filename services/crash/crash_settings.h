// The crash reporter of the process: its address (a build-time default that
// NOX_CRASH_DSN overrides; empty disables reporting) and its set-up.
#pragma once

#include "services/crash/crash_reporter.h"

namespace Plix10::Services {

// The reporting address in force: NOX_CRASH_DSN when set (even empty),
// else the built-in default.
std::string crashReportingAddress();

// Sets up the process's reporter for the address: disabled when it is
// empty, an error when it is malformed (the caller logs it at fatal level
// "Ошибка инициализации Sentry - %v").
Error initCrashReporting(const std::string& address, const std::string& release,
                         std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime());

// The reporter set up last (disabled before any set-up).
std::shared_ptr<CrashReporter> processReporter();
// Replaces the process's reporter (tests install a recording one).
void setProcessReporter(std::shared_ptr<CrashReporter> reporter);

// Stops the process's reporter and puts a disabled one in its place.
void stopCrashReporting();

// Stops the process's reporter when the program's function returns, by any
// path: before main returns and exit's handlers take the libraries down.
class StopCrashReportingOnReturn {
 public:
  StopCrashReportingOnReturn() = default;
  StopCrashReportingOnReturn(const StopCrashReportingOnReturn&) = delete;
  StopCrashReportingOnReturn& operator=(const StopCrashReportingOnReturn&) = delete;
  ~StopCrashReportingOnReturn() { stopCrashReporting(); }
};

}  // namespace Plix10::Services
