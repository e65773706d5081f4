// Digests of the downloaded installers: the update logic checks a cached
// installer against the size and MD5 the update server announced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "services/platform/error.h"

namespace Nox::Noxu::Helpers {

enum HashKind { kHashMd5 = 1, kHashSha256 = 2 };

struct CacheFile {
  std::string Cache;  // lowercase hexadecimal digest
  int64_t Size = 0;
};

// File name (without folder) to its digest and size.
using CacheFileList = std::map<std::string, CacheFile>;

// The whole file digested with MD5 (kind 1) or SHA-256 (any other kind).
Plix10::Services::Result<std::string> calculateHash(const std::filesystem::path& path, int kind);

// Every entry of the folder that is not a folder, digested. A missing
// folder is an empty list; the first failure fails the whole list.
Plix10::Services::Result<CacheFileList> GetCacheFileList(const std::filesystem::path& folder, int kind);

}  // namespace Nox::Noxu::Helpers
