/*
 * Checks that password values disappear from JSON, from text that only resembles it and from
 * logged parameter values, while the surrounding text survives. Tables of cases either compare the
 * exact masked text or search it for a planted secret. Where the JSON parser is the judge,
 * collectPasswords walks the parsed tree before and after masking, and the two lists are compared.
 * The logging tests go through propertyLogValue, so they also cover how masking and property
 * output fit together.
 */
#include "driver/params/secret_mask.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/params/json_reader.h"
#include "driver/params/param_ids.h"
#include "driver/params/property.h"
#include "driver/params/property_log.h"
#include "driver/utils/encodings.h"

namespace Plix10::Params {
namespace {

TEST(SecretMask, EmptiesPasswordMembersWhereverTheyStand) {
  struct Case {
    const wchar_t* text;
    const wchar_t* masked;
  };
  // The escaped quote in the second case must not end the value early. In the unterminated case
  // the value runs to the end of the text, so the result stops after the empty string and no
  // closing brace is added.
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
  // A parameter that is itself a password is logged as nothing at all, without even the quotes
  // that surround the JSON text above.
  EXPECT_EQ(propertyLogValue(password, "openShift"), L"");
}

}  // namespace
}  // namespace Plix10::Params

namespace Plix10::Params {
namespace {

// Every member a parser reads as a password, wherever it stands.
void collectPasswords(const Json::Value& value, std::vector<std::string>& found) {
  if (value.isObject()) {
    for (const std::string& name : value.getMemberNames()) {
      if (isSecretSettingKey(Utils::Encodings::utf8_to_wstr(name))) found.push_back(value[name].toStyledString());
      collectPasswords(value[name], found);
    }
  } else if (value.isArray()) {
    for (const Json::Value& element : value) collectPasswords(element, found);
  }
}

std::wstring wide(const std::string& text) { return Utils::Encodings::utf8_to_wstr(text); }

// Keys spelled so that only a parser sees the password: escapes, letter
// case, comments. Each text holds the secret "tajna" (or 987654321).
TEST(SecretMask, KeysAsTheParserReadsThem) {
  // At 5004 characters the comment makes up nearly the whole text, yet passing it once stays
  // within the loose reading's allowance of two characters per character of text.
  const std::string longComment = "/*" + std::string(5000, '*') + "*/";
  struct Case {
    std::string text;
    bool staysJson;  // false where a comment holding a member is blanked too
  };
  const Case cases[] = {
      {R"({"\u0041ccessPassword":"tajna"})", true},
      {R"({"Access\u0050assword" : "tajna", "Model": 1})", true},
      {R"({"\u0055\u0073\u0065\u0072\u0050\u0061\u0073\u0073\u0077\u006f\u0072\u0064":"tajna"})", true},
      {R"({"a":{"b":[{"UserPass\u0077ord":"tajna"}]}})", true},
      {R"([{"\u0041ccessPassword": {"x": ["tajna"]}}])", true},
      {R"({"AccessPassword": 987654321})", true},
      {R"({"accesspassword":"tajna","USERPASSWORD":"tajna"})", true},
      {R"({"AccessPassword": /* c */ "tajna"})", true},
      {"{\"AccessPassword\":\n// c\n\"tajna\"}", true},
      {R"({"AccessPassword":"ta\"jna"})", true},
      {R"({"AccessPassword":"a","\u0041ccessPassword":"tajna"})", true},
      {R"({"AccessPassword": )" + longComment + R"( "tajna"})", true},
      // A member inside a comment must not swallow the real key after it.
      {R"({/*"AccessPassword":"*/"UserPassword":"tajna"})", false},
      {R"({/*"AccessPassword":[ " */"UserPassword":"]tajna"})", false},
      // A password commented out is still a password.
      {R"({"Model": 1 /* "UserPassword": "tajna" */})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    std::vector<std::string> before;
    Json::Value parsed;
    ASSERT_TRUE(Utils::JsonUtils::parseJson(c.text, parsed));
    // Collected before masking because `parsed` is used again for the masked text below.
    collectPasswords(parsed, before);

    const std::wstring masked = maskJsonSecrets(wide(c.text));
    EXPECT_EQ(masked.find(L"tajna"), std::wstring::npos) << masked;
    EXPECT_EQ(masked.find(L"987654321"), std::wstring::npos) << masked;
    if (!c.staysJson) continue;
    ASSERT_FALSE(before.empty());  // the parser does take a password from it
    std::vector<std::string> after;
    ASSERT_TRUE(Utils::JsonUtils::parseJson(Utils::Encodings::wstr_to_utf8(masked), parsed)) << masked;
    collectPasswords(parsed, after);
    // Masking must empty members, not drop them, so the counts have to agree. The text that spells
    // one key twice still compares equal, since the parsed object holds a single member of that
    // name on both sides.
    EXPECT_EQ(after.size(), before.size());
    // The styled form of an empty string is two quotes and a line break. A number or object left
    // in place would differ here even if it did not contain the planted secret.
    for (const std::string& value : after) EXPECT_EQ(value, "\"\"\n");
  }
}

TEST(SecretMask, OnlyTheValuesChange) {
  struct Case {
    const wchar_t* text;
    const wchar_t* masked;
  };
  const Case cases[] = {
      {LR"({"\u0041ccessPassword" : "tajna", "Model": 67})", LR"({"\u0041ccessPassword" : "", "Model": 67})"},
      {LR"({"a":[{"UserPass\u0077ord":{"x":[1,"}"]}},2]})", LR"({"a":[{"UserPass\u0077ord":""},2]})"},
      {LR"({/*"AccessPassword":"*/"UserPassword":"tajna"})", LR"({/*"AccessPassword":""UserPassword":""})"},
      // Names that only resemble a password member stay.
      {LR"({"Password":"p","AccessPasswordHint":"h","Access Password":"x"})",
       LR"({"Password":"p","AccessPasswordHint":"h","Access Password":"x"})"},
      {L"\"AccessPassword\" is a key", L"\"AccessPassword\" is a key"},
      // Without a quote nothing reads as a key.
      {L"AccessPassword: tajna, UserPassword=1", L"AccessPassword: tajna, UserPassword=1"},
      {L"Товар №1", L"Товар №1"},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(maskJsonSecrets(c.text), c.masked) << c.text;
}

// Text no parser accepts still loses whatever looks like a password.
TEST(SecretMask, TextThatIsNoJson) {
  const std::string longComment = "/*" + std::string(5000, '*') + "*/";
  // Each text reaches the mask by a different route: single quotes are keys for the loose reading
  // only, unclosed strings and arrays are blanked to the end of the text, and the 100000 open
  // brackets are passed in a loop, so nesting depth uses no stack.
  const std::string texts[] = {
      R"({"\u0041ccessPassword":"tajna", "Model": )",
      R"({'AccessPassword': 'tajna'})",
      R"(x"UserPassword":"tajna" y)",
      R"({"UserPassword":"unterminated tajna)",
      R"({"UserPassword":[["tajna")",
      R"({"AccessPassword" )" + longComment + R"( : "tajna"})",
      std::string(100000, '[') + R"({"AccessPassword":"tajna"})",
  };
  for (const std::string& text : texts) {
    Json::Value parsed;
    // Guards the table itself: a text the parser accepted would belong with the cases above.
    EXPECT_FALSE(Utils::JsonUtils::parseJson(text, parsed)) << text.substr(0, 80);
    const std::wstring masked = maskJsonSecrets(wide(text));
    EXPECT_EQ(masked.find(L"tajna"), std::wstring::npos) << masked.substr(0, 200);
    // Returning nothing would also hide the secret, so some text has to remain.
    EXPECT_FALSE(masked.empty());
  }
}

TEST(SecretMask, ParameterTextsWithEscapedKeys) {
  const std::wstring task = LR"({"type":"openShift","operator":{"\u0041ccessPassword":"tajna","name":"Иванов"}})";
  Utils::StringProperty asText(LIBPLIX_PARAM_JSON_DATA, task, true, false);
  EXPECT_EQ(propertyLogValue(asText, "processJson"),
            LR"("{"type":"openShift","operator":{"\u0041ccessPassword":"","name":"Иванов"}}")");
  Utils::JsonProperty asJson(LIBPLIX_PARAM_JSON_DATA, task);
  const std::wstring shown = propertyLogValue(asJson, "processJson");
  EXPECT_EQ(shown.find(L"tajna"), std::wstring::npos) << shown;
  // The JSON property shows the key decoded and with spaces around the colon, whereas the text
  // property above keeps the escape exactly as given.
  EXPECT_NE(shown.find(L"\"AccessPassword\" : \"\""), std::wstring::npos) << shown;
  // The quotes around a plain text are not read as part of it.
  Utils::StringProperty wrapped(LIBPLIX_PARAM_TEXT, LR"(/*"AccessPassword":[ " */"UserPassword":"]tajna")", true,
                                false);
  EXPECT_EQ(propertyLogValue(wrapped, "printText").find(L"tajna"), std::wstring::npos);
}

}  // namespace
}  // namespace Plix10::Params
