// The system-information block that opens every handle's log. It lives with
// the logger because the platform layer below answers the questions but
// writes no log lines of its own.
#pragma once

namespace Plix10::Utils::OSUtils {

// The five INFO lines that open every handle's log.
void logSystemInfo(const char* category);

}  // namespace Plix10::Utils::OSUtils
