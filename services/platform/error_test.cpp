/*
 * Checks that wrapped errors join their texts, that a chain is searched by identity and by type,
 * and that a Result reports its value or its failure.
 */
#include "services/platform/error.h"

#include <gtest/gtest.h>

namespace Plix10::Services {
namespace {

// Its own type and public field let the test see that errorAs hands back the typed object, not
// just a text.
class CodedError : public ErrorValue {
 public:
  explicit CodedError(int code) : code(code) {}
  std::string text() const override { return "code " + std::to_string(code); }
  int code;
};

Result<int> half(int n) {
  if (n % 2) return newError("odd");
  return n / 2;
}

TEST(Error, WrappedErrorsPrintAsGoAndKeepTheirChain) {
  const Error root = std::make_shared<CodedError>(9);
  const Error wrapped = wrapError("outer", wrapError("inner", root));
  EXPECT_EQ(errorText(wrapped), "outer: inner: code 9");
  EXPECT_TRUE(errorIs(wrapped, root));
  EXPECT_FALSE(errorIs(wrapped, newError("code 9")));  // identity, never text
  auto found = errorAs<CodedError>(wrapped);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->code, 9);
  // The chain holds two errors, neither of this type, so the search runs off its end and gives an
  // empty pointer.
  EXPECT_FALSE(errorAs<CodedError>(wrapError("x", newError("y"))));
  EXPECT_EQ(errorText(nullptr), "<nil>");
}

TEST(Error, ResultCarriesValueOrError) {
  auto even = half(8);
  ASSERT_TRUE(even.ok());
  EXPECT_EQ(*even, 4);
  auto odd = half(3);
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(errorText(odd.error()), "odd");
  // An empty error handed in by mistake still reads as a failure.
  Result<int> broken{Error{}};
  EXPECT_FALSE(broken.ok());
}

}  // namespace
}  // namespace Plix10::Services
