/*
 * Turns the manifest's JSON text into entries and picks the one that fits a register. Parsing is
 * all or nothing: one member of the wrong type, at whatever depth it is read, gives no manifest.
 * Selection then walks the entries in manifest order, so that order decides between several that
 * fit.
 */
#include "driver/protocol5/startup/firmware_manifest.h"

#include <json/value.h>

#include "driver/params/json_reader.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// An entry with this project id is matched by its device number instead.
constexpr int64_t kProjectByNumber = 16;

// A missing member reads as 0, as a reader of the original form does; a
// member of another type is refused.
bool readNumber(const Json::Value& object, const char* key, int64_t& value) {
  // The const lookup gives a null value for an absent key, so an explicit JSON null also reads as
  // 0.
  const Json::Value& member = object[key];
  if (member.isNull()) {
    value = 0;
    return true;
  }
  if (!member.isIntegral()) return false;
  value = member.asInt64();
  return true;
}

bool readEntry(const Json::Value& entry, FirmwareManifestEntry& out) {
  if (!entry.isObject()) return false;
  if (!readNumber(entry, "projectID", out.projectId)) return false;
  // A missing number is stored here as 0, so it fits device 0; for other projects the field stays
  // empty.
  if (out.projectId == kProjectByNumber) {
    int64_t number = 0;
    if (!readNumber(entry, "number", number)) return false;
    out.number = number;
  }
  const Json::Value& files = entry["files"];
  if (files.isNull()) return true;
  if (!files.isArray()) return false;
  for (const Json::Value& file : files) {
    if (!file.isObject() || !file["path"].isString()) return false;
    out.paths.push_back(archivePath(file["path"].asString()));
  }
  return true;
}

}  // namespace

std::string archivePath(std::string path) {
  // A removal can join a "." before it with a "/" after it into a new "./".
  for (size_t at = path.find("./"); at != std::string::npos; at = path.find("./", at > 0 ? at - 1 : 0)) {
    path.erase(at, 2);
  }
  return path;
}

std::optional<FirmwareManifest> parseFirmwareManifest(std::string_view text) {
  Json::Value root;
  if (!Utils::JsonUtils::parseJson(text, root) || !root.isObject()) return std::nullopt;
  FirmwareManifest manifest;
  const Json::Value& models = root["models"];
  // An object without models is a valid, empty manifest, unlike the nullopt for unreadable text.
  if (models.isNull()) return manifest;
  if (!models.isArray()) return std::nullopt;
  for (const Json::Value& entry : models) {
    FirmwareManifestEntry read;
    if (!readEntry(entry, read)) return std::nullopt;
    manifest.models.push_back(std::move(read));
  }
  return manifest;
}

// The result points into the manifest's own vector, so the manifest must outlive it.
const FirmwareManifestEntry* selectManifestEntry(const FirmwareManifest& manifest, int64_t projectId,
                                                 int64_t deviceNumber) {
  for (const FirmwareManifestEntry& entry : manifest.models) {
    const bool fits = entry.projectId == kProjectByNumber ? entry.number == deviceNumber : entry.projectId == projectId;
    if (fits) return &entry;
  }
  return nullptr;
}

}  // namespace Plix10::FiscalPrinter::Quen
