/*
 * Drives the logging object through its public calls and compares the JSON lines it writes. The
 * fixture supplies a fake clock, a fixed time zone and a memory writer in place of standard error,
 * so member order, escaping and time stamps can be matched exactly. File output goes to a fresh
 * folder and is read back from disk. Calls that end the process run in a child process, and the
 * parent then checks its exit status, its standard error and the files it left.
 */
#include "nox/noxa/logger/logger.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "services/testkit/test_folder.h"

namespace Nox::Logging {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using Plix10::Services::FakeTime;

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Log times are local: pin the zone so the expected lines hold.
    setenv("TZ", "UTC", 1);
    // Changing TZ alone need not reach the zone data the C library has already loaded; tzset
    // reloads it.
    tzset();
  }

  // Starts on a whole second, so stamps carry no fraction until a test advances the clock. Loggers
  // share it by pointer, so advancing also affects those already built.
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>(sys_days{2026y / 12 / 17} + 18h + 15min + 6s);
  std::shared_ptr<MemoryWriter> stderrLines = std::make_shared<MemoryWriter>();

  // Loggers built from this share one memory writer, so their lines land in the same list in the
  // order written. Options a test appends run after these two.
  std::vector<Option> base() { return {withStandardError(stderrLines), withTimeSource(time)}; }
};

// Members come out in the order they were added, with the time and then the message last. An empty
// message, a null error and an entry without a level each leave their member out of the line.
TEST_F(LoggerTest, LinesMatchByteForByte) {
  Logger logger(base());
  logger.Info().str("topic", "a/<b>").integer("n", -3).err(Plix10::Services::newError("нет связи")).msg("Старт \"x\"");
  time->advance(120ms);
  logger.Warn().boolean("ok", true).msg("");
  // 120 ms + 880 ms make a full second, so the next two stamps read 18:15:07 with no fraction.
  time->advance(880ms);
  logger.Error().err(nullptr).msg("e");
  logger.Log().msg("no level");
  ASSERT_EQ(stderrLines->lines(), (std::vector<std::string>{
                                      "{\"level\":\"info\",\"topic\":\"a/<b>\",\"n\":-3,\"error\":\"нет "
                                      "связи\",\"time\":\"2026.12.17 18:15:06\",\"msg\":\"Старт \\\"x\\\"\"}\n",
                                      "{\"level\":\"warn\",\"ok\":true,\"time\":\"2026.12.17 18:15:06.12\"}\n",
                                      "{\"level\":\"error\",\"time\":\"2026.12.17 18:15:07\",\"msg\":\"e\"}\n",
                                      "{\"time\":\"2026.12.17 18:15:07\",\"msg\":\"no level\"}\n",
                                  }));
}

TEST_F(LoggerTest, TimeTextTrimsMilliseconds) {
  struct Case {
    milliseconds ms;
    const char* want;
  };
  // Only trailing zeros go: 500 ms is ".5", while 5 ms keeps its leading zeros as ".005". At 0 ms
  // the dot goes too.
  const Case kCases[] = {{0ms, "2026.12.17 18:15:06"},
                         {120ms, "2026.12.17 18:15:06.12"},
                         {5ms, "2026.12.17 18:15:06.005"},
                         {500ms, "2026.12.17 18:15:06.5"},
                         {999ms, "2026.12.17 18:15:06.999"}};
  for (const auto& c : kCases) EXPECT_EQ(logTimeText(time->now() + c.ms), c.want);
}

TEST_F(LoggerTest, LevelsAndTheirMapping) {
  Logger logger(base());
  // The default level is 1 (info), so both debug entries are dropped and only the third call
  // leaves a line.
  logger.Debug().msg("dropped");
  logger.Print("dropped too");
  logger.Info().msg("kept");
  EXPECT_EQ(stderrLines->lines().size(), 1u);
  EXPECT_EQ(logger.GetLevel(), 1);

  struct Case {
    Variant variant;
    LogLevel set;
    LogLevel want;
  };
  // Numbers a variant does not know fall to 0 and are not clamped: the agent turns 7 into 0, the
  // update service turns 3 into 0.
  const Case kCases[] = {
      {Variant::Agent, 7, 0},         {Variant::Agent, 1, 1},         {Variant::Agent, 2, 2},
      {Variant::Agent, 3, 3},         {Variant::Agent, -1, 0},        {Variant::UpdateService, 1, 1},
      {Variant::UpdateService, 2, 2}, {Variant::UpdateService, 3, 0}, {Variant::UpdateService, 0, 0},
  };
  // These loggers share the memory writer but log nothing, so the line count checked after the
  // loop is not disturbed.
  for (const auto& c : kCases) {
    auto options = base();
    options.push_back(withVariant(c.variant));
    Logger variant(options);
    variant.SetLevel(c.set);
    EXPECT_EQ(variant.GetLevel(), c.want) << int(c.set);
    // The same level given as an option must map as it does through SetLevel. The variant is
    // already in the list, ahead of the level, because withLogLevel maps by the variant set so
    // far.
    Logger optioned([&] {
      auto o = options;
      o.push_back(withLogLevel(c.set));
      return o;
    }());
    EXPECT_EQ(optioned.GetLevel(), c.want) << int(c.set);
  }

  // 7 maps to debug, which lets the Print and Printf entries through: with the earlier "kept" that
  // makes three lines.
  logger.SetLevel(7);
  logger.Print("now written");
  logger.Printf("%d-%s", 5, "x");
  const auto lines = stderrLines->lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "{\"level\":\"debug\",\"time\":\"2026.12.17 18:15:06\",\"msg\":\"now written\"}\n");
  EXPECT_NE(lines[2].find("\"msg\":\"5-x\""), std::string::npos);
}

TEST_F(LoggerTest, SettersKeepOrReplaceLimitsAndAlwaysRebuild) {
  auto folder = Plix10::Services::Testing::freshTestFolder("logger-setters");
  auto options = base();
  options.push_back(withFile((folder / "noxa.log").string()));
  Logger logger(options);
  // Holding this pointer keeps the first writer alive, so a new one cannot get the same address
  // and the comparison below is sound.
  auto first = logger.fileWriter();
  ASSERT_TRUE(first);
  logger.SetSize(0);
  // The getter reports the stored 0, not the 50 megabytes the rebuild uses in its place.
  EXPECT_EQ(logger.GetSize(), 0);
  EXPECT_NE(logger.fileWriter(), first);  // rebuilt all the same
  logger.SetSize(5);
  // A negative size is ignored, so the 5 from the call before must remain.
  logger.SetSize(-1);
  EXPECT_EQ(logger.GetSize(), 5);
  logger.SetMaxBackups(3);
  logger.SetMaxAge(0);
  EXPECT_EQ(logger.GetMaxBackups(), 3);
  EXPECT_EQ(logger.GetMaxAge(), 0);

  auto updaterOptions = base();
  updaterOptions.push_back(withVariant(Variant::UpdateService));
  Logger updater(updaterOptions);
  updater.SetMaxBackups(3);
  EXPECT_EQ(updater.GetMaxBackups(), 0);  // always 10 there
}

TEST_F(LoggerTest, FileOutputAndSetFile) {
  auto folder = Plix10::Services::Testing::freshTestFolder("logger-file");
  auto options = base();
  // Nothing in the test creates "sub"; reading the line back below shows that logging to the path
  // does.
  options.push_back(withFile((folder / "sub" / "noxa.log").string()));
  Logger logger(options);
  logger.Info().msg("first");
  logger.SetFile((folder / "other.log").string());
  logger.Info().msg("second");
  // An error converts to true when set, so false means the close succeeded. Closing comes before
  // the files are read back.
  EXPECT_FALSE(logger.Close());
  EXPECT_EQ(Plix10::Services::Testing::readFileText(folder / "sub" / "noxa.log"),
            "{\"level\":\"info\",\"time\":\"2026.12.17 18:15:06\",\"msg\":\"first\"}\n");
  EXPECT_EQ(Plix10::Services::Testing::readFileText(folder / "other.log"),
            "{\"level\":\"info\",\"time\":\"2026.12.17 18:15:06\",\"msg\":\"second\"}\n");
  EXPECT_TRUE(stderrLines->lines().empty());

  auto quiet = base();
  quiet.push_back(withDisablePrint());
  Logger silent(quiet);
  silent.Error().msg("nowhere");
  EXPECT_TRUE(stderrLines->lines().empty());
  EXPECT_FALSE(stderrLines->closed());  // standard error is never closed
}

// Each derived call works on a copy. If one changed the shared logger, the last plain entry would
// show it through an extra member, another writer or a missing line.
TEST_F(LoggerTest, DerivedLoggersLeaveTheLoggerUnchanged) {
  Logger logger(base());
  auto other = std::make_shared<MemoryWriter>();
  logger.With().str("component", "bus").integer("id", 7).logger().info().str("k", "v").msg("m");
  logger.Output(other).info().msg("elsewhere");
  logger.Level(Severity::Error).warn().msg("dropped");
  logger.Level(Severity::Debug).debug().msg("debug");
  // Refuses every entry, so even an error must leave no line.
  class Never : public Sampler {
    bool sample(Severity) override { return false; }
  };
  logger.Sample(std::make_shared<Never>()).error().msg("sampled out");
  // Added after the logger's own time stamp hook and run after it, which is why "hooked" follows
  // "time" in the expected line.
  class Tag : public Nox::Logging::Hook {
    void run(Entry& entry, Severity, std::string_view) override { entry.str("hooked", "yes"); }
  };
  logger.Hook(std::make_shared<Tag>()).info().msg("h");
  logger.Info().msg("plain");
  ASSERT_EQ(other->lines().size(), 1u);
  const auto lines = stderrLines->lines();
  // Four lines remain of seven entries: one went to the other writer, one fell below the raised
  // level and one was sampled out.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "{\"level\":\"info\",\"component\":\"bus\",\"id\":7,\"k\":\"v\",\"time\":\"2026.12.17 "
            "18:15:06\",\"msg\":\"m\"}\n");
  EXPECT_EQ(lines[1], "{\"level\":\"debug\",\"time\":\"2026.12.17 18:15:06\",\"msg\":\"debug\"}\n");
  EXPECT_EQ(lines[2], "{\"level\":\"info\",\"time\":\"2026.12.17 18:15:06\",\"hooked\":\"yes\",\"msg\":\"h\"}\n");
  EXPECT_EQ(lines[3], "{\"level\":\"info\",\"time\":\"2026.12.17 18:15:06\",\"msg\":\"plain\"}\n");
}

TEST_F(LoggerTest, CtxTakesTheLoggerTheContextCarriesWithoutOwningItsWriter) {
  Logger logger(base());
  Plix10::Services::Context context = contextWithLogger(
      Plix10::Services::Context::withCancel(Plix10::Services::Context()), logger.With().str("request", "r1").logger());
  // The logger sits in the parent context; looking it up through a child shows that the value is
  // inherited.
  Plix10::Services::Context child = Plix10::Services::Context::withCancel(context);
  {
    // The inner block ends this Logger's life before the writer is checked, so its destructor is
    // covered as well as Close.
    Logger scoped = logger.Ctx(child);
    scoped.Info().msg("from the context");
    scoped.Debug().msg("below the carried level");
    EXPECT_EQ(scoped.Close(), nullptr);
  }
  // Neither Close nor the end of the borrowed Logger closed the writer.
  EXPECT_FALSE(stderrLines->closed());
  logger.Info().msg("after");
  ASSERT_EQ(
      stderrLines->lines(),
      (std::vector<std::string>{
          "{\"level\":\"info\",\"request\":\"r1\",\"time\":\"2026.12.17 18:15:06\",\"msg\":\"from the context\"}\n",
          "{\"level\":\"info\",\"time\":\"2026.12.17 18:15:06\",\"msg\":\"after\"}\n",
      }));
}

TEST_F(LoggerTest, CtxOfAContextWithoutLoggerWritesNothing) {
  Logger logger(base());
  Logger silent = logger.Ctx(Plix10::Services::Context());
  silent.Error().msg("error");
  // An entry without a level has to be dropped too, which a threshold on levels alone would not
  // show.
  silent.Log().msg("no level");
  silent.WithLevel(Severity::Warn).msg("warn");
  silent.Print("print");
  EXPECT_TRUE(stderrLines->lines().empty());
  // A panic still raises its fault, written or not.
  EXPECT_THROW(silent.Panic().msg("p"), Plix10::Services::Fault);
}

TEST_F(LoggerTest, PanicThrowsAFaultAfterWriting) {
  Logger logger(base());
  try {
    logger.Panic().msg("сломалось");
    // Reached only if msg returns without throwing.
    FAIL() << "no fault";
  } catch (const Plix10::Services::Fault& fault) {
    EXPECT_EQ(fault.text(), "сломалось");
  }
  ASSERT_EQ(stderrLines->lines().size(), 1u);
  EXPECT_NE(stderrLines->lines()[0].find("\"level\":\"panic\""), std::string::npos);
}

using LoggerDeathTest = LoggerTest;

TEST_F(LoggerDeathTest, FatalWritesClosesAndExitsWithOne) {
  // In this style the child runs the test again from its start, so freshTestFolder is called in
  // both processes and must give both the same path.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto folder = Plix10::Services::Testing::freshTestFolder("logger-fatal");
  const auto file = folder / "noxa.log";
  // The pattern is matched against the child's real standard error. The log itself goes to a file,
  // so this shows that the message reaches both places.
  EXPECT_EXIT(
      {
        Logger logger({withFile(file.string()), withTimeSource(time)});
        logger.Fatal().msg("конец");
      },
      ::testing::ExitedWithCode(1), "конец");
  EXPECT_EQ(Plix10::Services::Testing::readFileText(file),
            "{\"level\":\"fatal\",\"time\":\"2026.12.17 18:15:06\",\"msg\":\"конец\"}\n");
}

TEST_F(LoggerDeathTest, FatalfWritesOnlyAtDebugAndExitsAlways) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto folder = Plix10::Services::Testing::freshTestFolder("logger-fatalf");
  EXPECT_EXIT(
      {
        Logger logger({withFile((folder / "info.log").string()), withTimeSource(time)});
        logger.Fatalf("code %d", 5);
      },
      ::testing::ExitedWithCode(1), "code 5");
  // At the default info level the debug entry is dropped, and the file does not even exist:
  // building the logger does not create it.
  EXPECT_FALSE(std::filesystem::exists(folder / "info.log"));
  // Level 0 lets the same call write its entry; the exit status and the text on standard error
  // must not change.
  EXPECT_EXIT(
      {
        Logger logger({withFile((folder / "debug.log").string()), withTimeSource(time), withLogLevel(0)});
        logger.Fatalf("code %d", 5);
      },
      ::testing::ExitedWithCode(1), "code 5");
  // The line break Fatalf adds is part of the message, so it appears escaped inside the JSON text,
  // before the line's own end.
  EXPECT_EQ(Plix10::Services::Testing::readFileText(folder / "debug.log"),
            "{\"level\":\"debug\",\"time\":\"2026.12.17 18:15:06\",\"msg\":\"FATAL: code 5\\n\"}\n");
}

}  // namespace
}  // namespace Nox::Logging
