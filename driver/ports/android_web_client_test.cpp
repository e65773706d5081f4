// The HTTP client bridge without a Java machine (the Linux library as it
// runs): nothing reaches Java, and the cancel flag is shared safely between
// the posting and the cancelling thread. Its Java half runs in
// tests/jvm_android.
#include "driver/ports/android_web_client.h"

#include <thread>

#include <gtest/gtest.h>

#include "driver/ports/linux_web_client.h"
#include "driver/utils/exception.h"

namespace Plix10::Web {
namespace {

TEST(AndroidWebClientWithoutJava, FactoryKeepsTheLinuxClientAndTheJavaOneSendsNothing) {
  auto client = WebClient::create();
  EXPECT_NE(dynamic_cast<LinuxWebClient*>(client.get()), nullptr);
  AndroidWebClient android;
  EXPECT_FALSE(android.init());
  EXPECT_EQ(android.postJson("h", "/", Request{"{}"}, true).code, -1);
}

// The posting thread reads the flag while another thread sets it; the
// thread sanitizer reports a flag that is not atomic.
TEST(AndroidWebClientWithoutJava, CancelFromAnotherThreadStopsThePoster) {
  AndroidWebClient client;
  std::thread poster([&] {
    for (;;) {
      try {
        client.postJson("h", "/", Request{"{}"}, false);
      } catch (const Utils::Exception& error) {
        EXPECT_EQ(error.code(), 2);
        return;
      }
    }
  });
  client.cancel();
  poster.join();
}

}  // namespace
}  // namespace Plix10::Web
