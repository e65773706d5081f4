/*
 * Holds one process-wide predicate in an atomic pointer and forwards each question to it.
 */
#include "driver/frame/any_model_secret_settings.h"

#include <atomic>

namespace Plix10::FiscalPrinter {
namespace {

std::atomic<bool (*)(int)> bound{nullptr};

}  // namespace

void bindAnyModelSecretSettings(bool (*isSecret)(int number)) { bound.store(isSecret); }

bool isAnyModelSecretSetting(int number) {
  // One load, so the null test and the call see the same pointer.
  bool (*const isSecret)(int) = bound.load();
  return isSecret != nullptr && isSecret(number);
}

}  // namespace Plix10::FiscalPrinter
