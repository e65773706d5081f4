/*
 * Checks the accepted line forms, the refusal of a text with one bad line, and that loading keeps
 * a variable the environment already holds.
 */
#include "services/platform/dotenv.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "services/testkit/test_folder.h"

namespace Plix10::Services {
namespace {

TEST(DotEnv, ReadsTheAssignmentForms) {
  auto parsed = parseDotEnv("# comment\n\nA=1\nexport B = two words \nC: 'x # y'\nD=\"a\\nb\"\nE=v # note\n");
  ASSERT_TRUE(parsed.ok()) << errorText(parsed.error());
  const std::vector<std::pair<std::string, std::string>> want = {
      {"A", "1"}, {"B", "two words"}, {"C", "x # y"}, {"D", "a\nb"}, {"E", "v"}};
  EXPECT_EQ(*parsed, want);
}

TEST(DotEnv, RefusesTheWholeTextForOneBadLine) {
  EXPECT_FALSE(parseDotEnv("A=1\nnot an assignment\n").ok());
  EXPECT_FALSE(parseDotEnv("A=\"open\n").ok());
}

TEST(DotEnv, TheEnvironmentWinsOverTheFile) {
  const auto folder = Testing::freshTestFolder("dotenv");
  // The unnamed stream closes at the end of this statement, so the text is written out before the
  // loader opens the file.
  std::ofstream(folder / ".env") << "PLIX_DOTENV_SET=file\nPLIX_DOTENV_NEW=file\n";
  ::setenv("PLIX_DOTENV_SET", "environment", 1);
  ::unsetenv("PLIX_DOTENV_NEW");
  // An Error converts to true when it holds a failure, so false here means the load succeeded.
  EXPECT_FALSE(loadDotEnv(folder / ".env"));
  EXPECT_STREQ(std::getenv("PLIX_DOTENV_SET"), "environment");
  EXPECT_STREQ(std::getenv("PLIX_DOTENV_NEW"), "file");
  EXPECT_TRUE(loadDotEnv(folder / "missing.env"));
  ::unsetenv("PLIX_DOTENV_SET");
  ::unsetenv("PLIX_DOTENV_NEW");
}

}  // namespace
}  // namespace Plix10::Services
