#include "addin1c/locale_rule.h"

#include <gtest/gtest.h>

namespace Quen::Component1C::FiscalPrinter {
namespace {

// Any locale name selects Russian, whatever it says; none keeps the choice.
TEST(LocaleRuleTest, AnyNameSelectsRussian) {
  const WCHAR_T english[] = {u'e', u'n', 0};
  const WCHAR_T empty[] = {0};
  EXPECT_TRUE(russianAfterSetLocale(false, english));
  EXPECT_TRUE(russianAfterSetLocale(false, empty));
  EXPECT_FALSE(russianAfterSetLocale(false, nullptr));
  EXPECT_TRUE(russianAfterSetLocale(true, nullptr));
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter
