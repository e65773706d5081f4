/*
 * Feeds byte chunks to RequestFraming and checks, after each one, whether a whole request is
 * ready, and at the end what stays in the buffer. A table covers balanced, dropped and split input
 * and braces inside strings. Two more tests cover the step from one request to the next and the
 * size limit.
 */
#include "driver/background/request_framing.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Plix10::FiscalPrinter::Assistant {
namespace {

struct Case {
  const char* what;
  std::vector<std::string> chunks;
  // Must be as long as chunks, since the loop reads both at the same index.
  std::vector<bool> ready;  // after each chunk
  std::string kept;         // the buffer after the last chunk
};

TEST(RequestFraming, BalancedBracesOutsideStringsMakeARequest) {
  const Case cases[] = {
      {"whole", {R"({"Request":"Ping"})"}, {true}, R"({"Request":"Ping"})"},
      {"split over two reads", {R"({"Request":)", R"("Ping"})"}, {false, true}, R"({"Request":"Ping"})"},
      {"two in one read", {R"({"a":1}{"b":2})"}, {true}, R"({"a":1}{"b":2})"},
      {"no brace at all", {"abc"}, {true}, "abc"},
      {"closing first drops the bytes", {"}{"}, {false}, ""},
      {"more closing later drops everything", {R"({"a":1}})"}, {false}, ""},
      {"brace inside a string", {R"({"Message":"{ left open"})"}, {true}, R"({"Message":"{ left open"})"},
      {"closing brace inside a string", {R"({"Message":"}}}"})"}, {true}, R"({"Message":"}}}"})"},
      {"escaped quote keeps the string open", {R"({"Message":"a\"{"})"}, {true}, R"({"Message":"a\"{"})"},
      {"escaped backslash ends before the quote", {R"({"m":"\\"})"}, {true}, R"({"m":"\\"})"},
      {"string split across reads", {R"({"Message":"{)", R"(x"})"}, {false, true}, R"({"Message":"{x"})"},
  };
  for (const Case& c : cases) {
    // A new object per case: bytes left by the one before would be counted again with the next
    // chunk.
    RequestFraming framing;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      const std::string& chunk = c.chunks[i];
      EXPECT_EQ(framing.isDataReady(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size()), c.ready[i])
          << c.what << " chunk " << i;
    }
    EXPECT_EQ(framing.received(), c.kept) << c.what;
  }
}

// A message with an unbalanced brace used to stall every later request.
TEST(RequestFraming, UnbalancedBraceInAMessageDoesNotBlockTheNextRequest) {
  RequestFraming framing;
  // Counted without regard to strings, this text has four opening braces and one closing, so it
  // would never balance.
  const std::string qr = R"({"Request":"PrintQRCode","Message":"{{{"})";
  ASSERT_TRUE(framing.isDataReady(reinterpret_cast<const unsigned char*>(qr.data()), qr.size()));
  // take empties the buffer, so the next request starts from nothing.
  EXPECT_EQ(framing.take(), qr);
  const std::string next = R"({"Request":"Ping","Status":"Work"})";
  EXPECT_TRUE(framing.isDataReady(reinterpret_cast<const unsigned char*>(next.data()), next.size()));
}

TEST(RequestFraming, EndlessUnbalancedInputIsDropped) {
  RequestFraming framing;
  const std::string open(1000, '{');
  // 262 chunks make 262000 bytes, still within the limit of 262144; the 263rd, sent by the last
  // pass, makes 263000 and the buffer is cleared.
  for (size_t sent = 0; sent <= RequestFraming::kMaxRequestBytes; sent += open.size()) {
    EXPECT_FALSE(framing.isDataReady(reinterpret_cast<const unsigned char*>(open.data()), open.size()));
  }
  EXPECT_LE(framing.received().size(), RequestFraming::kMaxRequestBytes);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Assistant
