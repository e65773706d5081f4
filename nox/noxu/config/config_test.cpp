/*
 * Drives the configuration through its real entry point, NewYAMLConfig(), against a fresh folder
 * per test, then compares the settings in memory, the file on disk and the startup notes. Two
 * tests work without a config file: one feeds applyEnvironment() a lookup of its own, the other
 * checks address building alone. Since ".env" loading writes to the process environment, the
 * fixture clears the variables on both sides of a test.
 */
#include "nox/noxu/config/config.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "nox/commonerrors/predefined_errors.h"
#include "nox/noxu/config/defaults.h"
#include "nox/noxu/config/yaml_codec.h"
#include "services/testkit/test_folder.h"

namespace Nox::Noxu::Config {
namespace {

using namespace std::chrono_literals;
using namespace Plix10::Services;
using Plix10::Services::Testing::freshTestFolder;
using Plix10::Services::Testing::readFileText;

// Has to list the variables the code reads: one left out could carry a value from the shell or an
// earlier test into the next.
const char* const kVariables[] = {"NOXU_LOG_DIR",          "NOXU_LOG_LEVEL",   "NOXU_LOG_DEPTH_IN_DAYS",
                                  "NOXU_LOG_DEPTH_IN_MB",  "NOXU_AUTO_UPDATE", "NOXU_AGENT_HOST",
                                  "NOXU_AGENT_PORT",       "NOXU_OTA_URL",     "NOXU_OTA_POLLING_INTERVAL",
                                  "NOXU_OTA_DEFAULT_TOKEN"};

// Puts the program, data and log folders below a root owned by the test, so the machine's real
// configuration stays out of play.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Needed besides TearDown(): the first test inherits whatever the shell had set.
    for (const char* name : kVariables) ::unsetenv(name);
    root = freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    folders = std::make_shared<FixedFolders>(root);
  }
  void TearDown() override {
    // loadDotEnv() sets variables for the whole process, so they would outlast the test that wrote
    // the ".env" file.
    for (const char* name : kVariables) ::unsetenv(name);
  }

  std::filesystem::path file() const { return root / "ProgramData" / "NOX" / "Updater" / "config.yml"; }
  void writeConfig(const std::string& text) {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }
  // Passes a ".env" path below root, since the default would read one from the working folder.
  // Returns null on failure, so callers assert the result before using it.
  std::shared_ptr<Config> make() {
    auto made = NewYAMLConfig({folders, root / ".env"});
    EXPECT_TRUE(made.ok()) << errorText(made.error());
    return made.ok() ? *made : nullptr;
  }
  // The exact text encodeSettings() gives for the defaults: dir and host in double quotes, and
  // five minutes spelled 5m0s.
  std::string defaultFileText() const {
    return "settings:\n  logs:\n    dir: \"" + (root / "ProgramData/NOX/Updater/log").string() +
           "\"\n    log_level: debug\n    log_depth_in_days: 0\n    log_depth_in_mb: 0\n"
           "  common:\n    autoUpdate: true\n  agent:\n    host: \"\"\n    port: 5051\n"
           "  ota:\n    url: " +
           std::string(defaultOtaUrl()) + "\n    pollingInterval: 5m0s\n";
  }

  std::filesystem::path root;
  std::shared_ptr<FixedFolders> folders;
};

TEST_F(ConfigTest, NewAndEmptyFilesGetTheDefaults) {
  // The first round has no file, the second one holding a single newline; both must end with the
  // same text on disk.
  for (const bool empty : {false, true}) {
    std::filesystem::remove_all(root / "ProgramData");
    if (empty) writeConfig("\n");
    auto config = make();
    ASSERT_TRUE(config);
    const auto& settings = config->GetSettings();
    EXPECT_EQ(settings.Logs.LogLevel, "debug");
    EXPECT_EQ(settings.Agent.Port, 5051);
    EXPECT_EQ(settings.Agent.GRPCAddress(), "127.0.0.1:5051");
    EXPECT_EQ(settings.OTA.PollingInterval, 5min);
    EXPECT_TRUE(settings.Common.AutoUpdate);
    EXPECT_EQ(readFileText(file()), defaultFileText());
    EXPECT_TRUE(std::filesystem::is_directory(root / "ProgramData/NOX/Updater/log"));
    EXPECT_TRUE(std::filesystem::is_directory(root / "Program Files/NOX/Updater"));
    EXPECT_EQ(settings.Common.AppDir, (root / "Program Files/NOX/Updater").string());
    EXPECT_TRUE(config->startupNotes().empty());
  }
}

TEST_F(ConfigTest, ExistingFileIsReadAndMissingLogFolderFilled) {
  // There is no logs section, and the unknown key must be passed over without an error.
  writeConfig(
      "settings:\n  agent:\n    host: 10.0.0.7\n    port: 6001\n  ota:\n    url: https://u.example\n"
      "    pollingInterval: 90s\n  unknown: 1\n");
  auto config = make();
  ASSERT_TRUE(config);
  const auto& settings = config->GetSettings();
  EXPECT_EQ(settings.Agent.GRPCAddress(), "10.0.0.7:6001");
  EXPECT_EQ(settings.OTA.URL, "https://u.example");
  EXPECT_EQ(settings.OTA.PollingInterval, 90s);
  EXPECT_EQ(settings.Logs.LogLevel, "");  // missing keys stay empty
  EXPECT_FALSE(settings.Common.AutoUpdate);
  EXPECT_EQ(settings.Logs.Dir, (root / "ProgramData/NOX/Updater/log").string());
  // Startup ends with a save, so the filled-in folder reaches the file, and 90s comes back in
  // normal form as 60 + 30 seconds, 1m30s.
  const auto saved = readFileText(file());
  EXPECT_NE(saved.find("dir: \"" + settings.Logs.Dir + "\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("pollingInterval: 1m30s"), std::string::npos) << saved;
}

TEST_F(ConfigTest, UndecodableFileIsKeptAndNamed) {
  struct Case {
    const char* text;
  };
  // The cases fail in different places: a parser exception, a duration without a unit, a port that
  // is no number, a root that is not a map, a list where a record belongs, and a word that is no
  // boolean.
  const Case kCases[] = {{"settings: [unclosed"},
                         {"settings:\n  ota:\n    pollingInterval: 300\n"},
                         {"settings:\n  agent:\n    port: abc\n"},
                         {"just text"},
                         {"settings:\n  logs: [1, 2]\n"},
                         {"settings:\n  common:\n    autoUpdate: maybe\n"}};
  for (const auto& c : kCases) {
    // Also removes the previous round's ".bad" file, so the comparison below sees this round's
    // copy.
    std::filesystem::remove_all(root / "ProgramData");
    writeConfig(c.text);
    auto config = make();
    ASSERT_TRUE(config);
    EXPECT_EQ(readFileText(file()), defaultFileText()) << c.text;
    auto kept = file();
    kept += ".bad";
    EXPECT_EQ(readFileText(kept), c.text);
    // The defaults carry a valid interval, so no second warning joins the one about the file.
    ASSERT_EQ(config->startupNotes().size(), 1u) << c.text;
    EXPECT_NE(config->startupNotes()[0].text.find("config.yml.bad"), std::string::npos);
  }
}

TEST_F(ConfigTest, EnvironmentOverridesAllOrNothing) {
  ::setenv("NOXU_AGENT_PORT", "6000", 1);
  ::setenv("NOXU_OTA_POLLING_INTERVAL", "300s", 1);
  ::setenv("NOXU_AUTO_UPDATE", "F", 1);
  // This start also saves port 6000, which the second start below relies on.
  auto config = make();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->GetSettings().Agent.Port, 6000);
  EXPECT_EQ(config->GetSettings().OTA.PollingInterval, 5min);
  EXPECT_FALSE(config->GetSettings().Common.AutoUpdate);
  EXPECT_NE(readFileText(file()).find("port: 6000"), std::string::npos);

  // One bad value drops every override of that start.
  ::setenv("NOXU_AGENT_PORT", "abc", 1);
  ::setenv("NOXU_OTA_URL", "https://other.example", 1);
  // The port does not parse, so applyEnvironment() returns an error and its changed copy, valid
  // URL included, is dropped. Port 6000 survives because the first start saved it.
  config = make();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->GetSettings().Agent.Port, 6000);  // from the file
  EXPECT_EQ(config->GetSettings().OTA.URL, defaultOtaUrl());
}

TEST_F(ConfigTest, EnvironmentValueForms) {
  struct Case {
    const char* name;
    const char* value;
    bool ok;
  };
  // An empty value counts as set, so it is an error for a port. 0x10 fails because decimal parsing
  // stops at the x, 300 lacks a unit, and -3 is an accepted integer.
  const Case kCases[] = {
      {"NOXU_AUTO_UPDATE", "TRUE", true},
      {"NOXU_AUTO_UPDATE", "yes", false},
      {"NOXU_AUTO_UPDATE", "t", true},
      {"NOXU_AGENT_PORT", "0x10", false},
      {"NOXU_AGENT_PORT", "", false},
      {"NOXU_OTA_POLLING_INTERVAL", "5m", true},
      {"NOXU_OTA_POLLING_INTERVAL", "300", false},
      {"NOXU_LOG_DEPTH_IN_MB", "-3", true},
  };
  for (const auto& c : kCases) {
    // The lookup knows a single variable, so the others stay unset and the result depends on the
    // case alone.
    auto applied = applyEnvironment(Settings{}, [&](const char* name) -> std::optional<std::string> {
      if (std::string(name) == c.name) return std::string(c.value);
      return std::nullopt;
    });
    EXPECT_EQ(applied.ok(), c.ok) << c.name << "=" << c.value;
  }
}

TEST_F(ConfigTest, DotEnvFillsWhatTheEnvironmentLeaves) {
  // Covers "export", both kinds of quotes and an inline comment. The file's port 7000 loses to
  // 7100, which is in the environment before make() runs.
  std::ofstream(root / ".env") << "# comment\nexport NOXU_AGENT_HOST=192.168.1.2\nNOXU_AGENT_PORT=\"7000\"\n"
                                  "NOXU_OTA_DEFAULT_TOKEN='tok.en.x'\nNOXU_LOG_LEVEL=info # inline\n";
  ::setenv("NOXU_AGENT_PORT", "7100", 1);
  auto config = make();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->GetSettings().Agent.GRPCAddress(), "192.168.1.2:7100");
  EXPECT_EQ(config->GetSettings().Logs.LogLevel, "info");
  EXPECT_EQ(config->DefaultToken(), "tok.en.x");
  // The token is a secret: it never reaches the file.
  EXPECT_EQ(readFileText(file()).find("tok.en.x"), std::string::npos);
}

TEST_F(ConfigTest, NonPositivePollingIntervalFallsBackWithANote) {
  // -1m decodes without error, so the file is not set aside; the fallback and its warning come
  // from checkMandatoryParameters().
  writeConfig("settings:\n  ota:\n    url: https://u.example\n    pollingInterval: -1m\n");
  auto config = make();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->GetSettings().OTA.PollingInterval, 5min);
  ASSERT_EQ(config->startupNotes().size(), 1u);
  EXPECT_TRUE(config->startupNotes()[0].warning);
}

TEST_F(ConfigTest, NoConfigurationWhenTheFolderCannotBeMade) {
  // With a plain file named NOX, the Updater folder below it cannot be created. Load() yields
  // false, saving the defaults fails, and that surfaces as ErrConfigMissing.
  std::filesystem::create_directories(root / "ProgramData");
  std::ofstream(root / "ProgramData" / "NOX") << "a file where the folder belongs";
  auto made = NewYAMLConfig({folders, root / ".env"});
  ASSERT_FALSE(made.ok());
  EXPECT_TRUE(errorIs(made.error(), CommonErrors::ErrConfigMissing()));
}

TEST(GRPCAddress, HostDefaultsToLoopback) {
  struct Case {
    const char* host;
    int64_t port;
    const char* want;
  };
  // An empty host turns into loopback, while the port is printed as given, even 0.
  const Case kCases[] = {{"", 5051, "127.0.0.1:5051"},
                         {"agent.local", 1, "agent.local:1"},
                         {"", 0, "127.0.0.1:0"},
                         {"::1", 5051, "::1:5051"}};
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  for (const auto& c : kCases) EXPECT_EQ((AgentConfig{c.host, c.port}.GRPCAddress()), c.want);
}

}  // namespace
}  // namespace Nox::Noxu::Config
