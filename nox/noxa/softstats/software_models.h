// The records of the software inventory; the payload builder turns them
// into what is sent.
#pragma once

#include <cstdint>
#include <string>

namespace Nox::SoftStats {

struct BasicInfo {
  std::string UniqueID;
  std::string SoftwareName;
  std::string SoftwareVersion;
  std::string Publisher;
  std::string InstallationPath;
  std::string Architecture;
};

struct ExecutableInfo {
  std::string Version;
  int64_t Size = 0;
  std::string Path;
  std::string Name;
  std::string Hash;
};

struct ProcessInfo {
  std::string ProcessID;
};

struct SoftwareInfo {
  BasicInfo Basic;
  ExecutableInfo Executable;
  ProcessInfo Process;
};

struct OsInfo {
  std::string Type;
  std::string Name;
  std::string Version;
  std::string BuildNumber;
  std::string Architecture;
};

}  // namespace Nox::SoftStats
