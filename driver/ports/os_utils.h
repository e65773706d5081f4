// Operating-system helpers of the driver: environment, thread ids, file times.
#pragma once

#include <cstdint>
#include <string>

namespace Plix10::Utils::OSUtils {

// The variable's value; empty when unset. Never throws.
std::wstring getEnv(const std::wstring& name);
// The calling thread's id (its POSIX thread handle).
long getCurrentTID();
// Modification time in seconds since the epoch; 0 when the status cannot be read.
int32_t getFileLastWriteTime(const std::wstring& path);

}  // namespace Plix10::Utils::OSUtils
