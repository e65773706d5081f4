// The Bluetooth port against the application's Java port double: the
// methods and signatures it calls, the failures it turns into driver
// answers, and no Java exception or local reference left behind.
#include <memory>
#include <string>
#include <thread>

#include "driver/ports/android_bluetooth_port.h"
#include "tests/jvm_android/android_test_support.h"

namespace Plix10::Ports {
namespace {

using Testing::failureOf;
namespace Jvm = Testing::Jvm;
namespace Script = Testing::Jvm::Script;

// Runs AndroidBluetoothPort against the scripted Java double and checks both ends of the bridge:
// what the driver's caller gets back, and which Java calls and arguments were recorded.
// Script::fail and Script::answer prepare the outcome of a Java method and must come before the
// call under test; Script::calls and Script::argument read the record afterwards, counting calls
// and arguments from 0. Tests that need a connection start from openedPort(), while those about
// construction or opening build the port themselves. The texts of Java exceptions are looked up in
// the log lines the base fixture collects.
class BluetoothOnJvm : public Testing::AndroidOnJvm {
 protected:
  std::unique_ptr<AndroidBluetoothPort> openedPort() {
    auto port = std::make_unique<AndroidBluetoothPort>();
    // The address must be set before open, because open is what passes it to Java through
    // setSettings.
    port->setMAC(L"00:11:22:AA:BB:CC");
    port->open();
    return port;
  }
};

TEST_F(BluetoothOnJvm, FactoryMakesTheJavaPortWithTheContext) {
  std::unique_ptr<BluetoothPort> port(BluetoothPort::create());
  // An assertion that stops the test, since the lines below dereference the pointer.
  ASSERT_NE(dynamic_cast<AndroidBluetoothPort*>(port.get()), nullptr);
  EXPECT_EQ(port->type(), LIBPLIX_PORT_BLUETOOTH);
  EXPECT_EQ(port->subtype(), 1);
  EXPECT_TRUE(port->isWithIntegrityControl());
  EXPECT_EQ(Script::calls("BluetoothPort.<init>"), 1);
  EXPECT_NE(Script::argument("BluetoothPort.<init>", 0, 0), "null");
}

TEST_F(BluetoothOnJvm, WithoutContextThePortIsNotMade) {
  Utils::Android::setAndroidContext(nullptr);
  // The fixture has stored a context, so it is taken away first. A port that could be made would
  // give code 0 here.
  EXPECT_EQ(failureOf([] { AndroidBluetoothPort port; }).code(), LIBPLIX_ERROR_INTERNAL);
  EXPECT_EQ(Script::calls("BluetoothPort.<init>"), 0);
}

TEST_F(BluetoothOnJvm, JavaConstructorThatThrowsIsError6) {
  Script::fail("BluetoothPort.<init>", "no adapter");
  const auto error = failureOf([] { AndroidBluetoothPort port; });
  EXPECT_EQ(error.code(), LIBPLIX_ERROR_INTERNAL);
  // The Java text "no adapter" does not travel with the error; the caller gets the code alone.
  EXPECT_EQ(error.description(), L"");
}

TEST_F(BluetoothOnJvm, OpenHandsOverAddressAndBothAdapterFlags) {
  struct Case {
    bool autoEnable, autoDisable;
    const char* enableText;
    const char* disableText;
  };
  const Case cases[] = {{true, false, "true", "false"}, {false, true, "false", "true"}};
  for (int i = 0; i < 2; ++i) {
    // The script is not reset between rows, so row i is checked against recorded call i: the
    // second port's settings are call 1, and two opens are expected by then. The rows hold
    // opposite flags, so swapping the two arguments would fail both.
    const Case& c = cases[i];
    AndroidBluetoothPort port;
    port.setMAC(L"00:11:22:AA:BB:CC");
    port.setAutoEnable(c.autoEnable);
    port.setAutoDisable(c.autoDisable);
    port.open();
    EXPECT_EQ(Script::argument("BluetoothPort.setSettings", i, 0), "00:11:22:AA:BB:CC");
    EXPECT_EQ(Script::argument("BluetoothPort.setSettings", i, 1), c.enableText);
    EXPECT_EQ(Script::argument("BluetoothPort.setSettings", i, 2), c.disableText);
    EXPECT_EQ(Script::calls("BluetoothPort.open"), i + 1);
    EXPECT_TRUE(port.isOpened());
  }
  // Timeouts reach the object only through setWaitTimeouts.
  EXPECT_EQ(Script::calls("BluetoothPort.setWaitTimeout"), 0);
}

TEST_F(BluetoothOnJvm, FailedConnectionIsError4WithTheJavaText) {
  Script::fail("BluetoothPort.open", "adapter is off");
  AndroidBluetoothPort port;
  const auto error = failureOf([&] { port.open(); });
  EXPECT_EQ(error.code(), LIBPLIX_ERROR_PORT_NOT_AVAILABLE);
  // The exception stays without a description; the Java class and text are found only in the log.
  EXPECT_EQ(error.description(), L"");
  EXPECT_TRUE(logged(L"Ошибка подключения: java.lang.IllegalStateException: adapter is off"));
  EXPECT_FALSE(port.isOpened());
}

TEST_F(BluetoothOnJvm, SettingsThatDoNotArriveAreNotOpened) {
  Script::fail("BluetoothPort.setSettings", "bad address");
  AndroidBluetoothPort port;
  EXPECT_EQ(failureOf([&] { port.open(); }).code(), LIBPLIX_ERROR_PORT_NOT_AVAILABLE);
  // No open recorded fixes the order: settings go first, and their failure ends the attempt before
  // Java tries to connect with settings it never got.
  EXPECT_EQ(Script::calls("BluetoothPort.open"), 0);
}

TEST_F(BluetoothOnJvm, BytesGoOutAndComeBackThroughTheLoopback) {
  auto port = openedPort();
  const unsigned char frame[] = {0x24, 0x40, 0x0D, 0x00, 0xFE, 0x01};
  EXPECT_EQ(port->write(frame, 6), 6);
  // The byte array is recorded as its length, so this checks the count only; the comparison at the
  // end checks the values.
  EXPECT_EQ(Script::argument("BluetoothPort.write", 0, 0), "6");
  unsigned char got[64] = {};
  // At most the size asked for, even when more is waiting.
  EXPECT_EQ(port->read(got, 4), 4);
  EXPECT_EQ(Script::argument("BluetoothPort.read", 0, 0), "4");
  EXPECT_EQ(port->read(got + 4, 64), 2);
  // Both strings need the explicit length: the fourth byte is zero and would end a string built
  // from the pointer alone, leaving the two bytes after it unchecked.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 6), std::string(reinterpret_cast<const char*>(frame), 6));
}

TEST_F(BluetoothOnJvm, ReadAnswers) {
  struct Case {
    const char* connected;  // prepared isConnected answer; "" for the real one
    const char* readAnswer;
    const char* readFailure;
    // -1 means the read could not be done, 0 that it was done and brought no bytes.
    int want;
    int javaReads;
  };
  const Case cases[] = {
      {"false", "", "", -1, 0},      // not connected: no Java read at all
      {"", "null", "", 0, 1},        // no array
      {"", "empty", "", 0, 1},       // empty array
      {"", "", "link lost", -1, 1},  // the application's read failed
  };
  for (const Case& c : cases) {
    // Drops the answers prepared for the previous row and restarts the counts. Without it the
    // first row's "false" would keep the later rows from reaching the Java read.
    Script::reset();
    auto port = openedPort();
    if (*c.connected) Script::answer("BluetoothPort.isConnected", c.connected);
    if (*c.readAnswer) Script::answer("BluetoothPort.read", c.readAnswer);
    if (*c.readFailure) Script::fail("BluetoothPort.read", c.readFailure);
    unsigned char buffer[16];
    EXPECT_EQ(port->read(buffer, 16), c.want) << c.readAnswer << c.readFailure;
    EXPECT_EQ(Script::calls("BluetoothPort.read"), c.javaReads);
  }
  // Checked after the loop because the collected log lines belong to the fixture and outlive
  // Script::reset.
  EXPECT_TRUE(logged(L"Ошибка чтения: java.lang.IllegalStateException: link lost"));
}

TEST_F(BluetoothOnJvm, WriteAnswersWhatJavaReturnsOrMinusOne) {
  auto port = openedPort();
  const unsigned char data[] = {1, 2, 3};
  Script::answer("BluetoothPort.write", "2");
  // A short write is passed up as it is: 2 of 3 bytes, with no second attempt by the port that
  // would change the result.
  EXPECT_EQ(port->write(data, 3), 2);
  Script::fail("BluetoothPort.write", "socket closed");
  EXPECT_EQ(port->write(data, 3), -1);
  EXPECT_TRUE(logged(L"Ошибка записи: java.lang.IllegalStateException: socket closed"));
}

TEST_F(BluetoothOnJvm, OnlyTheTimeoutReachesJava) {
  AndroidBluetoothPort port;
  // The port is not open here, yet the value goes to the Java object at once, and it is the first
  // of the three.
  port.setWaitTimeouts(5000, 100, 3);
  ASSERT_EQ(Script::calls("BluetoothPort.setWaitTimeout"), 1);
  EXPECT_EQ(Script::argument("BluetoothPort.setWaitTimeout", 0, 0), "5000");
}

TEST_F(BluetoothOnJvm, FailuresOfTheQuietCallsAreDropped) {
  auto port = openedPort();
  // Prepared only after openedPort() has succeeded, so the failures hit a port that is already
  // connected.
  for (const char* method : {"close", "purge", "isOpened", "isConnected", "setWaitTimeout"}) {
    Script::fail(std::string("BluetoothPort.") + method, "broken");
  }
  EXPECT_FALSE(port->isOpened());
  EXPECT_FALSE(port->isConnected());
  // These three have no result to carry a failure. Each must also clear its Java exception,
  // because most JNI calls are not allowed while one is pending.
  port->purge(true);
  port->applyWaitTimeouts();
  port->close();
  // A port that cannot tell whether it is connected reads nothing.
  unsigned char buffer[4];
  EXPECT_EQ(port->read(buffer, 4), -1);
  EXPECT_FALSE(env()->ExceptionCheck());
}

TEST_F(BluetoothOnJvm, DestroyingThePortClosesIt) {
  // Nothing calls close explicitly, so the one recorded call comes from the destructor.
  openedPort().reset();
  EXPECT_EQ(Script::calls("BluetoothPort.close"), 1);
}

TEST_F(BluetoothOnJvm, ThreadOfItsOwnUsesThePort) {
  auto port = openedPort();
  int got = 0;
  std::thread reader([&] {
    const unsigned char byte = 0x5A;
    unsigned char back = 0;
    port->write(&byte, 1);
    // Anything but exactly one byte read becomes -1, which cannot be mistaken for the expected
    // value. The main thread looks at the result only after join, so no lock is needed.
    got = port->read(&back, 1) == 1 ? back : -1;
    // A native thread attached to the Java machine has to detach before it ends.
    Jvm::detachCurrentThread();
  });
  reader.join();
  EXPECT_EQ(got, 0x5A);
}

TEST_F(BluetoothOnJvm, ThousandsOfCallsLeaveNoReferenceBehind) {
  auto port = openedPort();
  unsigned char block[64];
  for (int i = 0; i < 64; ++i) block[i] = static_cast<unsigned char>(i);
  unsigned char back[64];
  for (int i = 0; i < 3000; ++i) {
    Script::reset();  // the script keeps every call otherwise
    // Stops at the first bad round, so one fault is not reported thousands of times.
    ASSERT_EQ(port->write(block, 64), 64);
    ASSERT_EQ(port->read(back, 64), 64);
  }
  // The fixture fails the test on any JNI warning, such as a table of local
  // references that keeps growing.
}

}  // namespace
}  // namespace Plix10::Ports
