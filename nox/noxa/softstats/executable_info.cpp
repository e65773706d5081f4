/*
 * Fills the inventory record of one executable step by step, and returns what is known so far as
 * soon as the path proves not to be a regular file.
 */
#include "nox/noxa/softstats/executable_info.h"

#include <filesystem>
#include <system_error>

#include "nox/noxa/softstats/file_hash.h"

namespace Nox::SoftStats {

ExecutableInfo GetExecutableInfo(const std::string& path, const FileVersionReader& versions) {
  ExecutableInfo info;
  if (path.empty()) return info;
  info.Path = path;
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  // Symbolic links are followed, so a link to a program passes; a directory or missing file leaves
  // with only Path set.
  if (error || !std::filesystem::is_regular_file(status)) return info;
  auto size = std::filesystem::file_size(path, error);
  if (error) return info;
  info.Size = static_cast<int64_t>(size);
  info.Name = std::filesystem::path(path).filename().string();
  // A locked or unreadable file keeps its size; only what it refused is empty.
  if (auto hash = CalculateFileHash(path)) info.Hash = *hash;
  if (auto version = versions.fileVersion(path)) info.Version = *version;
  return info;
}

}  // namespace Nox::SoftStats
