/*
 * Checks a register in which a code first waits as a request and is stored only when a result
 * arrives under the same request identifier. Each test builds its own register, feeds it through
 * addCode and addResult in that order, and reads it back. Refusals are compared by number, 420
 * where there is nothing to return and 410 where a result names another request, and in the last
 * test by their exact text.
 */
#include "addin1c/marking_codes.h"

#include <functional>

#include <gtest/gtest.h>

#include "addin1c/errors.h"

namespace Quen::Component1C::Marking {
namespace {

// Returns 0 when the action throws nothing, so a missing refusal shows up as 0 against the
// expected number; an exception of another type is not caught here and fails the test.
int errorCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const Errors::RegularErrorException& e) {
    return e.code();
  }
  return 0;
}

void request(MarkingCodes& codes, const std::string& guid, const std::string& code, bool wait = true) {
  codes.addCode(guid, "auto", code, 2, 0, "1/2", wait, false);
}

TEST(MarkingCodesTest, AcceptedCodesInOrderOfAcceptance) {
  MarkingCodes codes;
  request(codes, "A-guid", "A");
  codes.addResult("A-guid", 15);
  request(codes, "B-guid", "B", false);
  codes.addResult("B-guid", 3);
  ASSERT_EQ(codes.items().size(), 2u);
  EXPECT_EQ(codes.items()[0].markingCode, "A");
  EXPECT_EQ(codes.items()[1].markingCode, "B");
  EXPECT_EQ(codes.get("A").checkResult, 15);
  EXPECT_EQ(codes.get("B").fractionalQuantity, "1/2");
  EXPECT_EQ(codes.getLastGuid(), "B-guid");
  // The flag comes from B's request, the one call in this test that passes wait as false.
  EXPECT_FALSE(codes.getLastWaitResult());
  // A request alone stores nothing and starts without a result.
  request(codes, "C-guid", "C");
  EXPECT_EQ(codes.last().checkResult, -1);
  EXPECT_EQ(codes.items().size(), 2u);
}

TEST(MarkingCodesTest, ReacceptingACodeReplacesItsRecord) {
  MarkingCodes codes;
  request(codes, "g1", "A");
  codes.addResult("g1", 1);
  request(codes, "g2", "A");
  codes.addResult("g2", 7);
  ASSERT_EQ(codes.items().size(), 1u);
  EXPECT_EQ(codes.get("A").guid, "g2");
  EXPECT_EQ(codes.get("A").checkResult, 7);
}

TEST(MarkingCodesTest, RefusalsChangeNothing) {
  MarkingCodes codes;
  EXPECT_EQ(errorCode([&] { codes.get("A"); }), 420);
  EXPECT_EQ(errorCode([&] { codes.getLastGuid(); }), 420);
  EXPECT_EQ(errorCode([&] { codes.getLastWaitResult(); }), 420);

  request(codes, "", "A");  // an empty identifier counts as no request
  EXPECT_EQ(errorCode([&] { codes.getLastGuid(); }), 420);
  EXPECT_EQ(errorCode([&] { codes.getLastWaitResult(); }), 420);

  request(codes, "g1", "A");
  request(codes, "g2", "B");
  // The second request took the place of the first, so a result for g1 no longer matches and is
  // refused.
  EXPECT_EQ(errorCode([&] { codes.addResult("g1", 5); }), 410);
  EXPECT_TRUE(codes.items().empty());
  // B is still waiting with its result unset, which is why the next call can complete it.
  EXPECT_EQ(codes.last().checkResult, -1);
  codes.addResult("g2", 5);
  // Codes compare as exact texts.
  EXPECT_EQ(errorCode([&] { codes.get("b"); }), 420);
  EXPECT_EQ(errorCode([&] { codes.get("B "); }), 420);
  EXPECT_EQ(codes.get("B").checkResult, 5);
  // Another handle's register knows nothing of it.
  MarkingCodes other;
  EXPECT_EQ(errorCode([&] { other.get("B"); }), 420);
}

TEST(MarkingCodesTest, RefusalTexts) {
  MarkingCodes codes;
  try {
    codes.get("A");
    FAIL();
  } catch (const Errors::RegularErrorException& e) {
    EXPECT_EQ(e.description(), L"Контрольная марка не проверена");
  }
  request(codes, "g", "A");
  try {
    codes.addResult("other", 1);
    FAIL();
  } catch (const Errors::RegularErrorException& e) {
    EXPECT_EQ(e.description(), L"Индентификатор запроса не соответствует проверяемой КМ");
  }
}

}  // namespace
}  // namespace Quen::Component1C::Marking
