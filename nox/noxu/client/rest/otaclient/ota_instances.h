// The update server's application list, as its list request answers it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/platform/error.h"

namespace Nox::Noxu::OtaClient {

struct SupportedPlatform {
  std::vector<std::string> Types;          // operating systems, "windows"
  size_t Versions = 0;                     // read, not used: only counted
  std::vector<std::string> Architectures;  // "386"
};

struct Media {
  std::string Name;
  int64_t Size = 0;
  std::string Md5Hash;
  std::string SelfLink;
  std::string MediaLink;  // the download address
  bool Required = false;
  std::vector<SupportedPlatform> SupportedPlatforms;
};

struct Meta {
  Media media;
  std::vector<SupportedPlatform> SupportedPlatforms;
  std::string Type;  // a product word
};

struct AndroidModel {
  int64_t ID = 0;
  std::string Name;
};

struct OtaInstance {
  int64_t ID = 0;
  std::string Status;
  std::string PackageName;
  std::string VersionCode;
  bool PrivUpd = false;
  std::string VersionName;
  std::string Name;
  Meta meta;
  std::string Changelog;
  std::optional<std::chrono::system_clock::time_point> CreatedAt;
  std::optional<std::chrono::system_clock::time_point> UpdatedAt;
  std::vector<AndroidModel> AndroidModels;
  size_t Groups = 0;  // read, not used: only counted
  bool IsPublic = false;
};

struct OtaInstances {
  std::vector<OtaInstance> Data;
};

// The list from the answer's body. Members not listed are ignored; a listed
// member of another JSON type, or a date that is not RFC 3339, refuses the
// whole body, so nothing of a half-understood list is acted on.
Plix10::Services::Result<OtaInstances> decodeOtaInstances(std::string_view body);

}  // namespace Nox::Noxu::OtaClient
