/*
 * Runs the API server on a free loopback port and checks it from outside, through the HTTP
 * library's client or through raw bytes where the exact framing matters. Frame registers a small
 * set of routes, a debug group and a static folder, and its handlers leave what they saw in shared
 * fields that the test reads once the answer is there. Limits starts a server with limits of the
 * test's own choosing, and Dribblers supplies slow peers that occupy its connections. Many raw
 * cases append a second request to the first, so that the number of answers shows where the server
 * took the first one to end.
 */
#include "trevo/pkg/server/api_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "services/crash/crash_settings.h"
#include "services/testkit/test_folder.h"
#include "trevo/pkg/clients/local_api_records.h"
#include "trevo/pkg/log/memory_sink.h"
#include "trevo/pkg/server/access_guard.h"
#include "trevo/pkg/server/connection_guard.h"
#include "trevo/pkg/server/raw_peer_for_tests.h"
#include "trevo/pkg/server/request_line_rows_for_tests.h"
#include "trevo/pkg/service/service_context.h"

namespace Trevo::Server {
namespace {

using Plix10::Services::Context;

// Each test gets a server of its own, so flags, routes and captured log lines do not carry over
// from one test to the next. Everything is registered in SetUp before start, because the serving
// threads read the route lists and the machine name without a lock.
class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    Service::ServiceValues values;
    values.serviceType = "updater";
    server = std::make_unique<ApiServer>(Service::newServiceContext(Context(), values));
    // The Host check is given a fixed name here, so the cases that send "TILL-7" do not depend on
    // the machine the tests run on.
    server->setMachineName("till-7");
    server->get("/api/v1/info", [this](const ApiRequest& request, httplib::Response& response) {
      const auto values = Service::serviceValues(request.context);
      // This looks at the request as the handler gets it. The wrapper erases the validation
      // headers from its copy before the call, so both lookups must come out false even when the
      // client sent them.
      sawValidation = request.http.has_header("If-None-Match") || request.http.has_header("If-Modified-Since");
      {
        // The handler runs on a thread of the server's, and a string cannot be exchanged
        // atomically as the flags are, so reader and writer both take this lock.
        std::lock_guard lock(clientMutex);
        client = request.clientAddress;
      }
      // The error record serves here as a carrier for one string: the service type found in the
      // request's context comes back as "error_text", and "?" would mean that the context did not
      // reach the handler. The answer is written last, so a client holding it can rely on the
      // fields above being set.
      answerJson(response, 200, Clients::encode(Clients::ApiError{values ? values->serviceType : "?"}));
    });
    // Sets a body but no Content-Type, which leaves the wrapper to fill in its JSON default.
    server->get("/api/v1/plain", [](const ApiRequest&, httplib::Response& response) { response.body = "[1]"; });
    server->get("/api/v1/fault",
                [](const ApiRequest&, httplib::Response&) { throw Plix10::Services::Fault("handler broke"); });
    // Sets applied only after the body has decoded. On a bad body readJsonBody has already written
    // the 400, so the handler just returns; several tests use the flag to prove that a request was
    // not carried out.
    server->post("/api/v1/apply", [this](const ApiRequest& request, httplib::Response& response) {
      Json::Value body;
      if (!readJsonBody(request, response, body)) return;
      applied = true;
      answerJson(response, 200, "null\n");
    });
    // Echoes the number of body bytes that reached the handler, so a test can tell an empty, cut
    // or complete body from the answer alone.
    server->post("/api/v1/size", [](const ApiRequest& request, httplib::Response& response) {
      answerJson(response, 200, Clients::encode(Clients::ApiError{std::to_string(request.http.body.size())}));
    });
    server->get(
        "/api/v1/service_shutdown",
        [](const ApiRequest&, httplib::Response& response) { answerJson(response, 200, "null\n"); },
        Access::LoopbackOnly);
    // The debug group is not entered in the server's own route list. The 405 check therefore
    // passes over it, and a request body sent there counts as one that no route reads.
    server->mountDebugApi("/api/debug");
    staticFolder = Plix10::Services::Testing::freshTestFolder("frame-static");
    std::ofstream(staticFolder / "data.json") << "static file";
    ASSERT_TRUE(server->mountStatic("/", staticFolder.string()));
    // Port 0 takes any free port, so test programs running side by side do not collide.
    auto port = server->start("127.0.0.1", 0);
    ASSERT_TRUE(port.ok());
    // The local result hides the member of the same name, hence the explicit this.
    this->port = *port;
  }
  // Makes a new client for each call, so requests sent through it do not share a connection unless
  // the test keeps the client.
  httplib::Client http() { return httplib::Client("127.0.0.1", port); }

  // Declared before the server and so destroyed after it: the capture is still in place while the
  // server's destructor stops it and joins its thread.
  Log::CapturedLog log;
  std::unique_ptr<ApiServer> server;
  std::filesystem::path staticFolder;
  int port = 0;
  // Written by the server's threads before they answer.
  std::atomic<bool> sawValidation{false};
  std::atomic<bool> applied{false};
  std::mutex clientMutex;
  std::string client;
};

TEST_F(Frame, JsonAnswersCarryTheServiceContextAndNoCacheHeaders) {
  auto answer = http().Get(
      "/api/v1/info.json",
      {{"If-None-Match", "\"x\""}, {"If-Modified-Since", "Thu"}, {"X-Forwarded-For", "203.0.113.9, 10.0.0.1"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200) << "the suffix is left out of routing";
  EXPECT_EQ(answer->body, "{\"error_text\":\"updater\"}\n");
  EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(answer->get_header_value("Cache-Control"),
            "no-cache, no-store, no-transform, must-revalidate, private, max-age=0");
  EXPECT_EQ(answer->get_header_value("Pragma"), "no-cache");
  EXPECT_EQ(answer->get_header_value("X-Accel-Expires"), "0");
  EXPECT_EQ(answer->get_header_value("Expires"), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_FALSE(sawValidation) << "the request's validation headers are dropped";
  {
    std::lock_guard lock(clientMutex);
    EXPECT_EQ(client, "203.0.113.9");
  }
  // The library logs after it has written the answer, so the client can be here before the line
  // is; the test waits for it instead of looking once.
  EXPECT_TRUE(log->waitFor("203.0.113.9 GET /api/v1/info.json 200"));
  EXPECT_FALSE(log->contains("\x1b["));

  auto plain = http().Get("/api/v1/plain");
  EXPECT_EQ(plain->get_header_value("Content-Type"), "application/json; charset=utf-8") << "JSON by default";
  // The optional tail matches one dot followed by letters and digits. ".json.txt" has two such
  // parts, so no route matches and the answer is 404.
  EXPECT_EQ(http().Get("/api/v1/info.json.txt")->status, 404);
}

TEST_F(Frame, StaticFileNamesKeepTheirSuffix) {
  auto answer = http().Get("/data.json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "static file");
}

TEST_F(Frame, AHandlerFaultIsAnswered500LoggedAndReported) {
  // The reporter belongs to the whole process. It is taken away as soon as the answer is back,
  // which loses nothing, since the wrapper reports the fault before the answer is sent.
  auto reporter = std::make_shared<Plix10::Services::RecordingReporter>();
  Plix10::Services::setProcessReporter(reporter);
  auto answer = http().Get("/api/v1/fault");
  Plix10::Services::setProcessReporter(nullptr);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 500);
  // The text before the colon is the fault's; its stack follows on, so the test stops at the
  // colon.
  EXPECT_TRUE(log->waitFor("ERROR handler broke:"));
  const auto events = reporter->events();
  // Exactly one event: the wrapper catches the fault itself, so it does not also reach the
  // library's exception handler, which would report it again.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "handler broke");
  EXPECT_FALSE(events[0].stack.empty());
  EXPECT_EQ(http().Get("/api/v1/info")->status, 200) << "the server goes on";
}

TEST_F(Frame, ABodyThatDoesNotDecodeIs400AndNothingIsApplied) {
  // The JSON breaks off after the key, so parsing fails inside the handler, after the body has
  // been read without trouble.
  auto answer = http().Post("/api/v1/apply", "{\"a\": ", "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  auto record = Clients::decodeApiError(answer->body);
  ASSERT_TRUE(record.ok()) << answer->body;
  EXPECT_FALSE(record->errorText.empty());
  EXPECT_FALSE(applied);
  // The same route with a body that decodes. It shows that the flag does get set, so that the
  // false above means something.
  EXPECT_EQ(http().Post("/api/v1/apply", "{\"a\": 1}", "application/json")->status, 200);
  EXPECT_TRUE(applied);
}

// Gives a request head only, ending in its empty line; the caller sends the chunks after it.
std::string chunkedHead(const std::string& path) {
  return "POST " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Transfer-Encoding: chunked\r\n\r\n";
}

TEST_F(Frame, AChunkedBodyIsCutAtItsRoutesBoundAndOneThatNoRouteTakesIsNotRead) {
  // 64 MiB is far above the 64 KiB bound. Even with framing, the route's wire budget is 2 * 65536
  // + 16384 = 147456 bytes, so a server that keeps to it must answer long before the sender is
  // through.
  const size_t total = 64u << 20;
  const struct {
    const char* path;
    const char* status;
  } cases[] = {
      {"/api/v1/apply", "HTTP/1.1 413"},  // a route with a 64 KiB bound
      {"/data.json", "HTTP/1.1 404"},     // a static file
      {"/nowhere", "HTTP/1.1 404"},
      {"/api/debug/tasks", "HTTP/1.1 404"},
  };
  for (const auto& c : cases) {
    const auto outcome = Testing::sendChunkedUntilAnswered(port, chunkedHead(c.path), total);
    EXPECT_EQ(outcome.answer.rfind(c.status, 0), 0u) << c.path << ": " << outcome.answer.substr(0, 200);
    // The limit is loose on purpose of measurement: bytes that the sender got rid of may sit in
    // socket buffers without the server having read them. Half of the total still tells an early
    // answer from a body read to its end.
    EXPECT_LT(outcome.sent, total / 2) << c.path << ": the server read the body whole";
  }
  EXPECT_FALSE(applied);
  EXPECT_EQ(http().Get("/api/v1/info")->status, 200);
}

TEST_F(Frame, AChunkedBodyWithinTheBoundIsReadWhole) {
  // 7 bytes, 40960 letters and 2 more make 40969, below the bound of 65536 but too much for one
  // piece: at 1000 bytes a write it goes out in 41 chunks, which the server has to put together
  // again.
  const std::string body = "{\"a\": \"" + std::string(40 * 1024, 'x') + "\"}";
  auto answer = http().Post(
      "/api/v1/size",
      [&](size_t offset, httplib::DataSink& sink) {
        // A provider without a length makes the client send chunks. Once the offset reaches the
        // end, done() writes the closing chunk; without it the server would go on waiting for
        // more.
        if (offset < body.size()) return sink.write(body.data() + offset, std::min<size_t>(1000, body.size() - offset));
        sink.done();
        return true;
      },
      "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "{\"error_text\":\"" + std::to_string(body.size()) + "\"}\n");
}

// A request with neither a length nor chunks has an empty body: it is
// answered at once and the next request on the connection is read as one.
TEST_F(Frame, APostWithoutALengthHasAnEmptyBody) {
  // "Connection: close" on the second request ends the exchange right after its answer instead of
  // leaving the connection open for the idle time.
  const std::string next = "GET /api/v1/info HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  const std::string answer = Testing::exchange(port, "POST /api/v1/size HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + next);
  ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("{\"error_text\":\"0\"}\n"), std::string::npos) << answer;
  // The search starts at 1 to step over the status line of the first answer, which stands at 0.
  EXPECT_NE(answer.find("HTTP/1.1 200", 1), std::string::npos) << "the next request was not answered: " << answer;

  // A body the server does not read, or whose end it cannot tell: the
  // connection ends with the answer, so that no part of it is taken for
  // the next request.
  const struct {
    const char* head;
    const char* status;
  } unread[] = {
      {"POST /api/v1/size HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: gzip\r\n\r\n", "HTTP/1.1 400"},
      {"POST /api/v1/size HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5x\r\n\r\nhello", "HTTP/1.1 400"},
      {"GET /data.json HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 200"},
      // A chunk whose data runs on past its size.
      {"POST /api/v1/size HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}XX\r\n",
       "HTTP/1.1 400"},
  };
  // The GET case is answered 200 although its five bytes stay unread: prepare marks the stream as
  // closing, because "hello" would otherwise stand at the start of the next request. In the last
  // case the chunk says 2 bytes, "{}", and "XX" stands where its line end belongs.
  for (const auto& c : unread) {
    const std::string got = Testing::exchange(port, c.head + next);
    EXPECT_EQ(got.rfind(c.status, 0), 0u) << c.head << "\n" << got;
    EXPECT_EQ(got.find("HTTP/1.1", 1), std::string::npos) << c.head << "\n" << got;
  }
}

// A request whose head is not read whole, or does not parse, leaves the
// server not knowing where the next request begins: its answer is the
// connection's last, and nothing of the rest is taken for a request.
TEST_F(Frame, ARequestWhoseHeadIsNotReadIsTheConnectionsLast) {
  // Does not ask for the connection to be closed, so that if the connection ends, it is the server
  // that decided so.
  const std::string next = "GET /api/v1/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::string padding;
  // Each line is 7 + 1000 + 2 = 1009 bytes and 66 of them make 66594. No single line is very long;
  // it is their sum that has to pass the head's budget.
  for (int i = 0; i < 66; ++i) padding += "X-Pad: " + std::string(1000, 'a') + "\r\n";
  const struct {
    const char* what;
    std::string bytes;
    const char* status;
  } cases[] = {
      {"a head over its budget", "GET /api/v1/info HTTP/1.1\r\nHost: 127.0.0.1\r\n" + padding + "\r\n", "HTTP/1.1 400"},
      {"a request line that does not parse", "GET /api/v1/info\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 400"},
      {"a request line that ends in a bare line feed", "GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1\r\n\r\n",
       "HTTP/1.1 400"},
      {"two empty lines before the request line", "\r\n\r\nGET /api/v1/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       "HTTP/1.1 400"},
      {"an unknown method", "BREW /api/v1/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 400"},
      {"a range that does not parse, with a body",
       "POST /api/v1/size HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: none\r\nContent-Length: " +
           std::to_string(next.size()) + "\r\n\r\n",
       "HTTP/1.1 416"},
  };
  // In the range case the appended request is exactly the body that Content-Length announces. It
  // is answered 416 with that body unread, so a connection that went on would take the body for a
  // request.
  for (const auto& c : cases) {
    const std::string got = Testing::exchange(port, c.bytes + next);
    EXPECT_EQ(got.rfind(c.status, 0), 0u) << c.what << "\n" << got.substr(0, 300);
    EXPECT_EQ(got.find("HTTP/1.1", 1), std::string::npos) << c.what << "\n" << got.substr(0, 600);
    // The answer says that the connection ends with it.
    const std::string head = got.substr(0, got.find("\r\n\r\n") + 2);
    // The cut keeps the line end of the last field, so the field is found wherever it stands in
    // the head. markClosing adds it when the stream is closing or its head was never taken, and
    // drops Keep-Alive, which would say the opposite.
    EXPECT_NE(head.find("\r\nConnection: close\r\n"), std::string::npos) << c.what << "\n" << head;
    EXPECT_EQ(head.find("Keep-Alive"), std::string::npos) << c.what << "\n" << head;
  }
  // Refusing these requests ends their own connections; the server goes on accepting new ones.
  EXPECT_EQ(http().Get("/api/v1/info")->status, 200);
}

// A request whose framing a proxy in front of the service may read
// otherwise (two lengths, a length beside chunks, a field line that one
// reader drops and another takes) could hide a second request in its
// body. It is refused, or answered and the connection closed: the hidden
// request is never carried out.
TEST_F(Frame, ARequestWhoseFramingIsInDoubtIsTheConnectionsLast) {
  // A complete request with a valid body. Were it ever read as a request of its own, the apply
  // handler would run and set the flag.
  const std::string hidden = "POST /api/v1/apply HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}";
  const std::string size = std::to_string(hidden.size());
  // The first five bytes are a whole chunked body of length 0. A reader that goes by chunks sees
  // the body end there, while one that goes by Content-Length counts the request behind it as
  // body.
  const std::string chunkedHidden = "0\r\n\r\n" + hidden;
  const std::string start = "POST /api/v1/size HTTP/1.1\r\n";
  const std::string host = "Host: 127.0.0.1\r\n";
  const struct {
    const char* what;
    std::string head;  // without its empty line
    std::string body;
    const char* status;
  } cases[] = {
      {"two lengths, the first 0", start + host + "Content-Length: 0\r\nContent-Length: " + size + "\r\n", hidden,
       "HTTP/1.1 400"},
      {"two lengths, the second 0", start + host + "Content-Length: " + size + "\r\nContent-Length: 0\r\n", hidden,
       "HTTP/1.1 400"},
      {"a list of two lengths", start + host + "Content-Length: 0, " + size + "\r\n", hidden, "HTTP/1.1 400"},
      {"an empty length", start + host + "Content-Length: \r\n", hidden, "HTTP/1.1 400"},
      {"a signed length", start + host + "Content-Length: +0\r\n", hidden, "HTTP/1.1 400"},
      {"an escaped length", start + host + "Content-Length: %30\r\n", hidden, "HTTP/1.1 400"},
      {"a length past any number", start + host + "Content-Length: 99999999999999999999\r\n", hidden, "HTTP/1.1 400"},
      {"a length beside chunks",
       start + host + "Content-Length: " + std::to_string(chunkedHidden.size()) + "\r\nTransfer-Encoding: chunked\r\n",
       chunkedHidden, "HTTP/1.1 200"},
      {"chunks, then another coding on a line of its own",
       start + host + "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n", chunkedHidden, "HTTP/1.1 400"},
      {"chunks twice", start + host + "Transfer-Encoding: chunked, chunked\r\n", chunkedHidden, "HTTP/1.1 400"},
      {"chunks not last", start + host + "Transfer-Encoding: chunked, gzip\r\n", chunkedHidden, "HTTP/1.1 400"},
      {"another coding before chunks", start + host + "Transfer-Encoding: gzip, chunked\r\n", chunkedHidden,
       "HTTP/1.1 400"},
      {"chunks under HTTP/1.0 kept alive",
       "POST /api/v1/size HTTP/1.0\r\n" + host + "Connection: Keep-Alive\r\nTransfer-Encoding: chunked\r\n",
       chunkedHidden, "HTTP/1.1 200"},
      {"a space before the colon", start + host + "Content-Length : " + size + "\r\n", hidden, "HTTP/1.1 400"},
      {"a tab before the colon", start + host + "Content-Length\t: " + size + "\r\n", hidden, "HTTP/1.1 400"},
      {"a folded line", start + host + "X-Note: a\r\n Content-Length: " + size + "\r\n", hidden, "HTTP/1.1 400"},
      {"a folded line after the request line", start + " Content-Length: " + size + "\r\n" + host, hidden,
       "HTTP/1.1 400"},
      {"a space in a name", start + host + "Content Length: " + size + "\r\n", hidden, "HTTP/1.1 400"},
      {"a name out of other characters", start + host + "Content-Length\x01: " + size + "\r\n", hidden, "HTTP/1.1 400"},
      {"a line without a colon", start + host + "Content-Length " + size + "\r\n", hidden, "HTTP/1.1 400"},
      {"an empty name", start + host + ": " + size + "\r\n", hidden, "HTTP/1.1 400"},
      {"a line ended by a bare line feed", start + host + "Content-Length: " + size + "\n", hidden, "HTTP/1.1 400"},
      {"a bare carriage return in a value", start + host + "X-Note: a\rContent-Length: " + size + "\r\n", hidden,
       "HTTP/1.1 400"},
      {"a zero byte in a value", start + host + "X-Note: a" + std::string(1, '\0') + "b\r\n", hidden, "HTTP/1.1 400"},
      {"two hosts", start + host + "Host: evil.example\r\n", hidden, "HTTP/1.1 400"},
      {"no host", start, hidden, "HTTP/1.1 400"},
  };
  // Two rows expect 200: a length beside chunks, and chunks under HTTP/1.0. There the chunks
  // decide, the handler gets an empty body, and the connection is closed after the answer. The
  // other rows are refused with 400.
  for (const auto& c : cases) {
    const std::string got = Testing::exchange(port, c.head + "\r\n" + c.body);
    const std::string answerHead = got.substr(0, got.find("\r\n\r\n"));
    EXPECT_EQ(got.rfind(c.status, 0), 0u) << c.what << "\n" << got.substr(0, 300);
    EXPECT_NE(answerHead.find("\r\nConnection: close\r\n"), std::string::npos) << c.what << "\n" << answerHead;
    // Leaves the minor version open, since one of the requests speaks HTTP/1.0; a second status
    // line of either version would count.
    EXPECT_EQ(got.find("HTTP/1.", 1), std::string::npos) << c.what << "\n" << got;
    // Reads and clears the flag in one step, so that one failing row does not make the rows after
    // it fail as well.
    EXPECT_FALSE(applied.exchange(false)) << c.what << ": the hidden request was carried out";
  }
}

// A request target as RFC 9112 reads it, and the log of whatever a peer
// put into it: no line end, escape or zero byte of the peer's reaches the
// log as such.
TEST_F(Frame, RequestTargetsAndTheirLogLines) {
  auto rows = Testing::requestLineRows("/api/v1/info");
  const std::string request = std::string(" HTTP/1.1\r\n") + Testing::kHost + "\r\n";
  // The absolute form is rewritten to its origin form before routing, so the file is found and the
  // log shows only the path, without scheme or host.
  rows.push_back({"the absolute form of a static file", "GET http://127.0.0.1/data.json" + request, "200", false,
                  "127.0.0.1 GET /data.json 200", true});
  // Without a path the target is read as "/". The log prints the path alone, so the query "a=1"
  // does not appear in it.
  rows.push_back({"the absolute form without a path", "GET http://127.0.0.1?a=1" + request, "404", false,
                  "127.0.0.1 GET / 404", true});
  // The path matches a POST route and no GET route, so otherMethods gives "POST" and the request
  // is answered before any handler runs.
  rows.push_back(
      {"a route that takes POST only", "GET /api/v1/apply" + request, "405", false, "", true, "Allow: POST"});
  rows.push_back({"a route that takes POST only, with its suffix", "PUT /api/v1/apply.json" + request, "405", false, "",
                  true, "Allow: POST"});
  rows.push_back({"any method in the debug group", "OPTIONS /api/debug/tasks" + request, "404", false, "", true});
  // No registered route matches this path, so there is nothing to name in Allow; the answer is the
  // library's 404 and not a 405.
  rows.push_back({"a method no route takes on a static file", "DELETE /data.json" + request, "404", false, "", true});
  Testing::expectRequestLineRows(port, *log, "/api/v1/info", rows);
  EXPECT_FALSE(applied);
}

// The forms of a length that say one value only are read as that value,
// and the connection goes on.
TEST_F(Frame, ARepeatedLengthOfOneValueIsRead) {
  const std::string next = "GET /api/v1/info HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  const std::string start = "POST /api/v1/size HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  // Each form comes down to 2: repeated lines, a list, field names in either case, blanks around
  // the value and leading zeros. prepare then replaces them with a single plain Content-Length, so
  // "002" reaches the library as "2".
  const char* const lengths[] = {
      "Content-Length: 2\r\nContent-Length: 2\r\n",
      "Content-Length: 2, 2\r\n",
      "Content-Length: 2,2\r\ncontent-length: 2\r\n",
      "Content-Length:2 \t\r\n",
      "Content-Length: 002\r\n",
  };
  for (const char* length : lengths) {
    // Two bytes of body, then the next request at once. A length read as anything but 2 would
    // either eat into that request or leave part of the body in front of it.
    const std::string got = Testing::exchange(port, start + length + "\r\n{}" + next);
    EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << length << got.substr(0, 300);
    EXPECT_NE(got.find("{\"error_text\":\"2\"}\n"), std::string::npos) << length << got;
    EXPECT_NE(got.find("HTTP/1.1 200", 1), std::string::npos) << length << "the next request was not answered\n" << got;
  }
}

// Whatever answers, the route, the library or the screening before
// routing, the answer is marked as not to be cached, once.
TEST_F(Frame, EveryAnswerIsMarkedNotCacheable) {
  const std::string host = "Host: 127.0.0.1\r\nConnection: close\r\n";
  // The rows differ in who answers: a handler, the library's file serving, the library's own 404,
  // the screening before routing, the refusal of a head, and the fault path. The body over the
  // bound is announced as 70000 bytes, above 65536, and never sent; the length alone brings the
  // 413.
  const struct {
    const char* what;
    std::string request;
    const char* status;
  } cases[] = {
      {"a route", "GET /api/v1/info HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 200"},
      {"a static file", "GET /data.json HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 200"},
      {"a path no route takes", "GET /api/v1/nowhere HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 404"},
      {"a missing file", "GET /nothing.html HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 404"},
      {"a body no route reads", "POST /nowhere HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\n{}", "HTTP/1.1 404"},
      {"a body over the bound", "POST /api/v1/size HTTP/1.1\r\n" + host + "Content-Length: 70000\r\n\r\n",
       "HTTP/1.1 413"},
      {"a refused site with a body",
       "POST /api/v1/size HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\nContent-Length: 2\r\n\r\n{}",
       "HTTP/1.1 403"},
      {"a head that does not parse", "GET /api/v1/info\r\n" + host + "\r\n", "HTTP/1.1 400"},
      {"a field line refused", "GET /api/v1/info HTTP/1.1\r\n" + host + "X-Note : 1\r\n\r\n", "HTTP/1.1 400"},
      {"a handler fault", "GET /api/v1/fault HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 500"},
  };
  // Moves on by one character, not by the length of the match. The pattern begins and ends with a
  // line end, so two equal fields in a row share one, and a longer step would miss the second.
  auto count = [](const std::string& text, const std::string& line) {
    size_t found = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++found;
    return found;
  };
  // One row makes a handler throw, which is reported. A recording reporter takes that event, and
  // the earlier one is put back after the loop.
  const auto reporter = Plix10::Services::processReporter();
  Plix10::Services::setProcessReporter(std::make_shared<Plix10::Services::RecordingReporter>());
  for (const auto& c : cases) {
    const std::string got = Testing::exchange(port, c.request);
    const std::string head = got.substr(0, got.find("\r\n\r\n") + 2);
    EXPECT_EQ(got.rfind(c.status, 0), 0u) << c.what << "\n" << got.substr(0, 300);
    // Exactly once, not at least once: noCache erases each field before setting it, so a value
    // already on the answer is replaced and not doubled.
    EXPECT_EQ(
        count(head, "\r\nCache-Control: no-cache, no-store, no-transform, must-revalidate, private, max-age=0\r\n"), 1u)
        << c.what << "\n"
        << head;
    EXPECT_EQ(count(head, "\r\nPragma: no-cache\r\n"), 1u) << c.what << "\n" << head;
    EXPECT_EQ(count(head, "\r\nX-Accel-Expires: 0\r\n"), 1u) << c.what << "\n" << head;
    EXPECT_EQ(count(head, "\r\nExpires: Thu, 01 Jan 1970 00:00:00 GMT\r\n"), 1u) << c.what << "\n" << head;
  }
  Plix10::Services::setProcessReporter(reporter);
}

TEST_F(Frame, TheDebugGroupAnswers404WithAnEmptyBody) {
  auto client = http();
  // The rows reach the prefix itself, a path below it and one two levels down. The POST carries a
  // body and is therefore answered by the screening, the others by the group's handler; the client
  // sees the same empty 404.
  const std::function<httplib::Result()> requests[] = {
      [&] { return client.Get("/api/debug/tasks"); },
      [&] { return client.Post("/api/debug/tasks", "{}", "application/json"); },
      [&] { return client.Delete("/api/debug"); },
      [&] { return client.Get("/api/debug/pprof/heap"); },
  };
  for (const auto& request : requests) {
    auto answer = request();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    EXPECT_EQ(answer->body, "");
  }
}

TEST_F(Frame, TheGuardRefusesCrossSiteAndRebindingRequestsUnderTheApi) {
  // The address that the client also sends as its Host, port included; an Origin naming it counts
  // as the server's own site.
  const std::string self = "127.0.0.1:" + std::to_string(port);
  // Numeric hosts pass, with or without a port, and so do localhost and the machine name in either
  // case; another name is refused. In the last row Origin and Host agree with each other, yet it
  // is still 403, because the Host has to pass on its own.
  const struct {
    httplib::Headers headers;
    int status;
  } cases[] = {
      {{}, 200},
      {{{"Origin", "http://" + self}}, 200},
      {{{"Origin", "http://evil.example"}}, 403},
      {{{"Origin", "null"}}, 403},
      {{{"Sec-Fetch-Site", "same-origin"}}, 200},
      {{{"Sec-Fetch-Site", "none"}}, 200},
      {{{"Sec-Fetch-Site", "cross-site"}}, 403},
      {{{"Sec-Fetch-Site", "same-site"}}, 403},
      {{{"Host", "evil.example:" + std::to_string(port)}}, 403},
      {{{"Host", "localhost:" + std::to_string(port)}}, 200},
      {{{"Host", "TILL-7:" + std::to_string(port)}}, 200},
      {{{"Host", "[::1]:" + std::to_string(port)}}, 200},
      {{{"Host", "10.1.2.3"}}, 200},
      {{{"Host", "evil.example"}, {"Origin", "http://evil.example"}}, 403},
  };
  for (const auto& c : cases) {
    auto answer = http().Get("/api/v1/info", c.headers);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status) << (c.headers.empty() ? "" : c.headers.begin()->second);
    if (c.status == 403) {
      EXPECT_EQ(answer->body, "{\"error_text\":\"доступ запрещён\"}\n");
    }
  }
  // Unknown routes under /api are guarded too; the GUI's files are not.
  EXPECT_EQ(http().Get("/api/v2/none", {{"Origin", "http://evil.example"}})->status, 403);
  // The screening asks the browser guard only for paths that begin with "/api", so a foreign
  // Origin does not keep a static file from being served.
  EXPECT_EQ(http().Get("/data.json", {{"Origin", "http://evil.example"}})->status, 200);
}

TEST_F(Frame, ControlRoutesDecideOnTheSocketsPeerNotTheForwardingHeaders) {
  // The header claims a remote client while the socket's peer is loopback. The route for loopback
  // peers only still answers 200, and the claimed address turns up in the log line and nowhere
  // else.
  auto answer = http().Get("/api/v1/service_shutdown", {{"X-Forwarded-For", "198.51.100.4"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_TRUE(log->waitFor("198.51.100.4 GET /api/v1/service_shutdown 200"));
}

// Another program must not be able to share the service's port, as it
// could with SO_REUSEPORT set on both sockets.
TEST_F(Frame, NoOtherSocketCanBindTheServicesPort) {
  const int other = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(other, 0);
  // Both options are set before bind, which gives this socket its best chance. Sharing a port by
  // SO_REUSEPORT needs the option on both sockets, so the outcome depends on the server's socket
  // not having it.
  int yes = 1;
  ::setsockopt(other, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int bound = ::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Saved at once, because the close that follows may change errno.
  const int error = errno;
  ::close(other);
  EXPECT_EQ(bound, -1);
  EXPECT_EQ(error, EADDRINUSE);
}

TEST(AccessGuard, LoopbackPeersAndHostParts) {
  // The whole 127 block and its IPv4-mapped form count as loopback. "localhost" does not, since an
  // address is expected and no name is looked up, and neither does an empty text.
  const struct {
    const char* address;
    bool loopback;
  } peers[] = {{"127.0.0.1", true},  {"127.8.9.10", true}, {"::1", true},          {"::ffff:127.0.0.1", true},
               {"10.0.0.1", false},  {"::", false},        {"192.168.1.1", false}, {"fe80::1", false},
               {"localhost", false}, {"", false}};
  for (const auto& p : peers) EXPECT_EQ(isLoopbackPeer(p.address), p.loopback) << p.address;
  // Brackets go away together with the port. "fe80::1" has colons but no brackets, so none of it
  // is taken for a port.
  EXPECT_EQ(hostPart("[::1]:80"), "::1");
  EXPECT_EQ(hostPart("localhost:19440"), "localhost");
  EXPECT_EQ(hostPart("fe80::1"), "fe80::1");
  EXPECT_EQ(hostPart("example"), "example");
}

// Connections that send a request's header a byte at a time, each byte
// well within the server's read timeout, for as long as they are open.
class Dribblers {
 public:
  // Opens every connection before the sending thread starts, so the list of sockets no longer
  // changes once two threads read it.
  Dribblers(int port, int count) {
    for (int i = 0; i < count; ++i) {
      const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(port));
      if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("dribbler: cannot connect");
      // The last field line has no line end, so each further "a" only makes its value longer and
      // the head never comes to an end.
      const std::string start = "GET /api/v1/info HTTP/1.1\r\nX-Slow: ";
      ::send(socket, start.data(), start.size(), MSG_NOSIGNAL);
      sockets_.push_back(socket);
      cut_.push_back(false);
    }
    // The pace of a slow peer, not a wait of the test.
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      // wait_for answers false when 500 ms pass without a stop, and then each open connection gets
      // one more byte. A failed send marks the connection as cut and it is left alone from then
      // on. MSG_NOSIGNAL keeps a send to a closed connection from raising SIGPIPE, which would end
      // the test program.
      while (!stop_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stopping_; }))
        for (size_t i = 0; i < sockets_.size(); ++i)
          if (!cut_[i] && ::send(sockets_[i], "a", 1, MSG_NOSIGNAL) != 1) cut_[i] = true;
    });
  }
  ~Dribblers() {
    {
      // The flag changes under the lock, so the thread cannot miss it between its check and its
      // wait. The join comes before the sockets are closed; otherwise the thread could send on a
      // descriptor number that has since been given to something else.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
    for (int socket : sockets_) ::close(socket);
  }
  // Whether the server closed every one of them.
  bool allCut() {
    // recv gives 0 only when the peer has closed its side in order. Bytes of an answer, an error
    // or 30 seconds without either make the result false. The sockets are asked directly, since
    // cut_ belongs to the sending thread.
    for (size_t i = 0; i < sockets_.size(); ++i) {
      char byte;
      timeval bound{30, 0};
      ::setsockopt(sockets_[i], SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
      if (::recv(sockets_[i], &byte, 1, 0) != 0) return false;
    }
    return true;
  }

 private:
  std::vector<int> sockets_;
  // Runs parallel to sockets_. The constructor fills it, and after that only the sending thread
  // touches it.
  std::vector<bool> cut_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

// Leaves the start to the test and not to SetUp, because each test needs limits of its own.
class Limits : public ::testing::Test {
 protected:
  void start(ConnectionLimits limits) {
    server = std::make_unique<ApiServer>(Context(), limits);
    server->setMachineName("till-7");
    server->get("/api/v1/info",
                [](const ApiRequest&, httplib::Response& response) { answerJson(response, 200, "null\n"); });
    auto bound = server->start("127.0.0.1", 0);
    ASSERT_TRUE(bound.ok());
    port = *bound;
  }
  httplib::Client http() const {
    httplib::Client client("127.0.0.1", port);
    // Generous, so that an answer delayed by the slow peers still arrives and is not mistaken for
    // a refusal.
    client.set_read_timeout(30, 0);
    return client;
  }

  Log::CapturedLog log;
  std::unique_ptr<ApiServer> server;
  int port = 0;
};

TEST_F(Limits, ARequestThatNeverArrivesWholeIsCut) {
  // A byte every 500 ms keeps each single read within its timeout, so what has to cut these
  // connections is the 1.5 s that a whole request may take; about three bytes arrive in that time.
  start({64, std::chrono::milliseconds(1500)});
  Dribblers slow(port, 3);
  EXPECT_TRUE(slow.allCut());
  EXPECT_EQ(http().Get("/api/v1/info")->status, 200);
}

TEST_F(Limits, AtTheCapTheLongestWaitingConnectionMakesRoom) {
  // Room for four connections, and an hour for a request to arrive. With so long a limit, a place
  // that becomes free within the test was freed because of the cap and not because time ran out.
  start({4, std::chrono::hours(1)});
  Dribblers slow(port, 4);
  auto answer = http().Get("/api/v1/info");
  ASSERT_TRUE(answer) << "four slow peers held every place";
  EXPECT_EQ(answer->status, 200);
}

// The depth of the queue of the socket listening on port in this process,
// or -1 (the kernel reports it in the listener's TCP information).
int listenQueueDepth(int port) {
  int depth = -1;
  DIR* folder = ::opendir("/proc/self/fd");
  // If the folder cannot be opened, the loop does not run and the result stays -1. Entries such as
  // "." turn into descriptor 0, which the checks below pass over unless it is itself a listener on
  // this port.
  while (const dirent* item = folder ? ::readdir(folder) : nullptr) {
    const int socket = std::atoi(item->d_name);
    int listening = 0;
    socklen_t size = sizeof listening;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
        ntohs(local.sin_port) != port)
      continue;
    tcp_info info{};
    socklen_t infoSize = sizeof info;
    // For a listening socket Linux reuses this field to hold the largest queue length, so it is
    // not a count of acknowledged segments here.
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &infoSize) == 0) depth = static_cast<int>(info.tcpi_sacked);
  }
  if (folder) ::closedir(folder);
  return depth;
}

// A burst of connections beyond the queue is dropped by the system, and
// each dropped peer waits a second or more before it tries again.
// A client told to keep an idle connection longer than the server does
// sends its next request into a closing connection.
TEST_F(Limits, TheKeepAliveHeaderGivesTheIdleTimeout) {
  ConnectionLimits limits;
  // The header counts whole seconds and the server cuts off any fraction: 3000 ms gives 3, and
  // 3900 ms would give 3 as well, so the client is not promised more than it gets.
  limits.idleTimeout = std::chrono::milliseconds(3000);
  start(limits);
  // Does not ask for a close, so its answer is the one that carries Keep-Alive; the second request
  // then ends the exchange.
  const std::string request = "GET /api/v1/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string got =
      Testing::exchange(port, request + "GET /api/v1/info HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_NE(got.find("\r\nKeep-Alive: timeout=3, max=5\r\n"), std::string::npos) << got;
}

TEST_F(Limits, TheListenQueueTakesABurstOfConnections) {
  start({});
  // Reads back what the kernel kept, not what was asked for. The system caps a listener's queue at
  // its somaxconn setting, so a machine where that is below 128 fails here whatever the server
  // requests.
  EXPECT_GE(listenQueueDepth(port), 128);
}

}  // namespace
}  // namespace Trevo::Server
