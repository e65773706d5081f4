// Shared pieces of the fuzz targets: a private driver home and a scratch
// folder, so that nothing a target does lands outside the temporary folder,
// and a lenient UTF-8 reader for targets whose input is text.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace Plix10::Fuzz {

// A broken promise of the code under test: said once, then the same abort
// that the engine and the replay report as a crash.
[[noreturn]] inline void fail(const char* promise) {
  std::fprintf(stderr, "broken: %s\n", promise);
  std::abort();
}

// A folder of its own under the temporary folder, removed with everything in
// it when the process ends normally.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / "plix10-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline ScratchFolder& scratch() {
  static ScratchFolder folder;
  return folder;
}

// The driver keeps its logs and caches in its home; a run without one of its
// own chosen by the caller gets a home inside the scratch folder.
inline void useScratchHome() {
  if (std::getenv("VKD10_HOME") != nullptr) return;
  const std::filesystem::path home = scratch().path() / "home";
  std::error_code ignored;
  std::filesystem::create_directories(home, ignored);
  ::setenv("VKD10_HOME", home.c_str(), 1);
}

// UTF-8 to wide text; every byte that does not begin a well-formed sequence
// becomes U+FFFD, so any input gives some text.
inline std::wstring wideFromUtf8(const uint8_t* data, size_t size) {
  std::wstring text;
  text.reserve(size);
  size_t i = 0;
  while (i < size) {
    const uint8_t lead = data[i];
    int extra = lead < 0x80             ? 0
                : (lead & 0xE0) == 0xC0 ? 1
                : (lead & 0xF0) == 0xE0 ? 2
                : (lead & 0xF8) == 0xF0 ? 3
                                        : -1;
    uint32_t code = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < size;
    for (int k = 1; ok && k <= extra; ++k) {
      const uint8_t next = data[i + static_cast<size_t>(k)];
      if ((next & 0xC0) != 0x80) ok = false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (ok && (code < kSmallest[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)) ok = false;
    if (!ok) {
      text.push_back(L'\uFFFD');
      ++i;
      continue;
    }
    text.push_back(static_cast<wchar_t>(code));
    i += static_cast<size_t>(extra) + 1;
  }
  return text;
}

}  // namespace Plix10::Fuzz
