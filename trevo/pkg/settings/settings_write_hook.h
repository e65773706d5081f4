// A test seam: called when half of the new settings text is in the
// temporary file, so that a test can end the process there.
#pragma once

#include <functional>

namespace Trevo::Settings {

void setSettingsHalfWrittenHook(std::function<void()> hook);

}  // namespace Trevo::Settings
