// A transaction of tasks as the cloud sends it: strict, whole or nothing.
// What decodes is then run task by task as the services run it, through
// the processors of the shared method names (on a clock that never makes a
// wait last), so that every task's parameters reach the code that reads
// them: a processor answers with an outcome and its texts, never a fault.
#include <cstdint>
#include <memory>
#include <string>

#include "services/platform/time_source.h"
#include "tests/fuzz/fuzz_support.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/tasks/shared_processors.h"
#include "trevo/pkg/tasks/task.h"
#include "trevo/pkg/tasks/task_processor.h"

namespace {

class Silent : public Trevo::Log::Sink {
 public:
  void write(Trevo::Log::Level, std::string_view) override {}
};

void runTask(const Trevo::Tasks::Task& task) {
  const Trevo::Tasks::TaskProcessorCtor ctor = Trevo::Tasks::GetTaskProcessorCtor(task.method);
  if (!ctor) return;
  // A fresh clock per task: waits are recorded, not waited.
  const auto time = std::make_shared<Plix10::Services::FakeTime>();
  const auto context =
      Plix10::Services::Context::withTimeout(Plix10::Services::Context(), std::chrono::hours(2 * 24 * 365), time);
  const std::unique_ptr<Trevo::Tasks::TaskProcessor> processor = ctor(context);
  (void)processor->TaskString(task.params);
  const Trevo::Tasks::TaskOutcome outcome = Trevo::Tasks::DoProcessTask(*processor, task);
  if (outcome.result) (void)processor->ResultString(outcome.result->Data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Trevo::Log::setSink(std::make_shared<Silent>());
  Trevo::Tasks::registerSharedTaskProcessors();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto transaction = Trevo::Tasks::decodeTransaction(text);
  if (!transaction.ok()) return 0;
  // What decoded once writes back to a text that decodes to the same. Bytes
  // that are not UTF-8 are written as U+FFFD the first time, so the text is
  // compared from the second writing on.
  auto once = Trevo::Tasks::decodeTransaction(Trevo::Tasks::encodeTransaction(*transaction));
  if (!once.ok()) Plix10::Fuzz::fail("a decoded transaction survives its own encoding");
  const std::string encoded = Trevo::Tasks::encodeTransaction(*once);
  auto again = Trevo::Tasks::decodeTransaction(encoded);
  if (!again.ok() || Trevo::Tasks::encodeTransaction(*again) != encoded)
    Plix10::Fuzz::fail("a decoded transaction survives its own encoding");
  for (const auto& [name, block] : transaction->blocks()) {
    if (!*block) continue;
    for (const Trevo::Tasks::Task& task : (*block)->tasks) runTask(task);
  }
  return 0;
}
