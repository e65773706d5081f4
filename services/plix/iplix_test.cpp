/*
 * Runs IPlix against a fake driver library that logs the calls it gets and can be scripted to fail
 * or to output chosen values. A test opens the same library variant twice, as the
 * FakeDriverLibrary that scripts and inspects it and as the IPlix under test, so calls made by one
 * show in the log of the other. Most tests share a fixture on the full variant; those about absent
 * entries load a variant that lacks them. An Error converts to true when it holds a failure, so
 * ASSERT_FALSE on a call means that it succeeded.
 */
#include "services/plix/iplix.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "services/plix/test_support.h"
#include "tests/fakedriver/fake_driver_library.h"

namespace Plix10::Services::Plix {
namespace {

using Testing::fakeDriverFolder;
using Testing::ScopedEnvironment;

// Returns null after noting the failure, since gtest's ASSERT macros cannot be used in a function
// that returns a value. Callers assert on the pointer before using it.
std::unique_ptr<IPlix> createFrom(const std::string& variant) {
  auto object = IPlix::create(fakeDriverFolder(variant) + "/lib");
  EXPECT_TRUE(object.ok()) << errorText(object.error());
  return object ? std::move(object).value() : nullptr;
}

// Fails the test when the error is a plain one without a driver code, and then returns null, so
// callers assert before reading its fields.
std::shared_ptr<const Error> record(const Services::Error& error) {
  auto found = errorAs<Error>(error);
  EXPECT_TRUE(found) << errorText(error);
  return found;
}

// Turns the outcome into text that a single EXPECT_EQ can compare. Only a Fault is caught; another
// exception passes through to gtest.
template <class Call>
std::string faultText(Call&& call) {
  try {
    call();
  } catch (const Fault& fault) {
    return fault.text();
  }
  return "no fault";
}

class IPlixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake.loaded());
    // Clears calls and scripts left by an earlier test before the driver under test is created.
    fake.reset();
    driver = createFrom("full");
    ASSERT_TRUE(driver);
  }

  void TearDown() override { fake.reset(); }

  // Declared before the driver, so it is destroyed after it and is still there when the driver's
  // destructor calls the library.
  FakeDriverLibrary fake{fakeDriverFolder("full")};
  std::unique_ptr<IPlix> driver;
};

TEST_F(IPlixTest, CreationRefusalsArePlainErrors) {
  // NewSafe and NewWithID give no path, so the library is found through this variable.
  ScopedEnvironment install("PLIX10_INSTALL_DIR");
  install.set(fakeDriverFolder("full"));
  auto safe = IPlix::NewSafe();
  ASSERT_TRUE(safe.ok()) << errorText(safe.error());
  EXPECT_NE((*safe)->nativePointer(), nullptr);

  // The dot makes this id invalid, while the empty id and one with a star, an underscore and a
  // hyphen are accepted below.
  auto dotted = IPlix::NewWithID("kkt.1");
  ASSERT_FALSE(dotted.ok());
  EXPECT_EQ(errorText(dotted.error()), "Invalid [id] format");
  // A creation refusal must not carry a driver record, as no handle exists to take a code from.
  EXPECT_FALSE(errorAs<Error>(dotted.error()));
  EXPECT_TRUE(IPlix::NewWithID("").ok());
  EXPECT_TRUE(IPlix::NewWithID("*kkt_1-a").ok());

  // This variant refuses both ways of creation, but with different answers: the plain call gives
  // the general text, the call with an id gives the text kept for -2.
  const std::string refusing = fakeDriverFolder("refusing_creation") + "/lib";
  auto plain = IPlix::create(refusing);
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(errorText(plain.error()), "Can`t create driver handle");
  auto withId = IPlix::createWithID("kkt", refusing);
  ASSERT_FALSE(withId.ok());
  EXPECT_EQ(errorText(withId.error()), "Invalid [id] format");

  auto nowhere = IPlix::create("/no/such/library.so");
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(errorText(nowhere.error()), "can't load library \"/no/such/library.so\" - No such file or directory");
}

TEST_F(IPlixTest, DestroyClearsTheHandleAndASecondOneIsHarmless) {
  driver->Destroy();
  EXPECT_EQ(driver->nativePointer(), nullptr);
  driver->Destroy();
  // Runs the destructor, the third attempt to release the handle; the log must still show one
  // destroy.
  driver.reset();
  EXPECT_EQ(fake.countCalls("destroy"), 1);
}

TEST_F(IPlixTest, TextGettersCallASecondTimeOnlyForLongerTexts) {
  // The lengths surround the first buffer of 128 elements. With the terminator, 127 characters
  // need 128 and fit, while 128 need 129 and do not.
  for (int length : {0, 127, 128, 129, 1000}) {
    fake.reset();
    // Scripts the fake so that a successful open leaves a text of this length in the parameter.
    // The decltype supplies the signature of the control function that is looked up by name.
    fake.control<decltype(&fakedrv_script_output_text_length)>("fakedrv_script_output_text_length")(
        "open", LIBPLIX_PARAM_JSON_DATA, length);
    ASSERT_FALSE(driver->Open());
    const std::string text = driver->GetParamString(LIBPLIX_PARAM_JSON_DATA);
    EXPECT_EQ(text.size(), static_cast<size_t>(length));
    // The scripted text starts with the digits from 0 up. The minimum shortens the expected prefix
    // for length 0, where both sides are empty.
    EXPECT_EQ(text.substr(0, 3), std::string("0123456789").substr(0, std::min(length, 3)));
    EXPECT_EQ(fake.countCalls("get_param_str"), length < 128 ? 1 : 2) << length;
    if (length >= 128) {
      // The second call must ask for exactly the text and its terminator: 129 for 128 characters,
      // 1001 for 1000.
      EXPECT_EQ(fake.calls().back(),
                "get_param_str " + std::to_string(LIBPLIX_PARAM_JSON_DATA) + " " + std::to_string(length + 1));
    }
  }
}

TEST_F(IPlixTest, ByteGetterCallsASecondTimeOnlyAbove128Bytes) {
  // Bytes have no terminator, so 128 of them still fit the first call, unlike a text of 128
  // characters.
  for (int length : {0, 128, 129}) {
    fake.reset();
    fake.control<decltype(&fakedrv_script_output_bytes_length)>("fakedrv_script_output_bytes_length")(
        "open", LIBPLIX_PARAM_JSON_DATA, length);
    ASSERT_FALSE(driver->Open());
    auto bytes = driver->GetParamByteArray(LIBPLIX_PARAM_JSON_DATA);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(length));
    // back() on an empty vector is undefined, so length 0 skips this check. The last byte shows
    // that the tail arrived: 127 for 128 bytes, 128 for 129.
    if (length) {
      EXPECT_EQ(bytes.back(), static_cast<std::uint8_t>(length - 1));
    }
    EXPECT_EQ(fake.countCalls("get_param_bytearray"), length <= 128 ? 1 : 2) << length;
  }
}

TEST_F(IPlixTest, TextsTravelAsWideTextsBothWays) {
  // The emoji lies outside the 16-bit range, so it takes four bytes in UTF-8 and, where wchar_t
  // has 16 bits, a surrogate pair.
  const std::string emoji = "Кассир \xF0\x9F\x98\x80";
  driver->SetParam(LIBPLIX_PARAM_JSON_DATA, emoji);
  EXPECT_EQ(driver->GetParamString(LIBPLIX_PARAM_JSON_DATA), emoji);

  // A byte that starts no UTF-8 sequence reaches the library as U+FFFD.
  driver->SetParam(LIBPLIX_PARAM_JSON_DATA, "a\xFF");
  EXPECT_EQ(fake.calls().back(), "set_param_str " + std::to_string(LIBPLIX_PARAM_JSON_DATA) + " a\xEF\xBF\xBD");

  // A text the library gives that is no Unicode reads as the empty text.
  const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xDC00), 0};
  fake.control<decltype(&fakedrv_script_output_str)>("fakedrv_script_output_str")("open", LIBPLIX_PARAM_JSON_DATA,
                                                                                  lone);
  ASSERT_FALSE(driver->Open());
  EXPECT_EQ(driver->GetParamString(LIBPLIX_PARAM_JSON_DATA), "");
}

TEST_F(IPlixTest, SettingsAndSingleSettings) {
  EXPECT_FALSE(driver->SetSettings(R"({"Port": 2})"));
  const std::string settings = driver->GetSettings();
  EXPECT_NE(settings.find("\"Port\" : 2"), std::string::npos) << settings;
  // Makes sure that the settings exceed the first buffer; otherwise the two calls expected next
  // would not be needed.
  EXPECT_GT(settings.size(), 128u);
  EXPECT_EQ(fake.countCalls("get_settings"), 2);

  // The driver rejects text that is not JSON, and its own code and description must come back
  // unchanged in the record.
  auto refused = record(driver->SetSettings("not json"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->ErrorCode, LIBPLIX_ERROR_INVALID_SETTINGS);
  EXPECT_EQ(refused->ErrorDescription, "Некорректные настройки");
  EXPECT_EQ(errorText(refused), "Некорректные настройки");

  driver->SetSingleSetting("IPAddress", "10.0.0.5");
  EXPECT_EQ(driver->GetSingleSetting("IPAddress"), "10.0.0.5");
  EXPECT_FALSE(driver->ApplySingleSettings());
  // Applying the settings does not open the connection; only Open does.
  EXPECT_FALSE(driver->IsOpened());
  EXPECT_FALSE(driver->Open());
  EXPECT_TRUE(driver->IsOpened());
  EXPECT_EQ(driver->Version(), "10.0.0-fake");
}

TEST_F(IPlixTest, TypedSettersPickTheEntryAndRefuseOutOfRangeValues) {
  const std::string id = std::to_string(LIBPLIX_PARAM_JSON_DATA);
  // Pairs a setter call with the log line it must produce: the entry's name without its libplix_
  // prefix, the parameter's id, then the value or, for bytes, their count.
  struct Case {
    std::function<void()> set;
    std::string call;
  };
  // 255 as std::uint8_t must go as a number and not as a character. 4294967295 is the largest
  // value the driver's unsigned 32-bit integer holds, even when it comes in a wider signed type.
  const Case cases[] = {
      {[&] { driver->SetParam(LIBPLIX_PARAM_JSON_DATA, true); }, "set_param_bool " + id + " 1"},
      {[&] { driver->SetParam(LIBPLIX_PARAM_JSON_DATA, std::uint8_t(255)); }, "set_param_int " + id + " 255"},
      {[&] { driver->SetParam(LIBPLIX_PARAM_JSON_DATA, std::int64_t(4294967295)); },
       "set_param_int " + id + " 4294967295"},
      {[&] { driver->SetUserParam(LIBPLIX_PARAM_JSON_DATA, 7); }, "set_user_param_int " + id + " 7"},
      {[&] { driver->SetNonPrintableParam(LIBPLIX_PARAM_JSON_DATA, 2.5); },
       "set_non_printable_param_double " + id + " 2.5"},
      {[&] { driver->SetParam(LIBPLIX_PARAM_JSON_DATA, std::vector<std::uint8_t>{}); },
       "set_param_bytearray " + id + " 0"},
      {[&] {
         // Only the bytes from the read position on are sent: 4 bytes read up to position 1 leave
         // 3.
         driver->SetParam(LIBPLIX_PARAM_JSON_DATA, ByteBuffer{{1, 2, 3, 4}, 1});
       },
       "set_param_bytearray " + id + " 3"},
      {[&] {
         // A position past the end, 5 in a buffer of 2, leaves nothing unread and sends length 0.
         driver->SetParam(LIBPLIX_PARAM_JSON_DATA, ByteBuffer{{1, 2}, 5});
       },
       "set_param_bytearray " + id + " 0"},
  };
  for (const auto& c : cases) {
    c.set();
    EXPECT_EQ(fake.calls().back(), c.call);
  }

  // A float is widened to double before the call, so the value read back is the nearest float to
  // 0.1 and not 0.1 itself.
  driver->SetParam(LIBPLIX_PARAM_JSON_DATA, 0.1f);
  EXPECT_EQ(driver->GetParamDouble(LIBPLIX_PARAM_JSON_DATA), 0.10000000149011612);
  driver->SetParam(LIBPLIX_PARAM_JSON_DATA, ByteBuffer{{9, 8, 7}, 1});
  EXPECT_EQ(driver->GetParamByteArray(LIBPLIX_PARAM_JSON_DATA), (std::vector<std::uint8_t>{8, 7}));

  // Compared again at the end: a refused value has to raise its fault before the library is
  // called.
  const int callsBefore = static_cast<int>(fake.calls().size());
  EXPECT_EQ(faultText([&] { driver->SetParam(1, std::int64_t(-1)); }), "Invalid parameter value -1");
  // 4294967296 is one above the largest value accepted, and is refused from a signed and an
  // unsigned type alike.
  EXPECT_EQ(faultText([&] { driver->SetParam(1, std::int64_t(4294967296)); }), "Invalid parameter value 4294967296");
  EXPECT_EQ(faultText([&] { driver->SetUserParam(1, std::int16_t(-5)); }), "Invalid parameter value -5");
  EXPECT_EQ(faultText([&] { driver->SetParam(1, std::uint64_t(4294967296)); }), "Invalid parameter value 4294967296");
  // rfind with position 0 tests for a prefix. Only the start of the type's name is compared, since
  // its template arguments are spelled differently from one standard library to another.
  EXPECT_EQ(faultText([&] {
              driver->SetParam(1, std::map<std::string, int>{});
            }).rfind("Invalid parameter type std::map<", 0),
            0u);
  EXPECT_EQ(faultText([&] { driver->SetParam(1, nullptr); }), "Invalid parameter type <nil>");
  EXPECT_EQ(static_cast<int>(fake.calls().size()), callsBefore);
}

// The machine's zone for one test, written as a POSIX rule so that no zone
// database is needed.
class ScopedZone {
 public:
  // Setting TZ alone need not reach the C library's zone data; tzset makes it read the variable
  // again.
  explicit ScopedZone(const char* rule) : zone_("TZ") {
    zone_.set(rule);
    tzset();
  }
  ~ScopedZone() { tzset(); }

 private:
  ScopedEnvironment zone_;
};

TEST_F(IPlixTest, DateTimesGoInTheirOwnZoneAndComeBackInTheLocalOne) {
  using namespace std::chrono;
  // POSIX rules count the offset westwards, so -3 means three hours ahead of UTC.
  ScopedZone zone("PLX-3");
  // 12:00 at UTC+5 is 07:00 UTC; the driver is given 12:00.
  const auto noonAtPlus5 = sys_days(2026y / 12 / 17) + hours(7);
  driver->SetParam(LIBPLIX_PARAM_DATE_TIME, ZonedTime{noonAtPlus5, 5 * 3600});
  const std::string id = std::to_string(LIBPLIX_PARAM_DATE_TIME);
  EXPECT_EQ(fake.calls().back(), "set_param_datetime " + id + " 2026 12 17 12 0 0");

  // Month 13 of 2026 carries over into January 2027. 10:00 local time at UTC+3 is 07:00 UTC, the
  // value expected below.
  fake.control<decltype(&fakedrv_script_output_datetime)>("fakedrv_script_output_datetime")(
      "open", LIBPLIX_PARAM_DATE_TIME, 2026, 13, 1, 10, 0, 0);
  ASSERT_FALSE(driver->Open());
  const ZonedTime read = driver->GetParamDateTime(LIBPLIX_PARAM_DATE_TIME);
  EXPECT_EQ(read.offsetSeconds, 3 * 3600);
  EXPECT_EQ(read.time, sys_days(2027y / 1 / 1) + hours(7));

  // A parameter the operation did not give: the driver's 1970-01-01 00:00.
  const ZonedTime absent = driver->GetParamDateTime(LIBPLIX_PARAM_JSON_DATA);
  // Midnight in the local zone, three hours ahead of UTC, is 21:00 UTC on the day before.
  EXPECT_EQ(absent.time, sys_days(1970y / 1 / 1) - hours(3));
}

// Holds a pointer to member, so that one loop can call the operations on the fixture's driver.
struct Operation {
  const char* entry;
  Services::Error (IPlix::*call)();
};

// Expands the same list that declares the methods, so an operation added there is tested without a
// change here.
const Operation operations[] = {
#define PLIX_OPERATION_ROW(method, entry) {#entry, &IPlix::method},
    PLIX_OPERATIONS(PLIX_OPERATION_ROW)
#undef PLIX_OPERATION_ROW
};

TEST_F(IPlixTest, EveryOperationReportsTheHandlesErrorOnlyWhenItFails) {
  auto scriptError = fake.control<decltype(&fakedrv_script_error)>("fakedrv_script_error");
  for (const auto& operation : operations) {
    // The fake logs and scripts its entries by their names without the prefix.
    const std::string name = std::string(operation.entry).substr(std::strlen("libplix_"));
    // A JSON task that the fake's JSON operation accepts.
    driver->SetParam(LIBPLIX_PARAM_JSON_DATA, "{}");
    // Comes after SetParam so that the log holds the operation's own call alone. The parameter
    // itself has to survive the reset.
    fake.reset();
    // Without a record set the fake's next record is an error of its own.
    if (name != "read_next_record") {
      EXPECT_FALSE(((*driver).*operation.call)()) << name;
      // A single logged call proves that success does not read the handle's error.
      EXPECT_EQ(fake.calls(), std::vector<std::string>{name});
    }
    fake.reset();

    // From here the entry answers with a failure, and the handle reports code 77 with this text.
    scriptError(name.c_str(), 77, L"Сбой операции");
    auto failed = record(((*driver).*operation.call)());
    ASSERT_TRUE(failed) << name;
    EXPECT_EQ(failed->ErrorCode, 77) << name;
    EXPECT_EQ(failed->ErrorDescription, "Сбой операции");
    // The code is read before the description.
    auto calls = fake.calls();
    // Asserted because the entries are indexed next; the first is the operation itself. The 128 in
    // the last one is the size of the first text buffer.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "error_code");
    EXPECT_EQ(calls[2], "error_description 128");
  }
}

// Failure is decided by the entry's return value and not by the error code, so code 0 still yields
// a record.
TEST_F(IPlixTest, AFailureWithCodeZeroIsStillARecord) {
  fake.control<decltype(&fakedrv_script_error)>("fakedrv_script_error")("beep", 0, L"странно");
  auto failed = record(driver->Beep());
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->ErrorCode, 0);
  EXPECT_EQ(failed->ErrorDescription, "странно");
}

TEST_F(IPlixTest, LogWriteAndShowPropertiesReportTheHandlesError) {
  EXPECT_FALSE(driver->LogWrite("Service", LIBPLIX_LOG_INFO, "Запуск"));
  // The fake writes a line as tag, level and message, and LIBPLIX_LOG_INFO appears as 2.
  EXPECT_EQ(fake.logLines(), std::vector<std::string>{"Service|2|Запуск"});

  // A refused line leaves the handle's error as it was: none yet.
  auto refused = record(driver->LogWrite("", LIBPLIX_LOG_ERROR, "x"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->ErrorCode, 0);
  EXPECT_EQ(refused->ErrorDescription, "Ошибок нет");

  EXPECT_FALSE(driver->ShowProperties(LIBPLIX_GUI_PARENT_NATIVE, nullptr));
  fake.control<decltype(&fakedrv_script_error)>("fakedrv_script_error")("show_properties", 3, L"Не поддерживается");
  auto shown = record(driver->ShowProperties(LIBPLIX_GUI_PARENT_QT, nullptr));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->ErrorCode, 3);
}

TEST(IPlixMissingEntries, AMissingOperationAnswers14AndLeavesTheDriverAlone) {
  FakeDriverLibrary fake(fakeDriverFolder("without_open"));
  ASSERT_TRUE(fake.loaded());
  fake.reset();
  auto driver = createFrom("without_open");
  ASSERT_TRUE(driver);
  // Beep fails first so that the handle holds a known error, 5, which the call of the absent entry
  // must leave in place.
  fake.control<decltype(&fakedrv_script_error)>("fakedrv_script_error")("beep", 5, L"Нет связи");
  ASSERT_TRUE(driver->Beep());
  const auto callsBefore = fake.calls().size();

  auto missing = record(driver->Open());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->ErrorCode, LIBPLIX_ERROR_NOT_LOADED);
  EXPECT_EQ(missing->ErrorDescription, "Can`t find method \"libplix_open\" in library");
  EXPECT_EQ(fake.calls().size(), callsBefore);
  // This check logs an error_code call of its own, on top of the one made when Beep failed.
  EXPECT_EQ(driver->ErrorCode(), 5);

  // The external-device calls always succeed where they are exported.
  EXPECT_FALSE(driver->ExternalDevicePowerOn());
  // Still the two calls counted so far, so the successful power-on did not ask for the error.
  EXPECT_EQ(fake.countCalls("error_code"), 2);
  // There is no fixture here to clear the scripted error afterwards.
  fake.reset();
}

TEST(IPlixMissingEntries, ObjectCallsWithoutTheirEntryGiveEmptyResults) {
  FakeDriverLibrary fake(fakeDriverFolder("without_get_version_string"));
  fake.reset();
  auto driver = createFrom("without_get_version_string");
  ASSERT_TRUE(driver);
  // Confirms that the variant really lacks the export, so the empty version comes from the null
  // slot.
  EXPECT_EQ(driver->functions().libplix_get_version_string, nullptr);
  EXPECT_EQ(driver->Version(), "");
  EXPECT_EQ(fake.countCalls("get_version_string"), 0);
}

TEST(IPlixMissingEntries, ObjectCallsThatReportErrorsAnswer14WithTheirEntry) {
  FakeDriverLibrary fake(fakeDriverFolder("without_object_entries"));
  fake.reset();
  const std::string folder = fakeDriverFolder("without_object_entries") + "/lib";
  auto withId = IPlix::createWithID("kkt", folder);
  ASSERT_FALSE(withId.ok());
  EXPECT_EQ(errorText(withId.error()), "Can`t find method \"libplix_create_with_id\" in library");
  // Creation with an id reports its absent entry as a plain error, whereas the methods of an
  // existing object below return records with a code.
  EXPECT_FALSE(errorAs<Error>(withId.error()));

  auto driver = createFrom("without_object_entries");
  ASSERT_TRUE(driver);
  struct Case {
    Services::Error error;
    const char* entry;
  };
  // The calls run while this array is initialised; the loop only examines the errors they
  // returned.
  const Case cases[] = {
      {driver->SetSettings("{}"), "libplix_set_settings"},
      {driver->LogWrite("Service", LIBPLIX_LOG_INFO, "x"), "libplix_log_write_ex"},
      {driver->ShowProperties(LIBPLIX_GUI_PARENT_NATIVE, nullptr), "libplix_show_properties"},
  };
  for (const auto& c : cases) {
    auto missing = record(c.error);
    ASSERT_TRUE(missing) << c.entry;
    EXPECT_EQ(missing->ErrorCode, LIBPLIX_ERROR_NOT_LOADED);
    EXPECT_EQ(missing->ErrorDescription, missingEntryText(c.entry));
  }
  // GetSettings cannot return an error, so an absent entry shows only as the empty text.
  EXPECT_EQ(driver->GetSettings(), "");
  // The records above are built without asking the handle, as the driver has not failed.
  EXPECT_EQ(fake.countCalls("error_code"), 0);
}

TEST(IPlixLibrary, TheLibrarySeesTheProcesssEnvironment) {
  ScopedEnvironment install("PLIX10_INSTALL_DIR");
  install.set(fakeDriverFolder("full"));
  FakeDriverLibrary fake(fakeDriverFolder("full"));
  // The lookup happens inside the loaded library, so it shows that a variable set by this process
  // reaches code there.
  const char* seen = fake.control<decltype(&fakedrv_getenv)>("fakedrv_getenv")("PLIX10_INSTALL_DIR");
  // Asserted first, because building a std::string from a null pointer is undefined.
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(std::string(seen), fakeDriverFolder("full"));
}

}  // namespace
}  // namespace Plix10::Services::Plix
