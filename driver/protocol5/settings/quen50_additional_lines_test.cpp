/*
 * Runs the additional header and footer lines against a simulated register, from setting them to
 * the formatted text that reaches it. The fixture gives the cache a scratch folder, and each test
 * starts the device itself, so that files can be put in place before the lines are loaded.
 */
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/params/json_cache.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

class AdditionalLinesTest : public Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    platform.fake->folders[Utils::HostFolder::Cache] = (home / "cache").string();
  }
  // Without a text the parameter is left out altogether, which is a different case from passing an
  // empty one.
  void set(bool header, std::optional<std::wstring> text, int expectedError = 0) {
    Utils::Properties in, out, user;
    if (text) in.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_TEXT, *text));
    const int code = errorOf([&] {
      if (header) {
        device->setHeaderLines(in, out, user);
      } else {
        device->setFooterLines(in, out, user);
      }
    });
    in.reset();
    EXPECT_EQ(code, expectedError);
  }
  Json::Value cached(const char* key) { return Utils::getCacheField(L"00106100000123.json", key); }
  std::vector<std::string> formatted() {
    std::vector<std::string> texts;
    // The bytes are copied undecoded, so expected texts are written in the register's encoding.
    for (const auto& bytes : model.state().print.formattedTexts) texts.emplace_back(bytes.begin(), bytes.end());
    return texts;
  }
};

TEST_F(AdditionalLinesTest, LinesAreKeptInTheCacheAndSurviveARestart) {
  start(kSomeRealModel);
  set(true, L"Добро пожаловать\n");
  set(false, L"Спасибо");
  // The closing line feed yields a second, empty line, while the cache keeps the text as it was
  // given.
  EXPECT_EQ(device->additionalHeaderLines(), (std::vector<std::wstring>{L"Добро пожаловать", L""}));
  EXPECT_EQ(cached("additionalHeader").asString(), "Добро пожаловать\n");
  EXPECT_EQ(cached("additionalFooter").asString(), "Спасибо");
  // After closing and starting again, the lines have to come from the cache.
  device->close();
  start(kSomeRealModel);
  EXPECT_EQ(device->additionalHeaderLines(), (std::vector<std::wstring>{L"Добро пожаловать", L""}));
  EXPECT_EQ(device->additionalFooterLines(), (std::vector<std::wstring>{L"Спасибо"}));

  set(true, L"");
  EXPECT_FALSE(device->hasAdditionalHeaderLines());
  EXPECT_EQ(cached("additionalHeader").asString(), "");
  set(false, std::nullopt, LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  // The refused call must leave the earlier footer in place.
  EXPECT_TRUE(device->hasAdditionalFooterLines());
}

TEST_F(AdditionalLinesTest, OldSettingsMembersMoveIntoTheCache) {
  std::filesystem::create_directories(home / "tables");
  // Written before the start, since old members are moved while the device starts. The header
  // holds two lines, the footer an empty text that must end up as no lines.
  std::ofstream(home / "tables" / "00106100000123.json") << "{\"-1\": \"Шапка\\nвторая\", \"-2\": \"\"}\n";
  start(kSomeRealModel);
  EXPECT_EQ(device->additionalHeaderLines(), (std::vector<std::wstring>{L"Шапка", L"вторая"}));
  EXPECT_FALSE(device->hasAdditionalFooterLines());
  EXPECT_EQ(cached("additionalHeader").asString(), "Шапка\nвторая");
  EXPECT_TRUE(device->driverSettings().readJsonSetting(-1).isNull());
  EXPECT_TRUE(device->driverSettings().readJsonSetting(-2).isNull());
}

TEST_F(AdditionalLinesTest, PrintedAsOneFormattedTextCutTo256) {
  start(kSomeRealModel);
  device->doPrintAdditionalCliche({});
  EXPECT_TRUE(formatted().empty());
  device->doPrintAdditionalCliche({L"⇌Магазин", L"", L"=====", L"¶2,right¶"});
  device->doPrintAdditionalCliche({std::wstring(300, L'a') + L"b"});
  ASSERT_EQ(formatted().size(), 2u);
  // The Cyrillic letters are code page 866 bytes, beginning with 0x8C for М, and the five equals
  // signs are shortened to a repeat of 05.
  EXPECT_EQ(formatted()[0], "\\ac\x8C\xA0\xA3\xA0\xA7\xA8\xAD\\z\\n \\z\\n\\s=05\\z\\n\\ar\\p02\\al\\z");
  // A repeat count has two digits, so 300 letters go as 99 + 99 + 99 + 3, followed by the b.
  EXPECT_EQ(formatted()[1], "\\sa99\\sa99\\sa99\\sa03b\\z");
  std::wstring alternating;
  // Alternating letters have no runs to shorten, so the 300 characters really meet the limit of
  // 256.
  for (int i = 0; i < 150; ++i) alternating += L"ab";
  device->doPrintAdditionalCliche({alternating});
  EXPECT_EQ(formatted()[2].size(), 256u);
  EXPECT_EQ(errorOf([&] { device->doPrintAdditionalCliche({L"↓100↓"}); }), LIBPLIX_ERROR_INVALID_CLICHE_FORMAT);
}

TEST_F(AdditionalLinesTest, PrintClichePrintsBothParts) {
  start(kSomeRealModel);
  Utils::Properties in, out, user;
  device->printCliche(in, out, user);
  EXPECT_EQ(model.state().clichePartsPrinted, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
