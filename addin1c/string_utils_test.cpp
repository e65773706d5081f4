/*
 * Checks the add-in's text, environment and XML helpers against literal inputs and expected
 * results. Most tests walk a table of cases and print the input on a mismatch, which names the
 * failing row. Tests that change HOME or VKD10_HOME run on a fixture that saves both variables
 * before the body and puts them back afterwards, so later tests in the same process see the
 * original values.
 */
#include "addin1c/string_utils.h"

#include <cstdlib>

#include <gtest/gtest.h>
#include <tinyxml2.h>

namespace Quen::Component1C::Utils {
namespace {

using Pieces = std::vector<std::string>;

TEST(AddinStringUtilsTest, Split) {
  struct Case {
    std::string text;
    bool keepEmpty;
    Pieces want;
  };
  // With keepEmpty, n separators give n + 1 pieces: "," gives two empty ones and the empty text
  // gives one. Without it empty pieces vanish, and the empty text gives an empty list.
  const Case kCases[] = {
      {"", false, {}},
      {"", true, {""}},
      {"a,,b", false, {"a", "b"}},
      {"a,,b", true, {"a", "", "b"}},
      {"a,b,", false, {"a", "b"}},
      {"a,b,", true, {"a", "b", ""}},
      {",", true, {"", ""}},
      {"abc", false, {"abc"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(split(c.text, ',', c.keepEmpty), c.want) << c.text << c.keepEmpty;
  // The second argument is a set of separator characters, not one long separator: the text is cut
  // at the dash and at the dot.
  EXPECT_EQ(split(std::string("1-2.3"), std::string("-."), false), (Pieces{"1", "2", "3"}));
  EXPECT_EQ(split(std::wstring(L"a;b,c"), std::wstring(L";,"), false), (std::vector<std::wstring>{L"a", L"b", L"c"}));
}

TEST(AddinStringUtilsTest, Join) {
  EXPECT_EQ(join(Pieces{"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(join(Pieces{""}, ", "), "");
  EXPECT_EQ(join(Pieces{}, ", "), "");
  EXPECT_EQ(join(std::vector<std::wstring>{L"x"}, L"-"), L"x");
}

// Decoding ends at the first character outside the alphabet, white space
// included, unlike the driver's own decoder.
TEST(AddinStringUtilsTest, Decode64) {
  struct Case {
    std::string in;
    std::string want;
  };
  // Only whole bytes come out. "AP" carries 12 bits, so it gives one byte and drops four bits; a
  // lone "T" carries 6 and gives nothing. Expected values with a zero byte need an explicit
  // length, or the literal would end there.
  const Case kCases[] = {
      {"AP8Q", std::string("\x00\xFF\x10", 3)},
      {"AP\n8Q", std::string("\x00", 1)},
      {"AP 8Q", std::string("\x00", 1)},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"TWE", "Ma"},
      {"TQ", "M"},
      {"T", ""},
      {"", ""},
      {"TWFu*TWFu", "Man"},
  };
  for (const auto& c : kCases) EXPECT_EQ(decode64(c.in), c.want) << c.in;
}

// Puts a variable back as it was when the test began.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : m_name(name) {
    const char* value = std::getenv(name);
    // Kept apart from the value, because an unset variable and an empty one must be restored
    // differently.
    m_had = value != nullptr;
    m_value = value ? value : "";
  }
  ~SavedVariable() {
    if (m_had)
      setenv(m_name, m_value.c_str(), 1);
    else
      unsetenv(m_name);
  }

 private:
  // Not copied, so the name must outlive the object; the string literals used below do.
  const char* m_name;
  std::string m_value;
  bool m_had = false;
};

class EnvironmentTest : public ::testing::Test {
 private:
  SavedVariable m_home{"HOME"};
  SavedVariable m_driverHome{"VKD10_HOME"};
};

TEST_F(EnvironmentTest, HomeDirectoryFollowsHome) {
  // A set VKD10_HOME would win over HOME, so it has to go first.
  unsetenv("VKD10_HOME");
  setenv("HOME", "/data/user", 1);
  EXPECT_EQ(homeDirectory(), L"/data/user/.quen/vkd10/");
  unsetenv("HOME");
  EXPECT_EQ(homeDirectory(), L"/.quen/vkd10/");
  setenv("PLIX_ADDIN_TEST_VALUE", "Значение", 1);
  EXPECT_EQ(getenv(L"PLIX_ADDIN_TEST_VALUE"), L"Значение");
  unsetenv("PLIX_ADDIN_TEST_VALUE");
  EXPECT_EQ(getenv(L"PLIX_ADDIN_TEST_VALUE"), L"");
}

// The folder 1C is told holds the logs is the one the driver writes them to.
TEST_F(EnvironmentTest, HomeDirectoryIsTheDriversHomeWhenOneIsSet) {
  setenv("HOME", "/data/user", 1);
  struct Case {
    const char* driverHome;
    const wchar_t* want;
  };
  const Case kCases[] = {
      {"/srv/кассы/logs", L"/srv/кассы/logs/"},
      {"/srv/logs/", L"/srv/logs/"},
      {"", L"/data/user/.quen/vkd10/"},  // empty: as the driver, the default folder
  };
  for (const Case& c : kCases) {
    // A closing slash is added only where the value lacks one.
    setenv("VKD10_HOME", c.driverHome, 1);
    EXPECT_EQ(homeDirectory(), c.want) << c.driverHome;
  }
}

TEST(AddinStringUtilsTest, SleepAndByteOrder) {
  msleep(0);
  msleep(1);
  EXPECT_FALSE(HostBigEndian());
}

TEST(AddinStringUtilsTest, DocumentToString) {
  tinyxml2::XMLDocument document;
  auto* element = document.NewElement("Параметры");
  element->SetAttribute("Имя", "Значение");
  document.InsertEndChild(element);
  EXPECT_EQ(documentToString(document), L"<Параметры Имя=\"Значение\"/>\n");

  auto* child = document.NewElement("Child");
  element->InsertEndChild(child);
  EXPECT_EQ(documentToString(document), L"<Параметры Имя=\"Значение\">\n    <Child/>\n</Параметры>\n");
}

}  // namespace
}  // namespace Quen::Component1C::Utils
