#include "nox/noxa/common/guard.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace Nox::Common {
namespace {

struct CaughtFault {
  std::string text;
  std::string stack;
};

// The fault's text as "%v" prints a panic value, with the stack of the
// place that raised it where known.
CaughtFault describe(std::exception_ptr fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const Plix10::Services::Fault& raised) {
    return {raised.text(), raised.stack()};
  } catch (const std::exception& other) {
    return {other.what(), Plix10::Services::currentStack()};
  } catch (...) {
    return {"unknown fault", Plix10::Services::currentStack()};
  }
}

void report(const CaughtFault& fault, Plix10::Services::CrashReporter& reporter) {
  reporter.capture({fault.text, fault.stack, {}});
  reporter.flush(kCrashFlushWait);
}

}  // namespace

void SendToSentry(const std::string& fault, const std::string& stack, bool forceStop, const Logging::Logger* logger,
                  Plix10::Services::CrashReporter& reporter) {
  report({fault, stack}, reporter);
  if (logger == nullptr) std::_Exit(1);
  logger->Error().msg(fault + ":" + stack);
  if (forceStop) logger->Fatal().msg("Принудительное завершение сервиса");
}

bool guard(const std::function<void()>& task, bool forceStop, const Logging::Logger* logger,
           Plix10::Services::CrashReporter& reporter) {
  try {
    task();
    return true;
  } catch (...) {
    const CaughtFault fault = describe(std::current_exception());
    SendToSentry(fault.text, fault.stack, forceStop, logger, reporter);
    return false;
  }
}

void startupGuard(const std::function<void()>& task, const Logging::Logger& logger,
                  Plix10::Services::CrashReporter& reporter) {
  try {
    task();
  } catch (...) {
    const CaughtFault fault = describe(std::current_exception());
    report(fault, reporter);
    logger.Error().msg(fault.text + ":" + fault.stack);
    if (auto file = logger.fileWriter()) (void)file->close();
    // The log file may be where nobody looks: whoever started the
    // program learns why it did not start.
    std::fprintf(stderr, "%s\n", fault.text.c_str());
    std::_Exit(1);
  }
}

}  // namespace Nox::Common
