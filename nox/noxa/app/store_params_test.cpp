/*
 * Checks how stored values become durations: floating-point and integer numbers pass, fractions
 * included, while a string, a boolean, null, a negative number and one far too large each give
 * zero.
 */
#include "nox/noxa/app/store_params.h"

#include <gtest/gtest.h>

namespace Nox::App {
namespace {

using namespace std::chrono_literals;

TEST(StoreParams, SecondsAreReadFromNumbersOfEitherFormOnly) {
  struct Case {
    Json::Value value;
    std::chrono::nanoseconds seconds;
  };
  const Case cases[] = {
      {Json::Value(600.0), 600s}, {Json::Value(Json::Int64(600)), 600s},
      {Json::Value(600), 600s},   {Json::Value(1.5), 1500ms},
      {Json::Value("600"), 0s},   {Json::Value(true), 0s},
      {Json::Value(), 0s},        {Json::Value(-5.0), 0s},
      {Json::Value(1e300), 0s},
  };
  for (const auto& c : cases) EXPECT_EQ(secondsFromStore(c.value), c.seconds) << c.value.toStyledString();
}

}  // namespace
}  // namespace Nox::App
