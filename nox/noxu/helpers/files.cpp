/*
 * Creates what is missing after asking stat whether it exists. Both public functions make folders
 * through makeFolders; the file variant has to do so before it opens the file, since open creates
 * no folders.
 */
#include "nox/noxu/helpers/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Nox::Noxu::Helpers {

using Plix10::Services::Error;
using Plix10::Services::newError;

namespace {

// Like mkdir -p, each new folder with the mode (the process's umask still
// applies, as it does to every folder the service makes).
Error makeFolders(const std::filesystem::path& path, std::filesystem::perms mode) {
  std::filesystem::path built;
  for (const auto& part : path) {
    built /= part;
    struct stat info {};
    // For "/a/b" the checked paths are "/", "/a" and "/a/b". A plain file in the middle passes
    // this check, and the mkdir below it then fails.
    if (::stat(built.c_str(), &info) == 0) continue;
    // EEXIST is accepted because another process may make the folder between the stat and the
    // mkdir.
    if (::mkdir(built.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
      return newError("mkdir " + built.string() + ": " + std::strerror(errno));
  }
  return {};
}

}  // namespace

Error CheckOrCreateDir(const std::filesystem::path& path, std::filesystem::perms mode) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 || errno != ENOENT) return {};
  return makeFolders(path, mode);
}

Plix10::Services::Result<bool> CheckOrCreateFile(const std::filesystem::path& path, std::filesystem::perms mode) {
  std::error_code failure;
  // Makes the path absolute so that it has a parent folder even when only a file name was given.
  const auto absolute = std::filesystem::absolute(path, failure).lexically_normal();
  if (failure) return newError("abs " + path.string() + ": " + failure.message());
  const auto folder = absolute.parent_path();
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0)
    if (auto error = makeFolders(folder, mode)) return error;
  if (::stat(absolute.c_str(), &info) == 0) return true;
  // Without O_TRUNC, a file that appears after the stat keeps its content.
  const int fd = ::open(absolute.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return newError("open " + absolute.string() + ": " + std::strerror(errno));
  ::close(fd);
  return false;
}

}  // namespace Nox::Noxu::Helpers
