// Trevo's shared "config.yaml", read the way every service reads it at start:
// from the file, under the cross-process lock, with the protected values
// opened by the machine key beside it. Whatever the file holds, the read
// answers with settings or an error and leaves the file as it was; settings
// it gives are written (sealed again) and read back the same.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/settings/config_lock.h"
#include "trevo/pkg/settings/settings_file.h"
#include "trevo/pkg/settings/value_protection.h"

namespace {

// A fixed machine key, so that seeds may carry values sealed under it.
constexpr char kKey[] = "fuzz-machine-key-32-bytes-long!!";

std::string writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path.string();
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool sameRecord(const Trevo::Settings::Settings& a, const Trevo::Settings::Settings& b) {
  return a.version == b.version && a.installationId == b.installationId && a.hardwareId == b.hardwareId &&
         a.client.token == b.client.token && a.client.login == b.client.login &&
         a.client.password == b.client.password && a.serverUrl == b.serverUrl &&
         a.queryTasksTimeout == b.queryTasksTimeout && a.agent.restPort == b.agent.restPort &&
         a.updater.restPort == b.updater.restPort && a.gui.restPort == b.gui.restPort;
}

// The lines about values that do not open are expected here.
class Silent : public Trevo::Log::Sink {
 public:
  void write(Trevo::Log::Level, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The lock of the machine's settings stays inside the scratch folder.
  const std::filesystem::path locks = Plix10::Fuzz::scratch().path() / "locks";
  std::error_code ignored;
  std::filesystem::create_directories(locks, ignored);
  Trevo::Settings::setConfigLockFolder(locks);
  Trevo::Log::setSink(std::make_shared<Silent>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path folder = Plix10::Fuzz::scratch().path() / "trevo";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::filesystem::path file = folder / "config.yaml";
  const std::filesystem::path keyFile = Trevo::Settings::ValueProtection::keyFileFor(file);
  if (readFile(keyFile) != std::string(kKey, sizeof kKey - 1)) {
    std::filesystem::remove(keyFile, ignored);
    writeFile(keyFile, std::string(kKey, sizeof kKey - 1));
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  writeFile(file, text);

  const auto read = Trevo::Settings::GetSettings(file.string());
  // An empty file is refilled with the defaults; any other is only read.
  if (text.find_first_not_of(" \t\r\n") != std::string::npos && readFile(file) != text)
    Plix10::Fuzz::fail("reading the settings leaves the file as it was");
  if (!read.ok()) return 0;
  // Text that is not UTF-8 is written as YAML can hold it, so the record is
  // compared from the second writing on.
  if (Trevo::Settings::SetSettings(file.string(), *read)) return 0;
  const auto once = Trevo::Settings::GetSettings(file.string());
  if (!once.ok()) Plix10::Fuzz::fail("settings read from the file are read again once written");
  if (Trevo::Settings::SetSettings(file.string(), *once)) return 0;
  const auto again = Trevo::Settings::GetSettings(file.string());
  if (!again.ok()) Plix10::Fuzz::fail("settings read from the file are read again once written");
  if (!sameRecord(*again, *once)) Plix10::Fuzz::fail("settings written and read again are the same");
  return 0;
}
