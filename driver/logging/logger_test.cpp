/*
 * Drives the process-wide logger through configuration files on disk and checks the log files,
 * appenders, categories and observed lines that come out. The fixture points the environment at a
 * scratch folder and has the logger reconfigure itself, so a line travels from a logging call
 * through its category and appender into a file under that folder, which the test then reads back.
 * Threads linked to a log id are routed to copies of the categories and appenders whose names end
 * in "#" and the id. Because the logger, the categories, the appenders and the environment
 * variables outlive a single test, settings have to be made before reconfiguring, and hooks that
 * capture locals have to be removed before those locals go.
 */
#include "driver/logging/logger.h"

#include <ctime>
#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/logging/backend/appender.h"
#include "driver/logging/backend/category.h"
#include "driver/logging/backend/logcat_appender.h"
#include "driver/logging/log_test_util.h"
#include "driver/logging/thread_registry.h"
#include "driver/utils/encodings.h"
#include "driver/utils/threading/thread_names.h"

namespace Plix10 {
namespace {

using LogBackend::Appender;
using LogBackend::Category;
using LogTest::exists;
using LogTest::readFile;
using LogTest::sameBytes;
using LogTest::writeFile;
using Utils::Log::ScoppedThreadLinker;

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name goes into the folder name, so the tests of this fixture do not read
    // each other's log files.
    home = LogTest::scratchFolder(std::string("logger_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    setenv("VKD10_HOME", home.c_str(), 1);
    unsetenv("VKD10_LOG_CONFIG_FILE");
    logger().setHandleIdsProvider(nullptr);
    // Comes last because it picks up the two variables above and asks the handle provider for ids.
    // Run earlier, it would still work with the folder, file and handles of the test before.
    logger().reconfigure();
  }
  // Every line of every category, at every level, into one file.
  void useFileConfig(const std::string& file, const std::string& pattern) {
    // No category is named here, so all of them inherit DEBUG from the root and reach its single
    // appender.
    useConfig("log4cpp.rootCategory=DEBUG, f\nlog4cpp.appender.f=FileAppender\nlog4cpp.appender.f.fileName=" + file +
              "\nlog4cpp.appender.f.layout=PatternLayout\nlog4cpp.appender.f.layout.ConversionPattern=" + pattern +
              "\n");
  }
  // The line observer is not reset here, so a test that sets one has to remove it itself.
  void TearDown() override {
    logger().setHandleIdsProvider(nullptr);
    LogBackend::setLogCatSink(nullptr);
    unsetenv("VKD10_LOG_CONFIG_FILE");
  }

  static Logger& logger() { return Logger::instance(); }

  // A configuration of our own, read at once.
  void useConfig(const std::string& text) {
    configFile = home + "/custom.properties";
    writeFile(configFile, text);
    // The file must be complete before the logger is told to reconfigure, since the text is read
    // during that call.
    setenv("VKD10_LOG_CONFIG_FILE", configFile.c_str(), 1);
    logger().reconfigure();
  }

  std::string home;
  std::string configFile;
};

// A root that writes "<label>|<category>|<message>" lines into one file.
std::string labelConfig(const std::string& file) {
  // Both the root and FiscalPrinter list the appender f. A FiscalPrinter line still appears once,
  // because a named category does not pass its lines on to the root.
  return "log4cpp.rootCategory=INFO, f\n"
         "log4cpp.category.FiscalPrinter=INFO, f\n"
         "log4cpp.appender.f=FileAppender\n"
         "log4cpp.appender.f.fileName=" +
         file +
         "\n"
         "log4cpp.appender.f.layout=PatternLayout\n"
         "log4cpp.appender.f.layout.ConversionPattern=%L|%c|%m%n\n";
}

TEST_F(LoggerTest, MissingConfigurationIsWrittenWithTheDefaultText) {
  const std::string pattern = "%d{%Y.%m.%d %H:%M:%S.%l} %t %-5p [%c] %m%n";
  std::string expected =
      "log4cpp.rootCategory=ERROR, file, logcat\n"
      "log4cpp.category.FiscalPrinter=INFO, file, logcat\n"
      "log4cpp.category.Transport=INFO, file, logcat\n"
      "log4cpp.category.EthernetOverTransport=INFO, ofd, logcat\n"
      "log4cpp.category.DeviceDebug=INFO, device_debug, logcat\n"
      "log4cpp.category.1C=INFO, file1C, logcat\n"
      "\n"
      "log4cpp.appender.console=ConsoleAppender\n"
      "log4cpp.appender.console.layout=PatternLayout\n"
      "log4cpp.appender.console.layout.ConversionPattern=" +
      pattern +
      "\n"
      "\n"
      "log4cpp.appender.logcat=LogCatAppender\n"
      "log4cpp.appender.logcat.layout=PatternLayout\n"
      "log4cpp.appender.logcat.layout.ConversionPattern=%t %-5p [%c] %m%n\n";
  for (const char* name : {"file", "ofd", "device_debug", "file1C"}) {
    // File names do not follow from appender names: "file" writes plix10.log and "file1C" writes
    // plix1C.log, so the mapping is spelled out.
    const std::string file = std::string(name) == "file"     ? "plix10.log"
                             : std::string(name) == "ofd"    ? "ofd.log"
                             : std::string(name) == "file1C" ? "plix1C.log"
                                                             : "device_debug.log";
    const std::string prefix = std::string("log4cpp.appender.") + name;
    // Each of the four blocks is a blank line and five settings, in the order of the loop's list.
    // The comparison is byte for byte, so that order matters.
    expected += "\n" + prefix + "=DailyRollingFileAppender\n" + prefix + ".fileName=" + home + "/" + file + "\n" +
                prefix + ".maxDaysKeep=14\n" + prefix + ".layout=PatternLayout\n" + prefix +
                ".layout.ConversionPattern=" + pattern + "\n";
  }
  expected += "\n";
  EXPECT_TRUE(sameBytes(readFile(home + "/plix10_log.properties"), expected));
  EXPECT_TRUE(sameBytes(defaultConfig(), expected));
  // Counts the hand-built text itself: 7 lines of categories, 4 for console, 3 for logcat, 4 times
  // 6 for the rolling files and the closing blank line make 39.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 39);
  EXPECT_EQ(logger().configPath(), Utils::Encodings::to_wchar(home + "/plix10_log.properties", Utils::Encodings::Utf8));
  // A configuration time other than zero shows that the freshly written file was also read.
  EXPECT_NE(logger().configTime(), 0);
}

TEST_F(LoggerTest, DefaultConfigurationWritesTheDriverLineLayout) {
  std::vector<std::string> logcat;
  // The sink captures a local vector by reference. TearDown replaces it with null, before another
  // test could write into a vector that is gone.
  LogBackend::setLogCatSink([&](int, const char*, const char* text) { logcat.emplace_back(text); });
  logger().info("FiscalPrinter", L"Чек %d: %ls", 5, L"оплачен");
  logger().debug("FiscalPrinter", L"not at INFO");
  logger().info("EthernetOverTransport", L"to ofd");
  const std::string thread = Utils::Threading::currentThreadName();
  const std::string line = readFile(home + "/plix10.log");
  // The time differs from run to run, so only its shape is matched and the rest is captured for an
  // exact comparison. [\s\S] is used because a dot does not match the newline that ends the line.
  const std::regex layout("\\d{4}\\.\\d{2}\\.\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} ([\\s\\S]*)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(line, match, layout)) << line;
  EXPECT_TRUE(sameBytes(match[1].str(), thread + " INFO  [FiscalPrinter] Чек 5: оплачен\n"));
  EXPECT_NE(readFile(home + "/ofd.log").find(" INFO  [EthernetOverTransport] to ofd\n"), std::string::npos);
  // Two of the three calls arrive: both INFO lines, while the DEBUG line is below FiscalPrinter's
  // INFO level. EthernetOverTransport has logcat next to its own file, so it counts too.
  ASSERT_EQ(logcat.size(), 2u);
  EXPECT_TRUE(sameBytes(logcat[0], thread + " INFO  [FiscalPrinter] Чек 5: оплачен\n"));
}

TEST_F(LoggerTest, UnnamedCategoriesLogThroughTheRootAlsoAfterARereading) {
  // The default root level is ERROR and "Thread" has no entry of its own, so this INFO line is
  // dropped.
  logger().info("Thread", L"below the root's level");
  logger().error("Thread", L"first");
  // Reads the same file again while the "Thread" category already exists, to see that it still
  // reaches the root's appenders afterwards.
  logger().readConfig();
  logger().error("Thread", L"second");
  logger().error("FiscalPrinter", L"named");
  const std::string text = readFile(home + "/plix10.log");
  EXPECT_EQ(text.find("below"), std::string::npos);
  EXPECT_NE(text.find("ERROR [Thread] first\n"), std::string::npos);
  EXPECT_NE(text.find("ERROR [Thread] second\n"), std::string::npos);
  // A named category writes through its own appenders only: once.
  const size_t named = text.find("[FiscalPrinter] named");
  // An assertion rather than an expectation, because the search after it starts at named + 1,
  // which would wrap round to 0 if nothing had been found.
  ASSERT_NE(named, std::string::npos);
  EXPECT_EQ(text.find("[FiscalPrinter] named", named + 1), std::string::npos);
  EXPECT_FALSE(Category::getInstance("FiscalPrinter").getAdditivity());
  EXPECT_TRUE(Category::getInstance("Thread").getAdditivity());
}

TEST_F(LoggerTest, HandleLinesGoToTheHandlesCopiesAndFiles) {
  // Sets up the root copy "#7" and copies of the named categories below it. File appenders get the
  // id before the extension, which turns plix10.log into plix10-7.log.
  logger().initNamedObjectLogger(L"7");
  {
    // The link ties this thread to id 7 until the block ends. The line after the block therefore
    // goes to the shared file again.
    ScoppedThreadLinker link(L"7");
    logger().info("FiscalPrinter", L"for seven");
    // "Thread" is not named in the configuration, so its line gets to the handle's file through
    // the root copy and needs ERROR to pass.
    logger().error("Thread", L"unnamed for seven");
  }
  logger().info("FiscalPrinter", L"for nobody");
  const std::string own = readFile(home + "/plix10-7.log");
  const std::string shared = readFile(home + "/plix10.log");
  EXPECT_NE(own.find("INFO  [FiscalPrinter] for seven\n"), std::string::npos);
  EXPECT_NE(own.find("ERROR [Thread] unnamed for seven\n"), std::string::npos);
  EXPECT_EQ(own.find("for nobody"), std::string::npos);
  EXPECT_EQ(shared.find("seven"), std::string::npos);
  EXPECT_NE(shared.find("for nobody"), std::string::npos);

  Category* copy = Category::exists("FiscalPrinter#7");
  Category* root = Category::exists("#7");
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(copy->getParent(), root);
  // Without a parent, the root copy has nowhere to pass lines on to, which keeps the handle's
  // lines out of the shared file.
  EXPECT_EQ(root->getParent(), nullptr);
  EXPECT_FALSE(copy->getAdditivity());
  // Priorities are numbers where lower means more severe: 600 is INFO and 300 is ERROR. The copies
  // carry the levels that FiscalPrinter and the root have in the default configuration.
  EXPECT_EQ(copy->getPriority(), 600);
  EXPECT_EQ(root->getPriority(), 300);
  EXPECT_EQ(Category::exists("FiscalPrinter#7#7"), nullptr);  // copies are never copied
}

TEST_F(LoggerTest, SecondSetUpForALogIdChangesNothing) {
  logger().initNamedObjectLogger(L"7");
  // Keeps the appender pointers, not their names, so the comparison below also notices appenders
  // that were rebuilt under the same name.
  const std::vector<Appender*> first = Category::getInstance("FiscalPrinter#7").getAllAppenders();
  const size_t appenders = Appender::getAllAppenders().size();
  logger().initNamedObjectLogger(L"7");
  EXPECT_EQ(Category::getInstance("FiscalPrinter#7").getAllAppenders(), first);
  EXPECT_EQ(Appender::getAllAppenders().size(), appenders);
  // An empty id stands for no handle, so the number of appenders stays as it was.
  logger().initNamedObjectLogger(L"");
  EXPECT_EQ(Appender::getAllAppenders().size(), appenders);
}

TEST_F(LoggerTest, ReleasedCopiesCloseTheirFilesWhichStay) {
  const std::string file = home + "/labels.log";
  useConfig(labelConfig(file));
  // Links the thread for a single line only. The lines of R and RR can then alternate without one
  // id leaking into the next call.
  auto lineFor = [](const wchar_t* id, const wchar_t* text) {
    ScoppedThreadLinker link(id);
    logger().info("FiscalPrinter", L"%ls", text);
  };
  logger().initNamedObjectLogger(L"R");
  // "f#RR" also ends in "R", so releasing R has to compare the whole "#R" ending. A looser match
  // would close the other handle's file as well.
  logger().initNamedObjectLogger(L"RR");  // its name ends like the other's
  {
    ScoppedThreadLinker link(L"R");
    // The label belongs to the id the thread is linked to, so it has to be set inside the link.
    logger().setCurrentLabel(L"Касса R");
  }
  lineFor(L"R", L"first");

  // No provider is set, so no registered handle claims R and its copies can go. The shared
  // appender f and the copies of RR must remain.
  logger().releaseNamedObjectLogger(L"R");
  EXPECT_EQ(Appender::getAppender("f#R"), nullptr);
  EXPECT_EQ(Category::exists("FiscalPrinter#R"), nullptr);
  EXPECT_EQ(Category::exists("#R"), nullptr);
  EXPECT_NE(Appender::getAppender("f#RR"), nullptr);
  EXPECT_NE(Category::exists("FiscalPrinter#RR"), nullptr);
  EXPECT_NE(Appender::getAppender("f"), nullptr);

  // Made again, the id writes on into the same file, under the label it had.
  logger().initNamedObjectLogger(L"R");
  lineFor(L"R", L"second");
  lineFor(L"RR", L"other");
  EXPECT_TRUE(
      sameBytes(readFile(home + "/labels-R.log"), "Касса R|FiscalPrinter|first\nКасса R|FiscalPrinter|second\n"));
  // RR never had a label, so %L yields nothing and the line starts with the bar.
  EXPECT_TRUE(sameBytes(readFile(home + "/labels-RR.log"), "|FiscalPrinter|other\n"));
  // The shared file exists but is empty, since all three lines were written by linked threads.
  EXPECT_TRUE(sameBytes(readFile(file), ""));

  // A registered handle with the id keeps them.
  logger().setHandleIdsProvider([] { return std::vector<std::wstring>{L"R"}; });
  logger().releaseNamedObjectLogger(L"R");
  EXPECT_NE(Appender::getAppender("f#R"), nullptr);
  logger().releaseNamedObjectLogger(L"");  // nothing to release
  EXPECT_NE(Appender::getAppender("f"), nullptr);
}

TEST_F(LoggerTest, FirstLineOfAnUnpreparedLogIdMakesTheCopyBelowTheLabelledRoot) {
  // The id is linked without a call to initNamedObjectLogger, so the copy has to come from the
  // logging call itself.
  ScoppedThreadLinker link(L"A");
  logger().info("Transport", L"x");
  Category* copy = Category::exists("Transport#A");
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->getParent(), nullptr);
  EXPECT_EQ(copy->getParent()->getName(), "#A");
}

TEST_F(LoggerTest, UnsafeLogIdNeverBecomesAFileName) {
  // These ids hold a path separator, a parent folder or a line break, any of which would alter the
  // path or name of a file built from the id.
  for (const wchar_t* id : {L"../x", L"a/b", L"a\\b", L"..", L"a\nb"}) {
    EXPECT_FALSE(isSafeLogId(id));
    logger().initNamedObjectLogger(id);
    ScoppedThreadLinker link(id);
    // The line is not lost when the id is refused: it goes to the shared file, which is checked at
    // the end.
    logger().info("FiscalPrinter", L"unsafe");
  }
  EXPECT_TRUE(isSafeLogId(L"касса-1.2"));
  // Copies carry "#" in their names, so finding none proves that no appender was made for these
  // ids, under whatever spelling.
  for (const auto& [name, appender] : Appender::getAllAppenders()) EXPECT_EQ(name.find('#'), std::string::npos);
  EXPECT_FALSE(exists(home + "/plix10-..") || exists(home + "/plix10-a"));
  const std::string shared = readFile(home + "/plix10.log");
  EXPECT_NE(shared.find("unsafe"), std::string::npos);
}

TEST_F(LoggerTest, LabelsFollowTheLogIdAcrossThreads) {
  const std::string file = home + "/labels.log";
  useConfig(labelConfig(file));
  logger().initNamedObjectLogger(L"L1");
  {
    ScoppedThreadLinker link(L"L1");
    logger().setCurrentLabel(L"Касса 1");
    logger().info("FiscalPrinter", L"caller");
    // The worker starts without a link or a label. Linking it to L1 is enough to get the label
    // that was set on the calling thread.
    std::thread worker([] {
      ScoppedThreadLinker workerLink(L"L1");
      // Transport is not named in this configuration, so the line goes through the root copy "#L1"
      // and lands in the same file as the FiscalPrinter copy's line.
      logger().info("Transport", L"worker");
    });
    // Joining before the file is read makes sure that the worker's line is there and comes second.
    worker.join();
  }
  logger().info("FiscalPrinter", L"plain");
  EXPECT_TRUE(sameBytes(readFile(file), "|FiscalPrinter|plain\n"));
  EXPECT_TRUE(sameBytes(readFile(home + "/labels-L1.log"), "Касса 1|FiscalPrinter|caller\nКасса 1|Transport|worker\n"));
}

TEST_F(LoggerTest, PollRereadsOnlyWhenTheModificationTimeChanges) {
  // A fixed time in the past is stamped on the file, so the test decides when the time changes and
  // does not depend on the clock's resolution.
  const time_t then = std::time(nullptr) - 100;
  useConfig(labelConfig(home + "/a.log"));
  LogTest::setModified(configFile, then);
  // Makes the logger remember the stamped time. Without this the first poll would see a change
  // against the time noted by useConfig.
  logger().readConfig();
  // Called directly, the poll runs on the test's own thread and its outcome is settled when the
  // call returns.
  logger().thread_routine();
  logger().info("FiscalPrinter", L"one");

  writeFile(configFile, labelConfig(home + "/b.log"));
  LogTest::setModified(configFile, then);  // new content, same time: not read
  logger().thread_routine();
  logger().info("FiscalPrinter", L"two");
  EXPECT_EQ(readFile(home + "/a.log"), "|FiscalPrinter|one\n|FiscalPrinter|two\n");

  // The content has been different since the step before. Only the new time, then + 10, makes the
  // poll read it and move the output to b.log.
  LogTest::setModified(configFile, then + 10);
  logger().thread_routine();
  logger().info("FiscalPrinter", L"three");
  EXPECT_EQ(readFile(home + "/b.log"), "|FiscalPrinter|three\n");
  EXPECT_EQ(logger().configTime(), then + 10);
}

TEST_F(LoggerTest, RereadingRebuildsTheCopiesOfRegisteredHandles) {
  // The list mixes an empty id and a refused one with a usable one, so rebuilding has to get past
  // both to serve "5".
  logger().setHandleIdsProvider([] { return std::vector<std::wstring>{L"", L"5", L"../bad"}; });
  useConfig(labelConfig(home + "/a.log"));
  {
    ScoppedThreadLinker link(L"5");
    logger().info("FiscalPrinter", L"five");
  }
  EXPECT_EQ(readFile(home + "/a-5.log"), "|FiscalPrinter|five\n");
  EXPECT_NE(Appender::getAppender("f#5"), nullptr);
}

TEST_F(LoggerTest, FileNameLinesGetTheDateAndTheirFolder) {
  // The variable exists for this test only and is named in the configuration text, where the
  // logger has to replace it with its value.
  setenv("PLIX_LOGGER_TEST_HOME", home.c_str(), 1);
  useConfig(
      "log4cpp.rootCategory=INFO, f\n"
      "log4cpp.appender.f=FileAppender\n"
      "log4cpp.appender.f.fileName= ${PLIX_LOGGER_TEST_HOME}/logs/%Y-%m-%d/plix10.log\n"
      "log4cpp.appender.f.layout=PatternLayout\n"
      "log4cpp.appender.g=FileAppender\n"
      "log4cpp.appender.g.fileName=" +
      home +
      "/odd=name/g.log\n"
      "log4cpp.appender.g.layout=PatternLayout\n");
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // The expected folder is built from local time, the same as the logger's. Near midnight, UTC
  // would give another day in many time zones.
  localtime_r(&now, &local);
  char day[16];
  std::strftime(day, sizeof(day), "%Y-%m-%d", &local);
  logger().info("Transport", L"dated");
  // The layout has no ConversionPattern, so the default applies: the message and a line end.
  EXPECT_EQ(readFile(home + "/logs/" + day + "/plix10.log"), "dated\n");
  EXPECT_FALSE(exists(home + "/odd=name"));  // more than two pieces: no folder
  struct stat status;
  ASSERT_EQ(stat((home + "/logs/" + day).c_str(), &status), 0);
  // The mask strips the file type bits. What remains is 0700, so only the owner can enter the
  // created folder.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(LoggerTest, MissingHomeFolderIsCreatedForTheDefaultFile) {
  // Two levels are missing, so creating just the last folder would not be enough.
  const std::string deeper = home + "/not/yet";
  setenv("VKD10_HOME", deeper.c_str(), 1);
  logger().reconfigure();
  EXPECT_EQ(readFile(deeper + "/plix10_log.properties"), defaultConfig());
  logger().error("Thread", L"there");
  EXPECT_NE(readFile(deeper + "/plix10.log").find("there"), std::string::npos);
}

TEST_F(LoggerTest, PollThreadStartsAndStops) {
  logger().start();
  logger().start();  // running already: nothing
  logger().stop();
  logger().stop();
  // Read straight after stop, so the thread's closing line has to be in the file by the time stop
  // returns.
  const std::string text = readFile(home + "/plix10.log");
  EXPECT_NE(text.find("LOGPOLL:"), std::string::npos) << text;
  EXPECT_NE(text.find("Завершение выполнения потока LOGPOLL:"), std::string::npos) << text;
}

// "%n" stores how many characters were formatted so far: it shows whether a
// line was built at all.
TEST_F(LoggerTest, LinesBelowTheLevelAreNotBuiltAndWrittenOnesStayTheSame) {
  const std::string file = home + "/levels.log";
  useConfig(
      "log4cpp.rootCategory=ERROR, f\n"
      "log4cpp.category.FiscalPrinter=INFO, f\n"
      "log4cpp.appender.f=FileAppender\n"
      "log4cpp.appender.f.fileName=" +
      file +
      "\n"
      "log4cpp.appender.f.layout=PatternLayout\n"
      "log4cpp.appender.f.layout.ConversionPattern=%c|%m%n\n");
  struct Case {
    const char* category;
    Logger::Level level;
    bool written;
  } const cases[] = {
      {"Transport", Logger::Debug, false},   {"Transport", Logger::Info, false},
      {"Transport", Logger::Error, true},    {"FiscalPrinter", Logger::Debug, false},
      {"FiscalPrinter", Logger::Info, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.category) + " " + std::to_string(c.level));
    EXPECT_EQ(logger().isEnabled(c.category, c.level), c.written);
    // -1 is a value %n never stores, so it marks a line that was not formatted.
    int built = -1;
    switch (c.level) {
      case Logger::Debug:
        logger().debug(c.category, L"line%n", &built);
        break;
      case Logger::Info:
        logger().info(c.category, L"line%n", &built);
        break;
      default:
        logger().error(c.category, L"line%n", &built);
        break;
    }
    // "line" has four characters, so a built line leaves 4. Transport at INFO is below ERROR and
    // leaves -1.
    EXPECT_EQ(built, c.written ? 4 : -1);
  }
  // A handle's thread follows its own copies, which keep the levels.
  logger().initNamedObjectLogger(L"5");
  {
    // FiscalPrinter stays at INFO and Transport takes ERROR from the root copy, so the answers
    // match those for an unlinked thread.
    ScoppedThreadLinker link(L"5");
    EXPECT_TRUE(logger().isEnabled("FiscalPrinter", Logger::Info));
    EXPECT_FALSE(logger().isEnabled("Transport", Logger::Info));
  }

  const unsigned char bytes[] = {0x01, 0xAB};
  // Dropped, as Transport is at ERROR. That is why the expected text holds only two dumps.
  log_dmp_info("Transport", L"read:", bytes, 2, 10);
  log_dmp_error("Transport", L"read:", bytes, 2, 10);
  // A total of -1 means that none is known, and the text ends in "bytes total". With a total of 10
  // it reads "2/10 bytes".
  log_dmp_info("FiscalPrinter", L"add:", bytes, 1, -1);
  EXPECT_TRUE(sameBytes(readFile(file),
                        "Transport|line\nFiscalPrinter|line\n"
                        "Transport|read: 01 AB (2/10 bytes)\nFiscalPrinter|add: 01 (1 bytes total)\n"));

  // The line observer is promised every line, whatever the level.
  std::vector<std::wstring> seen;
  // The observer writes into a local vector, so it has to be removed before the test returns.
  logger().setLineObserver([&](const Logger::Line& line) { seen.push_back(line.message); });
  EXPECT_TRUE(logger().isEnabled("Transport", Logger::Debug));
  log_dmp_debug("Transport", L"send:", bytes, 1, 1);
  logger().setLineObserver(nullptr);
  EXPECT_EQ(seen, std::vector<std::wstring>{L"send: 01 (1/1 bytes)"});
}

// A line joined from pieces is the line "%ls%ls%ls" makes of them, in the
// file and for the observer: a zero ends its own piece, a character that is
// no text ends the file's line.
TEST_F(LoggerTest, PiecesMakeTheLineTheirFormatWould) {
  const std::string file = home + "/pieces.log";
  useFileConfig(file, "%m%n");
  // The braces keep the zero inside the string, giving a length of 3. Built from a literal, the
  // string would end at "a".
  const std::wstring zero{L'a', L'\0', L'b'};
  const std::wstring surrogate{L'z', static_cast<wchar_t>(0xDC00), L'!'};
  // Expected results of the odd rows: the zero cuts only the middle piece, giving "< a) = tail",
  // while the surrogate cuts the rest of the file's line, giving "xz". The last row makes a line
  // of 601 characters.
  const std::wstring cases[][3] = {
      {L"> ", L"LIBPLIX_PARAM_COMMODITY_NAME", L" = \"Товар №1\""},
      {L"", L"", L""},
      {L"< ", zero, L") = tail"},
      {L"x", surrogate, L"after"},
      {std::wstring(300, L'q'), L"ё", std::wstring(300, L'w')},
  };
  const auto writeAll = [&](bool joined) {
    for (const auto& c : cases) {
      if (joined) {
        logger().pieces(Logger::Info, "FiscalPrinter", {c[0], c[1], c[2]});
      } else {
        logger().info("FiscalPrinter", L"%ls%ls%ls", c[0].c_str(), c[1].c_str(), c[2].c_str());
      }
    }
  };
  // Indexed by the flag: 0 collects the formatted lines, 1 the joined ones.
  std::vector<std::wstring> observed[2];
  for (bool joined : {false, true}) {
    logger().setLineObserver([&](const Logger::Line& line) { observed[joined].push_back(line.message); });
    writeAll(joined);
    logger().setLineObserver(nullptr);
  }
  EXPECT_EQ(observed[0], observed[1]);
  // The observed lines went to the file as well; what follows them counts.
  const size_t start = readFile(file).size();
  // Repeated without an observer, because a file line may be built differently when nobody needs
  // the wide text.
  writeAll(false);
  const std::string formatted = readFile(file).substr(start);
  writeAll(true);
  const std::string written = readFile(file);
  // Has to hold before the substr below, which throws when its start lies past the end of the
  // text.
  ASSERT_EQ(written.size(), start + 2 * formatted.size());
  EXPECT_TRUE(sameBytes(written.substr(start + formatted.size()), formatted));
  EXPECT_NE(formatted.find("< a) = tail\n"), std::string::npos);
  // The line end comes from the pattern, not from the message, so it is still written after the
  // message was cut short.
  EXPECT_NE(formatted.find("\nxz\n"), std::string::npos);
}

// A lazy line is made only when it is written or observed, and reads as
// "%ls" of its text would, in the file and for the observer.
TEST_F(LoggerTest, LazyLinesAreMadeOnlyWhenWrittenAndReadAsTheirFormatWould) {
  const std::string file = home + "/lazy.log";
  useConfig("log4cpp.rootCategory=INFO, f\nlog4cpp.appender.f=FileAppender\nlog4cpp.appender.f.fileName=" + file +
            "\nlog4cpp.appender.f.layout=PatternLayout\nlog4cpp.appender.f.layout.ConversionPattern=%m%n\n");
  int made = 0;
  logger().lazy(Logger::Debug, "FiscalPrinter", [&] {
    ++made;
    return std::wstring(L"never");
  });
  // The root is at INFO and no observer is set, so the function behind the DEBUG line must not
  // have run.
  EXPECT_EQ(made, 0);

  const std::wstring texts[] = {
      L"output > bBТовар №1;12.5;",    L"",
      std::wstring{L'a', L'\0', L'b'}, std::wstring{L'z', static_cast<wchar_t>(0xDC00), L'!'},
      std::wstring(500, L'q') + L"ё",
  };
  const auto writeAll = [&](bool lazily) {
    for (const std::wstring& text : texts) {
      if (lazily) {
        logger().lazy(Logger::Info, "FiscalPrinter", [&] {
          ++made;
          return text;
        });
      } else {
        logger().info("FiscalPrinter", L"%ls", text.c_str());
      }
    }
  };
  std::vector<std::wstring> observed[2];
  for (bool lazily : {false, true}) {
    logger().setLineObserver([&](const Logger::Line& line) { observed[lazily].push_back(line.message); });
    writeAll(lazily);
    logger().setLineObserver(nullptr);
  }
  EXPECT_EQ(observed[0], observed[1]);
  // Five texts, five calls: the line goes to both the observer and the file, yet its text is made
  // once. The formatted pass adds nothing to the count.
  EXPECT_EQ(made, 5);
  const size_t start = readFile(file).size();
  writeAll(false);
  const std::string formatted = readFile(file).substr(start);
  writeAll(true);
  EXPECT_EQ(made, 10);
  const std::string written = readFile(file);
  ASSERT_EQ(written.size(), start + 2 * formatted.size());
  EXPECT_TRUE(sameBytes(written.substr(start + formatted.size()), formatted));
  EXPECT_NE(formatted.find("\na\n"), std::string::npos);
  EXPECT_NE(formatted.find("\nz\n"), std::string::npos);

  // A dump's title the same way.
  const unsigned char bytes[] = {0x01, 0xAB};
  const auto title = [&] {
    ++made;
    return std::wstring(L"recv fiscal (01)");
  };
  logger().lazyDump(Logger::Debug, "Transport", title, bytes, 2, 2);
  // Still 10, since a DEBUG dump is dropped before its title is made.
  EXPECT_EQ(made, 10);
  const size_t dumps = readFile(file).size();
  logger().lazyDump(Logger::Info, "Transport", title, bytes, 2, 2);
  logger().dump(Logger::Info, "Transport", L"recv fiscal (01)", bytes, 2, 2);
  // One more call, from lazyDump. The plain dump takes its title ready-made, and both must write
  // the same bytes.
  EXPECT_EQ(made, 11);
  EXPECT_TRUE(sameBytes(readFile(file).substr(dumps),
                        "recv fiscal (01) 01 AB (2/2 bytes)\nrecv fiscal (01) 01 AB (2/2 bytes)\n"));
}

// Files take each line in UTF-8 straight from the format, observers get the
// wide line first: both must come to the same bytes, the ends of a text that
// is no text (a zero, a surrogate, a value past U+10FFFF) included.
TEST_F(LoggerTest, FileLinesAreTheObservedLinesInUtf8) {
  const std::string file = home + "/same.log";
  // %-7c is a minimum width, so longer category names stay whole, while %.3p cuts the level to
  // three letters, as in INF for INFO.
  useFileConfig(file, "%-7c|%.3p|%m%n");
  const std::wstring surrogate{L'z', static_cast<wchar_t>(0xDC00), L'!'};
  // U+10FFFF is the last code point, so 0x110000 is the first value that has no UTF-8 form. The
  // string after it holds the last valid one.
  const std::wstring beyond{L'q', static_cast<wchar_t>(0x110000), L'!'};
  const std::wstring emoji{static_cast<wchar_t>(0x1F600), static_cast<wchar_t>(0x10FFFF)};
  const std::wstring badTitle{L'т', static_cast<wchar_t>(0xD800), L'x'};
  const unsigned char bytes[] = {0x00, 0x7F, 0x80, 0xFF};
  const auto writeAll = [&] {
    logger().info("FiscalPrinter", L"> %ls (%d) = %ls", L"LIBPLIX_PARAM_COMMODITY_NAME", 65631, L"\"Товар №1\"");
    // Field widths count characters, not bytes: "ёж" takes four bytes in UTF-8 but still gets four
    // spaces to fill six places. The sign counts too, so -42 in %05d becomes -0042.
    logger().error("FiscalPrinter", L"[%-6ls|%6ls|%05d|%.2f|%x|%c]", L"ab", L"ёж", -42, 3.14159, 0xBEEFu, L'Ω');
    // A zero character ends the message, so "after" appears neither in the file nor for the
    // observer.
    logger().warn("Transport", L"before%cafter", 0);
    logger().debug("Transport", L"x%lsy", surrogate.c_str());
    logger().info("Transport", L"%ls and more", beyond.c_str());
    logger().info("Transport", L"%ls|%%|%.2ls", emoji.c_str(), L"abc");
    log_dmp_info("Transport", L"recv fiscal (D4)", bytes, 4, 4);
    log_dmp_debug("Transport", L"добавлено:", bytes, 2, -1);
    log_dmp_warn("Transport", badTitle, bytes, 4, 9);
    log_dmp_error("Transport", L"", bytes, 0, 0);
  };
  std::vector<std::wstring> observed;
  logger().setLineObserver([&](const Logger::Line& line) { observed.push_back(line.message); });
  writeAll();
  logger().setLineObserver(nullptr);
  // The first pass ran with an observer and the second runs without one. Equal halves of the file
  // show that both ways of building a line agree.
  const std::string watched = readFile(file);
  writeAll();
  const std::string written = readFile(file);
  ASSERT_EQ(written.size(), 2 * watched.size());
  EXPECT_TRUE(sameBytes(written.substr(watched.size()), watched));

  const std::vector<std::wstring> want = {
      L"> LIBPLIX_PARAM_COMMODITY_NAME (65631) = \"Товар №1\"",
      L"[ab    |    ёж|-0042|3.14|beef|Ω]",
      L"before",
      L"xz" + std::wstring(1, static_cast<wchar_t>(0xDC00)) + L"!y",
      L"q" + std::wstring(1, static_cast<wchar_t>(0x110000)) + L"! and more",
      emoji + L"|%|ab",
      L"recv fiscal (D4) 00 7F 80 FF (4/4 bytes)",
      L"добавлено: 00 7F (2 bytes total)",
      badTitle + L" 00 7F 80 FF (4/9 bytes)",
      L" (0/0 bytes)",
  };
  // Not an assertion, so the loop below is bounded by both sizes and still compares the lines that
  // did arrive.
  EXPECT_EQ(observed.size(), want.size());
  const char* const prefixes[] = {"FiscalPrinter|INF|", "FiscalPrinter|ERR|", "Transport|WAR|", "Transport|DEB|",
                                  "Transport|INF|",     "Transport|INF|",     "Transport|INF|", "Transport|DEB|",
                                  "Transport|WAR|",     "Transport|ERR|"};
  std::string expected;
  for (size_t i = 0; i < want.size() && i < observed.size(); ++i) {
    // The observer has the wide line; the file its UTF-8 form, which ends
    // where the text stops being one.
    EXPECT_EQ(Utils::Encodings::wstr_to_utf8(observed[i]), Utils::Encodings::wstr_to_utf8(want[i])) << i;
    std::string prefix = prefixes[i];
    // %-7c pads the category to seven bytes.
    const size_t bar = prefix.find('|');
    if (bar < 7) prefix.insert(bar, 7 - bar, ' ');
    expected += prefix + Utils::Encodings::wstr_to_utf8(want[i]) + "\n";
  }
  EXPECT_TRUE(sameBytes(watched, expected));
}

TEST(LoggerDumpTest, HexDumpTexts) {
  std::vector<Logger::Line> lines;
  // Lines are copied out of the callback. With an observer set they arrive whatever the level, so
  // no configuration is needed here.
  Logger::instance().setLineObserver([&](const Logger::Line& line) { lines.push_back(line); });
  const unsigned char bytes[] = {0x01, 0xAB};
  log_dmp_debug("COM", L"read:", bytes, 2, -1);
  log_dmp_info("COM", L"read:", bytes, 2, 10);
  log_dmp_warn("COM", L"read:", bytes, 0, -1);
  log_dmp_error("TCP", L"write:", bytes, 1, 1);
  Logger::instance().setLineObserver(nullptr);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].message, L"read: 01 AB (2 bytes total)");
  EXPECT_EQ(lines[0].level, Logger::Debug);
  EXPECT_EQ(lines[1].message, L"read: 01 AB (2/10 bytes)");
  EXPECT_EQ(lines[1].level, Logger::Info);
  // The space after the title is there even without bytes, and the hex text adds one after each
  // byte, so no double space appears.
  EXPECT_EQ(lines[2].message, L"read: (0 bytes total)");
  EXPECT_EQ(lines[2].level, Logger::Warn);
  EXPECT_EQ(lines[3].message, L"write: 01 (1/1 bytes)");
  EXPECT_EQ(lines[3].category, "TCP");
  EXPECT_EQ(lutHexString(bytes, 2), L"01 AB ");
  // A negative length gives an empty text and reads no bytes.
  EXPECT_EQ(lutHexString(bytes, -1), L"");
}

}  // namespace
}  // namespace Plix10
