// The manifest of a firmware package: any text reads as a manifest or as
// nothing, never as an exception, and the paths it gives carry no "./".
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/protocol5/startup/firmware_manifest.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Plix10::FiscalPrinter::Quen;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = parseFirmwareManifest(text);
  if (!manifest) return 0;
  for (const FirmwareManifestEntry& entry : manifest->models) {
    for (const std::string& path : entry.paths) {
      if (path.find("./") != std::string::npos) Plix10::Fuzz::fail("every \"./\" is removed");
    }
  }
  // The first entry of each project is found again.
  for (const FirmwareManifestEntry& entry : manifest->models) {
    const FirmwareManifestEntry* found = selectManifestEntry(*manifest, entry.projectId, entry.number.value_or(0));
    if (!found) Plix10::Fuzz::fail("an entry of the manifest fits its own register");
  }
  return 0;
}
