/*
 * Searches the executable names listed at the moment of the call for an exact, case-sensitive
 * match. A failure to list them is passed on unchanged, apart from the empty-list error.
 */
#include "nox/noxu/helpers/utility_running.h"

#include <algorithm>

namespace Nox::Noxu::Helpers {

Plix10::Services::Result<bool> CheckUtilityIsRunning(const std::string& fileName,
                                                     const Plix10::Services::ProcessList& processes) {
  auto names = processes.executableNames();
  if (!names.ok()) return names.error();
  if (names->empty()) return Plix10::Services::newError("ошибка проверки проверки запущена ли утилита " + fileName);
  return std::find(names->begin(), names->end(), fileName) != names->end();
}

}  // namespace Nox::Noxu::Helpers
