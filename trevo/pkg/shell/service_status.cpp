/*
 * Holds the process-wide objects as function statics, which C++ initialises once even under
 * threads.
 */
#include "trevo/pkg/shell/service_status.h"

namespace Trevo::Shell {

ServiceInfoErrors& serviceInfoErrors() {
  static ServiceInfoErrors errors;
  return errors;
}

std::mutex& CloudMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace Trevo::Shell
