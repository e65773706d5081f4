// ZIP archives of firmware packages: listing, inflating every entry and
// extracting the whole archive, all inside the scratch folder.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "driver/utils/exception.h"
#include "driver/utils/zip_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Plix10::Utils::ZipFile;
  const std::filesystem::path folder = Plix10::Fuzz::scratch().path();
  if (folder.empty()) return 0;
  const std::filesystem::path archive = folder / "archive.zip";
  const std::filesystem::path extracted = folder / "extracted";
  if (std::FILE* file = std::fopen(archive.c_str(), "wb")) {
    const size_t written = std::fwrite(data, 1, size, file);
    std::fclose(file);
    if (written != size) return 0;
  } else {
    return 0;
  }

  try {
    ZipFile zip(archive.wstring());
    if (zip.open()) {
      for (const ZipFile::ZipFileInfo& entry : zip.files()) {
        std::vector<uint8_t> bytes;
        zip.fileToBuffer(entry, bytes);
      }
      zip.extractFilesTo(extracted.wstring());
    }
  } catch (const Plix10::Utils::Exception&) {
    // A damaged archive or a name leading outside the folder is refused.
  }
  std::error_code ignored;
  std::filesystem::remove_all(extracted, ignored);
  std::filesystem::remove(archive, ignored);
  return 0;
}
