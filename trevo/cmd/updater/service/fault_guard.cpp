/*
 * Turns an exception that leaves a task into a report, a log entry and the end of the process.
 * guarded sorts the exceptions by what they can tell and passes text and stack to endWithFault,
 * while fatal serves callers that already hold an error message.
 */
#include "trevo/cmd/updater/service/fault_guard.h"

#include <cstdio>
#include <cstdlib>

#include "services/crash/crash_settings.h"
#include "services/platform/error.h"
#include "trevo/pkg/log/logger.h"

namespace Trevo::Updater {

namespace {

[[noreturn]] void endWithFault(const std::string& fault, const std::string& stack) {
  auto reporter = Plix10::Services::processReporter();
  reporter->capture({fault, stack, {{"stack", stack}}});
  reporter->flush(std::chrono::seconds(5));
  Log::error(fault + ":" + stack);
  Log::closeLogger();
  // Whoever started the program learns why it stopped without the log.
  std::fprintf(stderr, "%s\n", fault.c_str());
  // _Exit runs no exit handlers or static destructors, so the report is flushed and the log closed
  // by hand first.
  std::_Exit(kFaultStatus);
}

}  // namespace

void guarded(const std::function<void()>& task) {
  try {
    task();
  } catch (const Plix10::Services::Fault& fault) {
    endWithFault(fault.text(), fault.stack());
  } catch (const std::exception& fault) {
    endWithFault(fault.what(), Plix10::Services::currentStack());
  } catch (...) {
    endWithFault("unknown fault", Plix10::Services::currentStack());
  }
}

void fatal(const std::string& message) {
  Log::write(Log::Level::Fatal, message);
  Log::closeLogger();
  std::_Exit(1);
}

}  // namespace Trevo::Updater
