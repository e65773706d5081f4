// The guards around the programs' tasks: a fault that escapes a task (any
// exception) is reported, logged with its call stack and, as the task's
// guard says, ends the process. Every task of the service programs that
// may fault runs under one of these.
#pragma once

#include <functional>
#include <string>

#include "nox/noxa/logger/logger.h"
#include "services/crash/crash_reporter.h"

namespace Nox::Common {

// How long a report may take to leave before the program goes on or ends.
inline constexpr std::chrono::seconds kCrashFlushWait{5};

// Reports the fault and waits up to 5 s for it to leave. Without a logger
// the process then ends with status 1; with one, an error line "%v:%s"
// (the fault and the call stack) is written and, with forceStop, the fatal
// line "Принудительное завершение сервиса" ends the process with status 1.
void SendToSentry(const std::string& fault, const std::string& stack, bool forceStop, const Logging::Logger* logger,
                  Plix10::Services::CrashReporter& reporter);

// Runs the task; a fault escaping it goes to SendToSentry. True when the
// task ended without a fault.
bool guard(const std::function<void()>& task, bool forceStop, const Logging::Logger* logger,
           Plix10::Services::CrashReporter& reporter);

// The guard around a program's start-up: a fault is reported (5 s to leave)
// and logged "%v:%s", and the program ends with status 1, so that the
// service manager sees a failed start and may restart it.
void startupGuard(const std::function<void()>& task, const Logging::Logger& logger,
                  Plix10::Services::CrashReporter& reporter);

}  // namespace Nox::Common
