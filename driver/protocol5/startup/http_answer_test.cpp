/*
 * Feeds literal answers to parseHttpAnswerHead and compares what it reports with values worked out
 * by hand. A table walks through complete, cut and broken heads; a second test builds answers
 * around the header bound. The parser keeps nothing between calls, so the rows do not depend on
 * each other or on their order.
 */
#include "driver/protocol5/startup/http_answer.h"

#include <string>

#include <gtest/gtest.h>

namespace Plix10::FiscalPrinter::Quen {
namespace {

using State = HttpAnswerHead::State;

TEST(HttpAnswerTest, ReadsCompleteTruncatedAndMalformedHeads) {
  struct Case {
    const char* what;
    std::string answer;
    State state;
    // Stays 0 until a whole status line has been parsed. A head cut or broken in its headers
    // therefore still shows 200, while "HTTP/1.1 20" shows 0.
    int status;
    // Counts the line endings and the empty line. The row with bare line feeds has 13 + 5 + 1 = 19
    // bytes; its "body" is left out.
    size_t length;  // for a complete head
  };
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-A: 1\r\n\r\n";
  const Case cases[] = {
      {"complete with body", ok + "{\"action\":0}", State::Complete, 200, ok.size()},
      {"201, no reason, bare line feeds", "HTTP/1.0 201\nA: b\n\nbody", State::Complete, 201, 19},
      {"no headers", "HTTP/1.1 404 Not Found\r\n\r\n", State::Complete, 404, 26},
      {"folded header", "HTTP/1.1 200 OK\r\nA: b\r\n c\r\n\r\n", State::Complete, 200, 29},
      {"empty", "", State::Incomplete, 0, 0},
      {"status line cut", "HTTP/1.1 20", State::Incomplete, 0, 0},
      {"headers cut", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", State::Incomplete, 200, 0},
      {"ends in CR", "HTTP/1.1 200 OK\r\n\r", State::Incomplete, 200, 0},
      {"not HTTP", "SSH-2.0-server\r\n\r\n", State::Malformed, 0, 0},
      {"HTTP/2", "HTTP/2 200 OK\r\n\r\n", State::Malformed, 0, 0},
      {"status not digits", "HTTP/1.1 2x0 OK\r\n\r\n", State::Malformed, 0, 0},
      {"four-digit status", "HTTP/1.1 2000 OK\r\n\r\n", State::Malformed, 0, 0},
      {"header without colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", State::Malformed, 200, 0},
      {"space in a name", "HTTP/1.1 200 OK\r\nA b: c\r\n\r\n", State::Malformed, 200, 0},
      {"CR without LF", "HTTP/1.1 200 OK\rX: y\r\n\r\n", State::Malformed, 0, 0},
      {"control byte", std::string("HTTP/1.1 200 OK\r\nA: \x01\r\n\r\n"), State::Malformed, 200, 0},
      {"continuation first", "HTTP/1.1 200 OK\r\n c\r\n\r\n", State::Malformed, 200, 0},
  };
  for (const Case& c : cases) {
    const HttpAnswerHead head = parseHttpAnswerHead(c.answer);
    EXPECT_EQ(head.state, c.state) << c.what;
    EXPECT_EQ(head.status, c.status) << c.what;
    if (c.state == State::Complete) {
      EXPECT_EQ(head.length, c.length) << c.what;
    }
  }
}

TEST(HttpAnswerTest, AtMostAHundredHeaders) {
  std::string answer = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 100; ++i) answer += "H" + std::to_string(i) + ": v\r\n";
  EXPECT_EQ(parseHttpAnswerHead(answer + "\r\n").state, State::Complete);
  // H0 to H99 have filled the bound, so H100 is the 101st header and finds the count already at
  // 100.
  const HttpAnswerHead refused = parseHttpAnswerHead(answer + "H100: v\r\n\r\n");
  EXPECT_EQ(refused.state, State::Malformed);
  // The header that was refused is not counted.
  EXPECT_EQ(refused.headerCount, kMaxHttpHeaders);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
