/*
 * Feeds hand-written heads to readRequestFraming() and checks the verdict and the framing it
 * returns, with no socket involved. One test runs a table of field lines under a generated request
 * line; the other gives whole heads, to pin down where reading stops.
 */
#include "trevo/pkg/server/request_framing.h"

#include <string>

#include <gtest/gtest.h>

namespace Trevo::Server {
namespace {

// The fine points of the field grammar and of the lists that the frame's
// socket tests do not reach one by one.
TEST(RequestFraming, ListsNamesAndValues) {
  // Each row is one rule at its edge. Eighteen nines are still a length, while a 1 with eighteen
  // zeros has 19 digits and is refused. "7,,7" drops the empty element and leaves two equal
  // lengths, so 7 stands; "," leaves none and is refused. With "Content-Length: x" beside chunks
  // the length is never parsed, because the codings are settled first.
  const struct {
    const char* fields;
    const char* version;
    bool invalid;
    // -1 stands for no length, which keeps it apart from a stated length of 0.
    long long length;
    bool chunked;
    bool closeAfterAnswer;
  } cases[] = {
      {"Host: a\r\n", "HTTP/1.1", false, -1, false, false},
      {"host: a\r\ncontent-length: 7\r\n", "HTTP/1.1", false, 7, false, false},
      {"Host: a\r\nContent-Length: 7,,7\r\n", "HTTP/1.1", false, 7, false, false},
      {"Host: a\r\nContent-Length: 7\r\nContent-Length: 7, 7\r\n", "HTTP/1.1", false, 7, false, false},
      {"Host: a\r\nContent-Length: 0\r\n", "HTTP/1.1", false, 0, false, false},
      {"Host: a\r\nContent-Length: 999999999999999999\r\n", "HTTP/1.1", false, 999999999999999999, false, false},
      {"Host: a\r\nContent-Length: 1000000000000000000\r\n", "HTTP/1.1", true, -1, false, false},
      {"Host: a\r\nContent-Length: ,\r\n", "HTTP/1.1", true, -1, false, false},
      {"Host: a\r\nContent-Length: 7\r\nContent-Length: 8\r\n", "HTTP/1.1", true, -1, false, false},
      {"Host: a\r\nContent-Length: 0x7\r\n", "HTTP/1.1", true, -1, false, false},
      {"Host: a\r\nContent-Length: 7 7\r\n", "HTTP/1.1", true, -1, false, false},
      {"Host: a\r\nTransfer-Encoding: Chunked\r\n", "HTTP/1.1", false, -1, true, false},
      {"Host: a\r\nTransfer-Encoding: chunked,\r\n", "HTTP/1.1", false, -1, true, false},
      {"Host: a\r\nTransfer-Encoding: chunked;x=1\r\n", "HTTP/1.1", true, -1, false, false},
      {"Host: a\r\nTransfer-Encoding: identity\r\n", "HTTP/1.1", true, -1, false, false},
      {"Host: a\r\nTransfer-Encoding: \r\nContent-Length: 2\r\n", "HTTP/1.1", true, -1, false, true},
      {"Host: a\r\nContent-Length: x\r\nTransfer-Encoding: chunked\r\n", "HTTP/1.1", false, -1, true, true},
      {"Transfer-Encoding: chunked\r\n", "HTTP/1.0", false, -1, true, true},
      {"", "HTTP/1.0", false, -1, false, false},
      {"", "HTTP/1.1", true, -1, false, false},
      {"Host: a\r\nX-Note:\r\n", "HTTP/1.1", false, -1, false, false},
      {"Host: a\r\nX-Note: a\tb \xd0\xb0\r\n", "HTTP/1.1", false, -1, false, false},
      {"Host: a\r\nX-Note: a\x7f\r\n", "HTTP/1.1", true, -1, false, false},
      {"Host: a\r\nX-\xd0\xb0: 1\r\n", "HTTP/1.1", true, -1, false, false},
      {"Host: a\r\nX-Note: 1\r\n\t2\r\n", "HTTP/1.1", true, -1, false, false},
  };
  for (const auto& c : cases) {
    // Every field line brings its own CRLF, so the last one here forms the empty line that ends
    // the head, even when a row has no fields.
    const std::string head = std::string("POST / ") + c.version + "\r\n" + c.fields + "\r\n";
    const RequestFraming framing = readRequestFraming(head, c.version);
    EXPECT_EQ(framing.invalid, c.invalid) << c.fields;
    // For a refused head the other members are not compared, so their values in those rows carry
    // no promise.
    if (framing.invalid) continue;
    EXPECT_EQ(framing.length, c.length) << c.fields;
    EXPECT_EQ(framing.chunked, c.chunked) << c.fields;
    EXPECT_EQ(framing.closeAfterAnswer, c.closeAfterAnswer) << c.fields;
  }
}

// The head is read up to its empty line and no further; one that does not
// end there is refused.
TEST(RequestFraming, TheHeadEndsAtItsEmptyLine) {
  // "X Y" has no colon and would be refused as a field line, so passing shows that nothing after
  // the empty line is read.
  EXPECT_FALSE(readRequestFraming("GET / HTTP/1.1\r\nHost: a\r\n\r\nX Y\r\n", "HTTP/1.1").invalid);
  EXPECT_TRUE(readRequestFraming("GET / HTTP/1.1\r\nHost: a\r\n", "HTTP/1.1").invalid);
  // The last line ends in a bare line feed, which does not count as the empty line.
  EXPECT_TRUE(readRequestFraming("GET / HTTP/1.1\r\nHost: a\r\n\n", "HTTP/1.1").invalid);
  EXPECT_TRUE(readRequestFraming("GET / HTTP/1.1", "HTTP/1.1").invalid);
}

}  // namespace
}  // namespace Trevo::Server
