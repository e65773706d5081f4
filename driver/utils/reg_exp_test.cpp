/*
 * Drives RegExp::match with tables of patterns and subjects, then through its error path, from
 * several threads and after a forced fatal engine error. Expected failures are caught as Exception
 * and judged by code and message prefix. Only the fatal-error test installs the hook, a pointer
 * shared by the whole process, so it has to be cleared before an ordinary match runs.
 */
#include "driver/utils/reg_exp.h"

#include <atomic>
#include <thread>
#include <vector>

#include <duktape.h>
#include <gtest/gtest.h>

#include "driver/utils/exception.h"

namespace Plix10::Utils {
namespace {

TEST(RegExpTest, MatchesAnywhereLikeJavaScript) {
  struct Case {
    const char* pattern;
    const char* subject;
    bool want;
  };
  const Case kCases[] = {
      {R"((\d{6})$)", "123456", true},
      {R"((\d{6})$)", "1234567", true},  // the last six digits match
      {R"((\d{6})$)", "123456A", false},
      {"", "", true},
      {"", "anything", true},
      {"^abc", "ABC", false},  // no flags: case matters
      {"^a.c$", "a\nc", false},
      {"b$", "ab\n", false},  // not multi-line
      {R"(([!-"%-/0-9:-?A-Z_a-z]{0,20})$)", "0104607012345678", true},
      {"^Молоко$", "Молоко", true},
      {"^М.л", "Мол", true},  // one Cyrillic letter is one character
      {"^.{6}$", "Молоко", true},
      {"^.{12}$", "Молоко", false},
      {"[а-я]+", "ABC", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RegExp::match(c.pattern, c.subject), c.want) << c.pattern << " / " << c.subject;
  }
}

TEST(RegExpTest, InvalidPatternIsDriverError6) {
  for (const char* pattern : {"(\\d{6}$", "[a-", "*"}) {
    try {
      RegExp::match(pattern, "123456");
      // Reached only when the match returned; it records the failure without leaving the loop, so
      // the remaining patterns are still tried.
      ADD_FAILURE() << "no error for " << pattern;
    } catch (const Exception& e) {
      EXPECT_EQ(e.code(), 6) << pattern;
      const std::wstring prefix = L"Ошибка регулярного выражения: ";
      EXPECT_EQ(e.description().substr(0, prefix.size()), prefix) << pattern;
      EXPECT_NE(e.description().find(L"SyntaxError"), std::wstring::npos) << pattern;
    }
  }
}

TEST(RegExpTest, PatternAndSubjectAreDataNotScript) {
  // Quotes and script text in the inputs are handed over as strings.
  EXPECT_TRUE(RegExp::match("'\"; x = 1; \"'", "'\"; x = 1; \"'"));
  EXPECT_FALSE(RegExp::match("x", "'; throw 1; '"));
  // The lengths 3 and 5 are given because a string built from a plain literal would end at the
  // embedded zero, leaving "a" and "za".
  EXPECT_TRUE(RegExp::match(std::string("a\0b", 3), std::string("za\0bz", 5)));
}

TEST(RegExpTest, CallsFromManyThreadsAtOnce) {
  // Atomic because four threads may add to it; the threads only count, and the result is asserted
  // once after all of them are joined.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // A wrong first answer skips the second call, so one round adds at most 1.
        if (!RegExp::match(R"(^\d{2}$)", "42") || RegExp::match(R"(^\d{2}$)", "4a")) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

// A fatal engine error used to reach the engine's built-in handler, which
// ends the host process; now it is the match's own error 6, and the next
// match works.
TEST(RegExpTest, FatalEngineErrorIsError6AndTheProcessLives) {
  struct Case {
    const char* name;
    void (*hook)(duk_hthread*);
    const wchar_t* text;
  };
  const Case kCases[] = {
      {"duk_fatal", [](duk_hthread* context) { duk_fatal(context, "forced failure"); }, L"forced failure"},
      {"unprotected throw",
       [](duk_hthread* context) {
         // The hook runs ahead of duk_peval_string and duk_pcall in runMatch, so neither of them
         // catches this throw.
         duk_push_error_object(context, DUK_ERR_ERROR, "out of reach");
         duk_throw(context);
       },
       L"Ошибка регулярного выражения: "},
  };
  for (const auto& c : kCases) {
    setRegExpTestHook(c.hook);
    try {
      RegExp::match("a", "a");
      ADD_FAILURE() << "no error for " << c.name;
    } catch (const Exception& e) {
      EXPECT_EQ(e.code(), 6) << c.name;
      EXPECT_EQ(e.description().rfind(L"Ошибка регулярного выражения: ", 0), 0u) << c.name;
      EXPECT_NE(e.description().find(c.text), std::wstring::npos) << c.name;
    }
    // Cleared before the follow-up match, which would otherwise run into the same forced error.
    setRegExpTestHook(nullptr);
    EXPECT_TRUE(RegExp::match("^a$", "a")) << c.name;
  }
}

}  // namespace
}  // namespace Plix10::Utils
