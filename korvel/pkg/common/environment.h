// The checks of the data and log folders at start-up, and environment
// variables set in the process for the driver library that the web server
// loads afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Korvel::Common {

// True when the path is a folder whose owner may write it; any failure to
// look at it gives false.
bool writable(const std::filesystem::path& path);
// Stops the program when the data folder, then the log folder, is not
// writable.
void CheckEnv(const std::filesystem::path& dataDirectory, const std::filesystem::path& logDirectory);

// Set and remove a variable of the process's environment, as the driver
// library reads it. Failures are not reported: the driver then runs with
// its own defaults.
void SetEnvNative(const std::string& name, const std::string& value);
void UnsetEnvNative(const std::string& name);

// The text in the C run time's wide characters; a width the binding cannot
// convert to stops the program.
std::wstring StringToWcharT(std::string_view text);
// Stops the program, with the log line "Invalid sizeof(wchar_t) = N", for a
// width other than 2 or 4.
void requireWideWidth(std::size_t width);

}  // namespace Korvel::Common
