#include "driver/ports/web_client.h"

#include "driver/platform/java_vm.h"
#include "driver/ports/android_web_client.h"
#include "driver/ports/linux_web_client.h"

namespace Plix10::Web {

// While a Java virtual machine is stored the process is the Android build,
// whose networking is the hosting application's; otherwise libcurl's.
std::unique_ptr<WebClient> WebClient::create() {
  if (Utils::Java::javaMode()) return std::make_unique<AndroidWebClient>();
  return std::make_unique<LinuxWebClient>();
}

}  // namespace Plix10::Web
