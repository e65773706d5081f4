// The manifest "files.json" of a firmware package: for each kind of
// register, the images to load in order. A manifest whose members have the
// wrong JSON types is as unreadable as one that does not parse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Plix10::FiscalPrinter::Quen {

struct FirmwareManifestEntry {
  int64_t projectId = 0;
  std::optional<int64_t> number;   // read only for project 16
  std::vector<std::string> paths;  // UTF-8, every "./" removed
};

struct FirmwareManifest {
  std::vector<FirmwareManifestEntry> models;
};

// Comments are allowed. Nothing for text that does not parse or members of
// the wrong type.
std::optional<FirmwareManifest> parseFirmwareManifest(std::string_view text);

// The first entry that fits the register: project 16 by its device number,
// any other project by the project id.
const FirmwareManifestEntry* selectManifestEntry(const FirmwareManifest& manifest, int64_t projectId,
                                                 int64_t deviceNumber);

// The archive path with every "./" removed.
std::string archivePath(std::string path);

}  // namespace Plix10::FiscalPrinter::Quen
