// Choosing installers from the update server's list: the newest entry per
// key, and for a product the entry that fits its system and is newer than
// what is installed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nox/noxu/client/rest/otaclient/ota_instances.h"

namespace Nox::Noxu::Logic {

struct ProductInfo {
  std::string OsType;      // "windows"
  std::string OsPlatform;  // "386"
  std::string Version;     // the installed version
};

struct UpdateMeta {
  std::string URL;
  int64_t Size = 0;
  std::string Md5;
};

struct UpdateInstance {
  std::string Package;
  std::string VersionName;
  UpdateMeta Meta;
};

// "exe", "deb" or "rpm" by the address's ending; empty otherwise.
std::string packageFormat(const std::string& mediaLink);

// "package|[types]...|[architectures]...|format" of an entry.
std::string generateKey(const OtaClient::OtaInstance& entry);

// One entry per key, the newest by version (the earlier of equals).
std::vector<OtaClient::OtaInstance> filterUpdates(const std::vector<OtaClient::OtaInstance>& list);

// The entry as the product's update, when it belongs to the product, one of
// its platforms lists exactly the installed system and architecture, its
// format is the wanted one, and its version is newer than the installed.
// matched is called for every fitting platform (before the version check).
std::optional<UpdateInstance> findInstanceByProduct(
    const OtaClient::OtaInstance& entry, const std::string& product, const ProductInfo& installed,
    const std::string& wantedFormat,
    const std::function<void(const std::string& installed, const std::string& offered)>& matched = {});

// The name is used as a file name inside the installers folder: an empty
// name, ".", "..", a control character, a path separator or a character
// that a command line treats specially is refused.
bool installerNameAccepted(const std::string& name);

}  // namespace Nox::Noxu::Logic
