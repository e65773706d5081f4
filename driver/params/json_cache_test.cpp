/*
 * Checks the key-value file store on a real temporary folder: the values its calls return, the
 * text left on disk and the lines sent to the log. The fixture points VKD10_HOME at a folder of
 * its own, installs a Linux host platform and records logger lines through an observer; the tests
 * then call getCacheField and setCacheField and compare the results through fileText, parseFile
 * and count. The variable, the platform and the observer belong to the whole process, so TearDown
 * has to undo them before the next test. Log texts are compared literally, so rewording a message
 * in the store fails tests here.
 */
#include "driver/params/json_cache.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "driver/logging/logger.h"
#include "driver/params/json_reader.h"
#include "driver/platform/fake_host_platform.h"
#include "driver/platform/host_platform.h"
#include "driver/utils/encodings.h"

namespace Plix10::Utils {
namespace {

namespace fs = std::filesystem;

// Returns a reference to one static path, so SetUp can assign it and free functions such as
// inCacheFolder can read it without the fixture.
fs::path& cacheFolder() {
  static fs::path folder;
  return folder;
}

std::wstring inCacheFolder(const std::wstring& name) { return (cacheFolder() / fs::path(name)).wstring(); }

// Every test starts from a driver home that does not exist yet, as on a new
// installation, and finds the cache where the Linux host platform puts it.
class JsonCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("PLIX_TEST_TMP");
    // PLIX_TEST_TMP overrides the system's temporary folder. The process id and the test name keep
    // test programs running side by side, and tests within one program, out of each other's files.
    home_ = fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
            ("json_cache_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a run that ended before TearDown may have left a folder of the
    // same name.
    fs::remove_all(home_);
    const char* previous = std::getenv("VKD10_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. The optional tells a
    // variable that was unset from one that was set to empty text, and TearDown restores either
    // state.
    previousHome_ = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("VKD10_HOME", home_.c_str(), 1);
    setHostPlatform(std::make_shared<LinuxHostPlatform>());
    cacheFolder() = home_ / "cache";
    // The observer captures this fixture, so it must not outlive it; lines_ is touched under
    // mutex_ here because a logger line may come from another thread.
    Logger::instance().setLineObserver([this](const Logger::Line& line) {
      std::lock_guard<std::mutex> guard(mutex_);
      lines_.push_back(line);
    });
  }
  void TearDown() override {
    // Removed first, so nothing logged during the rest of the teardown reaches a fixture that is
    // about to be destroyed.
    Logger::instance().setLineObserver({});
    if (previousHome_)
      ::setenv("VKD10_HOME", previousHome_->c_str(), 1);
    else
      ::unsetenv("VKD10_HOME");
    setHostPlatform(nullptr);
    fs::remove_all(home_);
  }

  // A file that cannot be opened gives empty text, the same as an empty file, so a comparison with
  // non-empty text also proves that the file exists.
  std::string fileText(const std::wstring& name) {
    std::ifstream file(cacheFolder() / fs::path(name), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // A file left by an earlier run, in a cache folder that exists.
  void writeFile(const std::wstring& name, const std::string& text) {
    fs::create_directories(cacheFolder());
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the store opens the file.
    std::ofstream(cacheFolder() / fs::path(name), std::ios::binary) << text;
  }
  // Counts exact matches of level, whole message and category since SetUp; the lines are not
  // cleared between the steps of a test, so the expected numbers add up.
  int count(Logger::Level level, const std::wstring& message) {
    std::lock_guard<std::mutex> guard(mutex_);
    int n = 0;
    for (const auto& line : lines_)
      if (line.level == level && line.message == message && line.category == "FiscalPrinter") ++n;
    return n;
  }
  Json::Value parseFile(const std::wstring& name) {
    Json::Value root;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value; after a failure the caller gets whatever was parsed.
    EXPECT_TRUE(JsonUtils::parseJson(fileText(name), root));
    return root;
  }

  fs::path home_;
  std::optional<std::string> previousHome_;
  std::mutex mutex_;
  std::vector<Logger::Line> lines_;
};

TEST_F(JsonCacheTest, MissingFileReadsAsNull) {
  EXPECT_TRUE(getCacheField(L"cache.json", "a").isNull());
  EXPECT_EQ(count(Logger::Error, L"Ошибка при чтении кеша: файл не найден!"), 1);
  EXPECT_EQ(count(Logger::Info, L"Чтение кеша: [" + inCacheFolder(L"cache.json") + L"]"), 1);
}

// A host that cannot name its cache folder: nothing is written, least of all
// beside whatever the process runs in.
TEST_F(JsonCacheTest, UnknownCacheFolderWritesNothing) {
  Testing::FakeHostPlatformScope platform;  // every folder empty
  // An empty folder joined with a file name gives a relative path, which resolves against the
  // current directory, so a stray cache or lock file would turn up here.
  const fs::path here = fs::current_path();
  setCacheField(L"unnamed.json", "a", Json::Value(1));
  EXPECT_TRUE(getCacheField(L"unnamed.json", "a").isNull());
  EXPECT_FALSE(fs::exists(here / "unnamed.json"));
  EXPECT_FALSE(fs::exists(here / "unnamed.json.lock"));
  EXPECT_EQ(count(Logger::Error, L"Ошибка при записи кеша: папка кеша неизвестна"), 1);
}

TEST_F(JsonCacheTest, FirstWriteInANewHomeMakesTheCacheFolderForTheOwnerOnly) {
  // Guards the premise: if the home already existed, the mode checked below might not come from
  // the store's own folder creation.
  ASSERT_FALSE(fs::exists(home_));
  EXPECT_TRUE(getCacheField(L"cache.json", "electronicReceiptsCount").isNull());
  setCacheField(L"cache.json", "electronicReceiptsCount", Json::Value(3));
  EXPECT_EQ(count(Logger::Info, L"Файл кеша успешно записан ..."), 1);
  EXPECT_EQ(count(Logger::Error, L"Не удалось призвести запись в файл кеша ..."), 0);
  struct stat status {};
  ASSERT_EQ(::stat(cacheFolder().c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // The mask drops the file type bits, leaving only the permissions to compare with 0700.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_EQ(getCacheField(L"cache.json", "electronicReceiptsCount").asInt(), 3);
}

TEST_F(JsonCacheTest, WriteCreatesKeepsAndReplaces) {
  setCacheField(L"cache.json", "additionalHeader", Json::Value("Чек"));
  EXPECT_EQ(count(Logger::Info, L"Файл кеша [" + inCacheFolder(L"cache.json") + L"] будет создан ..."), 1);
  EXPECT_EQ(count(Logger::Info, L"Файл кеша успешно записан ..."), 1);
  EXPECT_EQ(fileText(L"cache.json"), "{\n\t\"additionalHeader\" : \"Чек\"\n}\n");
  EXPECT_EQ(count(Logger::Info, L"Записанный JSON: {\n\t\"additionalHeader\" : \"Чек\"\n}\n"), 1);
  EXPECT_EQ(getCacheField(L"cache.json", "additionalHeader").asString(), "Чек");

  setCacheField(L"cache.json", "lastFiscalDocumentNumber", Json::Value(42));
  setCacheField(L"cache.json", "additionalHeader", Json::Value(false));
  // Three writes have run, but the first found no file, so only the second and third log an
  // earlier content.
  EXPECT_EQ(count(Logger::Info, L"Файл кеша (до изменения):"), 2);
  const Json::Value root = parseFile(L"cache.json");
  // Two members after three writes: the second write to additionalHeader replaced the text with
  // false, and the number stored in between survived it.
  EXPECT_EQ(root.size(), 2u);
  EXPECT_EQ(root["lastFiscalDocumentNumber"].asInt(), 42);
  EXPECT_FALSE(root["additionalHeader"].asBool());
  EXPECT_FALSE(fs::exists(cacheFolder() / "cache.json.tmp"));
}

TEST_F(JsonCacheTest, MissingKeyIsNullAndLogged) {
  setCacheField(L"cache.json", "a", Json::Value(1));
  EXPECT_TRUE(getCacheField(L"cache.json", "b").isNull());
  EXPECT_EQ(count(Logger::Info, L"Содержимое файла кеша:"), 1);
  EXPECT_EQ(count(Logger::Info, L"{\n\t\"a\" : 1\n}\n"), 1);
  EXPECT_EQ(count(Logger::Info, L"b = null\n"), 1);
}

TEST_F(JsonCacheTest, ObjectCutShortKeepsWhatWasRead) {
  // The text stops after the comma, where the parser wants another member name; by then "a" is
  // already in the object, and the read below still returns its 1.
  writeFile(L"cache.json", "{\"a\": 1, ");
  EXPECT_EQ(getCacheField(L"cache.json", "a").asInt(), 1);
  // Matched by prefix, since the messages differ after it and only their number is checked. The
  // count is taken before the write below can add lines.
  int readErrors = 0;
  for (const auto& line : lines_)
    if (line.level == Logger::Error && line.message.rfind(L"Ошибка при чтении кеша: ", 0) == 0) ++readErrors;
  EXPECT_EQ(readErrors, 3);

  setCacheField(L"cache.json", "b", Json::Value(2));
  EXPECT_EQ(count(Logger::Error, L"Файл кеша (до изменения) имеет некорректное содержимое (нарушен формат JSON)"), 1);
  EXPECT_EQ(count(Logger::Info, L"Перезапишем файл кеша ..."), 1);
  const Json::Value root = parseFile(L"cache.json");
  // The write merged into the part that could be parsed, so "a" outlives the damaged file.
  EXPECT_EQ(root["a"].asInt(), 1);
  EXPECT_EQ(root["b"].asInt(), 2);
}

TEST_F(JsonCacheTest, TextThatIsNoJsonIsRewritten) {
  writeFile(L"cache.json", "garbage");
  setCacheField(L"cache.json", "k", Json::Value("v"));
  EXPECT_EQ(fileText(L"cache.json"), "{\n\t\"k\" : \"v\"\n}\n");
}

TEST_F(JsonCacheTest, TopLevelThatIsNoObjectIsTreatedAsBroken) {
  // Nesting deeper than the reader takes counts as broken too, and must not throw.
  const std::string deep(100000, '[');
  // The first three texts are valid JSON without members; the last two go far past kMaxJsonDepth,
  // once at the root and once inside an object's member.
  for (const std::string& text :
       {std::string("[1, 2]"), std::string("42"), std::string("\"text\""), deep, "{\"k\": " + deep}) {
    SCOPED_TRACE(text.substr(0, 20));
    writeFile(L"cache.json", text);
    Json::Value value;
    EXPECT_NO_THROW(value = getCacheField(L"cache.json", "k"));
    EXPECT_TRUE(value.isNull());
    EXPECT_NO_THROW(setCacheField(L"cache.json", "k", Json::Value(7)));
    // Nothing of the earlier text is carried over, not even the "k" of the last case, because a
    // text nested too deep gives a null root.
    EXPECT_EQ(fileText(L"cache.json"), "{\n\t\"k\" : 7\n}\n");
  }
  // One line for each of the five texts, as the log is gathered across the whole loop.
  EXPECT_EQ(count(Logger::Error, L"Файл кеша (до изменения) имеет некорректное содержимое (нарушен формат JSON)"), 5);
}

TEST_F(JsonCacheTest, FailedWriteKeepsTheOldFile) {
  setCacheField(L"cache.json", "a", Json::Value(1));
  const std::string before = fileText(L"cache.json");
  // The temporary file cannot be created: a folder stands in its place.
  fs::create_directory(cacheFolder() / "cache.json.tmp");
  // Opening a folder for writing fails even for root, whom permission bits would not stop, so the
  // failure does not depend on who runs the test.
  setCacheField(L"cache.json", "b", Json::Value(2));
  // One call logs the open failure three times and gives up once, so three attempts end in a
  // single final error.
  EXPECT_EQ(count(Logger::Info, L"Ошибка создания/открытия файла кеша (std::ofstream) ..."), 3);
  EXPECT_EQ(count(Logger::Error, L"Ошибка при записи кеша: std::exception"), 3);
  EXPECT_EQ(count(Logger::Error, L"Не удалось призвести запись в файл кеша ..."), 1);
  EXPECT_EQ(fileText(L"cache.json"), before);
}

// Four children and the parent update one file together. An update based on a stale copy would
// drop another process's key, which the final count reveals.
TEST_F(JsonCacheTest, ProcessesWritingAtOnceLoseNoKey) {
  constexpr int kProcesses = 4;
  constexpr int kKeysEach = 15;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child has its own copy of the fixture, so lines recorded there would reach nobody. It
      // leaves through _exit, which skips TearDown; otherwise it would delete the folder the
      // others still use.
      Logger::instance().setLineObserver({});
      for (int k = 0; k < kKeysEach; ++k)
        setCacheField(L"shared.json", "p" + std::to_string(p) + "k" + std::to_string(k), Json::Value(k));
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (int k = 0; k < kKeysEach; ++k) setCacheField(L"shared.json", "parent" + std::to_string(k), Json::Value(k));
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const Json::Value root = parseFile(L"shared.json");
  // (4 + 1) * 15 = 75 different keys, so a single lost update makes the size smaller.
  EXPECT_EQ(root.size(), static_cast<unsigned>((kProcesses + 1) * kKeysEach));
  for (int p = 0; p < kProcesses; ++p)
    for (int k = 0; k < kKeysEach; ++k) EXPECT_EQ(root["p" + std::to_string(p) + "k" + std::to_string(k)].asInt(), k);
}

}  // namespace
}  // namespace Plix10::Utils
