// The USB-CDC link and the register's USB port with the device handed over
// by the application's Java helper (its double), over the scripted device.
#include <gtest/gtest.h>

#include "driver/logging/log_capture_test_util.h"
#include "driver/platform/java_bridge.h"
#include "driver/ports/usb/android_usb_cdc_port.h"
#include "driver/ports/usb/fake_usb_device_test_util.h"
#include "driver/ports/usb/java_usb_connector.h"
#include "driver/ports/usb/quen_usb_port.h"
#include "driver/ports/usb/usb_open_failures_test_util.h"
#include "driver/ports/usb/usb_test_tree_test_util.h"
#include "driver/ports/usb/usb_timings.h"
#include "tests/jvm/jvm_test_support.h"

namespace Plix10::Ports {
namespace {

namespace Jvm = Plix10::Testing::Jvm;
namespace Script = Plix10::Testing::Jvm::Script;
using Testing::FakeUsbDevice;

// Script keys are this prefix plus the Java method name, as in "UsbDeviceConnector.getFD"; a
// constructor is keyed as "<init>".
const std::string kHelper = "UsbDeviceConnector.";

// The descriptor the helper double holds open (static state), or -1.
int connectedDescriptor() {
  JNIEnv* env = Jvm::env();
  Jvm::LocalFrame frame;
  jclass helper = env->FindClass("ru/quen/vkd10/plix/ports/UsbDeviceConnector");
  const jmethodID method = env->GetStaticMethodID(helper, "connectedDescriptor", "()I");
  // The value comes from the Java class itself and not from the script's record of calls, so it
  // shows what the helper holds at this moment.
  const int descriptor = env->CallStaticIntMethod(helper, method);
  EXPECT_FALSE(env->ExceptionCheck());
  return descriptor;
}

// Every test here starts from a helper that succeeds: it finds a device, has permission and gives
// descriptor 42. A test of a failure then replaces just the answer it is about.
class UsbOnJvm : public Plix10::Testing::OnJvm {
 protected:
  void SetUp() override {
    // The base goes first because it resets the script; answers set before it would be lost.
    OnJvm::SetUp();
    // This setting outlives the fixture, so TearDown puts the default timings back for the tests
    // that follow.
    setUsbTimings(UsbTimings::scaled(50));
    Jvm::LocalFrame frame;
    Utils::Android::setAndroidContext(Jvm::newObject("android/content/Context"));
    device = std::make_shared<FakeUsbDevice>();
    backend = std::make_unique<Testing::FakeUsbBackend>(device);
    Script::answer(kHelper + "getFilePath", "/dev/bus/usb/001/005");
    Script::answer(kHelper + "hasPermission", "true");
    Script::answer(kHelper + "getFD", "42");
  }
  void TearDown() override {
    backend.reset();
    setUsbTimings(UsbTimings());
    // The base goes last, so its checks for a pending exception and for new JNI warnings also
    // cover the releases above.
    OnJvm::TearDown();
  }

  // Shared with the backend, so a test can script the device and read its events while the port is
  // using it.
  std::shared_ptr<FakeUsbDevice> device;
  std::unique_ptr<Testing::FakeUsbBackend> backend;
};

TEST_F(UsbOnJvm, TheHelperHandsOverTheDeviceAndTakesItBackAtClose) {
  LogTest::LogCapture log;
  AndroidUsbCdcPort port;
  port.setVidPid(0x2912, 0xFFFF);
  port.setDevicePath(L"/dev/ignored/009/009");  // the helper finds devices by their ids
  ASSERT_EQ(Testing::openErrorCode(port), 0);
  // The helper's path is /dev/bus/usb/001/005: the directory goes to init, and the last two parts
  // are expected as bus 1 and address 5. Had the port used the path set above, both would read 9.
  EXPECT_EQ(device->eventList().front(), "init /dev/bus/usb");
  EXPECT_EQ(device->lastDescriptor, 42);
  EXPECT_EQ(device->lastBus, 1);
  EXPECT_EQ(device->lastAddress, 5);
  for (const char* method : {"getFilePath", "hasPermission", "getFD"}) {
    SCOPED_TRACE(method);
    // An assertion, because the argument look-ups below need a recorded call.
    ASSERT_EQ(Script::calls(kHelper + method), 1);
    EXPECT_NE(Script::argument(kHelper + method, 0, 0), "null") << "the context goes along";
    // Arguments are picked by call and then by position, both from zero, and are recorded as
    // decimal text: 0x2912 is 10514, and 0xFFFF stays 65535 instead of turning into -1.
    EXPECT_EQ(Script::argument(kHelper + method, 0, 1), "10514");
    EXPECT_EQ(Script::argument(kHelper + method, 0, 2), "65535");
  }
  EXPECT_TRUE(log.contains(L"Путь к дескриптору USB - /dev/bus/usb/001/005", "USB"));
  EXPECT_EQ(connectedDescriptor(), 42);

  port.close();
  // getFD and closeConnection each had an instance of their own.
  EXPECT_EQ(Script::calls(kHelper + "<init>"), 2);
  EXPECT_EQ(Script::calls(kHelper + "closeConnection"), 1);
  // closeConnection ran on another instance than getFD, yet it released the descriptor, since that
  // state is static.
  EXPECT_EQ(connectedDescriptor(), -1);
  EXPECT_TRUE(log.contains(L"CloseConnection [AndroidUsbPort]", "USB"));
}

TEST_F(UsbOnJvm, EveryOpenFailureLogsItsLineAndCode) {
  struct Row {
    const char* name;
    std::function<void(FakeUsbDevice&)> script;
    std::wstring line;
    int code;
  };
  std::vector<Row> rows;
  // Failures of the device itself must give the same lines and codes when the helper supplies the
  // descriptor.
  for (const auto& failure : Testing::deviceOpenFailures())
    rows.push_back({failure.name, failure.script, failure.line, failure.code});
  const std::wstring notFound = L"Не удалось найти устройство 2912:FFFF";
  rows.push_back({"no path", [](FakeUsbDevice&) { Script::answerNull(kHelper + "getFilePath"); }, notFound, 4});
  rows.push_back(
      {"a path of one part", [](FakeUsbDevice&) { Script::answer(kHelper + "getFilePath", "/005"); }, notFound, 4});
  // An exception from the helper is logged with its class and message, and the open still ends
  // with code 4.
  rows.push_back({"the helper fails", [](FakeUsbDevice&) { Script::fail(kHelper + "getFilePath", "no usb manager"); },
                  L"Ошибка: java.lang.IllegalStateException: no usb manager", 4});
  rows.push_back({"no descriptor", [](FakeUsbDevice&) { Script::answerNull(kHelper + "getFD"); }, notFound, 4});
  rows.push_back({"no permission", [](FakeUsbDevice&) { Script::answer(kHelper + "hasPermission", "false"); },
                  L"Нет прав для работы с устройством 2912:FFFF", 4});
  // A permission check that throws counts as a refusal and gives the same line as the answer
  // "false".
  rows.push_back({"the permission check fails",
                  [](FakeUsbDevice&) { Script::fail(kHelper + "hasPermission", "denied"); },
                  L"Нет прав для работы с устройством 2912:FFFF", 4});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto fresh = std::make_shared<FakeUsbDevice>();
    Testing::FakeUsbBackend scripted(fresh);
    // The order matters: reset drops the previous row's answers, the good ones are restored, and
    // the row's script then overrides what it needs.
    Script::reset();
    Script::answer(kHelper + "getFilePath", "/dev/bus/usb/001/005");
    Script::answer(kHelper + "hasPermission", "true");
    Script::answer(kHelper + "getFD", "42");
    row.script(*fresh);
    LogTest::LogCapture log;
    AndroidUsbCdcPort port;
    port.setVidPid(0x2912, 0xFFFF);
    EXPECT_EQ(Testing::openErrorCode(port), row.code);
    EXPECT_TRUE(log.contains(row.line, "USB")) << std::string(row.line.begin(), row.line.end());
    EXPECT_FALSE(port.isOpened());
    // An exception left pending would make most JNI calls of the next row invalid.
    EXPECT_FALSE(Jvm::env()->ExceptionCheck());
  }
}

TEST_F(UsbOnJvm, TheRegistersPortAsksTheHelperForTheRegistersIdsEvenWithAPath) {
  std::unique_ptr<FiscalPrinter::Quen::QuenUsbPort> port(FiscalPrinter::Quen::QuenUsbPort::create());
  port->setDevicePath(L"/dev/bus/usb/001/005");
  port->open();
  // The test sets no ids, so these come from the port itself, although a path was given.
  EXPECT_EQ(Script::argument(kHelper + "getFD", 0, 1), "10514");
  EXPECT_EQ(Script::argument(kHelper + "getFD", 0, 2), "65535");

  // A failed write reconnects once: the helper is told and asked again.
  device->queueOut({-4, "", 0});
  const unsigned char command[1] = {0x05};
  // The first transfer fails with -4; the port reconnects and sends the byte again, so the caller
  // still sees 1 byte written. getFD is then at two calls, one from open and one from the
  // reconnection.
  EXPECT_EQ(port->write(command, 1), 1);
  EXPECT_EQ(Script::calls(kHelper + "closeConnection"), 1);
  EXPECT_EQ(Script::calls(kHelper + "getFD"), 2);
  EXPECT_EQ(connectedDescriptor(), 42);
  port->close();
  EXPECT_EQ(connectedDescriptor(), -1);
}

TEST_F(UsbOnJvm, TheConnectorFollowsTheStoredMachineAtEachOpen) {
  Testing::UsbTestTree emptyTree;
  // Kept so that the same machine can be put back before the second open.
  JavaVM* machine = *Utils::Java::pJavaVM;
  *Utils::Java::pJavaVM = nullptr;
  AndroidUsbCdcPort port;
  port.setVidPid(0x2912, 0xFFFF);
  EXPECT_EQ(Testing::openErrorCode(port), 4);
  *Utils::Java::pJavaVM = machine;
  EXPECT_EQ(Script::calls(kHelper + "getFilePath"), 0) << "without a machine the node is found by the process";
  // The same port object now succeeds through the helper, so the choice is made at each open and
  // not at construction.
  EXPECT_EQ(Testing::openErrorCode(port), 0);
  EXPECT_EQ(Script::calls(kHelper + "getFilePath"), 1);
  port.close();
}

TEST_F(UsbOnJvm, ThousandsOfConnectorCallsLeaveNoReferenceBehind) {
  JavaUsbConnector connector;
  UsbDeviceQuery query;
  query.vid = 0x2912;
  query.pid = 0xFFFF;
  // No local frame surrounds the loop, so a reference left by one call would pile up over 6000
  // calls; TearDown compares the JNI warning count.
  for (int i = 0; i < 1500; ++i) {
    ASSERT_EQ(connector.filePath(query), "/dev/bus/usb/001/005");
    ASSERT_TRUE(connector.hasPermission(query));
    ASSERT_EQ(connector.openDescriptor(query), 42);
    connector.closeConnection();
  }
  EXPECT_FALSE(Jvm::env()->ExceptionCheck());
}

// Runs in the program's entry whose class path lacks the doubles.
TEST(MissingClassesUsb, WithoutTheUsbHelperNoDeviceIsFoundAndNothingStaysPending) {
  *Utils::Java::pJavaVM = Jvm::machine();
  // The fixture is not used, because its set-up needs the doubles' script; machine, device and
  // backend are prepared by hand.
  auto device = std::make_shared<FakeUsbDevice>();
  Testing::FakeUsbBackend backend(device);
  LogTest::LogCapture log;
  AndroidUsbCdcPort port;
  port.setVidPid(0x2912, 0xFFFF);
  EXPECT_EQ(Testing::openErrorCode(port), 4);
  // Matching stops at the package, so the test does not depend on which java.lang error reports
  // the missing class.
  EXPECT_TRUE(log.contains(L"Ошибка: java.lang.", "USB"));
  EXPECT_TRUE(log.contains(L"Не удалось найти устройство 2912:FFFF", "USB"));
  EXPECT_FALSE(Jvm::env()->ExceptionCheck());
  // Not even "init" was recorded: the open gave up before it reached the USB backend.
  EXPECT_TRUE(device->eventList().empty());
}

}  // namespace
}  // namespace Plix10::Ports
