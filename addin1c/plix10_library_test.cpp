/*
 * Runs the binding against a fake driver that records its calls and, in the last test, against the
 * real one. BindingTest points PLIX10_INSTALL_DIR at the fake's folder, loads the library and
 * creates a handle; its tests script results through the fakedrv_ controls and compare the
 * recorded calls. The BindingLoadTest cases make their own library objects, because loading,
 * failing and loading again is what they check. The environment variable is shared by the whole
 * process, so InstallDir puts it back after a test that changes it.
 */
#include "addin1c/plix10_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>
#include <json/json.h>

#include "addin1c/driver_location.h"
#include "addin1c/text_conversions.h"
#include "fake_driver_library.h"

namespace Quen::Component1C::FiscalPrinter {
namespace {

namespace fs = std::filesystem;
using Errors::DriverErrorException;
using Errors::NotLoadedException;

// Holds one subfolder per variant of the fake: "full", and others that lack one export, such as
// "without_log_write".
const std::string kFakeRoot = PLIX_FAKE_DRIVER_ROOT;

// Gives a test an empty folder of its own. Leftovers of an earlier run must go first, since
// create_symlink and copy_file fail when the target exists. An unset or empty PLIX_TEST_TMP falls
// back to the system's temporary folder.
fs::path testTemp(const std::string& name) {
  const char* root = std::getenv("PLIX_TEST_TMP");
  fs::path folder = fs::path(root && *root ? root : fs::temp_directory_path().string()) / "binding" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Sets or clears PLIX10_INSTALL_DIR for one test and puts it back after.
class InstallDir {
 public:
  InstallDir() {
    // Copied into a string at once, because a later setenv may invalidate the pointer that getenv
    // returned.
    const char* old = std::getenv("PLIX10_INSTALL_DIR");
    if (old) m_old = old;
  }
  ~InstallDir() {
    if (m_old)
      setenv("PLIX10_INSTALL_DIR", m_old->c_str(), 1);
    else
      unsetenv("PLIX10_INSTALL_DIR");
  }
  // The final 1 replaces an existing value; with 0 setenv would leave the old one in place.
  void set(const std::string& folder) { setenv("PLIX10_INSTALL_DIR", folder.c_str(), 1); }
  void unset() { unsetenv("PLIX10_INSTALL_DIR"); }

 private:
  // No value means the variable was not set, which is different from set but empty; the destructor
  // unsets it in the first case and writes it back in the second.
  std::optional<std::string> m_old;
};

// What the component does before each use of the driver.
void loadAsTheComponentDoes(Plix10Library& library) {
  // A loaded library is left alone, whatever the variable says by now. After a failed load
  // isLoaded() is still false, so the next call tries again with the current folder.
  if (!library.isLoaded()) library.load(mainDriverPath(), kDriverLibraryName);
}

// Gives the description of the NotLoadedException the action threw, or "(loaded)" when it threw
// nothing. Exceptions of other types pass through and fail the test.
std::wstring notLoadedText(const std::function<void()>& action) {
  try {
    action();
  } catch (const NotLoadedException& e) {
    return e.description();
  }
  return L"(loaded)";
}

// Widens char by char, so only ASCII text comes out right; do not use it for paths with other
// letters.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Gives a test a loaded fake driver and a fresh handle. The fake is reset before the load, so
// errors scripted and calls recorded by an earlier test do not leak into the next.
class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes googletest skip the test body, so the tests may rely on a
    // loaded library and a created handle.
    ASSERT_TRUE(m_fake.loaded()) << kFakeRoot;
    m_fake.reset();
    // The same folder the fixture's own fake was loaded from, so the controls and the call log
    // belong to the driver that m_library calls.
    m_install.set(m_fake.folder());
    loadAsTheComponentDoes(m_library);
    ASSERT_EQ(m_library.create(&m_handle), 0);
  }
  void TearDown() override {
    // TearDown runs even after SetUp stopped early, when there may be no handle yet.
    if (m_handle) m_library.destroy(&m_handle);
  }

  template <class Function>
  Function control(const char* name) {
    // Function is written as decltype(&name) by the tests, so the compiler checks the arguments of
    // a control. decltype does not evaluate its operand, so the control itself is found by name at
    // run time and needs no linking.
    return m_fake.control<Function>(name);
  }
  int calls(const char* function) { return m_fake.countCalls(function); }
  // The calls recorded from index first on. The min keeps the start within the list if a reset has
  // made it shorter in the meantime.
  std::vector<std::string> callsSince(size_t first) {
    std::vector<std::string> all = m_fake.calls();
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(first, all.size())), all.end());
  }

  // Members are destroyed in reverse order, so the fake, declared first, outlives the library
  // under test and the changed variable.
  FakeDriverLibrary m_fake{kFakeRoot + "/full"};
  InstallDir m_install;
  Plix10Library m_library;
  void* m_handle = nullptr;
};

TEST_F(BindingTest, BindsEveryFunctionByName) {
  // The names come from the macro list, while the count is a constant kept by hand. Adding a
  // function to the list without raising kBoundFunctionCount fails here.
  EXPECT_EQ(plix10BoundFunctionNames().size(), static_cast<size_t>(Plix10Library::kBoundFunctionCount));
  EXPECT_EQ(plix10BoundFunctionNames().front(), "libplix_get_version_string");
  EXPECT_EQ(plix10BoundFunctionNames().back(), "libplix_log_write");
  EXPECT_TRUE(m_library.isLoaded());
  EXPECT_EQ(m_library.getVersionString(), "10.0.0-fake");
  EXPECT_NE(m_handle, nullptr);
}

TEST_F(BindingTest, FlaggedOperationsThrowOnlyWhenAsked) {
  // From here on process_json fails with code 122 and this text.
  control<decltype(&fakedrv_script_error)>("fakedrv_script_error")("process_json", 122, L"Ошибка задания");
  EXPECT_EQ(m_library.processJson(m_handle, false), -1);
  // With the flag off the failure is just a number; no call for the error may have been made.
  EXPECT_EQ(calls("error_code"), 0);
  // Marks the end of the log so far, so that only the throwing attempt is compared below.
  size_t before = m_fake.calls().size();
  try {
    m_library.processJson(m_handle, true);
    FAIL() << "no exception";
  } catch (const DriverErrorException& e) {
    EXPECT_EQ(e.code(), 122);
    // The error is still on the handle after the throw, so asking again gives the same code.
    EXPECT_EQ(e.code(), m_library.errorCode(m_handle));
    EXPECT_EQ(e.description(), L"Ошибка задания");
  }
  // The description is read before the code.
  std::vector<std::string> seen = callsSince(before);
  // At least three and not exactly three, because the errorCode check in the handler above adds an
  // entry of its own.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], "process_json");
  // The 14 characters fit the starting size of 32, so the description takes a single read.
  EXPECT_EQ(seen[1], "error_description 32");
  EXPECT_EQ(seen[2], "error_code");
  // Success passes the result through.
  EXPECT_EQ(m_library.queryData(m_handle, true), 0);
}

// These wrappers have no flag to turn the exception off. The good path runs first, before the
// errors are scripted for the same functions.
TEST_F(BindingTest, OpenCloseAndApplyAlwaysThrow) {
  EXPECT_NO_THROW(m_library.open(m_handle));
  EXPECT_TRUE(m_library.isOpened(m_handle));
  EXPECT_NO_THROW(m_library.close(m_handle));
  EXPECT_FALSE(m_library.isOpened(m_handle));
  auto scriptError = control<decltype(&fakedrv_script_error)>("fakedrv_script_error");
  scriptError("open", 2, L"Нет связи");
  scriptError("close", 6, L"Внутренняя ошибка библиотеки");
  scriptError("apply_single_settings", 9, L"Некорректные настройки");
  EXPECT_THROW(m_library.open(m_handle), DriverErrorException);
  EXPECT_THROW(m_library.close(m_handle), DriverErrorException);
  try {
    m_library.applySingleSettings(m_handle);
    FAIL() << "no exception";
  } catch (const DriverErrorException& e) {
    EXPECT_EQ(e.code(), 9);
    EXPECT_EQ(e.description(), L"Некорректные настройки");
  }
}

TEST_F(BindingTest, PassThroughCallsCarryTheirArguments) {
  // A separate id per type keeps the values from overwriting one another before they are read
  // back.
  m_library.setParam(m_handle, 65536, true);
  m_library.setParam(m_handle, 65537, -1);
  m_library.setParam(m_handle, 65538, 2.5);
  m_library.setParam(m_handle, 65539, std::wstring(L"Текст"));
  m_library.setParam(m_handle, 65540, std::vector<unsigned char>{1, 2, 3});
  m_library.setParam(m_handle, 65541, 2024, 5, 13, 10, 22, 33);
  EXPECT_TRUE(m_library.getParamBool(m_handle, 65536));
  EXPECT_EQ(m_library.getParamInt(m_handle, 65537), -1);  // the unsigned value back as int
  EXPECT_EQ(m_library.getParamDouble(m_handle, 65538), 2.5);
  EXPECT_EQ(m_library.getParamStr(m_handle, 65539), L"Текст");
  EXPECT_EQ(m_library.getParamByteArray(m_handle, 65540), (std::vector<unsigned char>{1, 2, 3}));
  EXPECT_EQ(m_library.getParamDateTimeAsString(m_handle, 65541), "2024-05-13T10:22:33");
  std::vector<std::string> seen = m_fake.calls();
  // The log shows what crossed the C interface: -1 as 2^32 - 1, which the int read above hides.
  EXPECT_NE(std::find(seen.begin(), seen.end(), "set_param_int 65537 4294967295"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "set_param_str 65539 Текст"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "set_param_bytearray 65540 3"), seen.end());

  EXPECT_EQ(m_library.writeLog(L"1C", 3, L"Init(0)"), 0);
  ASSERT_EQ(m_fake.logLines().size(), 1u);
  EXPECT_EQ(m_fake.logLines()[0], "1C|3|Init(0)");
  EXPECT_EQ(m_library.errorCode(m_handle), 0);
  EXPECT_EQ(m_library.errorDescription(m_handle), L"Ошибок нет");
}

// Parameter texts start with room for 128 characters, terminator included;
// a longer text is read once more at exactly the reported size.
TEST_F(BindingTest, TextBuffersAreSizedOnceAndRetriedOnce) {
  auto textOfLength = control<decltype(&fakedrv_script_output_text_length)>("fakedrv_script_output_text_length");
  struct Case {
    int length;
    std::vector<std::string> reads;
  };
  // The boundary lies between 127 and 128: 127 characters and the terminator fill the first buffer
  // exactly, while 128 need 129 and cause the second read.
  const Case kCases[] = {
      {127, {"get_param_str 70000 128"}},
      {128, {"get_param_str 70000 128", "get_param_str 70000 129"}},
      {300, {"get_param_str 70000 128", "get_param_str 70000 301"}},
      {0, {"get_param_str 70000 128"}},
  };
  for (const auto& c : kCases) {
    // Drops the length scripted by the previous case and its calls; the handle made in SetUp stays
    // usable.
    m_fake.reset();
    textOfLength("query_data", 70000, c.length);
    // The text is scripted as an output of query_data, so that operation has to run before the
    // parameter is read.
    m_library.queryData(m_handle, true);
    size_t before = m_fake.calls().size();
    std::wstring text = m_library.getParamStr(m_handle, 70000);
    EXPECT_EQ(text.size(), static_cast<size_t>(c.length));
    // Compares the first three characters at most, so the same line also holds for the empty text.
    EXPECT_EQ(text.substr(0, 3), std::wstring(L"012").substr(0, static_cast<size_t>(std::min(c.length, 3))));
    EXPECT_EQ(callsSince(before), c.reads) << c.length;
  }
  // An absent text is empty, read in one call.
  size_t before = m_fake.calls().size();
  EXPECT_EQ(m_library.getParamStr(m_handle, 70001), L"");
  EXPECT_EQ(callsSince(before).size(), 1u);
}

TEST_F(BindingTest, SettingsErrorsAndBytesUseTheirOwnStartingSizes) {
  // The default settings need more than 256 characters.
  size_t before = m_fake.calls().size();
  std::wstring settings = m_library.getSettings(m_handle);
  EXPECT_NE(settings.find(L"\"IPAddress\" : \"192.168.1.10\""), std::wstring::npos);
  std::vector<std::string> seen = callsSince(before);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "get_settings 256");
  // The second read asks for the text's length and one more for the terminator.
  EXPECT_EQ(seen[1], "get_settings " + std::to_string(settings.size() + 1));

  before = m_fake.calls().size();
  EXPECT_EQ(m_library.getSingleSetting(m_handle, L"MACAddress"), L"FF:FF:FF:FF:FF:FF");
  // The 17 characters of the address fit into 32, so one call is enough.
  EXPECT_EQ(callsSince(before), (std::vector<std::string>{"get_single_setting MACAddress 32"}));
  // A single setting is followed by applySingleSettings before it is read back, while setSettings
  // below is read back without that step.
  m_library.setSingleSetting(m_handle, L"Port", L"2");
  m_library.applySingleSettings(m_handle);
  EXPECT_EQ(m_library.getSingleSetting(m_handle, L"Port"), L"2");
  EXPECT_EQ(m_library.setSettings(m_handle, L"{\"IPPort\": 6000}"), 0);
  EXPECT_EQ(m_library.getSingleSetting(m_handle, L"IPPort"), L"6000");

  // 40 characters and the terminator need 41, more than the 32 tried first, so the description is
  // read twice.
  std::wstring longError(40, L'ш');
  control<decltype(&fakedrv_script_error)>("fakedrv_script_error")("fn_query_data", 235, longError.c_str());
  // The flag is off, so the failure comes back as a number and the description is left for the
  // counted read below.
  EXPECT_LT(m_library.fnQueryData(m_handle, false), 0);
  before = m_fake.calls().size();
  EXPECT_EQ(m_library.errorDescription(m_handle), longError);
  EXPECT_EQ(callsSince(before), (std::vector<std::string>{"error_description 32", "error_description 41"}));

  auto bytesOfLength = control<decltype(&fakedrv_script_output_bytes_length)>("fakedrv_script_output_bytes_length");
  bytesOfLength("read_model_flags", 70010, 100);
  bytesOfLength("read_model_flags", 70011, 200);
  m_library.readModelFlags(m_handle, true);
  before = m_fake.calls().size();
  std::vector<unsigned char> shortBytes = m_library.getParamByteArray(m_handle, 70010);
  std::vector<unsigned char> longBytes = m_library.getParamByteArray(m_handle, 70011);
  EXPECT_EQ(shortBytes.size(), 100u);
  ASSERT_EQ(longBytes.size(), 200u);
  // In the fake's pattern byte 199 holds 199, which shows that the second read filled the buffer
  // to its end.
  EXPECT_EQ(longBytes[199], 199);
  // Bytes have no terminator to count: 100 fit into 128 at once, and 200 are asked for again as
  // 200, not 201.
  EXPECT_EQ(callsSince(before),
            (std::vector<std::string>{"get_param_bytearray 70010 128", "get_param_bytearray 70011 128",
                                      "get_param_bytearray 70011 200"}));
  EXPECT_TRUE(m_library.getParamByteArray(m_handle, 70012).empty());
  // A negative size, the answer to an unknown handle, is an empty value.
  int notAHandle = 0;
  EXPECT_TRUE(m_library.getParamByteArray(&notAHandle, 70011).empty());
}

TEST_F(BindingTest, DateTimeText) {
  // The value the fake gives for a date that no operation has set.
  EXPECT_EQ(m_library.getParamDateTimeAsString(m_handle, 65590), "1970-01-01T00:00:00");
  control<decltype(&fakedrv_script_output_datetime)>("fakedrv_script_output_datetime")("query_data", 65590, 2026, 12, 7,
                                                                                       9, 5, 0);
  m_library.queryData(m_handle, true);
  // Single digits are padded: day 7, hour 9 and minute 5 become 07, 09 and 05.
  EXPECT_EQ(m_library.getParamDateTimeAsString(m_handle, 65590), "2026-12-07T09:05:00");
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  m_library.getParamDateTime(m_handle, 65590, year, month, day, hour, minute, second);
  // Puts the date into one number: 2026 * 10000 + 12 * 100 + 7 = 20261207.
  EXPECT_EQ(year * 10000 + month * 100 + day, 20261207);
}

// Follows the pattern of the driver's operations: set the input parameters, run the operation on
// the handle, then read the output parameters from the same handle.
TEST_F(BindingTest, TasksMappingsAndRecords) {
  control<decltype(&fakedrv_set_json_result)>("fakedrv_set_json_result")(L"getShiftStatus", L"{\"state\":\"opened\"}");
  m_library.setParam(m_handle, LIBPLIX_PARAM_JSON_DATA, std::wstring(L"{\"type\":\"getShiftStatus\"}"));
  EXPECT_EQ(m_library.processJson(m_handle, true), 0);
  // Task and answer share one parameter id, so after processJson the answer stands where the task
  // was.
  EXPECT_EQ(m_library.getParamStr(m_handle, LIBPLIX_PARAM_JSON_DATA), L"{\"state\":\"opened\"}");

  control<decltype(&fakedrv_set_mapping)>("fakedrv_set_mapping")(L"Port", L"0;1;2;3");
  m_library.setParam(m_handle, LIBPLIX_PARAM_MAPPING_KEY, std::wstring(L"Port"));
  EXPECT_EQ(m_library.utilMapping(m_handle, true), 0);
  EXPECT_EQ(m_library.getParamStr(m_handle, LIBPLIX_PARAM_MAPPING_VALUE), L"0;1;2;3");

  auto addRecord = control<decltype(&fakedrv_add_record)>("fakedrv_add_record");
  auto recordInt = control<decltype(&fakedrv_record_int)>("fakedrv_record_int");
  for (unsigned int value : {10u, 20u, 30u}) {
    // The record is added first and then given its value, which the loop below reads back in the
    // same order.
    addRecord(7);
    recordInt(70020, value);
  }
  m_library.setParam(m_handle, LIBPLIX_PARAM_RECORDS_TYPE, 7);
  EXPECT_EQ(m_library.beginReadRecords(m_handle, true), 0);
  // Reading with the flag off lets the end of the records stop the loop as a nonzero result
  // instead of an exception. errorCode afterwards confirms that the loop ended because the data
  // did and not on another error.
  std::vector<int> values;
  while (m_library.readNextRecord(m_handle, false) == 0) values.push_back(m_library.getParamInt(m_handle, 70020));
  EXPECT_EQ(values, (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(m_library.errorCode(m_handle), LIBPLIX_ERROR_NO_MORE_DATA);
  EXPECT_EQ(m_library.endReadRecords(m_handle, true), 0);
}

// A library without one of the bound names is refused whole and unloaded;
// the next use tries again.
TEST(BindingLoadTest, MissingExportLeavesTheBindingUnloaded) {
  InstallDir install;
  install.set(kFakeRoot + "/without_log_write");
  Plix10Library library;
  // log_write is the last name in binding order and get_version_string, tried below, the first, so
  // a gap at either end must be noticed and named.
  EXPECT_EQ(notLoadedText([&] { loadAsTheComponentDoes(library); }),
            L"Ошибка загрузки библиотеки <libplix10.so> (symbol libplix_log_write not found)");
  EXPECT_FALSE(library.isLoaded());
  // After the refusal a call must throw instead of reaching the driver.
  EXPECT_THROW(library.writeLog(L"1C", 3, L"x"), NotLoadedException);
  install.set(kFakeRoot + "/without_get_version_string");
  EXPECT_EQ(notLoadedText([&] { loadAsTheComponentDoes(library); }),
            L"Ошибка загрузки библиотеки <libplix10.so> (symbol libplix_get_version_string not found)");
  install.set(kFakeRoot + "/full");
  // The same object is used again: a refused load must not spoil a later one from a complete
  // folder.
  EXPECT_NO_THROW(loadAsTheComponentDoes(library));
  EXPECT_TRUE(library.isLoaded());
  library.unload();
  EXPECT_FALSE(library.isLoaded());
}

// The library file appears between two attempts of one object, so a failure must not be
// remembered.
TEST(BindingLoadTest, LibraryInstalledAfterAFailureIsFound) {
  fs::path folder = testTemp("installed-later");
  InstallDir install;
  install.set(folder.string());
  Plix10Library library;
  std::wstring text = notLoadedText([&] { loadAsTheComponentDoes(library); });
  std::wstring path = wide((folder / "lib" / "libplix10.so").string());
  // rfind from position 0 can match only at the very start, which makes it a starts-with check.
  // The rest of the message is the loader's own wording, so one phrase of it is searched for.
  EXPECT_EQ(text.rfind(L"Ошибка загрузки библиотеки <" + path + L"> (", 0), 0u) << text.size();
  EXPECT_NE(text.find(L"No such file"), std::wstring::npos);
  EXPECT_FALSE(library.isLoaded());

  fs::create_directories(folder / "lib");
  fs::create_symlink(kFakeRoot + "/full/lib/libplix10.so", folder / "lib" / "libplix10.so");
  EXPECT_NO_THROW(loadAsTheComponentDoes(library));
  EXPECT_EQ(library.getVersionString(), "10.0.0-fake");
}

TEST(BindingLoadTest, SecondLoadUnloadsTheFirst) {
  fs::path first = testTemp("first");
  fs::path second = testTemp("second");
  for (const fs::path& folder : {first, second}) {
    fs::create_directories(folder / "lib");
    // Copies and not links: the loader knows a library by its file, so two links to one file would
    // count as the same library and the unloading could not be seen.
    fs::copy_file(kFakeRoot + "/full/lib/libplix10.so", folder / "lib" / "libplix10.so");
  }
  const std::string firstFile = (first / "lib" / "libplix10.so").string();
  Plix10Library library;
  library.load(wide((first / "lib").string()), L"libplix10.so");
  // RTLD_NOLOAD loads nothing and gives a handle only if the file is already loaded. That handle
  // counts as one more use, so it must be closed, or the first library would stay in memory after
  // the second load.
  void* stillThere = dlopen(firstFile.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(stillThere, nullptr);
  dlclose(stillThere);
  library.load(wide((second / "lib").string()), L"libplix10.so");
  EXPECT_TRUE(library.isLoaded());
  // Null here means that nothing holds the first file any longer.
  EXPECT_EQ(dlopen(firstFile.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

// Exposes which file the binding took its functions from.
class InspectableLibrary : public Plix10Library {
 public:
  // Derives from the library because the slots are protected. dladdr names the file a code address
  // lies in; one slot is enough, as they are bound from one library. Empty text means nothing is
  // bound or the file is unknown.
  std::string boundFile() const {
    Dl_info info{};
    if (!m_get_version_string || !dladdr(reinterpret_cast<void*>(m_get_version_string), &info) || !info.dli_fname)
      return {};
    // Resolves links and relative parts, so the result can be compared with another canonical path
    // as text.
    return fs::weakly_canonical(info.dli_fname).string();
  }
};

// Unset or empty, the bare name goes through the loader's search, which
// never looks in the current folder; a relative folder is refused outright.
TEST(BindingLoadTest, InstallFolderUnsetEmptyAndRelative) {
  InstallDir install;
  fs::path work = testTemp("current-folder");
  fs::create_directories(work / "lib");
  // One copy lies where a bare name would be found and the next under "lib", where the install
  // folder "." would lead, so a lookup in the current folder would have something to find.
  fs::copy_file(kFakeRoot + "/full/lib/libplix10.so", work / "libplix10.so");
  fs::copy_file(kFakeRoot + "/full/lib/libplix10.so", work / "lib" / "libplix10.so");
  const std::string inCurrentFolder = fs::weakly_canonical(work / "libplix10.so").string();
  // The current folder belongs to the whole process, so it is kept here and put back at the end.
  fs::path previous = fs::current_path();
  fs::current_path(work);

  for (bool empty : {false, true}) {
    if (empty)
      install.set("");
    else
      install.unset();
    EXPECT_EQ(mainDriverPath(), L"");
    // A new object per round, since one that had loaded would skip the second attempt.
    InspectableLibrary library;
    std::wstring text = notLoadedText([&] { loadAsTheComponentDoes(library); });
    // Both outcomes are accepted, because the machine may have a driver where the loader searches.
    // If one was found, it must not be the copy in the current folder; otherwise the message must
    // name the bare file.
    if (library.isLoaded())
      EXPECT_NE(library.boundFile(), inCurrentFolder);  // found by the search, not here
    else
      EXPECT_EQ(text.rfind(L"Ошибка загрузки библиотеки <libplix10.so> (", 0), 0u);
  }

  Plix10Library library;
  install.set(".");
  EXPECT_EQ(mainDriverPath(), L"./lib");
  // The path is refused although "./lib" does hold a library, so the rule is about its form and
  // not about a missing file.
  EXPECT_EQ(notLoadedText([&] { loadAsTheComponentDoes(library); }),
            L"Ошибка загрузки библиотеки <./lib> (путь не абсолютный)");
  install.set("sub/folder");
  EXPECT_EQ(notLoadedText([&] { loadAsTheComponentDoes(library); }),
            L"Ошибка загрузки библиотеки <sub/folder/lib> (путь не абсолютный)");
  EXPECT_FALSE(library.isLoaded());
  // A name with a folder of its own is no bare name either.
  EXPECT_EQ(notLoadedText([&] { library.load(L"", L"lib/libplix10.so"); }),
            L"Ошибка загрузки библиотеки <lib/libplix10.so> (путь не абсолютный)");
  EXPECT_EQ(notLoadedText([&] { library.load(L"", L""); }),
            L"Ошибка загрузки библиотеки <> (имя библиотеки не задано)");
  fs::current_path(previous);
}

// One plain call and one buffer reader, which fetch their slots in different ways. The null handle
// does no harm, as no driver function is reached.
TEST(BindingLoadTest, WrappersBeforeLoadingThrowInsteadOfCalling) {
  Plix10Library library;
  void* handle = nullptr;
  EXPECT_THROW(library.create(&handle), NotLoadedException);
  EXPECT_THROW(library.getParamStr(handle, 1), NotLoadedException);
}

// Once against the tree's own driver library, installed as a folder would be.
TEST(BindingLoadTest, RealDriverLibrary) {
  fs::path folder = testTemp("real");
  fs::create_directories(folder / "lib");
  // The link gives the driver file the name and place that the load expects, whatever it is called
  // in the build.
  fs::create_symlink(PLIX_REAL_DRIVER_FILE, folder / "lib" / "libplix10.so");
  InstallDir install;
  install.set(folder.string());
  setenv("VKD10_AO_CONFIG", "3", 1);
  Plix10Library library;
  ASSERT_NO_THROW(loadAsTheComponentDoes(library));
  EXPECT_FALSE(library.getVersionString().empty());
  void* handle = nullptr;
  ASSERT_EQ(library.create(&handle), 0);
  EXPECT_EQ(library.errorCode(handle), 0);
  EXPECT_EQ(library.writeLog(L"1C", 3, L"binding test"), 0);
  // The driver takes a whole settings object: its own, with a closed local port.
  Json::Value settings;
  // The driver gives wide text and the JSON library works on bytes, so the settings pass through
  // UTF-8 on the way in and back to wide text on the way out.
  std::istringstream(Utils::wstrToUtf8(library.getSettings(handle))) >> settings;
  settings["Port"] = LIBPLIX_PORT_TCPIP;
  settings["IPAddress"] = "127.0.0.1";
  settings["IPPort"] = 1;
  EXPECT_EQ(library.setSettings(handle, Utils::utf8ToWstr(Json::FastWriter().write(settings))), 0)
      << Utils::wstrToUtf8(library.errorDescription(handle));
  EXPECT_NE(library.getSettings(handle).find(L"127.0.0.1"), std::wstring::npos);
  EXPECT_EQ(library.getSingleSetting(handle, L"IPPort"), L"1");
  EXPECT_FALSE(library.isOpened(handle));
  try {
    library.open(handle);
    FAIL() << "opened a register on a closed port";
  } catch (const DriverErrorException& e) {
    EXPECT_NE(e.code(), 0);
    // The exception took its code and text from the handle, and both can still be read there after
    // the throw.
    EXPECT_EQ(e.code(), library.errorCode(handle));
    EXPECT_EQ(e.description(), library.errorDescription(handle));
  }
  EXPECT_EQ(library.getParamStr(handle, LIBPLIX_PARAM_JSON_DATA), L"");
  library.destroy(&handle);
  // destroy takes the address of the handle, which lets the driver set the caller's variable to
  // null.
  EXPECT_EQ(handle, nullptr);
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter
