// Log lines that carry an error's text ("%v"); the text is made only when
// the line's level is written.
#pragma once

#include "nox/noxa/logger/logger.h"
#include "services/platform/error.h"

namespace Nox::App {

inline void logError(Logging::Entry entry, const char* format, const Plix10::Services::Error& error) {
  if (entry.enabled()) entry.msgf(format, Plix10::Services::errorText(error).c_str());
}

}  // namespace Nox::App
