/*
 * Checks the lists and texts that answer a mapping key, comparing either the whole compact JSON
 * text or the order of the keys. mappingText passes one key through the property interface and
 * checks the single answer, mapping parses that answer back, and keysOf reduces a list to its
 * keys. Device documents come from lambdas set in SettingMappingDevice, and a default device has
 * none. The serial port tests build a temporary folder tree and pass it straight to the list
 * functions or install it with setSerialDeviceFolders, a setting shared with later calls that has
 * to be put back afterwards.
 */
#include "driver/frame/settings_mapping.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "driver/frame/operation_test_support.h"
#include "driver/params/json_reader.h"
#include "driver/params/json_utils.h"
#include "driver/params/param_ids.h"
#include "driver/ports/serial_port_list.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter {
namespace {

using namespace Plix10::Params;
using Testing::OwnedProperties;

// Uses EXPECT checks because ASSERT macros need a function that returns void. A wrong count
// therefore doesn't stop the function, and the empty test below keeps values[0] from being read
// out of an empty list.
std::wstring mappingText(const std::wstring& key, const SettingMappingDevice& device = {}) {
  OwnedProperties input, output;
  input.text(LIBPLIX_PARAM_MAPPING_KEY, key);
  getSettingMapping(input, output, device);
  EXPECT_EQ(output.size(), 1u);
  if (output.empty()) return L"";
  EXPECT_EQ(output.values[0]->id(), LIBPLIX_PARAM_MAPPING_VALUE);
  EXPECT_TRUE(output.values[0]->isPrintable());
  EXPECT_FALSE(output.values[0]->isUser());
  return output.values[0]->asString();
}

// The answer is a wide text while the parser takes UTF-8, hence the conversion; a text that
// doesn't parse is printed with the failure.
Json::Value mapping(const std::wstring& key, const SettingMappingDevice& device = {}) {
  const std::string text = Utils::Encodings::wstr_to_utf8(mappingText(key, device));
  Json::Value value;
  EXPECT_TRUE(Utils::JsonUtils::parseJson(text, value)) << text;
  return value;
}

std::vector<std::string> keysOf(const Json::Value& list) {
  std::vector<std::string> keys;
  for (const Json::Value& item : list) {
    // JsonCpp's asString also turns a number into text, so without this check a key written as 500
    // would pass for "500".
    EXPECT_TRUE(item["key"].isString());
    keys.push_back(item["key"].asString());
  }
  return keys;
}

// Whole texts are compared, so the order of members, the absence of spaces, the unescaped Cyrillic
// and the string type of each key are all part of the contract.
TEST(SettingsMapping, ExactTexts) {
  struct Case {
    const wchar_t* key;
    const wchar_t* text;
  };
  // Keys match exactly: "model" and "Model " find nothing and give the empty array. The two
  // document keys are known, so on a default device they give an empty object instead, {} and not
  // [].
  const Case kCases[] = {
      {L"Bits", LR"j([{"description":"7 бит","key":"7"},{"description":"8 бит","key":"8"}])j"},
      {L"StopBits", LR"j([{"description":"1 бит","key":"0"},{"description":"2 бита","key":"2"}])j"},
      {L"OfdChannel", LR"j([{"description":"Нет","key":"0"},{"description":"Автоматически (EoT)","key":"2"}])j"},
      {L"Parity",
       LR"j([{"description":"Нет","key":"0"},{"description":"Нечетность","key":"1"},{"description":"Четность","key":"2"},)j"
       LR"j({"description":"Установлен","key":"3"},{"description":"Сброшен","key":"4"}])j"},
      {L"Port",
       LR"j([{"description":"COM / TTY","key":"0"},{"description":"USB","key":"1"},{"description":"TCP/IP","key":"2"},)j"
       LR"j({"description":"Bluetooth","key":"3"}])j"},
      {L"SilentReboot",
       LR"j([{"description":"Нет","key":"0"},{"description":"После закрытия смены","key":"1"},)j"
       LR"j({"description":"До открытия смены","key":"2"}])j"},
      {L"MergeReceiptItems",
       LR"j([{"description":"Не объединять позиции","key":"0"},{"description":"Объединять все позиции","key":"1"},)j"
       LR"j({"description":"Объединять только КМ","key":"2"}])j"},
      {L"UsbDevicePath", LR"j([{"description":"Автоматически","key":"auto"}])j"},
      {L"GuiParametersMapping", L"{}"},
      {L"PatternParameters", L"{}"},
      {L"model", L"[]"},
      {L"Model ", L"[]"},
      {L"", L"[]"},
  };
  for (const Case& c : kCases) EXPECT_EQ(mappingText(c.key), c.text) << Utils::Encodings::wstr_to_utf8(c.key);
}

TEST(SettingsMapping, BaudRatesAndTimeZones) {
  const Json::Value baud = mapping(L"BaudRate");
  EXPECT_EQ(keysOf(baud), (std::vector<std::string>{"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200",
                                                    "230400", "460800", "921600"}));
  EXPECT_EQ(Utils::JsonUtils::jsonToStringFast(baud[0]), LR"j({"description":"1200 бод","key":"1200"})j");

  // From key 1 on, the shown offset is the key plus one: key 2 reads "2 (UTC+3)" and key 11 reads
  // "11 (UTC+12)". Key 0 stands outside this pattern and means the device's own zone.
  const Json::Value zones = mapping(L"TimeZone");
  EXPECT_EQ(keysOf(zones), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
  std::vector<std::string> shown;
  for (const Json::Value& zone : zones) shown.push_back(zone["description"].asString());
  EXPECT_EQ(shown, (std::vector<std::string>{"Часовая зона устройства", "1 (UTC+2)", "2 (UTC+3)", "3 (UTC+4)",
                                             "4 (UTC+5)", "5 (UTC+6)", "6 (UTC+7)", "7 (UTC+8)", "8 (UTC+9)",
                                             "9 (UTC+10)", "10 (UTC+11)", "11 (UTC+12)"}));
  EXPECT_EQ(Utils::JsonUtils::jsonToStringFast(zones[11]), LR"j({"description":"11 (UTC+12)","key":"11"})j");
}

// The vectors are compared element by element, so moving a model within a list fails just as
// dropping one does.
TEST(SettingsMapping, ModelLists) {
  const std::vector<std::string> all{"500", "93", "96", "67", "78", "81", "63", "95", "57",   "87",
                                     "61",  "97", "77", "48", "80", "62", "66", "69", "82",   "84",
                                     "86",  "90", "91", "89", "76", "70", "50", "94", "99999"};
  EXPECT_EQ(keysOf(mapping(L"Model")), all);
  EXPECT_EQ(keysOf(mapping(L"QuenOnlyModels")), all);
  // This is the full list without 77, 48, 90, 91, 89, 70, 50, 94 and 99999: 20 of the 29 models,
  // still in the same relative order.
  EXPECT_EQ(keysOf(mapping(L"1COnlyModels")),
            (std::vector<std::string>{"500", "93", "96", "67", "78", "81", "63", "95", "57", "87",
                                      "61",  "97", "80", "62", "66", "69", "82", "84", "86", "76"}));
  EXPECT_EQ(keysOf(mapping(L"AutoModels")), (std::vector<std::string>{"500"}));
}

// Fixes the keys and their order; of the descriptions it asks just that they are strings without a
// backslash.
TEST(SettingsMapping, LogPathsInOrder) {
  std::vector<std::string> keys;
  for (const Json::Value& item : mapping(L"LogPaths")) {
    keys.push_back(item["key"].asString());
    EXPECT_TRUE(item["description"].isString());
    EXPECT_EQ(item["description"].asString().find('\\'), std::string::npos);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"configFile", "logDirectory", "tablesDirectory", "cacheDirectory",
                                            "picturesDirectory", "homeDirectory"}));
}

// These lists come from the folders of the machine running the test, so the content can't be
// fixed. A machine without ports must still give an array and not null.
TEST(SettingsMapping, SerialListsAreArrays) {
  EXPECT_TRUE(mapping(L"ComFile").isArray());
  EXPECT_TRUE(mapping(L"ExistedComFiles").isArray());
}

TEST(SettingsMapping, DeviceTexts) {
  SettingMappingDevice device;
  device.getGuiParameters = [] { return R"({"page":[1,2],"title":"Настройки"})"; };
  // The receiver frees this text, so it has to come from malloc. The text takes 17 characters and
  // a terminator, which fits the 32 bytes.
  device.getGuiPatternQueries = [] {
    char* text = static_cast<char*>(std::malloc(32));
    std::strcpy(text, R"({"registers":[7]})");
    return text;
  };
  EXPECT_EQ(mappingText(L"GuiParametersMapping", device), LR"j({"page":[1,2],"title":"Настройки"})j");
  EXPECT_EQ(mappingText(L"PatternParameters", device), LR"j({"registers":[7]})j");

  // A text that doesn't parse and a null pointer lead to the same fallback, the empty object.
  device.getGuiParameters = [] { return "not json"; };
  device.getGuiPatternQueries = [] { return static_cast<char*>(nullptr); };
  EXPECT_EQ(mappingText(L"GuiParametersMapping", device), L"{}");
  EXPECT_EQ(mappingText(L"PatternParameters", device), L"{}");
}

// The device writes these texts; whatever they hold, the answer is an object
// and nothing is thrown.
TEST(SettingsMapping, DeviceTextsThatAreNoJsonGiveAnEmptyObject) {
  // JsonCpp throws once nesting passes its stack limit instead of just reporting a failed parse,
  // so the deep texts exercise a different path from the short broken ones.
  const std::string deep(100000, '[');
  const std::string texts[] = {"", "{\"page\":", deep, "{\"page\": " + deep, std::string(200, '{')};
  for (const std::string& text : texts) {
    SettingMappingDevice device;
    // The pointer stays valid because texts outlives the device. The second lambda uses strdup,
    // whose result is malloc'd and so may be freed by the receiver.
    device.getGuiParameters = [&text] { return text.c_str(); };
    device.getGuiPatternQueries = [&text] { return ::strdup(text.c_str()); };
    for (const wchar_t* key : {L"GuiParametersMapping", L"PatternParameters"}) {
      std::wstring answer;
      // The message is cut to 20 characters because some of these texts hold 100000 or more.
      EXPECT_NO_THROW(answer = mappingText(key, device)) << text.substr(0, 20);
      EXPECT_EQ(answer, L"{}") << text.substr(0, 20);
    }
  }
}

TEST(SettingsMapping, LastKeyCountsAndMissingKeyFails) {
  {
    OwnedProperties input, output;
    // The two keys have distinguishable answers: "Bits" lists 7 and 8, "AutoModels" lists 500, so
    // finding "500" in the output shows that the later key won.
    input.text(LIBPLIX_PARAM_MAPPING_KEY, L"Bits").text(LIBPLIX_PARAM_MAPPING_KEY, L"AutoModels");
    getSettingMapping(input, output, {});
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(keysOf(mapping(L"AutoModels")), (std::vector<std::string>{"500"}));
    EXPECT_NE(output.values[0]->asString().find(L"\"500\""), std::wstring::npos);
  }
  {
    OwnedProperties input, output;
    // Without a key the call raises error 8 and leaves the output without a partial answer.
    EXPECT_DRIVER_ERROR(getSettingMapping(input, output, {}), 8,
                        Testing::missingParamText(L"LIBPLIX_PARAM_MAPPING_KEY"));
    EXPECT_TRUE(output.empty());
  }
}

TEST(SettingsMapping, ConcurrentFirstUseSeesWholeTables) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates under them. The index is captured by value because the loop goes on changing it.
  std::vector<std::wstring> texts(8);
  for (size_t i = 0; i < texts.size(); ++i) {
    threads.emplace_back(
        [&texts, i] { texts[i] = Utils::JsonUtils::jsonToStringFast(settingMapping(L"TimeZone", {})); });
  }
  // The texts may be read only after every join; until then a thread could still be writing.
  for (std::thread& t : threads) t.join();
  for (const std::wstring& text : texts) EXPECT_EQ(text, texts[0]);
  // Equal texts could all be equally short, so the length is checked too. Asking twice shows that
  // a repeated call doesn't append the entries again.
  EXPECT_EQ(mapping(L"TimeZone").size(), 12u);
  EXPECT_EQ(mapping(L"TimeZone").size(), 12u);
}

// A folder standing in for /dev and /sys/class/tty: links to /dev/null are
// character devices as the real entries are.
class SerialPortListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    root_ = std::filesystem::temp_directory_path() / ("plix_tty_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "dev");
    std::filesystem::create_directories(root_ / "sys");
    for (const char* name : {"tty", "tty0", "tty12", "ttyS10", "ttyS2", "ttyUSB0", "ttyACM0", "console"}) {
      std::filesystem::create_symlink("/dev/null", root_ / "dev" / name);
    }
    std::filesystem::create_directories(root_ / "dev" / "ttyX9");  // a folder, no device
    // A line counts as served by a driver when its entry holds "device". tty0 has one as well, yet
    // must stay out of the offered list because of its name.
    for (const char* name : {"ttyS2", "ttyUSB0", "tty0"})
      std::filesystem::create_directories(root_ / "sys" / name / "device");
    std::filesystem::create_directories(root_ / "sys" / "ttyS10");  // no driver behind it
  }
  // remove_all deletes the links without following them, so /dev/null is untouched. The next test
  // of this process uses the same path, and create_symlink would fail on leftovers.
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(SerialPortListTest, ExistedAndOffered) {
  const std::string dev = (root_ / "dev").string();
  const std::string sys = (root_ / "sys").string();
  // ttyS2 comes before ttyS10, so the port numbers are compared as numbers; plain text order would
  // put ttyS10 first. The consoles and the folder ttyX9 are left out.
  EXPECT_EQ(
      Utils::JsonUtils::jsonToStringFast(Utils::OSUtils::toMappingEntries(Utils::OSUtils::listExistedTTY(dev))),
      Utils::Encodings::utf8_to_wstr("[{\"description\":\"" + dev + "/ttyACM0\",\"key\":\"" + dev + "/ttyACM0\"}," +
                                     "{\"description\":\"" + dev + "/ttyS2\",\"key\":\"" + dev + "/ttyS2\"}," +
                                     "{\"description\":\"" + dev + "/ttyS10\",\"key\":\"" + dev + "/ttyS10\"}," +
                                     "{\"description\":\"" + dev + "/ttyUSB0\",\"key\":\"" + dev + "/ttyUSB0\"}]"));
  // Two of the four existing lines drop out here: ttyS10 has an entry without "device", and
  // ttyACM0 has no entry at all.
  std::vector<std::string> offered;
  for (const Json::Value& item : Utils::OSUtils::toMappingEntries(Utils::OSUtils::doListExistedSerialPorts(dev, sys))) {
    offered.push_back(item["key"].asString());
  }
  EXPECT_EQ(offered, (std::vector<std::string>{dev + "/ttyS2", dev + "/ttyUSB0"}));
  // A folder that doesn't exist gives an empty list, not an exception.
  EXPECT_TRUE(Utils::OSUtils::listExistedTTY((root_ / "missing").string()).empty());
}

// "ComFile" offers the lines a driver serves; "ExistedComFiles" every line
// that exists.
TEST_F(SerialPortListTest, TheMappingKeysAnswerTheirOwnLists) {
  const std::string dev = (root_ / "dev").string();
  // The mapping keys take no folder argument, so the folders are switched for the whole process.
  // The destructor sets the standard paths, not the previous ones, and without it later lookups
  // would search a deleted tree.
  struct FoldersScope {
    FoldersScope(const std::string& devFolder, const std::string& sysFolder) {
      Utils::OSUtils::setSerialDeviceFolders(devFolder, sysFolder);
    }
    ~FoldersScope() { Utils::OSUtils::setSerialDeviceFolders("/dev", "/sys/class/tty"); }
  } folders(dev, (root_ / "sys").string());
  EXPECT_EQ(keysOf(mapping(L"ComFile")), (std::vector<std::string>{dev + "/ttyS2", dev + "/ttyUSB0"}));
  EXPECT_EQ(keysOf(mapping(L"ExistedComFiles")),
            (std::vector<std::string>{dev + "/ttyACM0", dev + "/ttyS2", dev + "/ttyS10", dev + "/ttyUSB0"}));
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
