/*
 * Exercises masking, token generation, retry timing, time and folder helpers, file creation and
 * integer-list parsing through GoogleTest. Scripted random bytes, a fake clock, fixed folders and
 * an in-memory log writer make the results repeatable, and most tests compare exact strings or
 * numbers. Tables of cases hold the boundary values, and ASSERT guards a result before it is
 * dereferenced. The time test changes the process's TZ variable and leaves it at UTC, so a later
 * test that reads local time would see that zone.
 */
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "nox/noxa/helpers/agent_helpers.h"
#include "nox/noxa/helpers/masking.h"
#include "nox/noxa/helpers/strconvarr.h"
#include "nox/noxa/helpers/tokens.h"
#include "services/testkit/test_folder.h"

namespace Nox::Helpers {
namespace {

using namespace std::chrono_literals;
using Plix10::Services::errorText;
using Field = MaskValue::Field;

// SID is not on the sensitive list and ID is, so one record shows both a visible and a masked
// field.
MaskValue session(const std::string& sid, const std::string& id) {
  return MaskValue::record("Session", {{"SID", MaskValue::plain(sid)}, {"ID", MaskValue::plain(id)}});
}

// Returned as a temporary built in place, since the once_flag inside Masking can be neither copied
// nor moved. The lambda keeps only the pointer, so the text must outlive the Masking; the callers
// pass literals or null.
Masking masking(const char* value) {
  return Masking([value] { return value; });
}

TEST(Masking, SwitchValuesAndTheOnceCachedRead) {
  struct Case {
    const char* value;
    bool off;
  };
  // Matching is exact: "tRUE" and "yes" leave masking on, as do an empty and an unset value.
  const Case kCases[] = {{"1", true},    {"t", true},     {"T", true},     {"true", true},   {"TRUE", true},
                         {"True", true}, {"0", false},    {"f", false},    {"false", false}, {"", false},
                         {"yes", false}, {"tRUE", false}, {nullptr, false}};
  for (const auto& c : kCases) EXPECT_EQ(masking(c.value).disabled(), c.off) << (c.value ? c.value : "unset");

  // Eight threads race for the first disabled() call. The count is atomic so that a broken
  // once-guard would show up as a number above 1 rather than as a data race in the test itself.
  std::atomic<int> reads{0};
  Masking counted([&] {
    ++reads;
    return "true";
  });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { EXPECT_TRUE(counted.disabled()); });
  // Joining comes before the count is read, and before counted and reads, which the threads hold
  // by reference, go out of scope.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(reads, 1);
}

TEST(Masking, RecordsListsAndReferences) {
  const auto on = masking(nullptr);
  EXPECT_EQ(on.MaskSensitiveFields(session("x", "y")), "Session{SID: x, ID: *****}");
  EXPECT_EQ(on.MaskSensitiveFields(MaskValue::nil()), "<nil>");
  EXPECT_EQ(on.MaskSensitiveFields(MaskValue::reference(session("x", "y"))), "Session{SID: x, ID: *****}");
  EXPECT_EQ(on.MaskSensitiveFields(MaskValue::list({session("a", "b"), session("c", "d")})),
            "[Session{SID: a, ID: *****}, Session{SID: c, ID: *****}]");
  // One record that reaches each branch of the field rendering: an identifier, a secret, an
  // ordinary field, an unexported one, an interface-typed record and a nested plain record.
  const auto registration = MaskValue::record("Registration", {{"AUID", MaskValue::plain("auid-1")},
                                                               {"Token", MaskValue::plain("tok")},
                                                               {"Name", MaskValue::plain("pc")},
                                                               {"secretNote", MaskValue::plain("hidden"), false},
                                                               {"Payload", session("s", "i"), true, true},
                                                               {"Inner", session("s2", "i2")}});
  // secretNote vanishes because it is unexported, Payload takes the plain form with its ID
  // showing, and Inner is masked recursively.
  EXPECT_EQ(on.MaskSensitiveFields(registration),
            "Registration{AUID: *****, Token: *****, Name: pc, Payload: {s i}, Inner: Session{SID: s2, ID: *****}}");

  // Switched off: identifiers plain as %v prints them, secrets still hidden.
  const auto off = masking("TRUE");
  EXPECT_EQ(off.MaskSensitiveFields(session("x", "y")), "{x y}");
  EXPECT_EQ(off.MaskSensitiveFields(MaskValue::reference(session("x", "y"))), "&{x y}");
  EXPECT_EQ(off.MaskSensitiveFields(MaskValue::list({session("a", "b"), session("c", "d")})), "[{a b} {c d}]");
  // With masking off only Token stays hidden. The unexported secretNote now appears, since the
  // plain form prints the fields regardless of that flag, and its name does not match "Secret"
  // exactly.
  EXPECT_EQ(off.MaskSensitiveFields(registration), "{auid-1 ***** pc hidden {s i} {s2 i2}}");
}

TEST(Masking, TopicsTextsAndSecrets) {
  const auto on = masking("yes");
  EXPECT_EQ(on.MaskTopic("a/b/c"), "****/c");
  EXPECT_EQ(on.MaskTopic("abc"), "****");
  EXPECT_EQ(on.MaskTopic("a/b/"), "****/");
  EXPECT_EQ(on.MaskText(MaskValue::plain("5")), "******");
  EXPECT_EQ(on.MaskSecret("token"), "******");

  const auto off = masking("TRUE");
  EXPECT_EQ(off.MaskTopic("a/b/c"), "a/b/c");
  EXPECT_EQ(off.MaskText(MaskValue::plain("5")), "5");
  EXPECT_EQ(off.MaskText("agent-7"), "agent-7");
  // Secrets never follow the switch.
  EXPECT_EQ(off.MaskSecret("mqtt-password"), "******");
}

TEST(Masking, WarnsAtStartWhenSwitchedOff) {
  auto lines = std::make_shared<Logging::MemoryWriter>();
  Logging::Logger logger({Logging::withStandardError(lines)});
  // An unset switch must write nothing, so the single line counted afterwards can only come from
  // the "1" case.
  masking(nullptr).warnIfDisabled(logger);
  EXPECT_TRUE(lines->lines().empty());
  masking("1").warnIfDisabled(logger);
  ASSERT_EQ(lines->lines().size(), 1u);
  EXPECT_NE(lines->lines()[0].find("\"level\":\"warn\""), std::string::npos);
}

// Lays a number out most significant byte first, filling from the end: 36 in 8 bytes is seven
// zeros and then 0x24. The scripted random source can thus feed a generator a chosen integer. The
// loop tests i before decrementing it, so the unsigned index stops at 0 without wrapping.
std::vector<uint8_t> bigEndian(unsigned __int128 value, size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = length; i-- > 0; value >>= 8) bytes[i] = static_cast<uint8_t>(value);
  return bytes;
}

TEST(Tokens, Base36AlphabetLengthAndModulus) {
  struct Case {
    uint64_t n;
    const char* want;
  };
  // 36 carries into the second digit as "10", and 2821109907454 is the largest remainder, giving
  // "zzzzzzzy". The UINT64_MAX case has no expected text and checks only the length and that the
  // token is not all z.
  const Case kCases[] = {
      {0, "00000000"},
      {35, "0000000z"},
      {36, "00000010"},
      {2821109907454ULL, "zzzzzzzy"},
      {2821109907455ULL, "00000000"},  // 36^8 - 1 reduces to zero: "zzzzzzzz" never comes
      {UINT64_MAX, nullptr},
  };
  for (const auto& c : kCases) {
    Plix10::Services::ScriptedRandom random(bigEndian(c.n, 8));
    auto token = GenerateBase36Token(random);
    ASSERT_TRUE(token.ok());
    EXPECT_EQ(token->size(), 8u);
    if (c.want) {
      EXPECT_EQ(*token, c.want) << c.n;
    }
    EXPECT_NE(*token, "zzzzzzzz");
  }
  // A source with no bytes must surface as an error, not as a token of zeros.
  Plix10::Services::ScriptedRandom empty({});
  auto failed = GenerateBase36Token(empty);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(errorText(failed.error()), "не удалось сгенерировать случайное число: unexpected EOF");
  // Real randomness has no predictable value, so only the alphabet is checked.
  auto real = GenerateBase36Token();
  ASSERT_TRUE(real.ok());
  EXPECT_EQ(real->find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
}

TEST(Tokens, Base62AlwaysTwentyTwoCharacters) {
  struct Case {
    unsigned __int128 n;
    const char* want;
  };
  const unsigned __int128 all = ~static_cast<unsigned __int128>(0);
  // 62^21 < 2^128 < 62^22, so 22 digits hold any 16-byte value, and smaller ones are padded with
  // zeros. Digit 61 is "Z", which puts the capitals last in the alphabet.
  const Case kCases[] = {
      {0, "0000000000000000000000"},
      {61, "000000000000000000000Z"},
      {62, "0000000000000000000010"},
      {all, "7N42dgm5tFLK9N8MT7fHC7"},
  };
  for (const auto& c : kCases) {
    Plix10::Services::ScriptedRandom random(bigEndian(c.n, 16));
    auto token = GenerateBase62Token(random);
    ASSERT_TRUE(token.ok());
    EXPECT_EQ(*token, c.want);
  }
  // Three bytes where sixteen are needed: a partial read has to fail just as an empty one does.
  Plix10::Services::ScriptedRandom short_({1, 2, 3});
  auto failed = GenerateBase62Token(short_);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(errorText(failed.error()), "ошибка генерации случайных чисел: unexpected EOF");
}

TEST(RetryTimeout, ExactToTheNanosecond) {
  struct Case {
    int attempt;
    int64_t ns;
  };
  // Attempts 1 to 4 pin the truncated product, 5 lands on the hour, and the INT32 extremes check
  // that neither overflow nor a negative exponent gets through.
  const Case kCases[] = {
      {-3, 5000000000},        {0, 5000000000},    {1, 18639596365},   {2, 69486910537},     {3, 259041593025},
      {4, 965686147199},       {5, 3600000000000}, {6, 3600000000000}, {100, 3600000000000}, {INT32_MAX, 3600000000000},
      {INT32_MIN, 5000000000},
  };
  for (const auto& c : kCases) EXPECT_EQ(RetryTimeout(c.attempt).count(), c.ns) << c.attempt;
}

TEST(Helpers, TimeAndZoneTexts) {
  using namespace std::chrono;
  // The 999 ms would round up to 7 s if the helper rounded to nearest; the expected 6 s shows that
  // it rounds down.
  Plix10::Services::FakeTime time(sys_days{2026y / 12 / 17} + 18h + 15min + 6s + 999ms);
  EXPECT_EQ(GetCurrentTimeSec(time), sys_days{2026y / 12 / 17} + 18h + 15min + 6s);
  struct Case {
    int offset;
    const char* want;
  };
  // The negative half-hour case catches a sign lost in the division or repeated in the minutes.
  const Case kCases[] = {
      {0, "+00:00"}, {3 * 3600, "+03:00"}, {-(3 * 3600 + 30 * 60), "-03:30"}, {5 * 3600 + 45 * 60, "+05:45"}};
  for (const auto& c : kCases) EXPECT_EQ(timezoneText(c.offset), c.want);
  // tzset makes the C library take up the new TZ. Moscow's +03:00 needs the zone database on the
  // test machine.
  setenv("TZ", "Europe/Moscow", 1);
  tzset();
  EXPECT_EQ(GetLocalTimezone(time), "+03:00");
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(GetLocalTimezone(time), "+00:00");
}

TEST(Helpers, FoldersRightsAndErrorLoggers) {
  Plix10::Services::FixedFolders folders("/data/ProgramData", "/opt", "/home");
  EXPECT_EQ(GetConfigDir(folders), "/data/ProgramData/NOX/Agent");
  EXPECT_EQ(GetLogDir(folders), "/data/ProgramData/NOX/Agent/log");
  EXPECT_TRUE(*HasAdminPrivileges(Plix10::Services::FixedAdminCheck(true)));

  auto path = GetExecutablePath();
  ASSERT_TRUE(path.ok());
  // Ties the test to the name of its executable; renaming the build target means changing this
  // line.
  EXPECT_EQ(path->filename(), "nox_helpers_tests");

  auto lines = std::make_shared<Logging::MemoryWriter>();
  Logging::Logger logger({Logging::withStandardError(lines)});
  HandleServiceControlError(Plix10::Services::newError("нет доступа"), logger);
  HandleRunError(Plix10::Services::newError("сбой"), logger);
  // Stops here if a line is missing, since the checks below index into the list.
  ASSERT_EQ(lines->lines().size(), 2u);
  EXPECT_NE(lines->lines()[0].find("\"error\":\"нет доступа\""), std::string::npos);
  EXPECT_NE(lines->lines()[0].find("\"msg\":\"Ошибка управления сервисом: нет доступа\""), std::string::npos);
  EXPECT_NE(lines->lines()[1].find("\"msg\":\"Ошибка выполнения сервиса: сбой\""), std::string::npos);
}

// The steps build on one another: the second call needs the folder "a" made by the first, and the
// last needs config.yaml to be a regular file, so that it cannot serve as a folder.
TEST(Helpers, CheckOrCreateFile) {
  const auto folder = Plix10::Services::Testing::freshTestFolder("check-or-create");
  // Missing folder and file: both made, false.
  const auto deep = folder / "a" / "b" / "config.yaml";
  auto created = CheckOrCreateFile(deep);
  ASSERT_TRUE(created.ok());
  EXPECT_FALSE(*created);
  EXPECT_EQ(std::filesystem::file_size(deep), 0u);
  struct stat info {};
  ASSERT_EQ(::stat(deep.c_str(), &info), 0);
  // The mask 0777 drops the file-type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((folder / "a" / "b").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0750u);
  // Existing folder, missing file: false, file made.
  auto second = CheckOrCreateFile(folder / "a" / "other.yaml");
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(*second);
  // Both exist: true.
  auto existing = CheckOrCreateFile(deep);
  ASSERT_TRUE(existing.ok());
  EXPECT_TRUE(*existing);
  // A file where the folder should be.
  EXPECT_FALSE(CheckOrCreateFile(deep / "x.yaml").ok());
}

TEST(Strconvarr, AtoiListAndTheFirstFailure) {
  // A leading plus sign is accepted, and the last entry is the largest int64_t.
  auto numbers = Atoi({"1", "-2", "+3", "9223372036854775807"});
  ASSERT_TRUE(numbers.ok());
  EXPECT_EQ(*numbers, (std::vector<int64_t>{1, -2, 3, INT64_MAX}));
  EXPECT_TRUE(Atoi({})->empty());
  struct Case {
    std::vector<std::string> in;
    const char* error;
  };
  // The first case holds two bad entries and must name "x2", so parsing stops at the first
  // failure. The last is INT64_MAX + 1, well-formed but too large, and gets the range error
  // instead of the syntax one.
  const Case kCases[] = {
      {{"1", "x2", "y"}, "strconv.Atoi: parsing \"x2\": invalid syntax"},
      {{""}, "strconv.Atoi: parsing \"\": invalid syntax"},
      {{" 1"}, "strconv.Atoi: parsing \" 1\": invalid syntax"},
      {{"1.5"}, "strconv.Atoi: parsing \"1.5\": invalid syntax"},
      {{"+-1"}, "strconv.Atoi: parsing \"+-1\": invalid syntax"},
      {{"9223372036854775808"}, "strconv.Atoi: parsing \"9223372036854775808\": value out of range"},
  };
  for (const auto& c : kCases) {
    auto failed = Atoi(c.in);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(errorText(failed.error()), c.error);
  }
}

}  // namespace
}  // namespace Nox::Helpers
