// The command line both endpoint programs take: one option, `-s` with a
// service command.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace Nox::Helpers {

// Reads `-s,--service <command>` into `command`. Gives the exit status when
// the program must end at once: 0 after the help text, 2 (with the usage on
// `err`) for a command line that does not parse; nothing otherwise.
std::optional<int> parseServiceCommandLine(const std::string& title, const std::string& defaultName, int argc,
                                           const char* const* argv, std::string& command, std::ostream& out,
                                           std::ostream& err);

}  // namespace Nox::Helpers
