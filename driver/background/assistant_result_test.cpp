#include "driver/background/assistant_result.h"

#include <gtest/gtest.h>

namespace Plix10::FiscalPrinter::Assistant {
namespace {

// The assistant program reads the texts, so every one is checked as it goes
// out, the ones no request of the tests provokes included.
TEST(AssistantResult, EveryCodeHasItsTextAndOthersAreUnknown) {
  struct Case {
    int code;
    const char* text;
  };
  const Case kCases[] = {
      {kOk, "Ok"},
      {kEcrNotAvailable, "ECR is not available"},
      {kSessionOpened, "Session is opened"},
      {kReceiptOpened, "Receipt is opened"},
      {kAlreadyUnlocked, "Driver is already unlocked"},
      {kBadMethodCalls, "The field \"MethodCalls\" is incorrect, available values are {\"deny\", \"wait\"}"},
      {kUnknownMethod, "Unknown method"},
      {kJsonError, "JSON parsing error"},
      {kInternalError, "Internal assistant error"},
      {kUnknownState, "Unknown state"},
      {kQrAccepted, "Qr code print command is accepted"},
      {11, "Unknown error code"},
      {-1, "Unknown error code"},
      {1000, "Unknown error code"},
  };
  for (const Case& c : kCases) {
    EXPECT_STREQ(resultText(c.code), c.text) << c.code;
    Json::Value answer;
    setResultCode(answer, c.code);
    EXPECT_EQ(answer["Result"].asInt(), c.code);
    EXPECT_EQ(answer["ResultDescription"].asString(), c.text) << c.code;
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Assistant
