/*
 * Drives HttpClient against peers on the local machine: ScriptedServer gives prepared HTTP answers
 * and records the requests it got, while RawPeer breaks the exchange below HTTP. A typical test
 * fills a policy and options, takes a client from the fixture, sends, and then checks both ends:
 * the result or error text the caller gets, and what the peer saw. The fixture's FakeTime lists
 * the waits between attempts, so back-off is compared as exact durations. Error texts are compared
 * literally, so rewording one in the client breaks tests here. Random waits and Retry-After
 * parsing are checked without sending a request.
 */
#include "services/platform/http_client.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "services/testkit/scripted_server.h"
#include "services/testkit/test_folder.h"

namespace Plix10::Services {
namespace {

using namespace std::chrono_literals;
using Testing::CannedAnswer;
using Testing::RawPeer;
using Testing::ScriptedServer;

// The certificates are made once for the suite, but SSL_CERT_FILE is set before each test and
// removed after it, so a test may change the variable without affecting the next one.
class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    certificates = Testing::makeTestCertificates(Testing::freshTestFolder("http-client-ca"));
  }
  void SetUp() override { setenv("SSL_CERT_FILE", certificates->caCertificate.c_str(), 1); }
  void TearDown() override { unsetenv("SSL_CERT_FILE"); }

  static inline std::optional<Testing::TestCertificates> certificates;
  // Every client a test takes from client() shares this object, so sleeps() adds up across
  // clients; a test with a second client must count from the earlier total.
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();

  // Overrides the caller's noProxy so that a proxy set in the environment cannot stand between
  // client and local peer. HttpClient cannot be copied or moved; returning the temporary directly
  // builds it in the caller's variable.
  HttpClient client(RetryPolicy policy = {}, HttpClientOptions options = {}) {
    options.noProxy = true;
    return HttpClient(options, policy, time);
  }
};

// Finds the TransportError in the error's chain, wrapped or not. Without one it gives -1, which
// equals no enumerator, so the caller's comparison fails with a message instead of dereferencing
// null.
TransportFailure kindOf(const Result<HttpResponse>& result) {
  auto transport = errorAs<TransportError>(result.error());
  return transport ? transport->kind : static_cast<TransportFailure>(-1);
}

TEST_F(HttpClientTest, HttpsRequestTrustedThroughSslCertFile) {
  ScriptedServer server(*certificates);
  // The script is keyed by the path alone; the request below adds "?x=1", which the server records
  // apart as the query.
  server.script("POST", "/api/v1/register", {{201, {{"X-Request-Id", "42"}}, R"({"ok":true})"}});
  auto http = client();
  auto response = http.send(Context(), {"POST",
                                        server.baseUrl() + "/api/v1/register?x=1",
                                        {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}},
                                        R"({"name":"pc"})"});
  ASSERT_TRUE(response.ok()) << errorText(response.error());
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, R"({"ok":true})");
  // The server sends "X-Request-Id"; asking in lower case checks that the lookup ignores case.
  EXPECT_EQ(response->header("x-request-id"), "42");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/v1/register");
  EXPECT_EQ(requests[0].query, "x=1");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer t");
  // The request names no Accept header, so none may reach the server: the client must not add one
  // of its own.
  EXPECT_EQ(requests[0].header("Accept"), "");
  EXPECT_EQ(requests[0].body, R"({"name":"pc"})");
}

TEST_F(HttpClientTest, UntrustedServerIsATlsFailure) {
  ScriptedServer server(*certificates);
  // The server's own CA has to be out of reach here. The variable is removed, and caFile names the
  // root of a second, unrelated CA, so the chain cannot be verified and the failure must be Tls
  // rather than Handshake.
  unsetenv("SSL_CERT_FILE");
  HttpClientOptions options;
  options.caFile = (Testing::freshTestFolder("other-ca") / "ca.pem").string();
  Testing::makeTestCertificates(std::filesystem::path(*options.caFile).parent_path(), "Another CA");
  auto http = client({}, options);
  auto response = http.send(Context(), {"GET", server.baseUrl() + "/", {}, {}});
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(kindOf(response), TransportFailure::Tls) << errorText(response.error());
}

TEST_F(HttpClientTest, TransportFailuresKeepTheirKind) {
  RawPeer closing(RawPeer::Behaviour::CloseWithoutAnswer);
  RawPeer resetting(RawPeer::Behaviour::Reset);
  RawPeer silent(RawPeer::Behaviour::Silent);
  const int refusedPort = Testing::closedPort();
  HttpClientOptions quick;
  // The silent peer's case ends only when this limit runs out, so it is kept short. It bounds the
  // whole request, which is why that case expects the "Client.Timeout" text and not the header
  // limit's text that download gives.
  quick.timeout = 300ms;
  auto http = client({}, quick);
  struct Case {
    int port;
    TransportFailure kind;
    std::string text;
  };
  const Case kCases[] = {
      {refusedPort, TransportFailure::Refused, "connect: connection refused"},
      {closing.port(), TransportFailure::ClosedWithoutAnswer, "EOF"},
      {resetting.port(), TransportFailure::Reset, "read: connection reset by peer"},
      {silent.port(), TransportFailure::TimedOut,
       "context deadline exceeded (Client.Timeout exceeded while awaiting headers)"},
  };
  // One client serves all four cases, so a failed exchange must also leave it usable for the next
  // address. The default policy makes one attempt, hence the plain "Get ..." text with no "giving
  // up" around it.
  for (const auto& c : kCases) {
    const std::string url = "http://127.0.0.1:" + std::to_string(c.port) + "/x";
    auto response = http.send(Context(), {"GET", url, {}, {}});
    ASSERT_FALSE(response.ok()) << url;
    EXPECT_EQ(kindOf(response), c.kind) << errorText(response.error());
    EXPECT_EQ(errorText(response.error()), "Get \"" + url + "\": " + c.text);
  }
}

// A handshake that breaks off is its own kind, apart from an untrusted
// certificate, and an address that cannot be used is another; a policy
// retries exactly the kinds it names, and each retry is told before its wait.
TEST_F(HttpClientTest, HandshakeAndAddressFailuresHaveTheirOwnKinds) {
  // The peer accepts and closes at once. Over plain http that is ClosedWithoutAnswer; with an
  // https address the same close falls into the TLS handshake and has to be reported as Handshake.
  RawPeer closing(RawPeer::Behaviour::CloseWithoutAnswer);
  RetryPolicy policy;
  policy.attempts = 3;
  policy.firstWait = 100ms;
  policy.maxWait = 500ms;
  policy.retriedFailures = {TransportFailure::Handshake, TransportFailure::Other};
  std::vector<RetryNotice> notices;
  HttpClientOptions options;
  options.retryTrace = [&](const RetryNotice& notice) { notices.push_back(notice); };
  auto http = client(policy, options);

  const std::string url = "https://127.0.0.1:" + std::to_string(closing.port()) + "/x";
  auto broken = http.send(Context(), {"GET", url, {}, {}});
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(kindOf(broken), TransportFailure::Handshake) << errorText(broken.error());
  // rfind with position 0 matches only at the start, so this is a prefix check: the wording after
  // "tls: " is left open.
  EXPECT_EQ(errorText(broken.error()).rfind("Get \"" + url + "\": tls: ", 0), 0u) << errorText(broken.error());
  EXPECT_EQ(closing.accepted(), 3);
  // Three attempts have two waits between them, and a notice belongs to a wait: the last failure
  // is returned without one.
  ASSERT_EQ(notices.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(notices[i].method, "GET");
    EXPECT_EQ(notices[i].url, url);
    EXPECT_EQ(notices[i].attempt, i + 1);
    EXPECT_EQ(notices[i].attempts, 3);
    // The notices carry the same text as the final error because whenSpent keeps its default; with
    // Error the final text would gain the "giving up after" prefix.
    EXPECT_EQ(notices[i].reason, errorText(broken.error()));
  }
  EXPECT_EQ(notices[0].wait, 100ms);
  // The second wait is the first one doubled, 100ms to 200ms, still below the 500ms maximum.
  EXPECT_EQ(notices[1].wait, 200ms);
  EXPECT_EQ(retryText(notices[1]),
            "GET " + url + ": попытка 2 из 3 не удалась: " + notices[1].reason + "; повтор через 200ms");

  notices.clear();
  // The bracket opened for an IPv6 host is never closed, so the address cannot be parsed. Address
  // is not among the retried kinds, so the request fails without a notice even though two attempts
  // remain.
  auto malformed = http.send(Context(), {"GET", "https://[127.0.0.1/x", {}, {}});
  ASSERT_FALSE(malformed.ok());
  EXPECT_EQ(kindOf(malformed), TransportFailure::Address) << errorText(malformed.error());
  EXPECT_TRUE(notices.empty());
}

TEST_F(HttpClientTest, UnresolvableNameIsANameFailure) {
  // The resolver refuses the name itself: the failure comes at once,
  // offline or not.
  const std::string host = Testing::unresolvableHost();
  const std::string url = "https://" + host + "/x";
  HttpClientOptions bounded;
  bounded.connectTimeout = 20s;  // a bound should a resolver misbehave, not an expectation
  RetryPolicy policy;
  policy.attempts = 2;
  policy.firstWait = 1s;
  policy.retriedFailures = {TransportFailure::Name};
  policy.whenSpent = RetryPolicy::WhenSpent::Error;
  auto http = client(policy, bounded);
  auto response = http.send(Context(), {"GET", url, {}, {}});
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(kindOf(response), TransportFailure::Name) << errorText(response.error());
  EXPECT_EQ(errorText(response.error()), "GET " + url + " giving up after 2 attempt(s): Get \"" + url +
                                             "\": dial tcp: lookup " + host + ": no such host");
  // Two attempts leave one wait between them, so firstWait appears once and is not yet doubled.
  EXPECT_EQ(time->sleeps(), (std::vector<std::chrono::nanoseconds>{1s}));
}

TEST_F(HttpClientTest, RetriedFailuresDoubleTheirWaitAndGiveUp) {
  const std::string url = "http://127.0.0.1:" + std::to_string(Testing::closedPort()) + "/list";
  RetryPolicy policy;
  policy.attempts = 4;
  policy.firstWait = 1s;
  // Chosen to cut the third wait: doubling gives 1s, 2s, 4s, and the last becomes 3s.
  policy.maxWait = 3s;
  policy.retriedFailures = {TransportFailure::Refused};
  policy.whenSpent = RetryPolicy::WhenSpent::Error;
  auto http = client(policy);
  auto response = http.send(Context(), {"GET", url, {}, {}});
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(errorText(response.error()),
            "GET " + url + " giving up after 4 attempt(s): Get \"" + url + "\": connect: connection refused");
  EXPECT_EQ(kindOf(response), TransportFailure::Refused);  // still found through the chain
  EXPECT_EQ(time->sleeps(), (std::vector<std::chrono::nanoseconds>{1s, 2s, 3s}));

  // A kind the policy does not retry fails at once.
  policy.retriedFailures = {TransportFailure::Reset};
  auto once = client(policy);
  EXPECT_FALSE(once.send(Context(), {"GET", url, {}, {}}).ok());
  // The count is still the three waits of the first client, which shares the same time object; the
  // second client added none.
  EXPECT_EQ(time->sleeps().size(), 3u);
}

TEST_F(HttpClientTest, RetriedStatusesRetryAfterAndTheLastAnswer) {
  ScriptedServer server(*certificates);
  server.script(
      "GET", "/busy",
      {{503, {{"Retry-After", "7"}}, "a"}, {429, {{"Retry-After", "120"}}, "b"}, {500, {}, "c"}, {200, {}, "done"}});
  // Four attempts match the four scripted answers, so the 200 arrives on the last one allowed. The
  // 30s cap is below maxWait's 60s, which shows that the 429's wait was cut by the cap and not by
  // the back-off's maximum.
  RetryPolicy policy;
  policy.attempts = 4;
  policy.firstWait = 2s;
  policy.maxWait = 60s;
  policy.retriedStatuses = {429, 500, 503};
  policy.honourRetryAfter = true;
  policy.retryAfterCap = 30s;
  auto http = client(policy);
  auto response = http.send(Context(), {"GET", server.baseUrl() + "/busy", {}, {}});
  ASSERT_TRUE(response.ok()) << errorText(response.error());
  EXPECT_EQ(response->body, "done");
  // 7 s as asked, 120 s capped at 30 s, then the back-off's third step.
  EXPECT_EQ(time->sleeps(), (std::vector<std::chrono::nanoseconds>{7s, 30s, 8s}));

  // Spent on statuses: the last answer, or an error when the policy says so.
  server.script("GET", "/down", {{503, {}, "down"}});
  policy.attempts = 2;
  auto last = client(policy).send(Context(), {"GET", server.baseUrl() + "/down", {}, {}});
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last->status, 503);
  policy.whenSpent = RetryPolicy::WhenSpent::Error;
  auto spent = client(policy).send(Context(), {"GET", server.baseUrl() + "/down", {}, {}});
  ASSERT_FALSE(spent.ok());
  // No cause follows the count, since the attempts were spent on statuses and there is no
  // transport failure to wrap.
  EXPECT_EQ(errorText(spent.error()), "GET " + server.baseUrl() + "/down giving up after 2 attempt(s)");
  // Without honouring Retry-After the back-off counts.
  policy.honourRetryAfter = false;
  policy.whenSpent = RetryPolicy::WhenSpent::LastAnswer;
  // Earlier clients in this test have already left waits in the shared list, so the next wait is
  // found by its index.
  const auto before = time->sleeps().size();
  server.script("GET", "/later", {{429, {{"Retry-After", "100"}}, ""}, {204, {}, ""}});
  EXPECT_EQ(client(policy).send(Context(), {"GET", server.baseUrl() + "/later", {}, {}})->status, 204);
  // Had the header been followed, the wait would be 30s, the 100s cut to the cap; 2s is firstWait.
  EXPECT_EQ(time->sleeps().at(before), 2s);
}

TEST_F(HttpClientTest, RandomWaitsStayBetweenTheBounds) {
  RetryPolicy policy;
  policy.growth = RetryPolicy::Growth::Random;
  policy.firstWait = 1s;
  policy.maxWait = 5s;
  // Eight zero bytes and then eight 0xff bytes stand for the lowest and highest draws. The lowest
  // must give exactly firstWait; for the highest only the range is checked, so rounding at the top
  // is left open.
  auto random = std::make_shared<ScriptedRandom>(
      std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
  // Built directly because client() has no parameter for the random source.
  HttpClient http({}, policy, time, random);
  EXPECT_EQ(http.backoff(1), 1s);
  const auto high = http.backoff(2);
  EXPECT_GE(high, 1s);
  EXPECT_LE(high, 5s);
}

TEST_F(HttpClientTest, CancelledContextEndsAHeldRequest) {
  ScriptedServer server(*certificates);
  CannedAnswer held{200, {}, "late"};
  held.hold = true;
  server.script("GET", "/slow", {held});
  auto http = client();
  Context context = Context::withCancel(Context());
  // Waits until the request has reached the server, so the cancel hits a request in flight and not
  // one yet to start. The answer is held, so success cannot win the race.
  std::thread canceller([&] {
    server.waitForRequests(1);
    context.cancel();
  });
  auto response = http.send(context, {"GET", server.baseUrl() + "/slow", {}, {}});
  // Joined before the first ASSERT, which returns from the test on failure: destroying a thread
  // that is still joinable ends the program.
  canceller.join();
  ASSERT_FALSE(response.ok());
  // The cancellation must stay recognisable in the error's chain, so that callers can tell it from
  // a transport failure.
  EXPECT_TRUE(errorIs(response.error(), contextCanceled())) << errorText(response.error());
}

TEST_F(HttpClientTest, ConnectionReuseAndTracing) {
  ScriptedServer server(*certificates);
  server.script("GET", "/ping", {{200, {}, "pong"}});
  for (const bool reuse : {true, false}) {
    std::vector<ConnectionInfo> traced;
    HttpClientOptions options;
    options.reuseConnections = reuse;
    options.http11Only = true;
    options.connectionTrace = [&](const ConnectionInfo& info) { traced.push_back(info); };
    // A new client for each pass starts with no connections, so the first request cannot be a
    // reused one; the second is reused exactly when the option allows it.
    auto http = client({}, options);
    ASSERT_TRUE(http.send(Context(), {"GET", server.baseUrl() + "/ping", {}, {}}).ok());
    ASSERT_TRUE(http.send(Context(), {"GET", server.baseUrl() + "/ping", {}, {}}).ok());
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_FALSE(traced[0].reused);
    EXPECT_EQ(traced[1].reused, reuse);
    EXPECT_EQ(traced[0].remoteAddress, "127.0.0.1:" + std::to_string(server.port()));
  }
}

TEST_F(HttpClientTest, PerHostLimitKeepsRequestsApart) {
  ScriptedServer server(*certificates);
  std::atomic<int> active{0}, most{0};
  server.handle("GET", "/one", [&](const Testing::RecordedRequest&) {
    most = std::max(most.load(), ++active);
    CannedAnswer answer{200, {}, "x"};
    answer.hold = true;
    --active;
    return answer;
  });
  HttpClientOptions options;
  // Both threads share one client and one host, so the second request can go out only after the
  // first has given its place back. If a finished request kept its place, the second thread would
  // not end and join would hang.
  options.maxConnectionsPerHost = 1;
  auto http = client({}, options);
  std::thread first([&] { EXPECT_TRUE(http.send(Context(), {"GET", server.baseUrl() + "/one", {}, {}}).ok()); });
  std::thread second([&] { EXPECT_TRUE(http.send(Context(), {"GET", server.baseUrl() + "/one", {}, {}}).ok()); });
  ASSERT_TRUE(server.waitForRequests(1));
  server.release();
  first.join();
  second.join();
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(most, 1);
}

TEST_F(HttpClientTest, StreamingDownloadAndTheHeaderTimeLimit) {
  ScriptedServer server(*certificates);
  // Large enough to arrive in several pieces, which the chunk count checks; a client that
  // collected the body and passed it on at once would give one.
  const std::string payload(200000, 'p');
  server.script("GET", "/file.bin", {{200, {}, payload, "application/octet-stream"}});
  auto http = client();
  std::string received;
  size_t chunks = 0;
  auto response = http.download(
      Context(), {"GET", server.baseUrl() + "/file.bin", {}, {}},
      [&](std::string_view chunk) {
        received += chunk;
        ++chunks;
        return true;
      },
      10s);
  ASSERT_TRUE(response.ok()) << errorText(response.error());
  EXPECT_EQ(response->status, 200);
  // The body went to the sink, so the response carries just status and headers.
  EXPECT_TRUE(response->body.empty());
  EXPECT_EQ(received, payload);
  EXPECT_GT(chunks, 1u);

  CannedAnswer held{200, {}, "late"};
  held.hold = true;
  server.script("GET", "/held.bin", {held});
  // The client's own time limit is the default 30s, so the 200ms header limit must end this one,
  // and the text names the header phase.
  auto timedOut = http.download(
      Context(), {"GET", server.baseUrl() + "/held.bin", {}, {}}, [](std::string_view) { return true; }, 200ms);
  ASSERT_FALSE(timedOut.ok());
  EXPECT_EQ(kindOf(timedOut), TransportFailure::TimedOut);
  EXPECT_NE(errorText(timedOut.error()).find("net/http: timeout awaiting response headers"), std::string::npos);
}

TEST_F(HttpClientTest, RedirectsRepeatOrDropTheBodyAsTheirStatusSays) {
  // Two servers have two ports and therefore two origins, which is what decides whether
  // credentials go along.
  ScriptedServer server, elsewhere;
  for (auto* target : {&server, &elsewhere})
    for (const char* method : {"GET", "POST", "PUT"}) target->script(method, "/to", {{200, {}, "arrived"}});
  struct Case {
    int status;
    const char* method;
    const char* arrivesAs;
    bool keepsBody;
  };
  const Case kCases[] = {
      {301, "POST", "GET", false}, {302, "POST", "GET", false}, {303, "POST", "GET", false}, {303, "PUT", "GET", false},
      {307, "POST", "POST", true}, {308, "PUT", "PUT", true},   {302, "GET", "GET", false},
  };
  auto http = client();
  for (const auto& c : kCases) {
    for (auto* target : {&server, &elsewhere}) {
      const bool sameServer = target == &server;
      // The path is unique for each case and target, such as "/from307POST-away", so no script
      // replaces another on the server that sends the redirect.
      const std::string from = "/from" + std::to_string(c.status) + c.method + (sameServer ? "" : "-away");
      server.script(c.method, from,
                    {{c.status, {{"Location", sameServer ? "/to" : target->baseUrl() + "/to"}}, "moved"}});
      // Guards requests.back() below: without a new request on the target, the checks would read
      // the previous case's arrival.
      const size_t before = target->requests().size();
      auto response =
          http.send(Context(), {c.method,
                                server.baseUrl() + from,
                                {{"Authorization", "Bearer t"}, {"Cookie", "s=1"}, {"Content-Type", "text/plain"}},
                                std::string(c.method) == "GET" ? "" : "the body"});
      const std::string label = std::to_string(c.status) + " " + c.method + (sameServer ? "" : " to another server");
      ASSERT_TRUE(response.ok()) << label << ": " << errorText(response.error());
      EXPECT_EQ(response->status, 200) << label;
      EXPECT_EQ(response->body, "arrived") << label;
      const auto requests = target->requests();
      ASSERT_GT(requests.size(), before) << label;
      const auto& arrived = requests.back();
      EXPECT_EQ(arrived.path, "/to") << label;
      EXPECT_EQ(arrived.method, c.arrivesAs) << label;
      EXPECT_EQ(arrived.body, c.keepsBody ? "the body" : "") << label;
      EXPECT_EQ(arrived.header("Content-Type"), c.keepsBody ? "text/plain" : "") << label;
      // Credentials go back only to the server that was asked.
      EXPECT_EQ(arrived.header("Authorization"), sameServer ? "Bearer t" : "") << label;
      EXPECT_EQ(arrived.header("Cookie"), sameServer ? "s=1" : "") << label;
    }
  }

  // A download's sink sees the body of the answer it was sent on to, never
  // the redirect's.
  server.script("GET", "/file", {{302, {{"Location", "/to"}}, "moved"}});
  std::string received;
  auto downloaded = http.download(
      Context(), {"GET", server.baseUrl() + "/file", {}, {}},
      [&](std::string_view piece) {
        received += piece;
        return true;
      },
      10s);
  ASSERT_TRUE(downloaded.ok()) << errorText(downloaded.error());
  EXPECT_EQ(downloaded->status, 200);
  EXPECT_EQ(received, "arrived");
}

TEST_F(HttpClientTest, ARefusedRedirectEndsTheRequestBeforeAnyConnection) {
  // The peer stands for an address the check refuses: it must never see a
  // connection.
  RawPeer refusedPeer(RawPeer::Behaviour::Silent);
  const std::string refused = "http://127.0.0.1:" + std::to_string(refusedPeer.port()) + "/collect";
  ScriptedServer server(*certificates);
  // A 307 repeats method and body, so following it would post the login form to the refused
  // address.
  server.script("POST", "/login", {{307, {{"Location", refused}}, ""}});
  RetryPolicy policy;
  policy.attempts = 3;
  // Names the kinds broadly so that a retry would show: the check's error must end the request
  // whatever the policy retries.
  policy.retriedFailures = {TransportFailure::Refused,  TransportFailure::Reset, TransportFailure::ClosedWithoutAnswer,
                            TransportFailure::TimedOut, TransportFailure::Name,  TransportFailure::Other};
  HttpClientOptions options;
  std::vector<std::string> asked;
  options.checkRedirect = [&](const std::string& location) -> Error {
    asked.push_back(location);
    // An empty Error lets the redirect go ahead; an error's text appears after the "Post <url>"
    // prefix in the result.
    return location.starts_with(refused) ? newError("адрес отклонён") : Error();
  };
  auto http = client(policy, options);
  auto response = http.send(Context(), {"POST", server.baseUrl() + "/login", {}, "password=secret"});
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(errorText(response.error()), "Post \"" + server.baseUrl() + "/login\": адрес отклонён");
  EXPECT_EQ(asked, std::vector<std::string>{refused});
  EXPECT_EQ(refusedPeer.accepted(), 0);
  EXPECT_EQ(server.requests().size(), 1u) << "a refused redirect is not asked again";
  EXPECT_TRUE(time->sleeps().empty());
}

TEST_F(HttpClientTest, TheEleventhRedirectEndsTheRequestWithoutARetry) {
  ScriptedServer server;
  server.script("GET", "/loop", {{302, {{"Location", "/loop"}}, ""}});
  RetryPolicy policy;
  policy.attempts = 3;
  // Shows that the redirect limit is not retried even when Other is.
  policy.retriedFailures = {TransportFailure::Other};
  auto http = client(policy);
  const std::string url = server.baseUrl() + "/loop";
  auto response = http.send(Context(), {"GET", url, {}, {}});
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(errorText(response.error()), "Get \"" + url + "\": stopped after 10 redirects");
  // The first request and ten followed redirects make 11; the redirect in the eleventh answer is
  // refused. Three attempts would have made 33.
  EXPECT_EQ(server.requests().size(), 11u);
}

TEST(RetryAfter, SecondsAndHttpDates) {
  using namespace std::chrono;
  // Fixed at 18:00:00 so that the dates give exact waits: 18:01:30 is 90s ahead, and 17:00:00 is
  // past, which means no wait rather than an unreadable value.
  const auto now = sys_days{2026y / 12 / 17} + 18h;
  EXPECT_EQ(parseRetryAfter("120", now), std::chrono::nanoseconds(120s));
  EXPECT_EQ(parseRetryAfter("0", now), std::chrono::nanoseconds(0));
  EXPECT_EQ(parseRetryAfter("Thu, 17 Dec 2026 18:01:30 GMT", now), std::chrono::nanoseconds(90s));
  EXPECT_EQ(parseRetryAfter("Thu, 17 Dec 2026 17:00:00 GMT", now), std::chrono::nanoseconds(0));
  // The refused values include a date without its zone and a number of seconds too large for the
  // result: 99999999999s is about 1e20ns, beyond the 9.2e18 a 64-bit count holds.
  for (const char* bad : {"", "-5", "1.5", "soon", "Thu, 17 Dec 2026 18:01:30", "99999999999"})
    EXPECT_FALSE(parseRetryAfter(bad, now)) << bad;
}

}  // namespace
}  // namespace Plix10::Services
