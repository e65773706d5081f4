/*
 * Checks parsing, printing and ordering on plain values, then the version info object that asks a
 * simulated register. The fixture test counts the commands sent, to show when the object asks and
 * when it answers from what it has loaded.
 */
#include "driver/protocol5/startup/fw_version.h"

#include <gtest/gtest.h>

#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

TEST(FwVersionTest, ParsesAndPrints) {
  struct Case {
    const wchar_t* text;
    uint16_t major, minor, build;
    const wchar_t* printed;
    bool candidate;
  };
  // The text comes back as given, except for "" and "5.0.0", which print as "0.0.0". A bad piece
  // zeroes just its own number, while a wrong count of pieces zeroes all three.
  const Case cases[] = {
      {L"5.4.12", 5, 4, 12, L"5.4.12", false},
      {L"5.4.12-rc3", 5, 4, 12, L"5.4.12-rc3", true},
      {L"5.0.0", 0, 0, 0, L"0.0.0", false},
      {L"", 0, 0, 0, L"0.0.0", false},
      {L"5.4", 0, 0, 0, L"5.4", false},
      {L"a.b.c", 0, 0, 0, L"a.b.c", false},
      {L"1.2.3.4", 0, 0, 0, L"1.2.3.4", false},
      {L"1.x2.3", 1, 0, 3, L"1.x2.3", false},
      {L"70000.1.2", 0, 1, 2, L"70000.1.2", false},
      {L"65535.0.1", 65535, 0, 1, L"65535.0.1", false},
      {L"-rc", 0, 0, 0, L"-rc", true},
  };
  for (const Case& c : cases) {
    const FwVersion v = FwVersion::fromString(c.text);
    EXPECT_EQ(v.major(), c.major) << c.text;
    EXPECT_EQ(v.minor(), c.minor) << c.text;
    EXPECT_EQ(v.build(), c.build) << c.text;
    EXPECT_EQ(v.asString(), c.printed) << c.text;
    EXPECT_EQ(v.isReleaseCandidate(), c.candidate) << c.text;
  }
}

TEST(FwVersionTest, OrdersByNumbersOnly) {
  // The closest pair below the carry: 1999999 against 2000000.
  const FwVersion older(1, 999, 999, L"");
  const FwVersion newer(2, 0, 0, L"");
  EXPECT_TRUE(older < newer);
  EXPECT_TRUE(newer > older);
  EXPECT_TRUE(older <= newer);
  EXPECT_TRUE(newer >= older);
  EXPECT_TRUE(older != newer);
  EXPECT_TRUE(FwVersion(0, 1000, 0, L"") == FwVersion(1, 0, 0, L""));
  EXPECT_TRUE(FwVersion::fromString(L"5.4.12-rc3") == FwVersion::fromString(L"5.4.12"));
  // The product passes 32 bits, so the sum has to be computed in 64.
  EXPECT_EQ(FwVersion(65535, 65535, 65535, L"").asNumber(), 65535ull * 1000000u + 65535ull * 1000u + 65535u);
}

using FwVersionInfoTest = QueryTest::Rig;

// The simulated register cuts one answer short. That use must yield default versions and stay
// unloaded, and the next must ask again.
TEST_F(FwVersionInfoTest, LoadsOnFirstUseAndAsksAgainAfterAShortAnswer) {
  start(QueryTest::kSomeRealModel);
  Quen50FwVersionInfo info(device.get());
  model.with([](P5Sim::RegisterState& s) {
    s.startup.shortAnswers = 1;
    s.startup.shortAnswerFields = 5;
  });
  layer.clearCommands();
  EXPECT_EQ(info.etalon().asString(), L"0.0.0");
  EXPECT_FALSE(info.isLoaded());
  // The short "22" stops the load before "24" is sent.
  EXPECT_EQ(sent("24"), 0u);
  EXPECT_EQ(info.etalon().asString(), L"5.8.100");
  EXPECT_EQ(info.templates().asString(), L"5.8.1");
  EXPECT_EQ(info.firmware().asString(), L"5.8.2");
  EXPECT_EQ(info.boot().asString(), L"5.8.0");
  // One short and one full answer: the three reads after the successful load sent nothing more.
  EXPECT_EQ(sent("22"), 2u);
  EXPECT_EQ(sent("24"), 1u);
  // The debug flag comes from "24": field 1 is "1" for a development firmware.
  layer.answer(QueryTest::kFiscal, "24", {P5Sim::bytesOf("1"), P5Sim::bytesOf("1")});
  // A second object is needed because the first has already loaded its flag and keeps it, as the
  // last check shows.
  Quen50FwVersionInfo debug(device.get());
  EXPECT_TRUE(debug.isFirmwareDebug());
  EXPECT_FALSE(info.isFirmwareDebug());
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
