/*
 * Turns a path, or an empty one, into a table of driver entries. loadLibrary chooses the
 * candidates, doLoadLibrary checks and opens one, and bindEntries then fills the table by lookups
 * in the opened module.
 */
#include "services/plix/library_loader.h"

namespace Plix10::Services::Plix {
namespace {

Services::Error loadError(const std::string& path, const Services::Error& cause) {
  return newError("can't load library \"" + path + "\" - " + errorText(cause));
}

}  // namespace

std::string getLibPath() { return installedLibraryPath(); }

Result<LoadedModule> doLoadLibrary(const std::string& requested) {
  std::string path = requested.empty() ? libraryFileName : requested;
  if (path != libraryFileName) {
    if (!isAbsolutePath(path)) return loadError(path, newError("a relative path is not loaded"));
    Result<bool> folder = isFolder(path);
    if (!folder) return loadError(path, folder.error());
    // A folder /opt/x becomes /opt/x/libplix10.so, and an error from openModule names that longer
    // path.
    if (*folder) path = joinPath(path, libraryFileName);
  }
  Result<LoadedModule> module = openModule(path);
  if (!module) return loadError(path, module.error());
  return module;
}

Result<FunctionTable> loadLibrary(const std::string& path) {
  Result<LoadedModule> module = [&]() -> Result<LoadedModule> {
    if (!path.empty()) return doLoadLibrary(path);
    Result<std::string> executable = executablePath();
    if (!executable) return executable.error();
    // Whatever fails here is dropped and the search goes on, so the caller sees only the error of
    // the final attempt.
    Result<LoadedModule> beside = doLoadLibrary(folderOf(*executable));
    if (beside) return beside;
    return doLoadLibrary(getLibPath());
  }();
  if (!module) return module.error();
  FunctionTable table;
  bindEntries(table, [&](const char* name) { return findEntry(*module, name); });
  return table;
}

}  // namespace Plix10::Services::Plix
