// A host platform for tests: answers from maps and counts the questions.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "driver/platform/host_platform.h"

namespace Plix10::Utils::Testing {

class FakeHostPlatform : public HostPlatform {
 public:
  bool isReady = true;
  std::map<HostFolder, std::string> folders;
  std::map<std::string, std::string> properties;  // missing: unreadable
  std::map<std::string, std::string> pictures;
  std::vector<std::string> files;
  AppIdentity identity;
  int folderQuestions = 0;

  bool ready() const override { return isReady; }
  std::string folder(HostFolder which) override {
    ++folderQuestions;
    auto found = folders.find(which);
    return found == folders.end() ? std::string() : found->second;
  }
  std::string picturesDirectory(const std::string& name) override { return pictures[name]; }
  std::vector<std::string> listFiles(const std::string&, const std::string&) override { return files; }
  std::string nativeLibraryPath() override { return "/data/app/lib"; }
  std::optional<std::string> systemProperty(const std::string& name) override {
    auto found = properties.find(name);
    if (found == properties.end()) return std::nullopt;
    return found->second;
  }
  AppIdentity appIdentity() override { return identity; }
  OSUtils::OSInfo osInfo() override { return {}; }
};

// A fresh fake is the process's host platform for the life of the object;
// afterwards the Linux platform answers again.
class FakeHostPlatformScope {
 public:
  FakeHostPlatformScope() { setHostPlatform(fake); }
  ~FakeHostPlatformScope() { setHostPlatform(nullptr); }
  FakeHostPlatformScope(const FakeHostPlatformScope&) = delete;
  FakeHostPlatformScope& operator=(const FakeHostPlatformScope&) = delete;

  const std::shared_ptr<FakeHostPlatform> fake = std::make_shared<FakeHostPlatform>();
};

}  // namespace Plix10::Utils::Testing
