// What the driver learns from its host: folders, system properties and who
// the hosting application is. On Android the application answers through
// Java; here a Linux implementation answers from the environment and /proc.
// Everything above this seam is plain portable code.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Plix10::Utils::OSUtils {

// Six texts in UTF-8.
struct OSInfo {
  std::string type;
  std::string arch;
  std::string kernel;
  std::string version;
  std::string version_compat;
  std::string windows_type;
};

}  // namespace Plix10::Utils::OSUtils

namespace Plix10::Utils {

// The hosting application's own answers (UTF-8; empty when unknown).
struct AppIdentity {
  std::string id;
  std::string name;
  std::string version;
};

// Scripts is asked anew every time (never cached): the driver's user scripts.
enum class HostFolder { Home, Logs, Config, Cache, UpdaterCache, Tables, Scripts };

class HostPlatform {
 public:
  virtual ~HostPlatform() = default;

  // False until the host handed over what it answers from (on Android the
  // application context); until then folder queries give empty paths.
  virtual bool ready() const = 0;
  // Folder or file location as UTF-8 text; empty when unknown.
  virtual std::string folder(HostFolder which) = 0;
  virtual std::string picturesDirectory(const std::string& deviceName) = 0;
  // Bare file names inside the folder that the mask selects ("*" or an extension).
  virtual std::vector<std::string> listFiles(const std::string& folder, const std::string& mask) = 0;
  virtual std::string nativeLibraryPath() = 0;
  // A system property's value; nullopt when it cannot be read.
  virtual std::optional<std::string> systemProperty(const std::string& name) = 0;
  virtual AppIdentity appIdentity() = 0;
  virtual OSUtils::OSInfo osInfo() = 0;
  // True when the host's folders stay what they first were for the life of
  // the process (the hosting application's), so the log folder and the
  // configuration file are cached like the other folders. False where they
  // follow the environment, which the services change before making handles.
  virtual bool foldersFixed() const { return false; }

  // The user owning the server end of a loopback TCP connection: the socket
  // 127.0.0.1:serverPort whose peer is 127.0.0.1:clientPort, from the
  // kernel's socket tables. Nothing when it cannot be told; a caller that
  // trusts by owner then trusts nobody.
  virtual std::optional<unsigned> loopbackServerOwner(int serverPort, int clientPort) {
    (void)serverPort;
    (void)clientPort;
    return std::nullopt;
  }
  // The effective user of this process.
  virtual unsigned processUser();
};

using PropertyProvider = std::function<std::optional<std::string>(const std::string& name)>;

// Linux: folders under VKD10_HOME, else $HOME/.quen/vkd10/; the scripts
// folder from VKD10_SCRIPTS_PATH when set, else "scripts" in the home; the log
// configuration file from VKD10_LOG_CONFIG_FILE when set; properties from
// the given provider (none: every property is empty).
class LinuxHostPlatform : public HostPlatform {
 public:
  explicit LinuxHostPlatform(PropertyProvider properties = {});

  bool ready() const override { return true; }
  std::string folder(HostFolder which) override;
  std::string picturesDirectory(const std::string& deviceName) override;
  std::vector<std::string> listFiles(const std::string& folder, const std::string& mask) override;
  std::string nativeLibraryPath() override;
  std::optional<std::string> systemProperty(const std::string& name) override;
  AppIdentity appIdentity() override;
  OSUtils::OSInfo osInfo() override;
  std::optional<unsigned> loopbackServerOwner(int serverPort, int clientPort) override;

 private:
  std::string home() const;
  PropertyProvider properties_;
};

// The process-wide platform: the one installed, else the Java platform while
// a Java virtual machine is stored, else the Linux platform. Installing
// another one forgets every folder cached from the previous one.
std::shared_ptr<HostPlatform> hostPlatform();
void setHostPlatform(std::shared_ptr<HostPlatform> platform);
// Raised by every setHostPlatform; the folder caches compare against it.
unsigned hostPlatformGeneration();

// A name fit to become one file-name component: not empty, no "/", no
// control characters, not "." or "..".
bool isSafeFileNameComponent(const std::string& name);

}  // namespace Plix10::Utils
