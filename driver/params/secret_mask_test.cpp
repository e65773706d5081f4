#include "driver/params/secret_mask.h"

#include <gtest/gtest.h>

#include "driver/params/param_ids.h"
#include "driver/params/property.h"
#include "driver/params/property_log.h"

namespace Plix10::Params {
namespace {

TEST(SecretMask, EmptiesPasswordMembersWhereverTheyStand) {
  struct Case {
    const wchar_t* text;
    const wchar_t* masked;
  };
  const Case cases[] = {
      {L"{\"AccessPassword\":\"30\",\"Model\":67}", L"{\"AccessPassword\":\"\",\"Model\":67}"},
      {L"{\n  \"UserPassword\" : \"a\\\"b\",\n  \"Port\" : 2\n}", L"{\n  \"UserPassword\" : \"\",\n  \"Port\" : 2\n}"},
      {L"{\"s\":{\"AccessPassword\":12345}}", L"{\"s\":{\"AccessPassword\":\"\"}}"},
      {L"{\"AccessPassword\":\"1\",\"UserPassword\":\"2\"}", L"{\"AccessPassword\":\"\",\"UserPassword\":\"\"}"},
      // Broken JSON is still masked; text without the members is unchanged.
      {L"{\"UserPassword\":\"unterminated", L"{\"UserPassword\":\"\""},
      {L"{\"Model\":67}", L"{\"Model\":67}"},
      {L"AccessPassword is a key", L"AccessPassword is a key"},
  };
  for (const Case& c : cases) EXPECT_EQ(maskJsonSecrets(c.text), c.masked) << c.text;
}

TEST(SecretMask, LoggedStringValuesHideSettingsPasswords) {
  Utils::StringProperty task(LIBPLIX_PARAM_JSON_DATA, L"{\"UserPassword\":\"secret\"}", true, false);
  EXPECT_EQ(propertyLogValue(task, "processJson"), L"\"{\"UserPassword\":\"\"}\"");
  Utils::StringProperty password(LIBPLIX_PARAM_USER_PASSWORD, L"secret", true, false);
  EXPECT_EQ(propertyLogValue(password, "openShift"), L"");
}

}  // namespace
}  // namespace Plix10::Params
