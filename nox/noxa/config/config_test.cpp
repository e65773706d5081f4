/*
 * Runs the configuration against a folder of its own, a fake clock and an in-memory log. A Fixture
 * holds these and builds the configuration through NewConfig; the tests then compare the record in
 * use, the file decoded again by onDisk and the raw file text. A test has to put its file and
 * environment values in place before make, because loading, overriding and rewriting happen there.
 * The last test and the one on modified times need no fixture and call their functions directly.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "nox/noxa/config/atomic_config.h"
#include "nox/noxa/config/built_in_settings.h"
#include "nox/noxa/config/config_json.h"
#include "nox/noxa/config/config_yaml.h"
#include "services/platform/json_reader.h"
#include "services/testkit/test_folder.h"

namespace Nox::Config {
namespace {

using Plix10::Services::errorText;
using Plix10::Services::FakeTime;
using Plix10::Services::Testing::freshTestFolder;
using Plix10::Services::Testing::readFileText;

// The fixture clears these names around a test. A test that sets another override must add the
// name here or unset it itself, or the value stays for later tests in the process.
constexpr const char* kOverrideNames[] = {"NOXA_PORT",        "NOXU_PORT",      "NOX_MQTT_PORT", "NOX_MQTT_HOST",
                                          "NOXA_STORAGE_KEY", "NOXA_LOG_LEVEL", "CONFIG_FILE"};

// Members are initialised in the order they are declared, and that order matters: folders is built
// from folder, and logger from lines. path is set in the constructor's body, so no member
// initialiser may read it.
struct Fixture {
  explicit Fixture(const std::string& name) : folder(freshTestFolder(name)) {
    // A variable left by the shell or by an earlier test would override the file and change the
    // values a test expects.
    for (const char* variable : kOverrideNames) ::unsetenv(variable);
    path = folder / "ProgramData" / "NOX" / "Agent" / "config.yml";
  }
  ~Fixture() {
    for (const char* variable : kOverrideNames) ::unsetenv(variable);
  }
  // Each call builds a new configuration from what is on disk at that moment. The logger is passed
  // by address, so the fixture has to stay alive while the configuration may still log.
  std::shared_ptr<IConfig> make() {
    ConfigOptions options{folders, time, &logger, folder / ".env"};
    return NewConfig(std::make_shared<DefaultProvider>(folders, time), path, options);
  }
  void writeFile(const std::string& text) {
    // An ofstream does not create folders, and a test may call this before any configuration has
    // been made.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  // Decodes the file without any override, which lets a test tell a saved value from one that only
  // the environment supplied. EXPECT is used because gtest's ASSERT macros return without a value
  // and do not fit here; a file that does not decode gives an all-zero record.
  AgentConfig onDisk() const {
    auto decoded = decodeYaml(readFileText(path));
    EXPECT_TRUE(decoded.ok()) << errorText(decoded.error());
    return decoded.ok() ? *decoded : AgentConfig{};
  }

  std::filesystem::path folder;
  std::filesystem::path path;
  std::shared_ptr<Plix10::Services::Folders> folders = std::make_shared<Plix10::Services::FixedFolders>(folder);
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  Logging::Logger logger{{Logging::withStandardError(lines)}};
};

// Pins the values a new file receives, their origin in the build settings and the fake clock, and
// the layout of the file.
TEST(AgentConfig, AMissingFileIsMadeWithTheBuiltInSettings) {
  Fixture f("config-missing");
  auto config = f.make();
  const auto disk = f.onDisk();
  EXPECT_EQ(disk.NOXAPort, 5050);
  EXPECT_EQ(disk.NOXUPort, 5051);
  // A new file keeps 50 days and rotates at 30 MB (the template advertises 30 and 100).
  EXPECT_EQ(disk.LogMaxSize, 50);
  EXPECT_EQ(disk.LogMaxAge, 30);
  EXPECT_EQ(disk.LogLevel, "debug");
  EXPECT_EQ(disk.StaticTimeout, 86400);
  EXPECT_EQ(disk.DynamicTimeout, 1200);
  EXPECT_EQ(disk.NOXMqqtHost, builtInMqttUrl());
  EXPECT_EQ(disk.NOXMqqtPort, 8883);
  EXPECT_EQ(disk.Storage.FileName, (f.folder / "ProgramData/NOX/Agent").string() + "/storage.db");
  EXPECT_EQ(disk.LogFileName, (f.folder / "ProgramData/NOX/Agent/log").string() + "/noxa.log");
  EXPECT_EQ(disk.Info.Modified, f.time->now());
  EXPECT_EQ(config->GetSettings().Storage.Key, "tilvarop");
  // The address is the host setting and the port joined by a colon, with the host text unchanged.
  EXPECT_EQ(config->GetSettings().GetMqqtAddress(), builtInMqttUrl() + ":8883");

  // The raw text shows what decoding would hide: the storage key is never written, and the
  // sections keep the writer's order of storage, top-level ports, info, noxconfig, logconfig and
  // monitoringconfig.
  const auto text = readFileText(f.path);
  EXPECT_EQ(text.find("tilvarop"), std::string::npos);
  EXPECT_LT(text.find("storage:"), text.find("noxa_port:"));
  EXPECT_LT(text.find("noxu_port:"), text.find("info:"));
  EXPECT_LT(text.find("info:"), text.find("noxconfig:"));
  EXPECT_LT(text.find("logconfig:"), text.find("monitoringconfig:"));
  struct stat status {};
  ASSERT_EQ(::stat(f.path.c_str(), &status), 0);
  // Only the owner may read and write the file. The mask removes the file type bits, which st_mode
  // also holds.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A file that decodes is taken as it stands: no built-in value fills the missing noxa_port, and an
// unknown key is no error.
TEST(AgentConfig, AFileWithoutAKeyKeepsItZeroAndTheRewriteLeavesItOut) {
  Fixture f("config-no-port");
  f.writeFile("noxu_port: 7000\nlogconfig:\n  log_level: warn\nunknown: 1\n");
  auto config = f.make();
  EXPECT_EQ(config->GetSettings().NOXAPort, 0);
  EXPECT_EQ(config->GetSettings().NOXUPort, 7000);
  EXPECT_EQ(config->GetSettings().LogLevel, "warn");
  // The product name is not read from the file, so it has to be present even when the file has no
  // info section.
  EXPECT_EQ(config->GetSettings().Info.product.Name, "NOXA");
  const auto text = readFileText(f.path);
  // The port is 0 and its row is marked to be left out when zero, so the rewrite must not add
  // "noxa_port: 0".
  EXPECT_EQ(text.find("noxa_port"), std::string::npos);
  EXPECT_NE(text.find("noxu_port: 7000"), std::string::npos);
  EXPECT_EQ(f.onDisk().Storage.FileName, config->GetSettings().Storage.FileName);
}

// An empty file counts as having nothing worth keeping, so it is replaced without a copy or a
// warning. The other cases cover broken syntax, a list or a word for a number, a list as the root,
// and a number where a section belongs.
TEST(AgentConfig, AnUndecodableFileIsKeptAsBadWithOneWarning) {
  struct Case {
    const char* text;
    bool kept;
  };
  const Case kCases[] = {{"", false},
                         {"noxa_port: [1, 2\n", true},
                         {"noxa_port: many\n", true},
                         {"- a\n- b\n", true},
                         {"noxconfig: 5\n", true}};
  for (const auto& c : kCases) {
    Fixture f("config-bad");
    std::filesystem::create_directories(f.path.parent_path());
    // The older copy shows both outcomes: a bad file replaces it, while an empty file leaves it
    // untouched.
    std::ofstream(f.path.string() + ".bad") << "older";
    f.writeFile(c.text);
    auto config = f.make();
    // Whatever the file held, the agent goes on with the built-in settings, both in memory and on
    // disk.
    EXPECT_EQ(config->GetSettings().NOXAPort, 5050) << c.text;
    EXPECT_EQ(f.onDisk().NOXAPort, 5050) << c.text;
    EXPECT_EQ(readFileText(f.path.string() + ".bad"), c.kept ? c.text : "older") << c.text;
    const auto lines = f.lines->lines();
    ASSERT_EQ(lines.size(), c.kept ? 1u : 0u) << c.text;
    if (c.kept) {
      auto line = Plix10::Services::parseJsonStrict(lines[0]);
      EXPECT_EQ((*line)["level"].asString(), "warn");
      // The warning has to name the file, so that an operator can find it.
      EXPECT_NE((*line)["msg"].asString().find(f.path.string()), std::string::npos);
    }
  }
}

TEST(AgentConfig, TheZeroModifiedTimeIsNoTimeAndDatesBeyondTheClockAreRefused) {
  struct Case {
    const char* modified;
    bool ok;
    bool set;
  };
  // 03:00 at offset +03:00 is the same instant as midnight UTC, so the second case is the zero
  // time too. One second later is refused: just that one instant stands for no time.
  const Case kCases[] = {
      {"0001-01-01T00:00:00Z", true, false},     {"0001-01-01T03:00:00+03:00", true, false},
      {"2026-12-17T18:04:05+03:00", true, true}, {"3000-01-01T00:00:00Z", false, false},
      {"1600-06-01T00:00:00Z", false, false},    {"0001-01-01T00:00:01Z", false, false},
  };
  for (const auto& c : kCases) {
    auto decoded = decodeYaml(std::string("info:\n  modified: ") + c.modified + "\n");
    ASSERT_EQ(decoded.ok(), c.ok) << c.modified;
    // A refused text has no value to look at; the line above holds it to that.
    if (c.ok) {
      EXPECT_EQ(decoded->Info.Modified.has_value(), c.set) << c.modified;
    }
  }
}

// Covers the order of precedence: the process environment wins over .env, and .env wins over the
// file.
TEST(AgentConfig, EnvironmentAndDotEnvOverrideTheFileButAreNotSaved) {
  Fixture f("config-env");
  std::ofstream(f.folder / ".env") << "NOX_MQTT_PORT=1111\nNOXA_STORAGE_KEY=from-dotenv\nNOXA_LOG_LEVEL=error\n";
  ::setenv("NOX_MQTT_PORT", "2222", 1);
  ::setenv("NOXA_PORT", "6000", 1);
  auto config = f.make();
  const auto settings = config->GetSettings();
  // .env says 1111 and the environment 2222.
  EXPECT_EQ(settings.NOXMqqtPort, 2222);
  EXPECT_EQ(settings.NOXAPort, 6000);
  // "error" is not among the template's enum values, which shows that an override is not checked
  // against that list.
  EXPECT_EQ(settings.LogLevel, "error");
  EXPECT_EQ(settings.Storage.Key, "from-dotenv");
  // The file must keep the built-in port, or an override would outlive the variable that set it.
  EXPECT_EQ(f.onDisk().NOXAPort, 5050);
  EXPECT_EQ(readFileText(f.path).find("from-dotenv"), std::string::npos);
  ::unsetenv("NOX_MQTT_PORT");
  ::unsetenv("NOXA_STORAGE_KEY");
  ::unsetenv("NOXA_LOG_LEVEL");
}

// Overrides are applied together or not at all: "abc" is no port, so the valid NOXU_PORT and
// NOX_MQTT_HOST are dropped with it, and nothing is logged.
TEST(AgentConfig, OneBadEnvironmentValueDropsEveryOverride) {
  Fixture f("config-env-bad");
  ::setenv("NOXA_PORT", "abc", 1);
  ::setenv("NOXU_PORT", "6001", 1);
  ::setenv("NOX_MQTT_HOST", "mqtts://elsewhere", 1);
  auto settings = f.make()->GetSettings();
  EXPECT_EQ(settings.NOXAPort, 5050);
  EXPECT_EQ(settings.NOXUPort, 5051);
  EXPECT_EQ(settings.NOXMqqtHost, builtInMqttUrl());
  EXPECT_TRUE(f.lines->lines().empty());
}

// The options here leave out the .env path, unlike those in the fixture, so the name is looked up
// in the working folder.
TEST(AgentConfig, DotEnvIsReadFromTheWorkingFolder) {
  Fixture f("config-dotenv-cwd");
  std::ofstream(f.folder / ".env") << "NOXU_PORT=6100\n";
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(f.folder);
  auto config = NewConfig(std::make_shared<DefaultProvider>(f.folders, f.time), f.path, {f.folders, f.time});
  // The working folder belongs to the whole process, so it is put back before the check and before
  // later tests run.
  std::filesystem::current_path(previous);
  EXPECT_EQ(config->GetSettings().NOXUPort, 6100);
  ::unsetenv("NOXU_PORT");
}

// Compares whole texts, so key order, number format and the absence of spaces are fixed as well as
// the values.
TEST(AgentConfig, ExportsCarryTheHeadAndTheSettingsInTheirOrders) {
  Fixture f("config-export");
  auto config = f.make();
  const auto modified = formatModifiedJson(f.time->now());
  const std::string head =
      "{\"head\":{\"source\":{\"product\":\"NOXA\",\"name\":\"some_name\",\"version\":"
      "\"some_version\"},\"meta_version\":\"1.1.0\",\"modified\":\"" +
      modified + "\"},";
  const auto broker = builtInMqttUrl();
  const auto registration = builtInRegistrationUrl();
  // The plain form follows the settings table, starting with the two ports.
  EXPECT_EQ(*config->AsByteArrayLite(),
            head + "\"settings\":{\"noxa_port\":5050,\"noxu_port\":5051,\"nox_mqtt_host\":\"" + broker +
                "\",\"nox_mqtt_port\":8883,\"nox_reg_host\":\"" + registration +
                "\",\"log_level\":\"debug\",\"log_depth_in_days\":50,\"log_depth_in_mb\":30,"
                "\"static_data_timeout_in_sec\":86400,\"dynamic_data_timeout_in_sec\":1200}}");
  // The full form sorts its keys and wraps each value, so the same settings start with
  // dynamic_data_timeout_in_sec.
  EXPECT_EQ(
      *config->AsByteArray(),
      head +
          "\"settings\":{\"dynamic_data_timeout_in_sec\":{\"value\":1200},\"log_depth_in_days\":{\"value\":50},"
          "\"log_depth_in_mb\":{\"value\":30},\"log_level\":{\"value\":\"debug\"},\"nox_mqtt_host\":{\"value\":\"" +
          broker + "\"},\"nox_mqtt_port\":{\"value\":8883},\"nox_reg_host\":{\"value\":\"" + registration +
          "\"},\"noxa_port\":{\"value\":5050},\"noxu_port\":{\"value\":5051},"
          "\"static_data_timeout_in_sec\":{\"value\":86400}}}");
}

// Three of the thirteen table rows have no JSON key, namely the storage file, the storage key and
// the log file, which leaves ten items.
TEST(AgentConfig, TheTemplateListsTenItemsWithTheirTypesAndDefaults) {
  Fixture f("config-template");
  auto scheme = Plix10::Services::parseJsonStrict(*f.make()->GetScheme());
  ASSERT_TRUE(scheme.ok());
  const auto& items = (*scheme)["items"];
  // jsoncpp returns member names in its own sorted order, so this checks which items exist and not
  // their order in the text.
  EXPECT_EQ(items.getMemberNames(),
            (std::vector<std::string>{"dynamic_data_timeout_in_sec", "log_depth_in_days", "log_depth_in_mb",
                                      "log_level", "nox_mqtt_host", "nox_mqtt_port", "nox_reg_host", "noxa_port",
                                      "noxu_port", "static_data_timeout_in_sec"}));
  EXPECT_EQ(items["log_level"]["type"]["base"].asString(), "enum");
  EXPECT_EQ(items["log_level"]["type"]["values"].size(), 3u);
  EXPECT_EQ(items["log_level"]["type"]["values"][1].asString(), "warn");
  EXPECT_FALSE(items["log_level"].isMember("default"));
  EXPECT_EQ(items["nox_mqtt_host"]["type"].asString(), "string");
  EXPECT_EQ(items["nox_mqtt_host"]["default"].asString(), builtInMqttUrl());
  // These are the template's figures, 30 and 100, and not the 50 and 30 that a new file receives.
  EXPECT_EQ(items["log_depth_in_days"]["default"].asInt(), 30);
  EXPECT_EQ(items["log_depth_in_mb"]["default"].asInt(), 100);
  EXPECT_EQ(items["noxa_port"]["type"].asString(), "int");
  EXPECT_EQ(items["noxa_port"]["title"].asString(), "Порт агента для бизнес-приложений");
  EXPECT_FALSE(items["noxa_port"].isMember("values"));
  EXPECT_EQ((*scheme)["info"]["product"]["name"].asString(), "NOXA");
}

// An import starts from a zero record, so a setting it does not mention is cleared and does not
// keep its old value. The storage path, the log file and the storage key cannot travel in the JSON
// and are carried over.
TEST(AgentConfig, AFullImportReplacesEverySettingButThePaths) {
  Fixture f("config-import");
  auto config = f.make();
  const auto before = config->GetSettings();
  // An error that converts to false means success. The bare 5 for log_level lacks the "value"
  // wrapper and is skipped, so the level ends up empty instead of failing the import.
  ASSERT_FALSE(config->FromByteArray("{\"head\":{},\"settings\":{\"noxa_port\":{\"value\":6000},\"log_level\":5}}"));
  const auto after = config->GetSettings();
  EXPECT_EQ(after.NOXAPort, 6000);
  EXPECT_EQ(after.NOXUPort, 0);
  EXPECT_EQ(after.LogLevel, "");
  EXPECT_EQ(after.NOXMqqtHost, "");
  EXPECT_EQ(after.Storage.FileName, before.Storage.FileName);
  EXPECT_EQ(after.LogFileName, before.LogFileName);
  EXPECT_EQ(after.Storage.Key, before.Storage.Key);
  EXPECT_EQ(f.onDisk().NOXAPort, 6000);
  EXPECT_EQ(f.onDisk().NOXUPort, 0);

  // The second import clears the 6000 from the first one, since noxa_port is not in it.
  ASSERT_FALSE(config->FromByteArrayLite("{\"settings\":{\"noxu_port\":5060,\"log_level\":\"info\"}}"));
  EXPECT_EQ(config->GetSettings().NOXAPort, 0);
  EXPECT_EQ(config->GetSettings().NOXUPort, 5060);
  EXPECT_EQ(f.onDisk().LogLevel, "info");
}

// A refused import must have no partial effect, so the record and the raw file text are compared
// with copies taken beforehand.
TEST(AgentConfig, ARefusedImportLeavesSettingsAndFileAsTheyWere) {
  Fixture f("config-import-refused");
  auto config = f.make();
  const auto settings = config->GetSettings();
  const auto file = readFileText(f.path);
  struct Case {
    bool full;
    const char* json;
    const char* error;
  };
  // A null error marks input the JSON parser itself refuses; there the test fixes only the start
  // of the message and leaves the parser's own wording open.
  const Case kCases[] = {
      {true, "{\"settings\":{\"noxa_port\":{\"value\":\"6000\"}}}",
       "ошибка в unwrapSettings: unmarshal в поле noxa_port: json: cannot unmarshal string into Go value of type int"},
      {true, "{\"settings\":{\"noxa_port\":{\"value\":1.5}}}",
       "ошибка в unwrapSettings: unmarshal в поле noxa_port: json: cannot unmarshal number 1.5 into Go value of type "
       "int"},
      {true, "{\"head\":{}}", "ошибка в unwrapSettings: поле 'settings' отсутствует в структуре"},
      {true, "{\"settings\":[]}", "ошибка в unwrapSettings: поле 'settings' должно быть объектом"},
      {true, "{\"settings\":{}} trailing", nullptr},
      {true, "not json", nullptr},
      {false, "{\"settings\":{\"noxa_port\":\"6000\"}}",
       "не удалось распарсить json: json: cannot unmarshal string into Go struct field .settings.noxa_port of type "
       "int"},
      {false, "[", nullptr},
  };
  for (const auto& c : kCases) {
    // All cases share one configuration, so a case that did change something would also show in
    // those after it.
    const auto error = c.full ? config->FromByteArray(c.json) : config->FromByteArrayLite(c.json);
    ASSERT_TRUE(error) << c.json;
    if (c.error)
      EXPECT_EQ(errorText(error), c.error);
    else
      EXPECT_EQ(errorText(error).rfind("не удалось распарсить json: ", 0), 0u) << errorText(error);
    EXPECT_EQ(config->GetSettings(), settings) << c.json;
    EXPECT_EQ(readFileText(f.path), file) << c.json;
  }
}

// CONFIG_FILE, when set, replaces the whole path and not just the folder. The test needs no files,
// as it compares path texts only.
TEST(AgentConfig, TheDefaultPathIsConfigFileOrTheConfigurationFolder) {
  Plix10::Services::FixedFolders folders("/data", "/opt", "/home");
  ::unsetenv("CONFIG_FILE");
  EXPECT_EQ(defaultConfigPath(folders), "/data/NOX/Agent/config.yml");
  ::setenv("CONFIG_FILE", "/elsewhere/agent.yml", 1);
  EXPECT_EQ(defaultConfigPath(folders), "/elsewhere/agent.yml");
  ::unsetenv("CONFIG_FILE");
}

}  // namespace
}  // namespace Nox::Config
