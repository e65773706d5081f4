/*
 * Carries a handle's error state over into C++ exceptions; the description is fetched only when
 * the code is not 0.
 */
#include "driver/scripts/task.h"

#include "driver/scripts/driver_calls.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Tasks {

void Task::raiseError(void* handle) {
  const int code = Utils::getErrorCode(handle);
  if (code != 0) throw Utils::Exception(code, Utils::getErrorDescription(handle));
}

}  // namespace Plix10::FiscalPrinter::Tasks
