/*
 * Drives a FiscalPrinterHandle against a scripted device and checks what its callers can observe:
 * error codes and texts, locking, property lists, monitoring runs and parameter log lines. A
 * typical test changes device.script, makes a call on the handle, then reads state back from the
 * handle or from the implementation behind impl(). Calls are bracketed by beforeMethodExecute and
 * afterMethodExecute, and the lock tests use a second thread to show how lockDriver and that
 * bracket wait for each other. The log observer, the background services and the secret-setting
 * marks are installed outside the handle, so a test that sets one must remove it before its
 * captured locals go.
 */
#include "driver/frame/fiscal_printer_handle.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "driver/frame/any_model_secret_settings.h"
#include "driver/frame/test_device_test_util.h"
#include "driver/logging/logger.h"
#include "driver/params/param_ids.h"
#include "driver/params/property.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter {
namespace {

using Testing::TestDetectorScope;

// Waits on a condition with a generous deadline; never a bare sleep.
template <typename Condition>
bool eventually(Condition condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is tested before the clock, so one that already holds returns at once, without a
  // sleep.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Returns 0 when the call does not throw, and then leaves description as it was. An exception that
// is not a Utils::Exception passes through and fails the test.
int errorCodeOf(const std::function<void()>& call, std::wstring* description = nullptr) {
  try {
    call();
  } catch (const Utils::Exception& e) {
    if (description) *description = e.description();
    return e.code();
  }
  return 0;
}

// The order of the members matters: device is constructed before handle and destroyed after it, so
// the scripted detector is there for the handle's whole life.
class HandleTest : public ::testing::Test {
 protected:
  // The handle already exists when this runs. Clearing the variable here still works, because the
  // monitoring test shows it taking effect at open().
  void SetUp() override { unsetenv("VKD10_AO_CONFIG"); }
  TestDetectorScope device;
  FiscalPrinterHandle handle{false};
};

TEST_F(HandleTest, NewHandle) {
  EXPECT_EQ(handle.errorCode(), 0);
  EXPECT_EQ(handle.errorDescription(), L"Ошибок нет");
  EXPECT_FALSE(handle.isOpened());
  EXPECT_FALSE(handle.isLockDriver());
  Utils::Property* mode = handle.getOutputProperty(Params::LIBPLIX_PARAM_MODE);
  // Must stop the test on null, because the next check dereferences the pointer.
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->asInteger(), handle.isCertification() ? 1u : 0u);
  EXPECT_EQ(handle.singleSetting(L"Model"), L"500");

  // Starting a call empties the output list, so the mode reported by a new handle can be read only
  // until the first call. The pointer mode must not be used from here on.
  handle.beforeMethodExecute();
  EXPECT_EQ(handle.getOutputProperty(Params::LIBPLIX_PARAM_MODE), nullptr);
  handle.afterMethodExecute();
}

// A refused reset must leave the handle as it was: the same implementation object and the same
// settings, with code 9 and a text naming the reason.
TEST_F(HandleTest, ResetRefusesSettingsThatChooseNoDetector) {
  FiscalPrinter* before = handle.impl();
  Settings unknown;
  unknown.Model = 501;
  std::wstring text;
  EXPECT_EQ(errorCodeOf([&] { handle.reset(unknown); }, &text), 9);
  EXPECT_EQ(text, L"Неизвестная модель - 501");
  EXPECT_EQ(handle.impl(), before);
  EXPECT_EQ(handle.singleSetting(L"Model"), L"500");

  Settings journal;
  journal.UseDocumentsJournal = true;
  EXPECT_EQ(errorCodeOf([&] { handle.reset(journal); }, &text), 9);
  EXPECT_EQ(text, L"Не задан путь к БД документов");
  EXPECT_EQ(handle.impl(), before);

  // The same settings are accepted once a remote address is added, although the journal path is
  // still missing.
  journal.RemoteServerAddr = L"10.0.0.5";
  EXPECT_NO_THROW(handle.reset(journal));
  // The old pointer is only compared, not dereferenced, since the handle has replaced the object
  // behind it.
  EXPECT_NE(handle.impl(), before);
}

// A successful reset replaces the implementation that holds the marking table, so the table has to
// be carried to the new one. The pointer is therefore fetched again through impl() after the
// reset.
TEST_F(HandleTest, ResetCarriesCheckedCodesOver) {
  Quen::MarkingTable table;
  Quen::MarkingCode code;
  code.code = Utils::CmdBuf(std::vector<uint8_t>{'A', 'B'});
  table.append(code);
  table.accept(15);
  handle.impl()->setMarkingTable(table);

  Settings other;
  other.Model = 67;
  handle.reset(other);
  EXPECT_EQ(handle.impl()->settings().Model, 67);
  EXPECT_EQ(handle.impl()->markingTable().count(), 1);
  EXPECT_EQ(handle.singleSetting(L"Model"), L"67");
}

TEST_F(HandleTest, OpenAndCloseThroughTheDetector) {
  handle.open();
  EXPECT_TRUE(handle.isOpened());
  EXPECT_TRUE(handle.impl()->isOpened());
  handle.close();
  EXPECT_FALSE(handle.isOpened());
  EXPECT_FALSE(handle.impl()->isOpened());
  EXPECT_FALSE(handle.impl()->assistantCache().isEcrConnect());

  // The device's failure code 2 reaches the caller unchanged, the handle stays closed, and closing
  // it after the failed open does not throw.
  device.script.openFailure = 2;
  EXPECT_EQ(errorCodeOf([&] { handle.open(); }), 2);
  EXPECT_FALSE(handle.isOpened());
  EXPECT_NO_THROW(handle.close());
}

TEST_F(HandleTest, BracketCountsCallsAndClearsTheLists) {
  // Both properties have id 65600. Adding appends and does not replace, so the list keeps the two
  // values in the order they were added.
  handle.addInputProperty(new Utils::IntegerProperty(65600, 1));
  handle.addInputProperty(new Utils::IntegerProperty(65600, 2));
  handle.addUserProperty(new Utils::BoolProperty(100, true));
  ASSERT_EQ(handle.inputProperties().size(), 2u);
  EXPECT_EQ(handle.inputProperties().values[0]->asInteger(), 1u);
  EXPECT_EQ(handle.inputProperties().values[1]->asInteger(), 2u);

  handle.beforeMethodExecute();
  handle.beforeMethodExecute();  // a script's nested call on the same thread
  // The bracket is a counter, not a flag: two nested starts give 2, and two ends bring it back to
  // 0. The lists are checked after the outer end.
  EXPECT_EQ(handle.busyCount(), 2);
  handle.afterMethodExecute();
  handle.afterMethodExecute();
  EXPECT_EQ(handle.busyCount(), 0);
  EXPECT_TRUE(handle.inputProperties().empty());
  EXPECT_TRUE(handle.userProperties().empty());
}

TEST_F(HandleTest, ErrorsOfCallsAndTheirTexts) {
  // An exception without a text gets the standard text of its code, here that of code 11.
  handle.initError(Utils::Exception(11, L""));
  EXPECT_EQ(handle.errorCode(), 11);
  EXPECT_EQ(handle.errorDescription(), L"Не поддерживается в данной версии");
  // A failure must never read as "Ошибок нет".
  handle.initError(Utils::Exception(0, L""));
  // Code 0 would mean success, so a thrown 0 is stored as 15, whose standard text then fills the
  // empty description.
  EXPECT_EQ(handle.errorCode(), 15);
  EXPECT_EQ(handle.errorDescription(), L"Неизвестная ошибка");
  handle.resetError();
  EXPECT_EQ(handle.errorCode(), 0);
  EXPECT_EQ(handle.errorDescription(), L"Ошибок нет");
}

TEST_F(HandleTest, LockThatFailsCallsRefusesWithErrorOne) {
  // The first two arguments demand a closed shift and a closed document, and the third makes calls
  // fail instead of wait. With neither demand there is nothing to ask the device, so no state
  // query or open is counted.
  handle.lockDriver(false, false, true);
  EXPECT_TRUE(handle.isLockDriver());
  EXPECT_EQ(device.script.stateQueries.load(), 0);
  EXPECT_EQ(device.script.opens.load(), 0);

  handle.addInputProperty(new Utils::IntegerProperty(65600, 1));
  handle.addUserProperty(new Utils::IntegerProperty(100, 1));
  handle.outputProperties().values.push_back(new Utils::IntegerProperty(65601, 1));
  // The refused call throws 1 before it is counted, so busyCount stays 0 and no afterMethodExecute
  // is due. It still empties the input, user and output lists, so its parameters cannot leak into
  // the next call.
  EXPECT_EQ(errorCodeOf([&] { handle.beforeMethodExecute(); }), 1);
  EXPECT_EQ(handle.busyCount(), 0);
  EXPECT_TRUE(handle.outputProperties().empty());
  EXPECT_TRUE(handle.inputProperties().empty());
  EXPECT_TRUE(handle.userProperties().empty());
  // open() is refused by the lock with the same code.
  EXPECT_EQ(errorCodeOf([&] { handle.open(); }), 1);

  handle.unlockDriver();
  EXPECT_FALSE(handle.isLockDriver());
  EXPECT_TRUE(handle.impl()->isOpened());  // the unlock opens the connection
  EXPECT_FALSE(handle.isOpened());         // the opened flag does not change
}

TEST_F(HandleTest, CallWaitsForTheLockToBeReleased) {
  // With the third argument false, a call made during the lock blocks until unlockDriver instead
  // of failing.
  handle.lockDriver(false, false, false);
  std::atomic<bool> started{false}, entered{false};
  std::thread caller([&] {
    started = true;
    handle.beforeMethodExecute();
    entered = true;
    handle.afterMethodExecute();
  });
  ASSERT_TRUE(eventually([&] { return started.load(); }));
  // This cannot fail by bad timing: entered is set after beforeMethodExecute returns, and the lock
  // holds that back whether or not the thread has reached it yet.
  EXPECT_FALSE(entered.load());
  handle.unlockDriver();
  EXPECT_TRUE(eventually([&] { return entered.load(); }));
  // The thread uses started and entered by reference, so it must end before they go out of scope.
  caller.join();
}

TEST_F(HandleTest, LockWaitsForRunningCalls) {
  // The call is counted before the agent thread starts, so lockDriver is certain to find one
  // running and has to wait for its end.
  handle.beforeMethodExecute();
  std::atomic<bool> locked{false};
  std::thread agent([&] {
    handle.lockDriver(false, false, false);
    locked = true;
  });
  EXPECT_EQ(handle.busyCount(), 1);
  EXPECT_FALSE(locked.load());
  handle.afterMethodExecute();
  EXPECT_TRUE(eventually([&] { return locked.load(); }));
  agent.join();
  // The lock was taken on the agent thread and is released from this one, so it does not belong to
  // a thread. Joining first ensures that lockDriver has finished.
  handle.unlockDriver();
}

TEST_F(HandleTest, LockRequiringClosedShiftOrDocument) {
  device.script.shiftOpened = true;
  // An open shift refuses the lock with code 2, and an open document with code 3.
  EXPECT_EQ(errorCodeOf([&] { handle.lockDriver(true, false, false); }), 2);
  EXPECT_FALSE(handle.isLockDriver());
  EXPECT_TRUE(handle.impl()->isOpened());  // opened for the test, stays open

  device.script.shiftOpened = false;
  device.script.documentOpened = true;
  // Both conditions are demanded here, but the shift is now closed, so the open document decides
  // the code.
  EXPECT_EQ(errorCodeOf([&] { handle.lockDriver(true, true, false); }), 3);
  EXPECT_FALSE(handle.isLockDriver());

  device.script.documentOpened = false;
  handle.lockDriver(true, true, false);
  EXPECT_TRUE(handle.isLockDriver());
  // A granted lock closes the connection that the two refusals left open, which is the opposite of
  // what they do.
  EXPECT_FALSE(handle.impl()->isOpened());
  handle.unlockDriver();
}

// The assistant link tells a refusal from the errors met on the way: the
// refusals have their own type, the driver errors keep theirs.
TEST_F(HandleTest, LockRefusalsHaveTheirOwnType) {
  device.script.shiftOpened = true;
  EXPECT_THROW(handle.lockDriver(true, false, false), LockRefusedException);
  device.script.shiftOpened = false;
  device.script.documentOpened = true;
  // Caught by hand because errorCodeOf catches the base Utils::Exception and would hide the type.
  // The refusal carries a code and no text.
  try {
    handle.lockDriver(false, true, false);
    FAIL() << "an open receipt was locked over";
  } catch (const LockRefusedException& refusal) {
    EXPECT_EQ(refusal.code(), 3);
    EXPECT_EQ(refusal.description(), L"");
  }
  EXPECT_FALSE(handle.isLockDriver());
}

TEST_F(HandleTest, ScriptsReplaceByName) {
  handle.uploadJsonScript(L"task", L"one");
  // The second upload under the same name replaces the first, so the map keeps one entry. JSON and
  // settings scripts go in as wide strings and are read back as narrow ones, while executable
  // scripts stay wide; the Cyrillic text checks that conversion.
  handle.uploadJsonScript(L"task", L"два");
  handle.uploadExecutableScript(L"id", L"x");
  handle.setSettingsScript(L"s");
  ASSERT_EQ(handle.jsonScripts().size(), 1u);
  EXPECT_EQ(handle.jsonScripts().at(L"task"), "два");
  EXPECT_EQ(handle.executableScripts().at(L"id"), L"x");
  EXPECT_EQ(handle.settingsScript(), "s");
}

// Counts monitoring runs; its step returns at once.
struct CountingRoutine : MonitoringRoutine {
  // Keeps a reference, so the counter must outlive each routine made from it.
  explicit CountingRoutine(std::atomic<int>& steps) : steps_(steps) {}
  void thread_routine() override { ++steps_; }
  std::atomic<int>& steps_;
};

TEST_F(HandleTest, MonitoringRunPerOpenUnlessSwitchedOff) {
  std::atomic<int> steps{0};
  Monitoring::MonitoringDeviceData seen;
  // The factory captures steps and seen by reference and is installed outside the handle, so it
  // must be removed before this test returns.
  setHandleBackgroundServices(nullptr, [&](const Monitoring::MonitoringDeviceData& data) {
    seen = data;
    return std::make_unique<CountingRoutine>(steps);
  });
  struct Case {
    const char* config;
    size_t runs;
  };
  // The cases fit a flag in the lowest bit: 1 and 3 have it set and give no run, 2 does not and
  // gives one. Text that is not a number, such as "abc", acts like an unset variable.
  const Case kCases[] = {{nullptr, 1}, {"2", 1}, {"abc", 1}, {"1", 0}, {"3", 0}};
  for (const Case& c : kCases) {
    if (c.config)
      setenv("VKD10_AO_CONFIG", c.config, 1);
    else
      unsetenv("VKD10_AO_CONFIG");
    handle.open();
    EXPECT_EQ(handle.monitoringRunCount(), c.runs) << (c.config ? c.config : "unset");
    handle.close();
    // Closing leaves no run behind, so each case starts from zero.
    EXPECT_EQ(handle.monitoringRunCount(), 0u);
  }
  unsetenv("VKD10_AO_CONFIG");
  EXPECT_EQ(seen.serialNumber, "00106700000001");
  EXPECT_EQ(seen.channel, Monitoring::MonitoringDeviceData::Tcp);
  // The start time reported is the creation time of the handle, not the time of the open.
  EXPECT_EQ(seen.startTime, handle.creationTime());

  // Without a serial number no run is started, even though the variable is unset and the open
  // succeeds.
  device.script.serialNumber.clear();
  handle.open();
  EXPECT_EQ(handle.monitoringRunCount(), 0u);
  handle.close();
  setHandleBackgroundServices(nullptr, nullptr);
}

TEST(HandleWithoutDetector, ModelsWhoseDetectorIsNotBuiltFailToOpenWithErrorEleven) {
  // There is no TestDetectorScope here. Building the handle succeeds, and the missing detector
  // shows up as code 11 at open().
  FiscalPrinterHandle handle(false);
  std::wstring text;
  EXPECT_EQ(errorCodeOf([&] { handle.open(); }, &text), 11);
  EXPECT_FALSE(handle.isOpened());
  EXPECT_NO_THROW(handle.close());
}

TEST(Certification, FileNames) {
  struct Case {
    const char* name;
    bool cert;
  };
  // In the accepted names the part before the first dot is exactly "cert" in lower case. That is
  // not enough by itself: "cert.log.log" passes and "cert.txt.log" does not.
  const Case kCases[] = {{"cert", true},   {"cert.txt", true},         {"cert.log.log", true}, {"Cert", false},
                         {".cert", false}, {"certificate.txt", false}, {"cert.txt.log", false}};
  for (const Case& c : kCases) EXPECT_EQ(isCertificationFileName(c.name), c.cert) << c.name;
}

TEST(MonitoringChannel, ByPortTypeAndSubtype) {
  using Monitoring::channelOfPort;
  using Monitoring::channelToString;
  struct Case {
    int type, subtype;
    const char* text;
  };
  // The subtype matters for type 0, which it splits into four channels.
  const Case kCases[] = {{1, 0, "usb"},    {2, 0, "tcp"},     {3, 0, "bt"},       {0, 0, "com_usb"},
                         {0, 1, "com_bt"}, {0, 3, "com_rdp"}, {0, 4, "com_rs232"}};
  for (const Case& c : kCases) EXPECT_STREQ(channelToString(channelOfPort(c.type, c.subtype)), c.text);
  // None of the port cases above gives Remote, so its text is checked directly.
  EXPECT_STREQ(channelToString(Monitoring::MonitoringDeviceData::Remote), "remote");
  // A value outside the table still names itself in the report.
  EXPECT_STREQ(channelToString(static_cast<Monitoring::MonitoringDeviceData::Channel>(8)), "unknown");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter

namespace Plix10::FiscalPrinter {
namespace {

TEST(HandleLog, ParameterLinesHidePasswords) {
  TestDetectorScope device;
  FiscalPrinterHandle handle(false);
  std::vector<std::wstring> lines;
  Logger::instance().setLineObserver([&](const Logger::Line& line) {
    if (line.category == "FiscalPrinter") lines.push_back(line.message);
  });
  handle.addInputProperty(new Utils::StringProperty(1008, L"a@b.ru"));
  handle.addInputProperty(new Utils::StringProperty(Params::LIBPLIX_PARAM_USER_PASSWORD, L"secret", false));
  handle.addUserProperty(new Utils::BoolProperty(100, true));
  handle.logInputProperties("printText");
  // Removed before the first assertion, since a failing ASSERT returns at once and would leave an
  // observer that refers to the destroyed lines.
  Logger::instance().setLineObserver(nullptr);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], L"> 1008 (1008) = \"a@b.ru\"");
  EXPECT_EQ(lines[1].find(L"secret"), std::wstring::npos);
  // The line ends right after the equals sign, so the password is left out completely, without
  // quotes or a mask that would show its length.
  EXPECT_EQ(lines[1].substr(lines[1].size() - 3), L" = ");
  EXPECT_EQ(lines[2], L"> USER_100 = true");
  EXPECT_TRUE(BaseFiscalPrinter::findSettingValuePredicate(handle.inputProperties().values[0]) == false);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter

namespace Plix10::FiscalPrinter {
namespace {

// The parameter lines of the log, exactly as written.
class HandleLogLines : public ::testing::Test {
 protected:
  // Installed after the handle is constructed, so lines logged by the constructor are not
  // collected.
  void SetUp() override {
    Logger::instance().setLineObserver([this](const Logger::Line& line) {
      if (line.category == "FiscalPrinter" && line.level == Logger::Info) lines.push_back(line.message);
    });
  }
  // Runs before the members are destroyed, so the observer cannot write into a vector that is
  // gone.
  void TearDown() override { Logger::instance().setLineObserver(nullptr); }

  TestDetectorScope device;
  FiscalPrinterHandle handle{false};
  std::vector<std::wstring> lines;
};

TEST_F(HandleLogLines, InputThenUserLinesByNameIdAndMarker) {
  // The user list is filled first; the input list is still logged first.
  handle.addUserProperty(new Utils::BoolProperty(100, true, true, true));
  handle.addInputProperty(new Utils::StringProperty(1008, L"a@b.ru"));
  handle.addInputProperty(new Utils::IntegerProperty(65536, 7u, false));
  handle.addInputProperty(new Utils::StringProperty(Params::LIBPLIX_PARAM_USER_PASSWORD, L"secret", false));
  handle.addUserProperty(new Utils::StringProperty(Params::LIBPLIX_PARAM_USER_PASSWORD, L"secret", true, true));
  handle.logInputProperties("printText");
  // Input lines show name and id, with "np" for properties whose third argument is false. User
  // lines show USER_ and the id, with neither name nor marker. Strings are quoted and numbers are
  // not, and the password is blank in both lists.
  const std::vector<std::wstring> expected = {
      L"> 1008 (1008) = \"a@b.ru\"",
      L"> " + FiscalPrinterHandle::propertyNameAsString(65536) + L" (65536, np) = 7",
      L"> LIBPLIX_PARAM_USER_PASSWORD (65573, np) = ",
      L"> USER_100 = true",
      L"> USER_65573 = ",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(HandleLogLines, SecretDeviceSettingValuesAreEmptyInBothDirections) {
  device.script.secretSetting = [](int number) { return number == 270; };
  // Opened first so that the device's own secret marks apply: 270 is secret and 269 is not.
  handle.open();
  struct Case {
    uint32_t number;
    std::wstring shown;
  };
  for (const Case& c : {Case{270, L""}, Case{269, L"\"wifi-pass\""}}) {
    lines.clear();
    handle.addInputProperty(new Utils::IntegerProperty(Params::LIBPLIX_PARAM_SETTING_ID, c.number));
    handle.addInputProperty(new Utils::StringProperty(Params::LIBPLIX_PARAM_SETTING_VALUE, L"wifi-pass"));
    handle.logInputProperties("writeDeviceSetting");
    // The call ends and its inputs go before the outputs are logged.
    handle.resetInputProperties();
    handle.resetOutputProperties();
    handle.outputProperties().append(
        std::make_unique<Utils::StringProperty>(Params::LIBPLIX_PARAM_SETTING_VALUE, L"wifi-pass"));
    // This output holds the value without a setting id, and the inputs are already cleared.
    // Whether to hide it must therefore come from the id remembered when the inputs were logged.
    handle.logOutputProperties("readDeviceSetting");
    // A record of the settings report names its setting beside the value.
    handle.resetOutputProperties();
    handle.outputProperties().append(
        std::make_unique<Utils::IntegerProperty>(Params::LIBPLIX_PARAM_SETTING_ID, c.number));
    handle.outputProperties().append(
        std::make_unique<Utils::StringProperty>(Params::LIBPLIX_PARAM_SETTING_VALUE, L"wifi-pass"));
    // The input list is empty, so this adds no line; the id inside the record itself then decides
    // about its value.
    handle.logInputProperties("readNextRecord");
    handle.logOutputProperties("readNextRecord");
    handle.resetOutputProperties();
    // Two lines come from the write, one from the read and two from the record. Indexes 1, 2 and 4
    // are the values, and 0 and 3 are the ids.
    ASSERT_EQ(lines.size(), 5u) << c.number;
    for (size_t i : {size_t(1), size_t(2), size_t(4)}) {
      const std::wstring tail = L" = " + c.shown;
      EXPECT_EQ(lines[i].substr(lines[i].size() - tail.size()), tail) << c.number << " " << i;
    }
  }
}

// A register that is not open has not said which model it is: the secret
// marks of every model's table decide until it has, its own after.
TEST_F(HandleLogLines, UntilTheRegisterIsOpenEveryModelsSecretSettingIsSecret) {
  device.script.secretSetting = [](int number) { return number == 271; };
  bindAnyModelSecretSettings([](int number) { return number == 270 || number == 272; });
  // True when exactly two lines were logged and the second shows the value. It clears the inputs
  // so that each probe starts with an empty list.
  auto shown = [&](uint32_t number) {
    lines.clear();
    handle.addInputProperty(new Utils::IntegerProperty(Params::LIBPLIX_PARAM_SETTING_ID, number));
    handle.addInputProperty(new Utils::StringProperty(Params::LIBPLIX_PARAM_SETTING_VALUE, L"pass"));
    handle.logInputProperties("writeDeviceSetting");
    handle.resetInputProperties();
    return lines.size() == 2 && lines[1].find(L"pass") != std::wstring::npos;
  };
  // While closed, the marks bound for all models decide, so 270 is hidden and 271 is shown
  // although the device itself marks it. Opening turns both answers round, and closing brings the
  // bound marks back.
  EXPECT_FALSE(shown(270));
  EXPECT_TRUE(shown(271));
  handle.open();
  EXPECT_TRUE(shown(270));
  EXPECT_FALSE(shown(271));
  handle.close();
  EXPECT_FALSE(shown(272));
  // With the binding removed, a closed handle has no marks to go by and 272 becomes visible. This
  // also keeps the binding out of later tests.
  bindAnyModelSecretSettings(nullptr);
  EXPECT_TRUE(shown(272));
}

TEST_F(HandleLogLines, OutputLinesAndEmptyLists) {
  handle.resetOutputProperties();  // a new handle reports its mode there
  handle.logInputProperties("printText");
  handle.logOutputProperties("printText");
  // An empty list logs nothing at all, not even a heading for the method.
  EXPECT_TRUE(lines.empty());

  handle.outputProperties().append(std::make_unique<Utils::IntegerProperty>(65536, 5u));
  handle.outputProperties().append(std::make_unique<Utils::StringProperty>(1021, L"Кассир", false));
  handle.logOutputProperties("printText");
  const std::vector<std::wstring> expected = {
      L"< " + FiscalPrinterHandle::propertyNameAsString(65536) + L" (65536) = 5",
      L"< 1021 (1021) = \"Кассир\"",  // output lines carry no marker
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(HandleLogLines, NamesOnlyInsideTheParameterRange) {
  struct Case {
    int id;
    std::wstring name;
  };
  // Names are looked up for 65536 to 66438. The neighbours 65535 and 66439, like -1, come back as
  // plain decimal numbers.
  const Case cases[] = {
      {1008, L"1008"},
      {65535, L"65535"},
      {66439, L"66439"},
      {-1, L"-1"},
      {65573, L"LIBPLIX_PARAM_USER_PASSWORD"},
      {65833, L"LIBPLIX_PARAM_METHOD_DATA"},
  };
  for (const Case& c : cases) EXPECT_EQ(FiscalPrinterHandle::propertyNameAsString(c.id), c.name) << c.id;
  EXPECT_FALSE(FiscalPrinterHandle::propertyNameAsString(65536).empty());

  // An id of the range without a name logs an empty name, and stays unnamed.
  int unnamed = 0;
  // Stops at the first id with an empty name; 0 can stand for "none found" because it lies outside
  // the range.
  for (int id = 65536; id <= 66438 && unnamed == 0; ++id)
    if (FiscalPrinterHandle::propertyNameAsString(id).empty()) unnamed = id;
  if (unnamed == 0) GTEST_SKIP() << "every id of the range is named";
  handle.addInputProperty(new Utils::IntegerProperty(unnamed, 1u));
  handle.logInputProperties("printText");
  // The empty name leaves two spaces between the arrow and the bracket.
  EXPECT_EQ(lines, std::vector<std::wstring>{L">  (" + std::to_wstring(unnamed) + L") = 1"});
  EXPECT_TRUE(FiscalPrinterHandle::propertyNameAsString(unnamed).empty());
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
