/*
 * Checks how a marking code record becomes JSON: first the splitting of the check result into
 * booleans, then which members are written in every case and which depend on a value. The records
 * are built directly, without going through a request and its result.
 */
#include "addin1c/marking_code_conversion.h"

#include <gtest/gtest.h>

#include "addin1c/conversion_test_support.h"

namespace Quen::Component1C::FiscalPrinter {
namespace {

using Testing::parsed;

// The values cover no bits, single bits and mixtures, and also bits above the fifth: 32 sets only
// bit 5, so the five flags stay false.
TEST(MarkingCodeConversionTest, TheFiveLowBitsOfTheCheckResult) {
  struct Case {
    int checkResult;
    bool flag, result, statusInfo, estimatedStatusCorrect, standAlone;
  } cases[] = {
      {0, false, false, false, false, false},
      {11, true, true, false, true, false},
      {31, true, true, true, true, true},
      {0x7FFFFFE0 | 31, true, true, true, true, true},
      {32, false, false, false, false, false},
      // A result not yet stored: every bit reads set, never undefined.
      {-1, true, true, true, true, true},
      {4, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    Marking::MarkingCodes::MarkingItem item;
    item.checkResult = c.checkResult;
    const Json::Value bits = markingCodeToJson(item, "")["itemInfoCheckResult"];
    // Catches a sixth member made from a higher bit, which the checks by name below would miss.
    EXPECT_EQ(bits.size(), 5u);
    EXPECT_EQ(bits["imcCheckFlag"], c.flag) << c.checkResult;
    EXPECT_EQ(bits["imcCheckResult"], c.result) << c.checkResult;
    EXPECT_EQ(bits["imcStatusInfo"], c.statusInfo) << c.checkResult;
    EXPECT_EQ(bits["imcEstimatedStatusCorrect"], c.estimatedStatusCorrect) << c.checkResult;
    EXPECT_EQ(bits["ecrStandAloneFlag"], c.standAlone) << c.checkResult;
  }
}

TEST(MarkingCodeConversionTest, MembersWrittenAlwaysAndOnlyWhenGiven) {
  // The record carries "7/8" as its own fraction while the call passes "1/2", so the expected text
  // shows which of them is used.
  Marking::MarkingCodes::MarkingItem item{"guid-1",
                                          "auto",
                                          "MDEwNDYwNzQyODY3OTA5MDIxNmVKSWpvV0g1NERkVSA5MWZmZDAgOTJzejZrU1BpckFwZk1CZnR2"
                                          "TGJvRTFkbFdDLzU4aEV4UVVxdjdCQmtabWs0PQ==",
                                          0,
                                          11,
                                          0,
                                          "7/8",
                                          true,
                                          true};
  // Comparing the whole object also proves that the guid and the two request flags do not leak
  // into the result.
  EXPECT_EQ(markingCodeToJson(item, "1/2"), parsed(R"({
      "imcType": "auto", "imc": ")" + item.markingCode +
                                                   R"(",
      "itemEstimatedStatus": 0, "imcModeProcessing": 0, "itemFractionalAmount": "1/2",
      "itemInfoCheckResult": {"imcCheckFlag": true, "imcCheckResult": true, "imcStatusInfo": false,
                              "imcEstimatedStatusCorrect": true, "ecrStandAloneFlag": false}})"));

  // The request's own fraction and flags are not the position's; an empty
  // type and fraction are left out, an empty code is not.
  Marking::MarkingCodes::MarkingItem bare;
  // Nonzero and different from each other, so swapped members or defaults would show.
  bare.plannedStatus = 2;
  bare.processingMode = 1;
  // isMember is asked below because reading a missing member would not tell it from one written as
  // null.
  Json::Value result = markingCodeToJson(bare, "");
  EXPECT_FALSE(result.isMember("imcType"));
  EXPECT_FALSE(result.isMember("itemFractionalAmount"));
  EXPECT_EQ(result["imc"], "");
  EXPECT_EQ(result["itemEstimatedStatus"], 2);
  EXPECT_EQ(result["imcModeProcessing"], 1);
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter
