// The device's settings pattern at start-up against the simulated register:
// the development file, the cache, the download in parts, their failures,
// and the parameter map and settings form built from the result.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/logging/logger.h"
#include "driver/platform/fake_host_platform.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/link/quen_model_descriptions.h"
#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/register_model.h"
#include "tools/p5sim/sim_port.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

namespace fs = std::filesystem;
// Runs the whole driver against a simulated register held in the fixture, with the home, cache and
// tables folders redirected to a temporary root. A test publishes a pattern into the register's
// state, starts a device, and then looks at the traces: the offsets the register was asked for,
// the cache file, the log lines, and the parameters or form the device built. Register state,
// cached file, counters and log lines outlive a restart within one test, which is how a second
// start can be compared with the first.
constexpr int kPatternFiscalChannel = P5Sim::kFiscalChannel;
constexpr uint16_t kScriptsFaultCode = 0x3381;  // the register's code for damaged patterns

// Setting 700 becomes a new descriptor, while 8 clashes with a record of the model's own table, so
// one text covers both cases. It fits into one part of 1024 bytes, and its id 3 tells it from the
// other patterns used below.
const char* const kPattern = R"j({"id": 3, "dateTime": "2026-01-15",
  "settings": [
    {"name": "Уровень", "number": 700, "address": 40, "group": 3, "param": {"type": "int", "ui": "spinbox", "var": {"min": 1, "max": 9}}},
    {"name": "Яркость", "number": 8, "address": 41, "group": 7, "param": {"type": "int", "ui": "spinbox"}}],
  "registers": [{"name": "Счетчик", "address": 1, "number": 5, "type": "int"}]})j";

std::vector<std::wstring> infoAndWarnLines(const std::vector<Logger::Line>& lines) {
  std::vector<std::wstring> out;
  for (const auto& line : lines) out.push_back(line.message);
  return out;
}

bool contains(const std::vector<std::wstring>& lines, const std::wstring& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

class PatternLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    model.attach(layer);
    const char* base = std::getenv("PLIX_TEST_TMP");
    // Process id and test name keep tests that run side by side in separate folders; what an
    // earlier run left under the same name is removed first.
    root = fs::path(base ? base : fs::temp_directory_path().string()) /
           ("pattern_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    // The cache folder is not created here: a test that finds a cached file also shows that the
    // driver made the folder.
    fs::create_directories(root / "home");
    platform.fake->folders[Utils::HostFolder::Home] = (root / "home").string();
    platform.fake->folders[Utils::HostFolder::Cache] = (root / "cache").string();
    platform.fake->folders[Utils::HostFolder::Tables] = (root / "tables").string();
    Logger::instance().setLineObserver([this](const Logger::Line& line) {
      if (line.category != "FiscalPrinter") return;
      // The observer adds lines while a test may read them through logged(), so both take the same
      // mutex.
      std::lock_guard<std::mutex> guard(linesMutex);
      lines.push_back(line);
    });
  }
  void TearDown() override {
    // The observer holds this, so it is removed before the device is closed and the fixture goes
    // away; the folders go last, once the device no longer uses them.
    Logger::instance().setLineObserver({});
    stop();
    fs::remove_all(root);
  }

  void start(int modelNumber = 57) {
    const FiscalPrinterDescription row = describeModel(modelNumber);
    startWith(modelNumber, row.parameters, row.pattern);
  }
  // A call makes a new device on the same simulated register, so nothing held in the driver object
  // carries over: what a second start knows came from the folders or from the register.
  void startWith(int modelNumber, const KKTParameter* table, const unsigned char* form) {
    stop();
    device = std::make_unique<Quen50FiscalPrinter>(nullptr, Settings(), MarkingTable());
    auto port = std::make_unique<P5Sim::SimPort>(reg, true);
    port->open();
    // Timings are set before init, because init already talks to the register and would otherwise
    // wait at the default pace.
    device->transport()->setTimings(Quen50Timings::scaled(50));
    device->init(modelNumber, port.release(), table, form);
  }
  void stop() {
    if (device) device->close();
    device.reset();
  }
  template <class Change>
  void publish(Change&& change) {
    // Edits add up: fields set by an earlier publish stay until they are changed again.
    model.with([&](P5Sim::RegisterState& state) { change(state.settingsPattern); });
  }
  void publishWithIdentifier(const std::string& text) {
    publish([&](P5Sim::SettingsPattern& pattern) {
      pattern.text = text;
      // These two bytes name the cache file 0AFF, the default of cacheFile and cached.
      pattern.identifier = P5Sim::Bytes{0x0A, 0xFF};
    });
  }
  // The list runs on over restarts, so an unchanged size means that a start downloaded nothing.
  std::vector<uint32_t> offsets() const { return model.state().settingsPattern.offsetsAsked; }
  size_t sent(const std::string& code) const {
    const auto codes = layer.codes(kPatternFiscalChannel);
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
  }
  std::vector<std::wstring> logged() {
    std::lock_guard<std::mutex> guard(linesMutex);
    return infoAndWarnLines(lines);
  }
  fs::path cacheFile(const std::string& name = "0AFF") const { return root / "cache" / "scripts" / name; }
  std::string cached(const std::string& name = "0AFF") const {
    std::ifstream file(cacheFile(name), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  std::string gui() const {
    const unsigned char* text = device->getGuiParameters();
    return text ? reinterpret_cast<const char*>(text) : "";
  }

  Utils::Testing::FakeHostPlatformScope platform;
  fs::path root;
  P5Sim::Register reg;
  P5Sim::RegisterModel model;
  P5Sim::CommandLayer layer{reg};
  std::unique_ptr<Quen50FiscalPrinter> device;
  std::mutex linesMutex;
  std::vector<Logger::Line> lines;
};

TEST_F(PatternLoading, DownloadsInPartsCachesByTheIdentifierAndTakesTheCacheNextTime) {
  // Each part is whatever the register sends; the offset always steps 1024.
  std::string text(kPattern);
  // 2500 bytes make parts of 1024, 1024 and 452; the request at 3072 gets the empty part that ends
  // the text. Trailing spaces leave the JSON valid.
  text += std::string(2500 - text.size(), ' ');
  publishWithIdentifier(text);
  start();
  EXPECT_EQ(offsets(), (std::vector<uint32_t>{0, 1024, 2048, 3072}));
  EXPECT_EQ(device->patternParameters().settingsCount(), 2u);
  EXPECT_EQ(cached(), text);
  EXPECT_TRUE(contains(logged(), L"JSON шаблона сохранен в кеш: 0AFF"));

  start();
  EXPECT_EQ(offsets().size(), 4u) << "no download when the cache holds the pattern";
  EXPECT_EQ(device->patternParameters().settingsCount(), 2u);
  EXPECT_TRUE(contains(logged(), L"JSON шаблона загружен из кеша: 0AFF"));
}

TEST_F(PatternLoading, AShortPartStillStepsTheOffsetBy1024) {
  // Nine bytes of JSON and 691 spaces make 700: the next request is still at 1024, not at 700.
  const std::string text = std::string(R"({"id": 1})") + std::string(691, ' ');
  publishWithIdentifier(text);
  start();
  EXPECT_EQ(offsets(), (std::vector<uint32_t>{0, 1024}));
  EXPECT_EQ(cached().size(), 700u);
  EXPECT_EQ(device->patternParameters().getId(), 1u);
}

TEST_F(PatternLoading, WithoutIdentifierNothingIsCached) {
  struct Case {
    const char* name;
    bool shortAnswer;
  };
  for (const Case& c : {Case{"refused", false}, Case{"one field", true}}) {
    publish([&](P5Sim::SettingsPattern& pattern) { pattern.text = kPattern; });
    // One field fails the check for two, so the identifier stays empty as it does after a refusal.
    if (c.shortAnswer) layer.answer(kPatternFiscalChannel, "Q1", {P5Sim::bytesOf("1")});
    start();
    EXPECT_EQ(device->patternParameters().settingsCount(), 2u) << c.name;
    EXPECT_FALSE(fs::exists(root / "cache" / "scripts") && !fs::is_empty(root / "cache" / "scripts")) << c.name;
  }
}

TEST_F(PatternLoading, AFailedDownloadLeavesThePatternAndTheCacheAlone) {
  struct Case {
    uint16_t refusal;
    const wchar_t* line;
  };
  const Case kCases[] = {{kScriptsFaultCode, L"Загруженные шаблоны повреждены или отсутствуют"},
                         {P5Sim::ResultCode::kNotSupported, L"Не поддерживается в данной версии"}};
  for (const auto& c : kCases) {
    // The added 2000 spaces push the text past 1024 bytes, so the refusal comes after a first part
    // that holds the whole JSON. That part is dropped: loading waits until the text has ended.
    publishWithIdentifier(std::string(kPattern) + std::string(2000, ' '));
    publish([&](P5Sim::SettingsPattern& pattern) {
      pattern.refuseAtOffset = 1024;
      pattern.partRefusal = c.refusal;
    });
    start();
    EXPECT_EQ(device->patternParameters().settingsCount(), 0u);
    EXPECT_FALSE(fs::exists(cacheFile()));
    EXPECT_TRUE(contains(logged(), c.line)) << c.refusal;
  }
}

TEST_F(PatternLoading, AnEndWithoutAnyFieldEndsTheText) {
  publishWithIdentifier(kPattern);
  publish([](P5Sim::SettingsPattern& pattern) { pattern.partWithoutField = true; });
  start();
  EXPECT_EQ(offsets(), (std::vector<uint32_t>{0, 1024}));
  EXPECT_EQ(device->patternParameters().settingsCount(), 2u);
}

// A register that never sends the empty part used to keep the driver
// asking, and its buffer growing, for ever.
TEST_F(PatternLoading, ARegisterThatNeverEndsItsTextIsStoppedAtTheBound) {
  publishWithIdentifier(kPattern);
  publish([](P5Sim::SettingsPattern& pattern) { pattern.neverEnds = true; });
  start();
  // With a bound of N times 1024 the driver asks at 0 up to N * 1024, which is N + 1 requests, and
  // throws on the last.
  EXPECT_LE(offsets().size(), Quen50FiscalPrinter::kMaxPatternBytes / 1024 + 1);
  EXPECT_EQ(device->patternParameters().settingsCount(), 0u);
  EXPECT_FALSE(fs::exists(cacheFile()));
  EXPECT_TRUE(contains(logged(), L"Загруженные шаблоны повреждены или отсутствуют"));
}

// A damaged cache file used to leave the register without its pattern for
// good: no download, and the file never replaced.
TEST_F(PatternLoading, ADamagedCacheIsDownloadedAgainAndReplaced) {
  publishWithIdentifier(kPattern);
  fs::create_directories(cacheFile().parent_path());
  std::ofstream(cacheFile(), std::ios::binary) << R"({"settings": [)";
  start();
  EXPECT_EQ(offsets(), (std::vector<uint32_t>{0, 1024}));
  EXPECT_EQ(device->patternParameters().settingsCount(), 2u);
  EXPECT_EQ(cached(), kPattern);
}

TEST_F(PatternLoading, DevelopmentFirmwareReadsTheHomeFileWhenThereIsOne) {
  publishWithIdentifier(kPattern);
  publish([](P5Sim::SettingsPattern& pattern) { pattern.developmentFlag = "1"; });
  start();
  EXPECT_EQ(sent("Q1"), 1u) << "without the file the normal way runs";
  EXPECT_EQ(offsets().size(), 2u);

  std::ofstream(root / "home" / "default_pattern.json") << R"({"id": 42})";
  start();
  // Both counters keep the first start's values: the file of the home folder ends the load before
  // the identifier is asked for.
  EXPECT_EQ(sent("Q1"), 1u);
  EXPECT_EQ(offsets().size(), 2u);
  EXPECT_EQ(device->patternParameters().getId(), 42u);
  const std::wstring path = (root / "home" / "default_pattern.json").wstring();
  EXPECT_TRUE(contains(logged(), L"В devel версии загрузку шаблонов выполняем из файла " + path));
}

TEST_F(PatternLoading, TheFirmwareQuestionDecidesStartUp) {
  publishWithIdentifier(kPattern);
  publish([](P5Sim::SettingsPattern& pattern) { pattern.shortFirmwareAnswer = true; });
  std::ofstream(root / "home" / "default_pattern.json") << R"({"id": 42})";
  start();
  // Id 3 is from the register's text; 42 would mean that the home file had been taken.
  EXPECT_EQ(device->patternParameters().getId(), 3u) << "a short answer is release firmware";

  layer.refuse(kPatternFiscalChannel, "24", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  // The firmware question stands outside any try in doGetPatternParameters, so a refusal leaves
  // init as an exception instead of skipping the pattern.
  EXPECT_THROW(start(), Utils::Exception);
}

TEST_F(PatternLoading, TheMapPrefersTheModelAndKeepsWhatItMade) {
  publishWithIdentifier(kPattern);
  start(48);
  const KKTParameter* table = describeModel(48).parameters;
  const KKTParameter* brightness = device->getParameter(8);
  ASSERT_NE(brightness, nullptr);
  EXPECT_GE(brightness, table) << "setting 8 is the model's own record";
  // The address settles it: a descriptor made from the pattern would read user:41.
  EXPECT_STREQ(brightness->address, "0:41:65:97:0");
  const KKTParameter* level = device->getParameter(700);
  ASSERT_NE(level, nullptr);
  EXPECT_STREQ(level->address, "user:40");
  EXPECT_STREQ(level->name, L"Уровень");
  EXPECT_EQ(level->maxValue, 9);
  EXPECT_EQ(device->getParameter(12345), nullptr);
  // The second lookup shows that the first one left no entry for the unknown number.
  EXPECT_EQ(device->getParameter(12345), nullptr);
  const KKTParameter* hiddenOne = device->getParameter(20000);
  ASSERT_NE(hiddenOne, nullptr);
  EXPECT_TRUE(hiddenOne->hidden);
  EXPECT_STREQ(hiddenOne->name, L"");

  device->mergeParameters();
  // A number already in the map is skipped, so pointers handed out earlier still point to the same
  // descriptor.
  EXPECT_EQ(device->getParameter(700), level) << "a second merge keeps the first one's descriptors";
  EXPECT_EQ(device->getParameters(), table);

  char* registers = device->getGuiPatternQueries();
  ASSERT_NE(registers, nullptr);
  EXPECT_STREQ(registers, R"j([{"name":"Счетчик","number":5,"type":"int"}])j");
  std::free(registers);
}

TEST_F(PatternLoading, TheFormShowsThePatternOrStaysTheModelsOwn) {
  start(57);
  const char* own = reinterpret_cast<const char*>(describeModel(57).pattern);
  // Nothing is published yet, so merging changes no byte of the form.
  EXPECT_EQ(gui(), own);
  char* registers = device->getGuiPatternQueries();
  EXPECT_STREQ(registers, "[]");
  std::free(registers);

  publishWithIdentifier(kPattern);
  start(57);
  const std::string merged = gui();
  EXPECT_NE(
      merged.find(
          R"j({"fromPattern":true,"is_cliche":false,"max":9,"min":1,"name":"Уровень","number":700,"type":"int"}],"section":"3 Оплаты"})j"),
      std::string::npos);
  // The register's own settings ("user:") leave the form; cliché lines stay.
  EXPECT_EQ(merged.find("\"number\":46,"), std::string::npos);
  EXPECT_NE(merged.find("\"number\":184,"), std::string::npos);
  // Setting 8 is the model's: its pattern object replaces the form's one.
  EXPECT_NE(merged.find(R"j({"fromPattern":true,"is_cliche":false,"name":"Яркость","number":8,"type":"int"})j"),
            std::string::npos);
}

TEST_F(PatternLoading, ATableEndingAtOnceLeavesOnlyPatternDescriptors) {
  // The first record's negative number ends the table. It is static because the device keeps the
  // pointer, which the last check compares.
  static const KKTParameter kEmpty[] = {{-1}};
  publishWithIdentifier(kPattern);
  startWith(57, kEmpty, nullptr);
  ASSERT_NE(device->getParameter(8), nullptr);
  // Setting 8 has no rival record now and takes the pattern's address 41.
  EXPECT_STREQ(device->getParameter(8)->address, "user:41");
  EXPECT_EQ(device->getGuiParameters(), nullptr) << "no form of the model, nothing to merge into";
  // A start without tables keeps the ones given before.
  device->init(57, device->transport()->port(), nullptr, nullptr);
  EXPECT_EQ(device->getParameters(), kEmpty);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
