/*
 * Exercises DriverSettingsFile against real files in a temporary home folder, with a fake platform
 * naming the tables folder and two lambdas standing in for the register. Tests put a file in place
 * or leave it absent, drive the settings object, then compare three things: the values it returns,
 * the bytes on disk and the lines it logged. The fixture's serial number selects the file, so
 * changing it mid-test moves the expected path too. A count of register queries shows when the
 * object had to ask for the number again.
 */
#include "driver/protocol5/settings/driver_settings_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/logging/logger.h"
#include "driver/params/json_reader.h"
#include "driver/platform/fake_host_platform.h"
#include "driver/protocol5/link/link_test_support.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

namespace fs = std::filesystem;
using LinkTest::LogLines;
using Utils::Encodings;

constexpr const char* kCategory = "FiscalPrinter";

// The eleven defaults as the driver writes them: members ordered by their
// name text, one tab per level.
const std::string kDefaultsText =
    "{\n"
    "\t\"10000\" : \"\",\n"
    "\t\"182\" : \"СИС. АДМИНИСТРАТОР\",\n"
    "\t\"183\" : \"\",\n"
    "\t\"253\" : 1,\n"
    "\t\"254\" : 1,\n"
    "\t\"255\" : 1,\n"
    "\t\"256\" : 1,\n"
    "\t\"257\" : 1,\n"
    "\t\"299\" : 0,\n"
    "\t\"65\" : 0,\n"
    "\t\"9\" : 1\n"
    "}\n";

// A missing file gives the empty string, the same as an empty one, so comparing with a non-empty
// text also proves that the file exists.
std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Creates the parent folders first because the fixture leaves the tables folder out. The unnamed
// stream closes at the end of its statement, so the bytes are written out before the settings
// object opens the file.
void writeBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// A text that does not parse marks the test as failed and prints the text, but the test goes on.
Json::Value parsed(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(Utils::JsonUtils::parseJson(text, value)) << text;
  return value;
}

// Directory iteration has no defined order, hence the sort. A missing folder counts as an empty
// one.
std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test has a driver home of its own whose tables folder does not exist
// yet, as on a new installation.
class DriverSettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests that run in parallel out of each
    // other's folders.
    const char* base = std::getenv("PLIX_TEST_TMP");
    home_ = fs::path(base ? base : fs::temp_directory_path().string()) /
            ("driver_settings_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so an interrupted earlier run may have left a folder of the same
    // name.
    fs::remove_all(home_);
    // The folder is only named here, not created, so the first save has to create it.
    platform_.fake->folders[Utils::HostFolder::Tables] = tables().string();
  }
  void TearDown() override { fs::remove_all(home_); }

  fs::path tables() const { return home_ / "tables"; }
  // Built from the current serial number on each call: a test that changes `serial` gets the path
  // of the new file from then on.
  fs::path settingsFile() const { return tables() / (Encodings::wstr_to_utf8(serial) + ".json"); }

  // A device object whose register answers the serial number query with
  // `answer` (or fails with `queryError`).
  SerialNumberSource source() {
    // Both lambdas capture the fixture, not copies of its values, so a test can change `serial`,
    // `answer` or `queryError` while a settings object already exists.
    return {[this] { return serial; },
            [this] {
              // Counted before the throw, so that failed queries are included.
              ++queries;
              if (queryError) throw Utils::Exception(*queryError, 0x1234, L"");
              // Without an answer the query succeeds but leaves the serial number as it was.
              if (answer) serial = *answer;
            }};
  }

  size_t errorLines() {
    size_t count = 0;
    // A reverse search from position 0 can match only at the start of the line, so the same
    // characters inside a message do not count.
    for (const auto& line : log.find(kCategory, L"")) count += line.rfind(L"300|", 0) == 0 ? 1 : 0;
    return count;
  }

  std::wstring serial = L"00106700012345";
  std::optional<std::wstring> answer;
  std::optional<int> queryError;
  int queries = 0;
  LogLines log;
  fs::path home_;
  Utils::Testing::FakeHostPlatformScope platform_;
};

TEST_F(DriverSettingsFileTest, NoFileFirstReadWritesTheDefaultsInTheStyledLayout) {
  DriverSettingsFile settings(source());
  // Nothing is loaded yet, so this read triggers the load that also creates the file checked
  // below.
  EXPECT_EQ(settings.readJsonSetting(9), Json::Value(1));
  EXPECT_EQ(settings.readJsonSetting(182), Json::Value("СИС. АДМИНИСТРАТОР"));
  EXPECT_TRUE(settings.readJsonSetting(12345).isNull());
  EXPECT_EQ(readBytes(settingsFile()), kDefaultsText);
  EXPECT_EQ(filesIn(tables()), std::vector<std::string>{"00106700012345.json"}) << "no temporary file stays";
  EXPECT_EQ(queries, 0) << "a known serial number is not asked again";
  EXPECT_EQ(log.find(kCategory, L"Файл пустой, созданы настройки по умолчанию: [").size(), 1u);
  EXPECT_EQ(settings.tablesFilePath(), Encodings::utf8_to_wstr(settingsFile().string()));
  EXPECT_EQ(settings.cacheFileName(), L"00106700012345.json");
}

TEST_F(DriverSettingsFileTest, AFileKeepsItsValuesAndGainsTheMissingDefaults) {
  writeBytes(settingsFile(), "{\"9\": 0, \"-1\": [\"Строка\"], \"77\": \"x\"}");
  DriverSettingsFile settings(source());
  settings.loadJsonSettings();
  EXPECT_EQ(settings.readJsonSetting(9), Json::Value(0));
  EXPECT_EQ(settings.readJsonSetting(-1)[0], Json::Value("Строка")) << "negative numbers name \"-1\"";
  const Json::Value stored = parsed(readBytes(settingsFile()));
  // Three members from the file plus eleven defaults, with "9" in both: 3 + 11 - 1 = 13.
  EXPECT_EQ(stored.size(), 13u);
  EXPECT_EQ(stored["9"], Json::Value(0));
  EXPECT_EQ(stored["65"], Json::Value(0));
  EXPECT_EQ(stored["253"], Json::Value(1));
  EXPECT_EQ(stored["77"], Json::Value("x"));
  EXPECT_TRUE(log.find(kCategory, L"Файл пустой").empty());
}

TEST_F(DriverSettingsFileTest, EachStoredFormReadsAsTextAndAsASwitch) {
  // What the driver writes (numbers, strings) and what a hand may write.
  writeBytes(settingsFile(),
             "{\"1\": 1, \"2\": 0, \"3\": -5, \"4\": 18446744073709551615, \"5\": 3.0, \"6\": \"2\","
             " \"7\": \"Касса\", \"8\": true, \"9\": false, \"10\": 1.5, \"11\": [1], \"12\": {}, \"13\": null}");
  DriverSettingsFile settings(source());
  struct Case {
    int number;
    const wchar_t* text;
    bool flag;
  };
  // Number 4 is the largest unsigned 64-bit value and must not turn negative. 3.0 is whole and
  // reads as "3", while 1.5 has no integer text and reads as empty. "Касса" is a text but not a
  // number, so its switch is off. Number 9 has a default of 1, which the stored false must
  // override. Null, an array and an object read like the absent 12345.
  const Case kCases[] = {
      {1, L"1", true},  {2, L"0", false},    {3, L"-5", true},     {4, L"18446744073709551615", true},
      {5, L"3", true},  {6, L"2", true},     {7, L"Касса", false}, {8, L"1", true},
      {9, L"0", false}, {10, L"", false},    {11, L"", false},     {12, L"", false},
      {13, L"", false}, {12345, L"", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(settings.readTextSetting(c.number), c.text) << c.number;
    EXPECT_EQ(settings.readFlagSetting(c.number), c.flag) << c.number;
  }
}

TEST_F(DriverSettingsFileTest, ADamagedFileIsSetAsideBeforeItIsRewritten) {
  struct Case {
    const char* content;
    bool objectSalvaged;  // "9": 0 survives from the damaged text
  };
  // The last four texts are valid JSON but not objects, and they are set aside just like the text
  // that does not parse.
  const Case kCases[] = {
      {"это не JSON", false}, {"{\"9\": 0, \"65\": ", true}, {"[1, 2]", false},
      {"42", false},          {"\"текст\"", false},          {"null", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.content);
    // Clears the previous case's copy, so the ".bad" file found below must come from this case.
    fs::remove_all(tables());
    log.clear();
    writeBytes(settingsFile(), c.content);
    DriverSettingsFile settings(source());
    settings.loadJsonSettings();
    const fs::path copy = settingsFile().string() + ".bad";
    EXPECT_EQ(readBytes(copy), c.content);
    EXPECT_EQ(log.find(kCategory, L"Ошибка разбора локальных настроек (").size(), 1u);
    EXPECT_FALSE(log.find(kCategory, L"Повреждённые локальные настройки сохранены в [" +
                                         Encodings::utf8_to_wstr(copy.string()) + L"]")
                     .empty());
    if (c.objectSalvaged) {
      // The default of 9 is 1, so a 0 can only come from the part of the text before the cut.
      EXPECT_EQ(settings.readJsonSetting(9), Json::Value(0));
      EXPECT_EQ(parsed(readBytes(settingsFile()))["9"], Json::Value(0));
    } else {
      EXPECT_EQ(readBytes(settingsFile()), kDefaultsText);
    }
  }
}

TEST_F(DriverSettingsFileTest, ADamagedFileThatCannotBeSetAsideIsLeftAlone) {
  writeBytes(settingsFile(), "{\"182\": \"Иванов\", broken");
  fs::create_directories(settingsFile().string() + ".bad");  // no file can replace a folder
  DriverSettingsFile settings(source());
  settings.loadJsonSettings();
  // With no copy made, a rewrite would destroy the only text that still holds the cashier's name,
  // so the load must not write the defaults over it.
  EXPECT_EQ(readBytes(settingsFile()), "{\"182\": \"Иванов\", broken");
  EXPECT_EQ(settings.readJsonSetting(9), Json::Value(1));
  EXPECT_FALSE(log.find(kCategory, L"Не удалось сохранить копию повреждённых локальных настроек").empty());
}

TEST_F(DriverSettingsFileTest, SomethingUnreadableInThePlaceOfTheFileIsLeftAlone) {
  // A folder with something in it can be neither read as a file nor replaced by one.
  fs::create_directories(settingsFile() / "inside");
  DriverSettingsFile settings(source());
  EXPECT_EQ(settings.readJsonSetting(9), Json::Value(1));
  EXPECT_TRUE(fs::is_directory(settingsFile() / "inside"));
  EXPECT_FALSE(log.find(kCategory, L"Не удалось прочитать локальные настройки [").empty());
}

TEST_F(DriverSettingsFileTest, WritesReachTheFileOnlyWithASave) {
  {
    // This object goes out of scope without a save, so its write has to be lost.
    DriverSettingsFile settings(source());
    settings.writeJsonSetting(182, Json::Value("Петров П.П."));
    EXPECT_EQ(settings.readJsonSetting(182), Json::Value("Петров П.П."));
  }
  DriverSettingsFile restarted(source());
  EXPECT_EQ(restarted.readJsonSetting(182), Json::Value("СИС. АДМИНИСТРАТОР"));
  EXPECT_EQ(parsed(readBytes(settingsFile()))["182"], Json::Value("СИС. АДМИНИСТРАТОР"));

  restarted.writeJsonSetting(182, Json::Value("Петров П.П."));
  EXPECT_TRUE(restarted.saveJsonSettings());
  // A new object has no values in memory, so the name must come from the file.
  EXPECT_EQ(DriverSettingsFile(source()).readJsonSetting(182), Json::Value("Петров П.П."));
  EXPECT_EQ(filesIn(tables()), std::vector<std::string>{"00106700012345.json"});
}

TEST_F(DriverSettingsFileTest, RemovingADefaultBringsItBackAndOthersGoForGood) {
  DriverSettingsFile settings(source());
  settings.writeJsonSetting(9, Json::Value(0));
  settings.writeJsonSetting(-1, Json::Value("старая шапка"));
  ASSERT_TRUE(settings.saveJsonSettings());

  // The remove saves the file without the member and loads it again, and the load adds the
  // default: 0 becomes 1. Number -1 below has no default and stays absent.
  settings.removeJsonSetting(9);
  EXPECT_EQ(settings.readJsonSetting(9), Json::Value(1));
  settings.removeJsonSetting(-1);
  EXPECT_TRUE(settings.readJsonSetting(-1).isNull());
  const Json::Value stored = parsed(readBytes(settingsFile()));
  EXPECT_EQ(stored["9"], Json::Value(1));
  EXPECT_FALSE(stored.isMember("-1"));
}

TEST_F(DriverSettingsFileTest, ResetLeavesOnlyTheDefaults) {
  writeBytes(settingsFile(), "{\"9\": 0, \"-2\": \"подвал\", \"182\": \"Иванов\"}");
  DriverSettingsFile settings(source());
  // Loads the old values into memory first, so the reset has to replace them there as well as in
  // the file.
  EXPECT_EQ(settings.readJsonSetting(9), Json::Value(0));
  EXPECT_TRUE(settings.resetJsonSettings());
  EXPECT_EQ(readBytes(settingsFile()), kDefaultsText);
  EXPECT_EQ(settings.readJsonSetting(9), Json::Value(1));
  EXPECT_TRUE(settings.readJsonSetting(-2).isNull());

  // Removing the file leaves memory as it is.
  settings.removeJsonSettings();
  EXPECT_FALSE(fs::exists(settingsFile()));
  EXPECT_EQ(settings.readJsonSetting(9), Json::Value(1));
}

TEST_F(DriverSettingsFileTest, TheReadLineShowsNoCashierNameOrTaxpayerNumber) {
  writeBytes(settingsFile(), "{\"182\": \"Петров П.П.\", \"183\": \"771234567890\", \"9\": 0}");
  DriverSettingsFile settings(source());
  settings.loadJsonSettings();
  const auto lines = log.find(kCategory, L"Прочитаны настройки: [");
  ASSERT_EQ(lines.size(), 1u);
  // The member stays in the logged text with its value blanked, so the line still shows that the
  // setting exists.
  EXPECT_NE(lines[0].find(L"\"182\" : \"\""), std::wstring::npos) << lines[0];
  EXPECT_NE(lines[0].find(L"\"9\" : 0"), std::wstring::npos) << lines[0];
  // Goes through the whole category, so a name leaking through some other message fails the test
  // too.
  for (const auto& line : log.find(kCategory, L"")) {
    EXPECT_EQ(line.find(L"Петров"), std::wstring::npos) << line;
    EXPECT_EQ(line.find(L"771234567890"), std::wstring::npos) << line;
  }
  EXPECT_EQ(settings.readJsonSetting(183), Json::Value("771234567890")) << "only the log line is blanked";
}

TEST_F(DriverSettingsFileTest, ASaveThatCannotWriteSaysSo) {
  // A tables "folder" that is a file: neither the folder nor the file can be made.
  writeBytes(home_ / "tables", "not a folder");
  DriverSettingsFile settings(source());
  EXPECT_EQ(settings.readJsonSetting(9), Json::Value(1)) << "a failed save inside a load is only logged";
  EXPECT_FALSE(log.find(kCategory, L"Ошибка записи локальных настроек в [").empty());
  EXPECT_FALSE(settings.saveJsonSettings());
}

TEST_F(DriverSettingsFileTest, AFullDiskNeverCutsTheStoredFile) {
  DriverSettingsFile settings(source());
  // Stores the small default file first; it is what the failed save must leave untouched.
  ASSERT_TRUE(settings.saveJsonSettings());
  const std::string before = readBytes(settingsFile());

  // The child process may write 4 KiB per file and then meets a full disk.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // By default, passing the file size limit ends the process with SIGXFSZ. With the signal
    // ignored the write fails with an error instead, which the save can report. The limit is set
    // in the child, so the parent is not affected.
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // 64 KiB is sixteen times the limit, so the write breaks off partway. The child leaves through
    // _exit, without running the parent's test teardown, and its exit code is inverted: 0 means
    // that the save returned false.
    settings.writeJsonSetting(10000, Json::Value(std::string(64 * 1024, 'x')));
    ::_exit(settings.saveJsonSettings() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must say it did not write";
  EXPECT_EQ(readBytes(settingsFile()), before);
  // The partly written data must not stay behind under another name either.
  EXPECT_EQ(filesIn(tables()), std::vector<std::string>{"00106700012345.json"});
}

TEST_F(DriverSettingsFileTest, ASerialNumberThatCannotNameAFileTouchesNoFile) {
  const wchar_t* const kSerials[] = {L"", L"..", L"../etc/x", L"a/b", L"a\\b", L"12..34", L"12\n34", L"12\x7f"};
  for (const wchar_t* refused : kSerials) {
    SCOPED_TRACE(Encodings::wstr_to_utf8(refused));
    serial = refused;
    // The query succeeds but returns the same unusable number, so asking again never helps.
    answer = refused;
    queries = 0;
    log.clear();
    DriverSettingsFile settings(source());
    EXPECT_EQ(settings.readJsonSetting(9), Json::Value(1)) << "the defaults answer from memory";
    EXPECT_EQ(settings.readJsonSetting(182), Json::Value("СИС. АДМИНИСТРАТОР"));
    // The two reads above are two separate operations, and each resolves the path anew.
    EXPECT_EQ(queries, 2) << "asked again on every use";
    EXPECT_EQ(errorLines(), 2u) << "one error line per use";
    settings.writeJsonSetting(9, Json::Value(0));
    EXPECT_EQ(settings.readJsonSetting(9), Json::Value(0));
    EXPECT_FALSE(settings.saveJsonSettings());
    // Works in memory alone: the 0 written above is dropped and the default 1 returns.
    settings.removeJsonSetting(9);
    EXPECT_EQ(settings.readJsonSetting(9), Json::Value(1));
    EXPECT_FALSE(settings.resetJsonSettings());
    settings.removeJsonSettings();
    EXPECT_TRUE(settings.tablesFilePath().empty());
    EXPECT_TRUE(settings.cacheFileName().empty());
    // Checks the home folder, not just the tables folder, because "../etc/x" would lead one level
    // above the tables.
    EXPECT_FALSE(fs::exists(home_)) << "nothing was written anywhere";
  }
}

TEST_F(DriverSettingsFileTest, AnUnknownTablesFolderWritesNowhere) {
  platform_.fake->folders.clear();
  DriverSettingsFile settings(source());
  EXPECT_TRUE(settings.tablesFilePath().empty()) << "never a name relative to the working folder";
  EXPECT_EQ(settings.readJsonSetting(9), Json::Value(1));
  EXPECT_FALSE(settings.saveJsonSettings());
  EXPECT_FALSE(fs::exists(fs::current_path() / "00106700012345.json"));
  // The cache name depends on the serial number alone, so a missing folder does not empty it.
  EXPECT_EQ(settings.cacheFileName(), L"00106700012345.json");
}

TEST_F(DriverSettingsFileTest, OrdinarySerialNumbersKeepTheirFileNames) {
  // Single dots, spaces and Cyrillic letters are allowed; "0.1" passes where "12..34" is refused.
  const wchar_t* const kSerials[] = {L"00106700012345", L"ККТ-7.2_a b", L"0.1"};
  for (const wchar_t* ordinary : kSerials) {
    serial = ordinary;
    DriverSettingsFile settings(source());
    EXPECT_EQ(settings.tablesFilePath(), Encodings::utf8_to_wstr(settingsFile().string()));
    EXPECT_EQ(settings.cacheFileName(), serial + L".json");
    settings.loadJsonSettings();
    EXPECT_TRUE(fs::exists(settingsFile())) << settingsFile();
  }
  EXPECT_EQ(queries, 0);
}

TEST_F(DriverSettingsFileTest, AnUnknownSerialNumberIsAskedFor) {
  serial.clear();
  queryError = 2;
  DriverSettingsFile settings(source());
  EXPECT_TRUE(settings.cacheFileName().empty()) << "the cache name never asks";
  EXPECT_EQ(queries, 0);
  EXPECT_EQ(settings.readJsonSetting(9), Json::Value(1));
  // The fixture throws with code 2 and extra code 0x1234, which is 4660 in decimal.
  EXPECT_TRUE(log.has(kCategory, Logger::Error, L"Ошибка запроса ЗН при чтении локальных настроек - 2/4660"));
  settings.writeJsonSetting(182, Json::Value("Сидоров"));
  settings.writeJsonSetting(65, Json::Value(1));
  settings.removeJsonSetting(65);
  // One query each for the read, the two writes and the remove; the remove both saves and loads
  // but asks once.
  EXPECT_EQ(queries, 4);

  // The register answers now: its file is read and the unsaved write kept.
  writeBytes(tables() / "777.json", "{\"9\": 0}");
  queryError.reset();
  answer = L"777";
  // This read asks for the fifth time, gets 777 and loads its file. The 0 for 9 comes from the
  // file and the name in 182 from the unsaved write. The 1 written to 65 was removed again, so its
  // default 0 stands.
  EXPECT_EQ(settings.readJsonSetting(9), Json::Value(0));
  EXPECT_EQ(settings.readJsonSetting(182), Json::Value("Сидоров"));
  EXPECT_EQ(settings.readJsonSetting(65), Json::Value(0));
  EXPECT_EQ(queries, 5) << "a usable serial number is not asked again";
  EXPECT_TRUE(settings.saveJsonSettings());
  EXPECT_EQ(parsed(readBytes(tables() / "777.json"))["182"], Json::Value("Сидоров"));
  EXPECT_EQ(settings.cacheFileName(), L"777.json");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
