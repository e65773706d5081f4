/*
 * Both JSON operations go through one process-wide function pointer and differ only in the mode
 * they pass; what the runner throws reaches their caller unchanged.
 */
#include "driver/frame/json_task_hook.h"

#include <atomic>

#include "driver/frame/base_fiscal_printer.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter {
namespace {

std::atomic<JsonTaskRunner> boundRunner{nullptr};

void runJsonTasks(void* handle, const Utils::Properties& in, Utils::Properties& out, JsonTaskMode mode) {
  // Loaded once, so the pointer tested for null is the one called, even if another thread rebinds
  // the runner in between.
  const JsonTaskRunner runner = boundRunner.load();
  if (runner == nullptr) throw Utils::Exception(11, L"");
  runner(handle, in, out, mode);
}

}  // namespace

void setJsonTaskRunner(JsonTaskRunner runner) { boundRunner.store(runner); }

JsonTaskRunner jsonTaskRunner() { return boundRunner.load(); }

void BaseFiscalPrinter::processJson(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) {
  runJsonTasks(handle(), in, out, JsonTaskMode::Process);
}

void BaseFiscalPrinter::validateJson(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) {
  runJsonTasks(handle(), in, out, JsonTaskMode::Validate);
}

}  // namespace Plix10::FiscalPrinter
