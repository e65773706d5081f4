// The folders, identity and properties of the Java host platform, through
// the driver's own queries, with the application's helpers as doubles.
#include "driver/platform/java_host_platform.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "driver/logging/log_capture_test_util.h"
#include "driver/logging/system_info_log.h"
#include "driver/platform/fake_host_platform.h"
#include "driver/platform/java_bridge.h"
#include "driver/platform/os_files.h"
#include "driver/platform/os_path.h"
#include "driver/platform/os_utils.h"
#include "driver/platform/system_info.h"
#include "tests/jvm/jvm_test_support.h"

namespace Plix10::Utils {
namespace {

namespace Jvm = Plix10::Testing::Jvm;
namespace Script = Plix10::Testing::Jvm::Script;
// Path lives in Plix10::Utils.

// A context of the given class stored for the test; the folder caches
// start empty (a new platform generation).
class WithContext : public Plix10::Testing::OnJvm {
 protected:
  // Only the pointer is kept, so the name must outlive the fixture; the derived fixtures pass
  // string literals.
  explicit WithContext(const char* contextClass) : contextClass_(contextClass) {}
  void SetUp() override {
    // The base goes first, since making the context object below needs the machine.
    OnJvm::SetUp();
    setHostPlatform(nullptr);
    Jvm::LocalFrame frame;
    // Drops the context an earlier test may have left before the new one is stored.
    Android::setAndroidContext(nullptr);
    // The new object is a local reference that ends with the frame, so the tests rely on the
    // driver holding a reference of its own.
    Android::setAndroidContext(Jvm::newObject(contextClass_));
  }
  void TearDown() override {
    // The reverse of SetUp: the platform is reset while the base's set-up still stands.
    setHostPlatform(nullptr);
    OnJvm::TearDown();
  }

 private:
  const char* contextClass_;
};

class JavaHost : public WithContext {
 protected:
  JavaHost() : WithContext("android/content/Context") {}
};

TEST_F(JavaHost, BeforeTheContextEverythingIsEmptyAndJavaIsNotAsked) {
  // Takes back the context SetUp stored. The answers prepared next would make a query non-empty if
  // it reached Java in spite of that.
  Android::setAndroidContext(nullptr);
  Script::answer("PathHelpers.homeDirectory", "/data/home");
  Script::answer("AppHelpers.getAppID", "ru.app");
  EXPECT_FALSE(hostPlatform()->ready());
  EXPECT_TRUE(OSUtils::homeDirectory().empty());
  EXPECT_TRUE(OSUtils::configFile().empty());
  EXPECT_TRUE(OSUtils::picturesDirectory(L"").empty());
  EXPECT_TRUE(OSUtils::listFiles(Path(std::string("/d")), L"*").empty());
  EXPECT_TRUE(OSUtils::defaultLibraryPath().empty());
  EXPECT_TRUE(OSUtils::getAppInfo().id.empty());
  for (const char* key : {"PathHelpers.homeDirectory", "PathHelpers.configFile", "PathHelpers.picturesDirectory",
                          "PathHelpers.listFiles", "Context.getApplicationInfo", "AppHelpers.getAppID"})
    EXPECT_EQ(Script::calls(key), 0) << key;
}

TEST_F(JavaHost, EachFolderIsAskedOnceThenKept) {
  // One row for each cached folder. The lambdas turn the query's result into a Path and, as they
  // capture nothing, fit the plain function pointer.
  const struct {
    const char* method;
    Path (*query)();
    const char* answer;
  } folders[] = {
      {"homeDirectory", OSUtils::homeDirectory, "/data/home"},
      {"logsDirectory", [] { return Path(OSUtils::logDirectory()); }, "/data/logs"},
      {"configFile", [] { return Path(OSUtils::configFile()); }, "/data/plix10_log.properties"},
      {"cacheDirectory", OSUtils::cacheDirectory, "/data/cache"},
      {"updaterCacheDirectory", OSUtils::updaterCacheDirectory, "/data/cache/updater"},
      {"tablesDirectory", OSUtils::tablesDirectory, "/data/tables"},
  };
  for (const auto& folder : folders) {
    const std::string key = std::string("PathHelpers.") + folder.method;
    Script::answer(key, folder.answer);
    EXPECT_EQ(folder.query().text(), folder.answer) << key;
    // The script now answers differently, so the second query can give the old folder only from
    // the cache.
    Script::answer(key, "/elsewhere");
    EXPECT_EQ(folder.query().text(), folder.answer) << key;
    // Two queries, one call: the count shows the cache at work even apart from the texts.
    EXPECT_EQ(Script::calls(key), 1) << key;
    EXPECT_NE(Script::argument(key, 0, 0), "null") << key;  // the context goes along
  }
  // The log folder's own query and the cached one share the answer.
  EXPECT_EQ(OSUtils::cachedFolder(HostFolder::Logs).text(), "/data/logs");
  EXPECT_TRUE(OSUtils::scriptsPath().empty());
}

TEST_F(JavaHost, AnEmptyAnswerIsAskedAgainAndPathsAreSplit) {
  EXPECT_EQ(OSUtils::cacheFile(L"a.json").text(), "a.json");  // no answer prepared: null
  Script::answer("PathHelpers.cacheDirectory", "");
  // With no cache folder the file name stays alone, a relative path, and is not put under the
  // root.
  EXPECT_EQ(OSUtils::cacheFile(L"a.json").text(), "a.json");
  Script::answer("PathHelpers.cacheDirectory", "/");
  EXPECT_EQ(OSUtils::cacheDirectory().text(), "/");
  // One call each for the null, the empty text and "/": none of the three was kept, or the count
  // would be lower.
  EXPECT_EQ(Script::calls("PathHelpers.cacheDirectory"), 3);
  Script::answer("PathHelpers.cacheDirectory", "/data/app//files/");
  // The doubled slash and the one at the end leave no empty components behind.
  EXPECT_EQ(OSUtils::cacheDirectory().components(), (std::vector<std::string>{"data", "app", "files"}));
  EXPECT_EQ(OSUtils::cacheFile(L"a.json").text(), "/data/app/files/a.json");
  // Only one call more: this answer has components, so it was kept and served the file query too.
  EXPECT_EQ(Script::calls("PathHelpers.cacheDirectory"), 4);
}

TEST_F(JavaHost, AFailingHelperLeavesNothingPendingAndIsAskedAgain) {
  Script::fail("PathHelpers.homeDirectory", "нет");
  // The exception thrown by the helper turns into an empty path instead of reaching the caller.
  EXPECT_TRUE(OSUtils::homeDirectory().empty());
  // A pending exception would spoil the next JNI call made on this thread, whoever makes it.
  EXPECT_FALSE(env()->ExceptionCheck());
  // Clears the scripted failure. The same query must then succeed, which it could not if the empty
  // result had been kept.
  Script::reset();
  Script::answer("PathHelpers.homeDirectory", "/data/home");
  EXPECT_EQ(OSUtils::homeDirectory().text(), "/data/home");
}

TEST_F(JavaHost, PicturesAreAskedEveryTimeForOnePlainName) {
  Script::answer("PathHelpers.picturesDirectory", "/data/pictures/0001");
  EXPECT_EQ(OSUtils::picturesDirectory(L"0001").text(), "/data/pictures/0001");
  EXPECT_EQ(OSUtils::picturesDirectory(L"0001").text(), "/data/pictures/0001");
  // Calls and arguments are counted from 0: this is the second call, and its argument 1 is the
  // name, after the context.
  EXPECT_EQ(Script::argument("PathHelpers.picturesDirectory", 1, 1), "0001");
  (void)OSUtils::picturesDirectory(L"");
  EXPECT_EQ(Script::argument("PathHelpers.picturesDirectory", 2, 1), "");  // the pictures root
  EXPECT_EQ(Script::calls("PathHelpers.picturesDirectory"), 3);
  // A register's name that is no plain component never reaches Java.
  for (const wchar_t* name : {L"../etc", L"a/b", L"..", L"x\ny"}) EXPECT_TRUE(OSUtils::picturesDirectory(name).empty());
  // Still the three calls from above, so the empty results came from the check and not from Java.
  EXPECT_EQ(Script::calls("PathHelpers.picturesDirectory"), 3);
}

TEST_F(JavaHost, ListingsKeepTheApplicationsOrder) {
  // Given in reverse alphabetical order, so any sorting on the way would show.
  Script::answerTexts("PathHelpers.listFiles", {"b.bmp", "a.bmp"});
  const auto files = OSUtils::listFiles(Path(std::string("/data/pictures")), L"bmp");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].text(), "b.bmp");
  EXPECT_EQ(files[1].text(), "a.bmp");
  // The entries are bare names; a caller has to join them to the folder it asked about.
  EXPECT_FALSE(files[0].isAbsolute());
  EXPECT_EQ(Script::argument("PathHelpers.listFiles", 0, 1), "/data/pictures");
  EXPECT_EQ(Script::argument("PathHelpers.listFiles", 0, 2), "bmp");
  // An empty array, a null and an exception all end as an empty list.
  Script::answerTexts("PathHelpers.listFiles", {});
  EXPECT_TRUE(OSUtils::listFiles(Path(std::string("/d")), L"*").empty());
  Script::answerNull("PathHelpers.listFiles");
  EXPECT_TRUE(OSUtils::listFiles(Path(std::string("/d")), L"*").empty());
  Script::fail("PathHelpers.listFiles", "нет");
  EXPECT_TRUE(OSUtils::listFiles(Path(std::string("/d")), L"*").empty());
  // Four queries, four calls: listings are not kept.
  EXPECT_EQ(Script::calls("PathHelpers.listFiles"), 4);
}

TEST_F(JavaHost, IdentityComesFromAppHelpers) {
  Script::answer("AppHelpers.getAppID", "ru.quen.kassa");
  Script::answer("AppHelpers.getAppVersion", "3.1");
  Script::answer("AppHelpers.getAppName", "Касса \xF0\x9F\x98\x80");
  OSUtils::AppInfo info = OSUtils::getAppInfo();
  EXPECT_EQ(info.id, "ru.quen.kassa");
  EXPECT_EQ(info.version, "3.1");
  // Four bytes for the last character, as in standard UTF-8. JNI's modified form would give two
  // groups of three and fail here.
  EXPECT_EQ(info.name, "Касса \xF0\x9F\x98\x80");
  // No answer is scripted for this field, so it has to be filled from somewhere other than the
  // script.
  EXPECT_FALSE(info.exe.empty());
  // One failing method leaves its own field empty only.
  Script::fail("AppHelpers.getAppVersion", "нет");
  info = OSUtils::getAppInfo();
  EXPECT_EQ(info.id, "ru.quen.kassa");
  EXPECT_EQ(info.version, "");
  EXPECT_EQ(info.name, "Касса \xF0\x9F\x98\x80");
}

TEST_F(JavaHost, LibraryFolderIsTheNativeLibraryDirAskedEveryTime) {
  Jvm::LocalFrame frame;
  jclass infoClass = env()->FindClass("android/content/pm/ApplicationInfo");
  // The double takes the library folder in its constructor, so the driver has a value to read from
  // the object.
  jobject info = env()->NewObject(infoClass, env()->GetMethodID(infoClass, "<init>", "(Ljava/lang/String;)V"),
                                  Jvm::text("/data/app/ru.quen/lib/arm64"));
  Script::answerObject("Context.getApplicationInfo", info);
  EXPECT_EQ(OSUtils::defaultLibraryPath().text(), "/data/app/ru.quen/lib/arm64");
  EXPECT_EQ(Java::nativeLibraryPath(), L"/data/app/ru.quen/lib/arm64");
  // One call from each of the two queries above: both go to the context, and neither keeps the
  // answer for the other.
  EXPECT_EQ(Script::calls("Context.getApplicationInfo"), 2);
  Script::answerNull("Context.getApplicationInfo");
  // The earlier folder must not come back once the context has no information to give.
  EXPECT_TRUE(OSUtils::defaultLibraryPath().empty());
  Script::fail("Context.getApplicationInfo", "нет");
  EXPECT_TRUE(OSUtils::defaultLibraryPath().empty());
}

TEST_F(JavaHost, FoldersNeverCrossPlatformsAndAnInstalledOneWins) {
  const char* saved = std::getenv("VKD10_HOME");
  // Copied before setenv(), which may invalidate the pointer getenv() returned.
  const std::string savedHome = saved ? saved : "";
  // Set while the Java platform is active, so the next query also shows that this platform does
  // not look at the variable.
  setenv("VKD10_HOME", "/srv/linux-home", 1);
  Script::answer("PathHelpers.homeDirectory", "/data/home");
  EXPECT_EQ(OSUtils::homeDirectory().text(), "/data/home");
  // Without a machine the same query is answered from the environment variable, not from the
  // folder kept a moment ago.
  Java::setJavaVM(nullptr);  // the Linux library
  EXPECT_EQ(OSUtils::homeDirectory().text(), "/srv/linux-home");
  Java::setJavaVM(Jvm::machine());
  EXPECT_EQ(OSUtils::homeDirectory().text(), "/data/home");
  // One call before the switch and one after it: the change of platform dropped the kept folder,
  // so coming back asks again.
  EXPECT_EQ(Script::calls("PathHelpers.homeDirectory"), 2);
  {
    // The machine and the context are still in place, so the installed platform has to come before
    // them. The inner scope ends it before the variable is restored.
    Testing::FakeHostPlatformScope host;
    host.fake->folders[HostFolder::Home] = "/fake";
    EXPECT_EQ(OSUtils::homeDirectory().text(), "/fake");
  }
  // The environment belongs to the whole process. A variable that was not set has to be removed,
  // as an empty value would not be the same thing.
  if (saved) {
    setenv("VKD10_HOME", savedHome.c_str(), 1);
  } else {
    unsetenv("VKD10_HOME");
  }
}

TEST_F(JavaHost, PropertiesComeFromTheScriptedTool) {
  // The process number in the folder's name keeps test programs that run at the same time apart.
  const char* base = std::getenv("PLIX_TEST_TMP");
  const std::filesystem::path folder =
      std::filesystem::path(base ? base : "/tmp") / ("getprop_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path tool = folder / "getprop";
  // A shell script that prints a fixed value for each known property and nothing for the rest. The
  // unnamed stream closes at the end of the statement, so the file is complete before it is run.
  std::ofstream(tool) << "#!/bin/sh\n"
                         "case \"$1\" in\n"
                         "  ro.product.cpu.abilist) echo arm64-v8a,armeabi-v7a ;;\n"
                         "  ro.build.version.sdk) echo 33 ;;\n"
                         "  ro.product.manufacturer) echo Quen ;;\n"
                         "  ro.product.model) echo 'K 10' ;;\n"
                         "  ro.product.device) echo k10 ;;\n"
                         "  ro.product.board) echo msm8953 ;;\n"
                         "  ro.product.cpu.abi) echo arm64-v8a ;;\n"
                         "  ro.build.version.release) echo 13 ;;\n"
                         "esac\n";
  // The script needs the execute right before the driver can run it.
  chmod(tool.c_str(), 0700);
  javaHostPlatform()->setPropertyTool(tool.string());
  const OSUtils::OSInfo os = OSUtils::getOSInfo();
  EXPECT_EQ(os.type, "android");
  // Both ABI properties begin with arm64-v8a, and the architecture is the short form of it.
  EXPECT_EQ(os.arch, "arm64");
  // The version is the SDK number, 33; the release, 13, appears only in the log line below.
  EXPECT_EQ(os.version, "33");
  // Manufacturer and model joined by a slash; the space inside "K 10" must survive the reading.
  EXPECT_EQ(OSUtils::getDeviceInfo(), "Quen/K 10");
  EXPECT_EQ(Android::getProductDevice(), "k10");
  EXPECT_EQ(Android::getSystemProperty("ro.x;id"), "");  // refused, never run
  {
    // The inner scope ends the capture before the remaining checks.
    LogTest::LogCapture log;
    OSUtils::logSystemInfo("FiscalPrinter");
    const auto lines = log.lines();
    // The count is checked first, with an assertion that stops the test, because the lines below
    // index into the list.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].message, L"Версия ОС: 13 / sdk 33");
    EXPECT_EQ(lines[2].message, L"Устройство: Quen / K 10 (k10)");
    EXPECT_EQ(lines[3].message, L"Центральный процессор: msm8953 / arm64-v8a");
  }
  // Properties need no context.
  Android::setAndroidContext(nullptr);
  EXPECT_EQ(Android::getProductDevice(), "k10");
  // The tool's path outlives this test, so the default goes back before the script is deleted.
  javaHostPlatform()->setPropertyTool(JavaHostPlatform::kDefaultPropertyTool);
  std::filesystem::remove_all(folder);
}

TEST_F(JavaHost, ThousandsOfQueriesLeakNoLocalReference) {
  // Checked JNI warns (and fails the test) once a thread holds more local
  // references than its frame planned.
  Script::answerTexts("PathHelpers.listFiles", {"a.js", "b.js"});
  Script::answer("PathHelpers.picturesDirectory", "/data/pictures");
  Script::answer("AppHelpers.getAppID", "ru.quen.kassa");
  // Holds the references made on the test's own thread; the loop runs on another, with no frame of
  // its own to hide a leak.
  Jvm::LocalFrame frame;
  jclass infoClass = env()->FindClass("android/content/pm/ApplicationInfo");
  Script::answerObject("Context.getApplicationInfo",
                       env()->NewObject(infoClass, env()->GetMethodID(infoClass, "<init>", "(Ljava/lang/String;)V"),
                                        Jvm::text("/data/lib")));
  // A new thread starts with no local references, so even one left behind in each round soon
  // passes the planned number.
  std::thread([] {
    for (int i = 0; i < 2000; ++i) {
      (void)OSUtils::homeDirectory();  // no answer: asked every time
      (void)OSUtils::picturesDirectory(L"0001");
      (void)OSUtils::listFiles(Path(std::string("/s")), L"js");
      (void)OSUtils::getAppInfo();
      (void)OSUtils::defaultLibraryPath();
    }
    Jvm::detachCurrentThread();
  }).join();
  // Shows that each round did reach Java, so the loop did not pass merely by answering early.
  EXPECT_EQ(Script::calls("PathHelpers.homeDirectory"), 2000);
}

// Run with a class path that has none of the doubles: the context is a
// plain object.
class MissingClasses : public WithContext {
 protected:
  // This class is part of every Java runtime, so the context exists even where the Android doubles
  // do not.
  MissingClasses() : WithContext("java/lang/Object") {}
};

TEST_F(MissingClasses, HelpersThatAreMissingGiveEmptyAnswersAndAreLookedUpAgain) {
  // The platform counts as ready once it has a context, even when the helper classes cannot be
  // found.
  ASSERT_TRUE(hostPlatform()->ready());
  // The second round repeats the lookups after they have failed once, and must end the same way.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_TRUE(OSUtils::homeDirectory().empty());
    EXPECT_TRUE(OSUtils::picturesDirectory(L"0001").empty());
    EXPECT_TRUE(OSUtils::listFiles(Path(std::string("/d")), L"*").empty());
    EXPECT_TRUE(OSUtils::getAppInfo().id.empty());
    // A failed class lookup raises an exception too, and the queries must not leave it pending.
    EXPECT_FALSE(env()->ExceptionCheck());
  }
  // Not registered by the failures: the next load looks it up afresh.
  EXPECT_EQ(Java::ClassLoader::load("ru/quen/vkd10/plix/utils/PathHelpers", false), nullptr);
  EXPECT_NE(Java::getException().find(L"ru/quen/vkd10/plix/utils/PathHelpers"), std::wstring::npos);
  // A context without getApplicationInfo gives no library folder.
  EXPECT_TRUE(OSUtils::defaultLibraryPath().empty());
}

}  // namespace
}  // namespace Plix10::Utils
