// Operating-system helpers of the driver: environment, thread ids, file times.
#pragma once

#include <cstdint>
#include <string>

namespace Plix10::Utils::OSUtils {

// The variable's value; empty when unset. Never throws.
std::wstring getEnv(const std::wstring& name);
// The calling thread's id (its POSIX thread handle).
long getCurrentTID();
// Modification time in seconds since the epoch, past 2038 too; 0 when the
// status cannot be read.
int64_t getFileLastWriteTime(const std::wstring& path);

// The driver's folders on this build come from its home: `VKD10_HOME` when
// set, else "$HOME/.quen/vkd10". Texts in UTF-8, without a trailing "/".
// The log configuration file: `VKD10_LOG_CONFIG_FILE` when set, else
// "plix10_log.properties" in the home folder.
std::string configFile();
// The folder of the driver's log files: the home folder.
std::string logDirectory();

}  // namespace Plix10::Utils::OSUtils
