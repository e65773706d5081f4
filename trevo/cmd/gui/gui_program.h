// The "gui" program: the web-GUI service in the foreground, a service
// control command, or setting the GUI password from standard input.
#pragma once

#include <string>

namespace Trevo::Gui {

inline constexpr const char* kServiceName = "quen-service-agent-gui";

// The crash-report address: TREVO_CRASH_DSN when set (empty disables
// reporting), else the built-in one.
std::string guiCrashAddress();

int runGuiProgram(int argc, char** argv);

}  // namespace Trevo::Gui
