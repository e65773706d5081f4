// The operating system's side of loading the driver library: one seam, so
// that the search above it reads the same on every system. The POSIX side
// lies in loader_system_posix.cpp.
#pragma once

#include <string>

#include "services/platform/error.h"

namespace Plix10::Services::Plix {

// The library's file name, which also asks the system's own library search.
extern const char* const libraryFileName;

struct LoadedModule {
  void* handle = nullptr;
};

// Errors here carry the system's text alone; the loader adds the path.
Result<std::string> executablePath();
// Whether the path names a folder; an error when it cannot be examined.
Result<bool> isFolder(const std::string& path);
bool isAbsolutePath(const std::string& path);
std::string folderOf(const std::string& path);
std::string joinPath(const std::string& folder, const std::string& name);
Result<LoadedModule> openModule(const std::string& path);
void* findEntry(LoadedModule module, const char* name);
// The library of the driver's installation, or the bare file name when none
// is recorded.
std::string installedLibraryPath();

}  // namespace Plix10::Services::Plix
