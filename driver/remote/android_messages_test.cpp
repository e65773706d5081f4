// Reading the Android service's replies and writing its requests, without
// a connection.
#include "driver/remote/android_messages.h"

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/remote/owned_properties.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

// One row of the subtype table: the raw JSON placed in the reply and the number the resulting
// property must report.
struct SubtypeCase {
  const char* subType;  // JSON of the member, or empty for none
  int expected;
};

TEST(AndroidMessagesTest, EverySubtypeNameGivesItsByteArray) {
  for (const SubtypeCase c :
       {SubtypeCase{R"("fnArray")", 1}, SubtypeCase{R"("fnQuen2Array")", 2}, SubtypeCase{R"("vln")", 3},
        SubtypeCase{R"("macArray")", 4}, SubtypeCase{R"("scriptResult")", 5}, SubtypeCase{R"("commandResult")", 6},
        SubtypeCase{R"("abc")", 0}, SubtypeCase{"", 0}}) {
    SCOPED_TRACE(c.subType);
    OwnedProperties out;
    // The member is spliced in with its leading comma, so the empty row yields a reply that has no
    // "subType" at all, not one with an empty name.
    const std::string subType = *c.subType ? std::string(R"(,"subType":)") + c.subType : "";
    readAndroidReply(R"({"data":{"params":[{"id":65600,"type":4,"value":[1,256,511])" + subType + "}]}}", out, false,
                     L"");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.values[0]->subType(), c.expected);
    const Utils::CmdBuf bytes = out.values[0]->asArray();
    ASSERT_EQ(bytes.size(), 3u);  // low 8 bits of each element
    // 256 is 0x100 and 511 is 0x1FF, so their low bytes are 0 and 255.
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 255);
  }
}

TEST(AndroidMessagesTest, TypesOutsideTheProtocolAreSkippedAndEmptyRepliesSucceed) {
  OwnedProperties out;
  readAndroidReply(R"({"data":{"params":[{"id":1,"type":7,"value":1},{"id":2,"type":-1,"value":1},)"
                   R"({"id":3,"type":5,"value":1700000000},{"id":4,"type":1,"value":1.5}]}})",
                   out, false, L"");
  // Types 7 and -1 are dropped and the other two keep their order, so the date-time with id 3
  // comes first.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out.values[0]->asTime_t(), 1700000000);
  EXPECT_EQ(out.values[1]->asDouble(), 1.5);
  OwnedProperties none;
  EXPECT_NO_THROW(readAndroidReply("{}", none, false, L""));
  EXPECT_TRUE(none.empty());
}

// Numbers beyond 64-bit signed range must not make the JSON library throw.
TEST(AndroidMessagesTest, NumbersOutOfRangeAreReadWithoutALibraryException) {
  OwnedProperties out;
  EXPECT_NO_THROW(readAndroidReply(R"({"data":{"params":[{"id":18446744073709551615,"type":18446744073709551615},)"
                                   R"({"id":1,"type":0,"value":18446744073709551615}]}})",
                                   out, false, L""));
  // The first element is skipped for its huge type before its missing value matters; the second is
  // kept, cut to 32 bits.
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(androidLogText(Json::Value(Json::UInt64(18446744073709551615ull)), true), L"18446744073709551615");
  Json::Value element;
  // The id is just what asInt64 would throw on, so this passes only while the masking checks the
  // range first.
  element["id"] = Json::UInt64(18446744073709551615ull);
  element["value"] = "x";
  EXPECT_NO_THROW(androidLogText(element, true));
  try {
    readAndroidReply(R"({"result":{"error":18446744073709551615}})", out, false, L"");
    ADD_FAILURE() << "no error";
  } catch (const Utils::Exception& e) {
    // The code is narrowed to its low 32 bits, all ones here, and must not turn into 0, which
    // would mean success.
    EXPECT_NE(e.code(), 0);
  }
}

TEST(AndroidMessagesTest, NestingWithoutEndIsAnUnreadableReplyNotACrash) {
  OwnedProperties out;
  // 100000 nested arrays would exhaust the stack of a recursive parser that has no depth limit.
  // The expected error is the ordinary one for an unreadable reply.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  try {
    readAndroidReply(deep, out, false, L"");
    ADD_FAILURE() << "no error";
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), LIBPLIX_ERROR_NO_CONNECTION);
  }
}

TEST(AndroidMessagesTest, DateTimesGoAsSecondsAndAnEmptyListHasNoParams) {
  OwnedProperties in;
  in.append(std::make_unique<Utils::DateTimeProperty>(65600, 1700000000));
  in.append(std::make_unique<Utils::DoubleProperty>(65601, 2.5));
  std::wstring path;
  // The comparison is on exact text, so it also fixes the ascending key order and the absence of a
  // trailing line feed. The date-time must appear as a plain integer.
  EXPECT_EQ(androidText(androidRequest("libplix_x", in, false, path)),
            R"({"methodName":"libplix_x","params":[{"id":65600,"type":5,"value":1700000000},)"
            R"({"id":65601,"type":1,"value":2.5}],"type":"methodCall"})");
  OwnedProperties empty;
  // With no parameters the "params" key must be absent.
  EXPECT_EQ(androidText(androidRequest("libplix_beep", empty, false, path)),
            R"({"methodName":"libplix_beep","type":"methodCall"})");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Remote
