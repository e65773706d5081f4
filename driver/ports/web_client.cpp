#include "driver/ports/web_client.h"

#include "driver/ports/linux_web_client.h"

namespace Plix10::Web {

// The Android build's client drives the application's Java class; it takes
// over only while a Java virtual machine is stored, which a Linux process
// never has.
std::unique_ptr<WebClient> WebClient::create() { return std::make_unique<LinuxWebClient>(); }

}  // namespace Plix10::Web
