// The table of request lines that every service on the server frame
// answers alike: targets that carry line ends or control bytes, raw or
// decoded, targets in the absolute form or longer than the server reads,
// an empty line before a request and another method on a route's path.
// Each row is sent over a real socket with a pipelined request behind it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "trevo/pkg/log/memory_sink.h"
#include "trevo/pkg/server/raw_peer_for_tests.h"

namespace Trevo::Server::Testing {

struct RequestLineRow {
  std::string what;
  std::string bytes;
  const char* status;
  // The answer says "Connection: close" and nothing more is answered.
  bool closes;
  // Part of a line the row makes the service log ("" checks none).
  std::string logText;
  // The pipelined request behind the row was answered.
  bool followerRan;
  // A header line the answer carries ("" checks none).
  std::string header = "";
};

inline const char* const kHost = "Host: 127.0.0.1\r\n";

// The rows for a service whose GET route at getPath answers 200 to a
// loopback peer.
inline std::vector<RequestLineRow> requestLineRows(const std::string& getPath) {
  const std::string request = std::string(" HTTP/1.1\r\n") + kHost + "\r\n";
  std::vector<RequestLineRow> rows = {
      {"a line end decoded from the path", "GET /x%0d%0a2026-05-01%2010:00:00%20WARN%20%20forged" + request, "404",
       false, "GET /x\\r\\n2026-05-01 10:00:00 WARN  forged 404", true},
      {"an escape and a zero byte decoded from the path", "GET /esc%1b[31m%00end" + request, "404", false,
       "GET /esc\\x1b[31m\\x00end 404", true},
      {"a line end decoded from a forwarding field",
       "GET " + getPath + " HTTP/1.1\r\n" + kHost + "X-Forwarded-For: 203.0.113.5%0d%0a2026 WARN  forged\r\n\r\n",
       "200", false, "203.0.113.5\\r\\n2026 WARN  forged GET " + getPath + " 200", true},
      {"a raw control byte in the query", "GET " + getPath + "?a=\x01" + request, "400", true,
       "GET " + getPath + " 400", false},
      {"the absolute form", "GET http://127.0.0.1" + getPath + request, "200", false,
       "127.0.0.1 GET " + getPath + " 200", true, "Keep-Alive: timeout=2, max="},
      {"the absolute form with a port and a query in capitals",
       "GET HTTP://LOCALHOST:19440" + getPath + "?offset=1" + request, "200", false, "", true},
      // The target's host is the request's host, whatever Host says.
      {"the absolute form naming another host", "GET http://evil.example" + getPath + request, "403", false,
       "GET " + getPath + " 403", true},
      {"the absolute form without a host", "GET http://" + getPath + request, "400", true, "", false},
      {"the absolute form with user information", "GET http://user@127.0.0.1" + getPath + request, "400", true, "",
       false},
      {"a target the library reads, past its bound", "GET /" + std::string(9000, 'a') + request, "414", true, " 414",
       false},
      {"a target longer than the server reads", "GET /" + std::string(70 * 1024, 'a') + request, "414", true, " 414",
       false},
      {"an empty line before the request line", "\r\nGET " + getPath + request, "200", false, "", true},
      {"an empty line after a request", "GET " + getPath + request + "\r\n", "200", false, "", true},
      {"two empty lines before the request line", "\r\n\r\nGET " + getPath + request, "400", true, "", false},
      {"a body to a route of another method",
       "POST " + getPath + " HTTP/1.1\r\n" + kHost + "Content-Length: 2\r\n\r\n{}", "405", true,
       "POST " + getPath + " 405", false, "Allow: GET, HEAD"},
      {"another method on a route's path", "DELETE " + getPath + request, "405", false, "DELETE " + getPath + " 405",
       true, "Allow: GET, HEAD"},
  };
  const struct {
    char byte;
    const char* logged;
  } controls[] = {{'\0', ""},       {'\x01', "/a\\x01b"}, {'\t', "/a\\tb"},
                  {'\r', "/a\\rb"}, {'\x1b', "/a\\x1bb"}, {'\x7f', "/a\\x7fb"}};
  for (const auto& c : controls) {
    const std::string logged = *c.logged ? std::string("GET ") + c.logged + " 400" : std::string();
    char what[48];
    std::snprintf(what, sizeof what, "a raw control byte 0x%02x in the path", static_cast<unsigned char>(c.byte));
    rows.push_back({what, "GET /a" + std::string(1, c.byte) + "b" + request, "400", true, logged, false});
  }
  return rows;
}

// Sends each row with a request for getPath behind it and checks the
// answers and the log; no log line ever holds a control character.
inline void expectRequestLineRows(int port, const Log::MemorySink& log, const std::string& getPath,
                                  const std::vector<RequestLineRow>& rows) {
  const std::string follower =
      "GET " + getPath + " HTTP/1.1\r\n" + kHost + "Connection: close\r\nX-Follower: 1\r\n\r\n";
  for (const auto& row : rows) {
    const size_t logged = log.count();
    const std::string got = Testing::exchange(port, row.bytes + follower);
    const std::string head = got.substr(0, got.find("\r\n\r\n") + 2);
    const std::string where = row.what + "\n" + got.substr(0, 400);
    EXPECT_EQ(got.rfind(std::string("HTTP/1.1 ") + row.status + " ", 0), 0u) << where;
    EXPECT_EQ(head.find("\r\nConnection: close\r\n") != std::string::npos, row.closes) << where;
    EXPECT_EQ(got.find("HTTP/1.1 200", 1) != std::string::npos, row.followerRan) << where;
    if (!row.header.empty()) {
      EXPECT_NE(head.find("\r\n" + row.header), std::string::npos) << where;
    }
    if (!row.logText.empty()) {
      EXPECT_TRUE(log.waitForFrom(logged, row.logText)) << where << "\n" << log.all();
    }
  }
  for (const auto& line : log.lines())
    for (char c : line) ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << line;
}

}  // namespace Trevo::Server::Testing
