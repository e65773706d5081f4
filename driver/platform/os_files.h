// Where the driver keeps its files. Folders come from the host platform and
// are cached once known; nothing here reports an error: what cannot be
// learned is an empty path or an empty list.
#pragma once

#include <string>
#include <vector>

#include "driver/platform/host_platform.h"
#include "driver/platform/os_path.h"

namespace Plix10::Utils::OSUtils {

// The six cached locations. The first answer with at least one component is
// kept for the life of the process (or until another host platform is set).
Path cachedFolder(HostFolder which);

Path homeDirectory();
Path cacheDirectory();
Path updaterCacheDirectory();
Path tablesDirectory();
// logDirectory() and configFile() are cachedFolder(HostFolder::Logs / Config).

// Asked anew on every call; a device name that is not one plain file-name
// component gives the empty path.
Path picturesDirectory(const std::wstring& deviceName);
// Names of the folder's files selected by the mask ("bmp", "js", or "*"),
// relative to the folder.
std::vector<Path> listFiles(const Path& folder, const std::wstring& mask);
// The cache folder joined with the name; an absolute name throws std::runtime_error.
Path cacheFile(const std::wstring& name);
// "scripts" inside the cache folder, created (mode 0700) when missing.
Path scriptsParamsDirectory();
// The user scripts folder, asked anew on every call.
Path scriptsPath();
Path defaultLibraryPath();

// Creates the folder and every missing folder above it, for the owner only
// (mode 0700); folders that exist are left as they are. Reports nothing.
void makeFolders(const std::string& folder);
// Creates the file empty for the owner only (mode 0600), whatever the umask,
// so that a stream opened on it afterwards keeps that mode; a file that
// exists is left as it is. Reports nothing.
void makeOwnerOnlyFile(const std::string& path);

// "<pointer>-<thread id>-<monotonic nanoseconds>" in lower-case hexadecimal.
std::wstring generateUniqueString(const void* object);

}  // namespace Plix10::Utils::OSUtils
