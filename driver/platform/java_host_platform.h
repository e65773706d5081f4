// The host platform while a Java virtual machine is stored: folders from the
// application's PathHelpers, its identity from AppHelpers, the native
// library folder from the context's ApplicationInfo, system properties from
// the property tool. Not ready until the application context is stored, so
// no Java call is made before it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "driver/platform/host_platform.h"

namespace Plix10::Utils {

class JavaHostPlatform : public HostPlatform {
 public:
  static constexpr const char* kDefaultPropertyTool = "/system/bin/getprop";

  bool ready() const override;
  std::string folder(HostFolder which) override;
  std::string picturesDirectory(const std::string& deviceName) override;
  std::vector<std::string> listFiles(const std::string& folder, const std::string& mask) override;
  std::string nativeLibraryPath() override;
  std::optional<std::string> systemProperty(const std::string& name) override;
  AppIdentity appIdentity() override;
  OSUtils::OSInfo osInfo() override;
  bool foldersFixed() const override { return true; }

  // Tests run a scripted tool in place of the device's.
  void setPropertyTool(const std::string& path);
  std::string propertyTool() const;

 private:
  mutable std::mutex mutex_;
  std::string propertyTool_ = kDefaultPropertyTool;
};

// The one Java platform of the process.
std::shared_ptr<JavaHostPlatform> javaHostPlatform();

}  // namespace Plix10::Utils
