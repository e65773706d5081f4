// A handle opened through the C interface on Port 3, in-process so that
// the test can hand the driver its Java machine: the Bluetooth port is
// the application's Java port (the double, connected over TCP to the
// simulated register on 127.0.0.1), so the detector's probe and the link's
// exchanges, its receive thread included, all run through JNI.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/platform/android_context.h"
#include "driver/protocol5/link/quen_protocol_detector.h"
#include "driver/utils/cmd_buf_test_bytes.h"
#include "tests/jvm/jvm_test_support.h"
#include "tools/p5sim/register.h"
#include "tools/p5sim/startup_commands.h"
#include "tools/p5sim/tcp_server.h"

namespace {

namespace Jvm = Plix10::Testing::Jvm;
namespace Script = Plix10::Testing::Jvm::Script;
using Plix10::Utils::TestBytes::hex;

// The first frame the driver sends to a register it looks for.
const char* const kProbeHex = "24 40 0D 00 20 01 F7 40 74 65 73 74 65 FE 01 00 00 C4 02";
const char* const kPortClass = "ru/quen/vkd10/plix/ports/BluetoothPort";

std::string callText(const char* method) {
  JNIEnv* env = Jvm::env();
  Jvm::LocalFrame frame;
  jclass port = env->FindClass(kPortClass);
  auto answer = static_cast<jstring>(
      env->CallStaticObjectMethod(port, env->GetStaticMethodID(port, method, "()Ljava/lang/String;")));
  EXPECT_FALSE(env->ExceptionCheck());
  return Jvm::text(answer);
}

void callWithInt(const char* method, const char* signature, jint value) {
  JNIEnv* env = Jvm::env();
  Jvm::LocalFrame frame;
  jclass port = env->FindClass(kPortClass);
  env->CallStaticVoidMethod(port, env->GetStaticMethodID(port, method, signature), value);
  EXPECT_FALSE(env->ExceptionCheck());
}

// A thread that read, not attached as a daemon and still alive.
bool hasLiveDriverThread(const std::string& readers) { return readers.find(",false,true") != std::string::npos; }

// The double's readers once they satisfy the condition, or when a generous
// deadline has passed.
template <class Condition>
std::string readersOnceThey(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string readers = callText("readers");
  while (!condition(readers) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    readers = callText("readers");
  }
  return readers;
}

class BluetoothRegister : public Plix10::Testing::OnJvm {
 protected:
  // The driver's layers are linked in, without the shared library's start.
  static void SetUpTestSuite() { Plix10::FiscalPrinter::Quen::registerQuenProtocolDetector(); }

  void SetUp() override {
    OnJvm::SetUp();
    callWithInt("reset", "()V", 0);
    for (int channel : {0xC0, 0xC1, 0xC2, 0xC3, 0xC5}) {
      reg.setHandler(channel, [](const P5Sim::Bytes& command) { return P5Sim::echoWithModel(command); });
    }
    const int port = server.start(0);
    ASSERT_GT(port, 0);
    callWithInt("connectTo", "(I)V", port);
    {
      // The hosting application hands its context over once, as on Android.
      Jvm::LocalFrame frame;
      libplix_init_library(Jvm::newObject("android/content/Context"));
    }
    ASSERT_NE(Plix10::Utils::Android::androidContext(), nullptr);
    ASSERT_EQ(libplix_create(&handle), 0);
    ASSERT_EQ(libplix_set_settings(handle, L"{\"Model\":500,\"Port\":3,\"MACAddress\":\"00:11:22:AA:BB:CC\"}"), 0);
  }
  void TearDown() override {
    libplix_destroy(&handle);
    callWithInt("connectTo", "(I)V", 0);
    OnJvm::TearDown();
  }

  P5Sim::Register reg;
  P5Sim::TcpServer server{reg};
  libplix_handle handle = nullptr;
};

TEST_F(BluetoothRegister, OpensAndTalksThroughTheJavaPort) {
  ASSERT_EQ(libplix_open(handle), 0) << libplix_error_code(handle);
  EXPECT_EQ(libplix_is_opened(handle), 1);
  EXPECT_EQ(hex(reg.rawInput(), 19), kProbeHex);
  EXPECT_EQ(Script::argument("BluetoothPort.setSettings", 0, 0), "00:11:22:AA:BB:CC");
  // The probe waits a second for its answer, told to the Java port.
  EXPECT_EQ(Script::argument("BluetoothPort.setWaitTimeout", 0, 0), "1000");

  // The link's receive thread reads the port from a thread of the driver's
  // own, attached by the thread factory: not as a daemon, as the bridge
  // attaches foreign threads.
  const std::string whileOpen =
      readersOnceThey([](const std::string& readers) { return hasLiveDriverThread(readers); });
  EXPECT_TRUE(hasLiveDriverThread(whileOpen)) << whileOpen;

  EXPECT_EQ(libplix_close(handle), 0);
  EXPECT_EQ(libplix_is_opened(handle), 0);
  EXPECT_GE(Script::calls("BluetoothPort.close"), 1);
  // Once closed, the driver thread has left the machine: its Java thread
  // is no longer alive.
  const std::string afterClose =
      readersOnceThey([](const std::string& readers) { return !hasLiveDriverThread(readers); });
  EXPECT_FALSE(hasLiveDriverThread(afterClose)) << afterClose;
  EXPECT_NE(afterClose.find(",false,false"), std::string::npos) << afterClose;
}

TEST_F(BluetoothRegister, ApplicationThatCannotConnectIsPortNotAvailable) {
  Script::fail("BluetoothPort.open", "adapter is off");
  EXPECT_EQ(libplix_open(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_PORT_NOT_AVAILABLE);
  EXPECT_EQ(libplix_is_opened(handle), 0);
}

}  // namespace
