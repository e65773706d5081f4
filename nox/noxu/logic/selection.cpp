/*
 * Narrows the update server's list to the installers worth fetching. filterUpdates groups entries
 * by generateKey and keeps one per group; findInstanceByProduct then tests a single entry against
 * a product's installed system, architecture, version and package format. Both rely on
 * packageFormat, so an address with another ending takes part with an empty format. No state is
 * kept between calls, and installerNameAccepted judges a file name apart from the selection.
 */
#include "nox/noxu/logic/selection.h"

#include <algorithm>
#include <functional>
#include <map>

#include "nox/noxu/helpers/versions.h"

namespace Nox::Noxu::Logic {

using OtaClient::OtaInstance;
using OtaClient::SupportedPlatform;

namespace {

// Sorts its own copy, so {"windows", "linux"} and {"linux", "windows"} both become "[linux
// windows]" and lead to the same key.
std::string bracketed(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  std::string text = "[";
  for (size_t i = 0; i < words.size(); ++i) text += (i ? " " : "") + words[i];
  return text + "]";
}

bool holdsExactly(const std::vector<std::string>& words, const std::string& wanted) {
  return std::find(words.begin(), words.end(), wanted) != words.end();
}

}  // namespace

std::string packageFormat(const std::string& mediaLink) {
  // The ending is compared with case and at the very end: "a.EXE" and "a.exe?x=1" both give an
  // empty format.
  for (const char* format : {"exe", "deb", "rpm"})
    if (mediaLink.ends_with(std::string(".") + format)) return format;
  return {};
}

std::string generateKey(const OtaInstance& entry) {
  std::string types, architectures;
  for (const auto& platform : entry.meta.media.SupportedPlatforms) {
    types += bracketed(platform.Types);
    architectures += bracketed(platform.Architectures);
  }
  return entry.PackageName + "|" + types + "|" + architectures + "|" + packageFormat(entry.meta.media.MediaLink);
}

std::vector<OtaInstance> filterUpdates(const std::vector<OtaInstance>& list) {
  std::map<std::string, OtaInstance> newest;
  // Only a strictly newer version replaces the kept entry, so of two equal ones the first in the
  // list stays.
  for (const auto& entry : list) {
    const auto key = generateKey(entry);
    auto kept = newest.find(key);
    if (kept == newest.end())
      newest.emplace(key, entry);
    else if (Helpers::CompareVersions(entry.VersionName, kept->second.VersionName) > 0)
      kept->second = entry;
  }
  std::vector<OtaInstance> filtered;
  // The map is ordered, so the result is sorted by key and no longer follows the server's order.
  for (auto& [key, entry] : newest) filtered.push_back(std::move(entry));
  return filtered;
}

std::optional<UpdateInstance> findInstanceByProduct(
    const OtaInstance& entry, const std::string& product, const ProductInfo& installed, const std::string& wantedFormat,
    const std::function<void(const std::string&, const std::string&)>& matched) {
  if (entry.meta.Type != product && entry.PackageName.find(product) == std::string::npos) return std::nullopt;
  // The entry's own platforms count only when its media record lists none.
  const auto& platforms =
      entry.meta.media.SupportedPlatforms.empty() ? entry.meta.SupportedPlatforms : entry.meta.media.SupportedPlatforms;
  const auto format = packageFormat(entry.meta.media.MediaLink);
  for (const auto& platform : platforms) {
    if (!holdsExactly(platform.Types, installed.OsType) ||
        !holdsExactly(platform.Architectures, installed.OsPlatform) || format != wantedFormat)
      continue;
    if (matched) matched(installed.Version, entry.VersionName);
    if (Helpers::CompareVersions(installed.Version, entry.VersionName) == -1)
      return UpdateInstance{entry.PackageName,
                            entry.VersionName,
                            {entry.meta.media.MediaLink, entry.meta.media.Size, entry.meta.media.Md5Hash}};
  }
  return std::nullopt;
}

bool installerNameAccepted(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // Without the cast, bytes of a UTF-8 name would be negative where char is signed and be
    // refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    if (std::string_view("/\\:\"%^&|<>").find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace Nox::Noxu::Logic
