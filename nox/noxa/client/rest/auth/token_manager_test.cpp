/*
 * Checks how an agent obtains its identity and token, keeps them in a key store, renews the token
 * near its expiry and polls the server for new timeouts. The fixture joins a REST client, a
 * scripted server with test certificates, an event bus with a KeyStore behind it and a clock that
 * the test moves by hand. A test scripts the answers and fills the store first, then builds a
 * manager, and moves the clock only when something is known to sleep on it. Outcomes are read from
 * the store, the requests the server received, the recorded sleeps and the captured log lines.
 */
#include "nox/noxa/client/rest/auth/token_manager.h"

#include <cstdlib>
#include <future>
#include <regex>

#include <gtest/gtest.h>

#include "nox/noxa/bus/topics.h"
#include "nox/noxa/logger/writer.h"
#include "services/platform/base64.h"
#include "services/testkit/scripted_server.h"
#include "services/testkit/test_folder.h"

namespace Nox::Auth {
namespace {

using namespace std::chrono_literals;
using Plix10::Services::Context;
using Plix10::Services::errorText;
using Plix10::Services::FakeTime;
using Plix10::Services::Testing::CannedAnswer;
using Plix10::Services::Testing::ScriptedServer;

// A token whose claims the test chooses; the signature is never checked.
std::string mintJwt(std::optional<long long> iat, std::optional<long long> exp) {
  // A claim that is not given is left out altogether rather than written as null, which is how the
  // cases without exp or iat are made.
  std::string claims = "{\"sub\":\"agent\"";
  if (iat) claims += ",\"iat\":" + std::to_string(*iat);
  if (exp) claims += ",\"exp\":" + std::to_string(*exp);
  claims += "}";
  // JWT parts use the URL-safe base64 alphabet without padding, so + and / are replaced and the
  // trailing = signs are cut.
  auto url = [](std::string text) {
    text = Plix10::Services::base64Encode(text);
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
  };
  return url(R"({"alg":"HS256","typ":"JWT"})") + "." + url(claims) + ".c2lnbmF0dXJl";
}

// Seconds on the manual clock, the unit of iat and exp. Tokens must be dated from this clock and
// not from the real one, because the manager judges their remaining life by the clock it is given.
long long fakeNow(const FakeTime& time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.now().time_since_epoch()).count();
}

// The key store as the store handlers answer it: integers come back as
// floating-point numbers, a missing key as the empty text. Every write is
// recorded in order.
class KeyStore {
 public:
  // Both handlers capture this, so the store has to outlive every delivery on the bus. The tests
  // wait for the bus to drain before a store goes away.
  explicit KeyStore(Bus::EventBus& bus) : bus_(bus) {
    bus.SubscribeSync<Bus::Param>(Bus::Topics::kParamWrite, [this](const Bus::Param& param) {
      std::lock_guard lock(mutex_);
      // A written 600 is kept as 600.0, while text and bools keep their type.
      values_[param.Key] =
          param.Value.isIntegral() && !param.Value.isBool() ? Json::Value(param.Value.asDouble()) : param.Value;
      writes_.push_back(param.Key);
    });
    // A request is answered by a separate response event that carries the same key, which tells
    // the asker which value it got.
    bus.Subscribe<Bus::Param>(Bus::Topics::kParamRequest, [this](const Bus::Param& param) {
      Json::Value value("");
      {
        std::lock_guard lock(mutex_);
        if (auto found = values_.find(param.Key); found != values_.end()) value = found->second;
      }
      // Published after the lock is released: mutex_ is not recursive, so a subscriber that ran in
      // this thread and wrote a key back would otherwise block on it.
      bus_.Publish(Bus::Topics::kParamResponse, Bus::Param{param.Key, value});
    });
  }
  // Puts a value in place without the bus: it is neither turned into a floating-point number nor
  // added to writes_. Tests therefore write 600.0 themselves, and their preparation does not show
  // up in the recorded order.
  void set(const std::string& key, Json::Value value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
  }
  // Gives null for a key that was never stored, unlike the empty text sent over the bus, so a test
  // can tell the two apart. The count() check keeps operator[] from inserting the key.
  Json::Value get(const std::string& key) {
    std::lock_guard lock(mutex_);
    return values_.count(key) ? values_[key] : Json::Value();
  }
  std::vector<std::string> writes() {
    std::lock_guard lock(mutex_);
    return writes_;
  }

 private:
  Bus::EventBus& bus_;
  // Guards values_ and writes_, which bus handlers and the test thread both use.
  std::mutex mutex_;
  std::map<std::string, Json::Value> values_;
  std::vector<std::string> writes_;
};

// Each refused token breaks at a different step: the split into parts, the decoding, the shape of
// the claims, then the presence of each date.
TEST(GetJWTTimeInfo, ReadsIssueAndExpiryWithoutASignatureAndRefusesOtherShapes) {
  auto times = GetJWTTimeInfo(mintJwt(1000, 2000));
  ASSERT_TRUE(times.ok()) << errorText(times.error());
  EXPECT_EQ(times->issuedAt, std::chrono::system_clock::time_point(1000s));
  EXPECT_EQ(times->expiresAt, std::chrono::system_clock::time_point(2000s));

  struct Case {
    std::string token;
    std::string errorPrefix;
  };
  // The text [1] is three bytes and encodes to four characters without padding, so that token
  // decodes well and is refused only because its claims are an array and not an object.
  const Case cases[] = {
      {"", "ошибка парсинга JWT: "},
      {"a.b", "ошибка парсинга JWT: "},
      {"a.%%%.c", "ошибка парсинга JWT: "},
      {"a." + Plix10::Services::base64Encode("[1]") + ".c", "неверная структура claims"},
      {mintJwt(1000, std::nullopt), "в токене нет поля exp"},
      {mintJwt(std::nullopt, 2000), "в токене нет поля iat"},
  };
  for (const auto& c : cases) {
    auto refused = GetJWTTimeInfo(c.token);
    ASSERT_FALSE(refused.ok()) << c.token;
    // rfind with position 0 can match only at the very start, so the result 0 means that the text
    // begins with the prefix. The parser's own detail after it is left open.
    EXPECT_EQ(errorText(refused.error()).rfind(c.errorPrefix, 0), 0u) << errorText(refused.error());
  }
}

TEST(GetJWTTimeInfo, HoldsDatesBeyondTheClockAtAFarBound) {
  // Takes the claims as raw JSON, since mintJwt accepts only whole numbers that fit a long long
  // and could not express 1e300.
  auto claimed = [](const std::string& claims) {
    std::string text = Plix10::Services::base64Encode(claims);
    while (!text.empty() && text.back() == '=') text.pop_back();
    return "e30." + text + ".c2lnbmF0dXJl";
  };
  // Three billion seconds lie about 95 years from 1970. A 64-bit count of nanoseconds reaches
  // about 9.2 billion seconds, so there is room for a bound beyond this mark.
  const auto far = std::chrono::system_clock::time_point(3'000'000'000s);
  auto huge = GetJWTTimeInfo(claimed(R"({"iat":-1e300,"exp":1e300})"));
  ASSERT_TRUE(huge.ok()) << errorText(huge.error());
  EXPECT_GT(huge->expiresAt, far);
  EXPECT_LT(huge->issuedAt, std::chrono::system_clock::time_point(-3'000'000'000s));
  // Sums with the present time stay in range.
  EXPECT_GT(huge->expiresAt - std::chrono::system_clock::now(), 10s);

  // 1e400 is larger than a double can hold, so a JSON reader may refuse it or turn it into
  // infinity. Both are accepted, but a token that is read must still expire far ahead.
  auto beyond = GetJWTTimeInfo(claimed(R"({"iat":0,"exp":1e400})"));
  if (beyond.ok()) {
    EXPECT_GT(beyond->expiresAt, far);
  }
}

// Members are initialised in the order of their declaration, and later ones use earlier ones:
// certificates, then server, then the log, the clocks, the REST client, the bus and the store.
// Keep that order when adding a member.
class TokenManagerTest : public ::testing::Test {
 protected:
  // The body runs after all members are built, so SSL_CERT_FILE is not yet set while rest and
  // client are constructed. The variable names the CA file for the whole process, hence its
  // removal in the destructor.
  TokenManagerTest()
      : certificates(Plix10::Services::Testing::makeTestCertificates(
            Plix10::Services::Testing::freshTestFolder("token-manager-ca"))),
        server(certificates) {
    ::setenv("SSL_CERT_FILE", certificates.caCertificate.c_str(), 1);
  }
  // The manager goes first, so that it starts no new work, and then the bus is drained while
  // store, whose handlers may still run, exists.
  ~TokenManagerTest() override {
    manager.reset();
    EXPECT_TRUE(bus->waitForDeliveries(20s));
    ::unsetenv("SSL_CERT_FILE");
  }

  // Managers share the client, the bus and the clock, so dropping one and building another plays a
  // restart on the same store. Reset the old one first: a plain assignment would build the new
  // manager while the old one still lives.
  std::unique_ptr<TokenManager> newManager() {
    return std::make_unique<TokenManager>(client, bus, log, serviceContext, time);
  }
  // Runs a call that makes one random wait, and lets the manual clock
  // pass it.
  template <class F>
  auto passingWait(F call) {
    // The call runs in a thread of its own because it blocks until the clock moves. EXPECT is used
    // below instead of ASSERT, which cannot leave a function that returns a value and would also
    // skip the join.
    std::optional<decltype(call())> result;
    std::thread caller([&] { result.emplace(call()); });
    EXPECT_TRUE(time->waitForSleepers(1));
    // One second more than the longest random wait of 30 s. Where a poller already sleeps, one
    // sleeper proves nothing about the call, so those tests start their own thread and wait for
    // two.
    time->advance(31s);
    caller.join();
    return std::move(*result);
  }
  bool logged(const std::string& text) {
    for (const auto& line : lines->lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // Counts since the fixture was built, across managers; tests that loop compare with an earlier
  // count.
  size_t requestsTo(const std::string& path) {
    size_t count = 0;
    for (const auto& request : server.requests()) count += request.path == path;
    return count;
  }
  // Waits until the clock was asked for count waits and one of them is
  // under way: a poller that has done its pass and sleeps again.
  bool sleptTimes(size_t count) {
    // The limit is measured on the real clock, as the manual one stands still unless a test moves
    // it. time->sleeps() keeps growing over the whole test, so callers add to a size they took
    // earlier.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (time->sleeps().size() < count)
      if (std::chrono::steady_clock::now() > until)
        return false;
      else
        std::this_thread::sleep_for(1ms);
    return time->waitForSleepers(1);
  }
  // The mark is an earlier size of writes(), which only grows, so it never lies past the end.
  std::vector<std::string> writesSince(size_t mark) {
    const auto all = store.writes();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
  }

  Plix10::Services::Testing::TestCertificates certificates;
  ScriptedServer server;
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  std::shared_ptr<Logging::Logger> logPointer = std::make_shared<Logging::Logger>(
      std::vector<Logging::Option>{Logging::withStandardError(lines), Logging::withLogLevel(0)});
  // The same logger as logPointer: managers and clients take a reference, the bus takes the shared
  // pointer.
  Logging::Logger& log = *logPointer;
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>(FakeTime::TimePoint(1798761600s), true);
  // A clock of its own for the REST client, so that its retry waits do not mix with the manager's
  // sleeps, which the tests count and compare.
  std::shared_ptr<FakeTime> restTime = std::make_shared<FakeTime>();
  Rest::ClientREST rest{log, restTime};
  Client client{rest, server.baseUrl(), log};
  std::shared_ptr<Bus::EventBus> bus = Bus::NewEventBus(logPointer);
  KeyStore store{*bus};
  // Cancelling this context is how a test plays the stop of the service.
  Context serviceContext = Context::withCancel(Context());
  std::unique_ptr<TokenManager> manager;
};

// Follows one identity through two starts. The first has an empty store and must register; the
// second must find everything in the store.
TEST_F(TokenManagerTest, AFirstStartRegistersAndALaterStartReusesTheStoredIdentity) {
  const std::string token = mintJwt(fakeNow(*time), fakeNow(*time) + 3600);
  server.script("POST", "/api/v1/registration",
                {{200,
                  {},
                  R"({"auid":"AUID-1","token":")" + token +
                      R"(","connection_ttl":600,"mqtt_url":"mqtts://broker:8883","next_connection":300,)"
                      R"("next_timeout_update":0})"}});
  manager = newManager();
  ASSERT_EQ(passingWait([&] { return manager->Init(); }), nullptr);
  EXPECT_EQ(manager->AUID(), "AUID-1");
  EXPECT_EQ(manager->CurrentToken(), token);
  EXPECT_TRUE(std::regex_match(manager->SessionID(), std::regex("[0-9a-z]{8}")));
  EXPECT_TRUE(std::regex_match(manager->AppUID(), std::regex("temp_[0-9a-z]{8}")));

  ASSERT_EQ(requestsTo("/api/v1/registration"), 1u);
  const std::string secret = store.get("secret").asString();
  EXPECT_TRUE(std::regex_match(secret, std::regex("[0-9a-zA-Z]{22}")));
  // The secret and the session id consist of letters and digits only, so they can be put into the
  // pattern without escaping. The pattern also fixes the order of the members in the body.
  EXPECT_TRUE(std::regex_match(
      server.requests()[0].body,
      std::regex(R"(\{"auid":"temp_[0-9a-z]{8}","secret":")" + secret +
                 R"(","version":"0\.2\.2\.0","agent_session_id":")" + manager->SessionID() + R"("\})")));
  // The order is part of the check: the secret is written first, and the values from the server's
  // answer follow.
  EXPECT_EQ(store.writes(), (std::vector<std::string>{"secret", "auid", "token", "next_connection",
                                                      "next_timeout_update", "connection_ttl", "mqtt_url"}));
  EXPECT_EQ(store.get("connection_ttl"), Json::Value(600.0));
  // Init alone has begun the polling here, without StartTimeoutPollingOnStart. The answer gave 0
  // for next_timeout_update, and the expected first delay is one minute.
  EXPECT_TRUE(logged("Запуск опроса таймаутов с задержкой 1m0s"));
  for (const std::string& hidden : {secret, token}) EXPECT_FALSE(logged(hidden));

  // A later start on the same store.
  manager.reset();
  // This Init is called directly and not through passingWait: with a stored identity there must be
  // no random wait, and nobody would move the clock to end one.
  manager = newManager();
  ASSERT_EQ(manager->Init(), nullptr);
  EXPECT_EQ(manager->AUID(), "AUID-1");
  EXPECT_EQ(manager->CurrentToken(), token);
  EXPECT_EQ(requestsTo("/api/v1/registration"), 1u);
}

// A stop during a first start's registration spread ends the wait at once:
// the spread is up to 30 s, longer than the service's shutdown bound.
TEST_F(TokenManagerTest, TheStopEndsTheFirstRegistrationSpreadWithoutARequest) {
  // The server would answer a registration, so a request that slipped through would be seen both
  // in the count and in the store.
  server.script("POST", "/api/v1/registration",
                {{200, {}, R"({"auid":"AUID-1","token":")" + mintJwt(1, fakeNow(*time) + 3600) + R"("})"}});
  manager = newManager();
  auto init = std::async(std::launch::async, [&] { return manager->Init(); });
  // The stop must come while Init is in its wait; cancelling earlier would test a different path.
  ASSERT_TRUE(time->waitForSleepers(1));
  serviceContext.cancel();
  // The future of std::async blocks in its destructor until the call ends. Without the advance in
  // this branch a failure would hang instead of being reported.
  if (init.wait_for(20s) != std::future_status::ready) {
    time->advance(31s);  // frees the caller, so that the test ends
    init.wait();
    FAIL() << "the registration spread outlived the stop";
  }
  EXPECT_NE(init.get(), nullptr);
  EXPECT_EQ(requestsTo("/api/v1/registration"), 0u);
  // Null means that the key was never written, so the abandoned start has left no half identity
  // behind.
  EXPECT_TRUE(store.get("auid").isNull());
  EXPECT_TRUE(store.get("token").isNull());
}

// An agent id is of use only together with its token. The request must carry a new temporary id,
// not OLD, and the server's NEW replaces the stored one.
TEST_F(TokenManagerTest, AStoredAgentIdWithoutATokenRegistersAnew) {
  store.set("auid", "OLD");
  store.set("secret", "S");
  server.script("POST", "/api/v1/registration",
                {{200, {}, R"({"auid":"NEW","token":")" + mintJwt(1, fakeNow(*time) + 3600) + R"("})"}});
  manager = newManager();
  ASSERT_EQ(passingWait([&] { return manager->Init(); }), nullptr);
  EXPECT_EQ(store.get("auid").asString(), "NEW");
  EXPECT_NE(server.requests().at(0).body.find(R"("auid":"temp_)"), std::string::npos);
}

// Pins the border: with 11 s left the stored token is returned as it is, with 10 s left it is
// renewed, and one that expired 5 s ago is renewed too.
TEST_F(TokenManagerTest, TheTokenIsRenewedAtTenSecondsOfLifeAndNotBefore) {
  struct Case {
    long long lifeLeft;
    bool renewed;
  };
  for (const Case c : {Case{11, false}, Case{10, true}, Case{-5, true}}) {
    // The clock is read anew in each round, because a renewal has moved it by 31 s.
    const std::string old = mintJwt(1, fakeNow(*time) + c.lifeLeft);
    const std::string fresh = mintJwt(1, fakeNow(*time) + 100000);
    store.set("auid", "A");
    store.set("secret", "S");
    store.set("token", old);
    store.set("next_timeout_update", 3600.0);
    server.script("POST", "/api/v1/refreshToken",
                  {{200, {}, R"({"token":")" + fresh + R"(","next_timeout_update":3600})"}});
    manager = newManager();
    ASSERT_EQ(manager->Init(), nullptr);
    const size_t before = requestsTo("/api/v1/refreshToken");
    // Only a renewal makes the random wait. Passing the other case through passingWait would look
    // for a sleeper that never comes.
    auto got = c.renewed ? passingWait([&] { return manager->GetToken(); }) : manager->GetToken();
    ASSERT_TRUE(got.ok()) << errorText(got.error());
    EXPECT_EQ(*got, c.renewed ? fresh : old) << c.lifeLeft;
    EXPECT_EQ(requestsTo("/api/v1/refreshToken") - before, c.renewed ? 1u : 0u) << c.lifeLeft;
    if (c.renewed) {
      EXPECT_EQ(store.get("token").asString(), fresh);
      EXPECT_EQ(server.requests().back().body,
                R"({"auid":"A","secret":"S","agent_session_id":")" + manager->SessionID() + R"("})");
    }
    manager.reset();
  }
}

// A token with 5 s left is due for renewal and the server answers 422. The caller gets the error
// with the server's description, while memory and store keep the old token and the identity is not
// replaced.
TEST_F(TokenManagerTest, ARefusedRenewalKeepsTheTokenAndNeverRegistersAgain) {
  const std::string old = mintJwt(1, fakeNow(*time) + 5);
  store.set("auid", "A");
  store.set("secret", "S");
  store.set("token", old);
  server.script("POST", "/api/v1/refreshToken", {{422, {}, R"({"error_code":1,"error_description":"agent blocked"})"}});
  manager = newManager();
  ASSERT_EQ(manager->Init(), nullptr);
  auto got = passingWait([&] { return manager->GetToken(); });
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(errorText(got.error()), "не удалось обновить токен: ошибка обновлени токена. Подробно: agent blocked");
  EXPECT_EQ(manager->CurrentToken(), old);
  EXPECT_EQ(store.get("token").asString(), old);
  EXPECT_EQ(requestsTo("/api/v1/registration"), 0u);
}

// A registration client that must never be called.
class NoServer : public IClient {
 public:
  // ADD_FAILURE marks the test as failed but does not return, so an error is still handed back to
  // the manager.
  Plix10::Services::Result<CredsNewResponse> GetNewCreds(const Context&, const CredsNewRequest&) override {
    ADD_FAILURE() << "registration asked";
    return Plix10::Services::newError("none");
  }
  // Gives an error without failing the test, unlike the two other calls.
  Plix10::Services::Result<TimeoutResponse> GetTimeout(const Context&, const std::string&) override {
    return Plix10::Services::newError("none");
  }
  Plix10::Services::Result<CredsUpdateResponse> GetUpdateCreds(const Context&, const CredsUpdateRequest&) override {
    ADD_FAILURE() << "renewal asked";
    return Plix10::Services::newError("none");
  }
};

// Without Init the token is empty, and reading its dates fails. NoServer shows that this ends the
// call before the server is asked for a renewal.
TEST(TokenManager, GetTokenBeforeInitFailsOnTheEmptyToken) {
  auto log = std::make_shared<Logging::Logger>(std::vector<Logging::Option>{Logging::withDisablePrint()});
  auto bus = Bus::NewEventBus(log);
  NoServer none;
  TokenManager manager(none, bus, *log, Context(), std::make_shared<FakeTime>());
  auto got = manager.GetToken();
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(errorText(got.error()).rfind("не удалось обновить токен: ошибка парсинга JWT: ", 0), 0u)
      << errorText(got.error());
}

// Traces one poller through its first poll, a sleep cut short by a renewal and a second poll. The
// token has 5 s left, so that GetToken renews it when the test asks.
TEST_F(TokenManagerTest, ThePollerSignalsTheFirstWindowOnceAndARenewalCutsItsSleep) {
  store.set("auid", "A");
  store.set("secret", "S");
  store.set("token", mintJwt(1, fakeNow(*time) + 5));
  // The two answers are for the first and the second poll. They differ in both values, so that the
  // second one shows in the store.
  server.script("POST", "/api/v1/getTimeout",
                {{200, {}, R"({"connection_ttl":600,"next_connection":300,"next_timeout_update":3600})"},
                 {200, {}, R"({"connection_ttl":900,"next_connection":200,"next_timeout_update":3600})"}});
  manager = newManager();
  ASSERT_EQ(manager->Init(), nullptr);
  manager->StartTimeoutPollingOnStart();
  EXPECT_TRUE(logged("Запуск опроса таймаутов"));
  // The first poll comes at once (no delay), then the poller sleeps an hour.
  ASSERT_TRUE(manager->GetTimeoutChannel().take(20s).has_value());
  ASSERT_TRUE(time->waitForSleepers(1));
  EXPECT_EQ(time->sleeps().back(), 3600s);
  EXPECT_EQ(store.get("next_connection"), Json::Value(300.0));

  // A renewal that brings a new next_timeout_update cuts the hour short.
  server.script("POST", "/api/v1/refreshToken",
                {{200,
                  {},
                  R"({"token":")" + mintJwt(1, fakeNow(*time) + 100000) +
                      R"(","connection_ttl":600,"next_connection":300,"next_timeout_update":120})"}});
  // GetToken blocks in its random wait, so it needs its own thread while this one moves the clock.
  // The 31 s are far less than the poller's hour, so only the renewal can end that sleep.
  std::thread renewal([&] { EXPECT_TRUE(manager->GetToken().ok()); });
  ASSERT_TRUE(time->waitForSleepers(2));  // the poller and the renewal's random wait
  time->advance(31s);
  renewal.join();
  // The poller may still count as asleep in its cut sleep: wait for the
  // new sleep itself, so that the clock moves past its end only after it began.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while ((time->sleeps().empty() || time->sleeps().back() != 120s) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(time->sleeps().back(), 120s);
  ASSERT_TRUE(time->waitForSleepers(1));

  // The second answer: other positive values, no further signal.
  time->advance(121s);
  // Three requests in all: the first poll, the renewal and the second poll.
  ASSERT_TRUE(server.waitForRequests(3));
  ASSERT_TRUE(time->waitForSleepers(1));
  EXPECT_FALSE(manager->GetTimeoutChannel().tryTake().has_value());
  EXPECT_EQ(store.get("connection_ttl"), Json::Value(900.0));

  // The channel shows only what is waiting now; counting the log lines proves that the window was
  // announced once over the whole run.
  size_t signals = 0;
  for (const auto& line : lines->lines()) signals += line.find("Установлен таймаут соединения") != std::string::npos;
  EXPECT_EQ(signals, 1u);
}

// No Init is needed for this. The single recorded sleep of exactly 600 s shows that no random
// spread is added and that no poll comes before the delay is over.
TEST_F(TokenManagerTest, AStoredNextTimeoutUpdateIsTheFirstPollsDelay) {
  store.set("auid", "A");
  store.set("next_timeout_update", 600.0);
  manager = newManager();
  manager->StartTimeoutPollingOnStart();
  EXPECT_TRUE(logged("Запуск опроса таймаутов с задержкой 600s (из хранилища)"));
  ASSERT_TRUE(time->waitForSleepers(1));
  EXPECT_EQ(time->sleeps(), std::vector<std::chrono::nanoseconds>{600s});
  EXPECT_EQ(requestsTo("/api/v1/getTimeout"), 0u);
}

// The first window opens when the store knew no complete window before
// (either value missing or 0) and the answer brings both values.
TEST_F(TokenManagerTest, ThePollerSignalsAWindowWhenEitherStoredValueWasMissing) {
  struct Case {
    std::optional<double> storedNext, storedTtl;
    int next, ttl;
    bool signal;
  };
  // Stored 300 and 0 count as no complete window, so the answer 300 and 600 is signalled. Stored
  // 300 and 600 are complete, so 200 and 900 only replace them. An answer with a 0 in it opens no
  // window, but is stored all the same.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 300, 600, true},
      {300.0, std::nullopt, 300, 600, true},
      {std::nullopt, 600.0, 300, 600, true},
      {300.0, 0.0, 300, 600, true},
      {300.0, 600.0, 200, 900, false},
      {std::nullopt, std::nullopt, 300, 0, false},
      {std::nullopt, std::nullopt, 0, 600, false},
  };
  for (const auto& c : cases) {
    // A missing value shows as -1 in the label, which keeps it apart from a stored 0.
    const std::string label = std::to_string(c.storedNext.value_or(-1)) + "/" +
                              std::to_string(c.storedTtl.value_or(-1)) + " -> " + std::to_string(c.next) + "/" +
                              std::to_string(c.ttl);
    store.set("auid", "A");
    // Clears what the last round's poller wrote. The empty text is also what the store answers for
    // an unknown key, so it stands for a missing value.
    for (const char* key : {"next_connection", "connection_ttl", "next_timeout_update"}) store.set(key, "");
    if (c.storedNext) store.set("next_connection", *c.storedNext);
    if (c.storedTtl) store.set("connection_ttl", *c.storedTtl);
    server.script("POST", "/api/v1/getTimeout",
                  {{200,
                    {},
                    R"({"connection_ttl":)" + std::to_string(c.ttl) + R"(,"next_connection":)" +
                        std::to_string(c.next) + R"(,"next_timeout_update":3600})"}});
    // Two further sleeps are awaited: the start delay, which is recorded even when there is
    // nothing to wait for, and the hour after the poll.
    const size_t sleeps = time->sleeps().size();
    manager = newManager();
    manager->StartTimeoutPollingOnStart();
    // No first delay: the pass runs, then the poller sleeps the hour.
    ASSERT_TRUE(sleptTimes(sleeps + 2)) << label;
    EXPECT_EQ(time->sleeps().back(), 3600s) << label;
    EXPECT_EQ(manager->GetTimeoutChannel().tryTake().has_value(), c.signal) << label;
    EXPECT_EQ(store.get("next_connection").toStyledString(), Json::Value(double(c.next)).toStyledString()) << label;
    EXPECT_EQ(store.get("connection_ttl").toStyledString(), Json::Value(double(c.ttl)).toStyledString()) << label;
    EXPECT_EQ(store.get("next_timeout_update").toStyledString(), Json::Value(3600.0).toStyledString()) << label;
    // Ends the sleeping poller before the next round changes the store and counts sleeps again.
    manager.reset();
  }
}

// What the store already holds is not written again, neither by a
// renewal nor by the poller.
TEST_F(TokenManagerTest, UnchangedTimeOutsAreNotWrittenAgain) {
  store.set("auid", "A");
  store.set("secret", "S");
  store.set("token", mintJwt(1, fakeNow(*time) + 5));
  store.set("next_connection", 300.0);
  store.set("connection_ttl", 600.0);
  store.set("next_timeout_update", 3600.0);
  store.set("mqtt_url", "mqtts://broker:8883");
  // Both endpoints send exactly the values put into the store above, so any write of them would be
  // a needless one.
  const std::string same = R"("connection_ttl":600,"mqtt_url":"mqtts://broker:8883","next_connection":300,)"
                           R"("next_timeout_update":3600)";
  server.script("POST", "/api/v1/refreshToken",
                {{200, {}, R"({"token":")" + mintJwt(1, fakeNow(*time) + 100000) + R"(",)" + same + "}"}});
  server.script("POST", "/api/v1/getTimeout", {{200, {}, "{" + same + "}"}});
  manager = newManager();
  ASSERT_EQ(manager->Init(), nullptr);
  manager->StartTimeoutPollingOnStart();
  // The stored 3600 is the first delay, so one sleep is enough here and no poll has been made yet.
  ASSERT_TRUE(sleptTimes(1));
  ASSERT_EQ(time->sleeps().back(), 3600s);

  size_t mark = store.writes().size();
  std::thread renewal([&] { EXPECT_TRUE(manager->GetToken().ok()); });
  ASSERT_TRUE(time->waitForSleepers(2));
  time->advance(31s);
  renewal.join();
  // The token is the only value that the renewal changed, so it is the only key written.
  EXPECT_EQ(writesSince(mark), std::vector<std::string>{"token"});

  mark = store.writes().size();
  // Taken before the clock moves. 31 s of the hour have passed already, so another 3600 s reach
  // its end; the poll is then the second request, and a new sleep shows that its pass is complete.
  const size_t sleeps = time->sleeps().size();
  time->advance(3600s);
  ASSERT_TRUE(server.waitForRequests(2));
  ASSERT_TRUE(sleptTimes(sleeps + 1));
  EXPECT_EQ(writesSince(mark), std::vector<std::string>{});
  EXPECT_FALSE(manager->GetTimeoutChannel().tryTake().has_value());
}

TEST_F(TokenManagerTest, AStoredValueOfAnotherTypeIsLoggedWithItsTypeNameAndCountsAsMissing) {
  struct Case {
    Json::Value value;
    const char* typeName;
  };
  // The names are those that Go prints for decoded JSON values, null included.
  const Case cases[] = {
      {Json::Value(Json::objectValue), "map[string]interface {}"},
      {Json::Value(Json::arrayValue), "[]interface {}"},
      {Json::Value(true), "bool"},
      {Json::Value(), "<nil>"},
  };
  for (const auto& c : cases) {
    // No auid is stored in this test, and no poll is expected to reach the server.
    store.set("next_timeout_update", c.value);
    manager = newManager();
    manager->StartTimeoutPollingOnStart();
    EXPECT_TRUE(logged(std::string("Неожиданный тип значения в хранилище для next_timeout_update: ") + c.typeName))
        << c.typeName;
    manager.reset();
  }
  EXPECT_EQ(requestsTo("/api/v1/getTimeout"), 0u);
}

// A random source that fails while an identity is made ends the process
// with the panic line of what was being made.
TEST(TokenManager, ARandomSourceThatFailsPanicsWithWhatWasBeingMade) {
  struct Case {
    std::map<std::string, std::string> stored;
    std::string line;  // the log's "msg" member as written
  };
  // The stored keys decide which identity is made first. An empty store needs a secret, a complete
  // identity leaves only the temporary application id, and a secret alone leads on to the agent's
  // identifier.
  const Case cases[] = {
      {{}, R"("msg":"Ошибка создания секрета: ошибка генерации случайных чисел: unexpected EOF")"},
      {{{"secret", "S"}, {"auid", "A"}, {"token", "T"}},
       R"("msg":"Ошибка создания временного идентификатора приложения: не удалось сгенерировать случайное число: unexpected EOF")"},
      {{{"secret", "S"}}, R"("msg":"Ошибка создания идентификатора")"},
  };
  for (const auto& c : cases) {
    // Log, bus and store are new for each case, so a line from one case cannot satisfy the next.
    auto lines = std::make_shared<Logging::MemoryWriter>();
    auto log = std::make_shared<Logging::Logger>(std::vector<Logging::Option>{Logging::withStandardError(lines)});
    auto bus = Bus::NewEventBus(log);
    KeyStore store(*bus);
    for (const auto& [key, value] : c.stored) store.set(key, value);
    NoServer none;
    // Enough for the session id only.
    TokenManager manager(none, bus, *log, Context(), std::make_shared<FakeTime>(),
                         std::make_shared<Plix10::Services::ScriptedRandom>(std::vector<uint8_t>(8, 1)));
    // The random source holds eight bytes, which the session id uses up; the next value asked for
    // meets the end of the source.
    EXPECT_THROW((void)manager.Init(), Plix10::Services::Fault) << c.line;
    bool found = false;
    // The added brace demands that msg is the last member of the log line.
    for (const auto& line : lines->lines()) found = found || (line.find(c.line + "}") != std::string::npos);
    EXPECT_TRUE(found) << c.line << "\n" << ::testing::PrintToString(lines->lines());
    EXPECT_TRUE(bus->waitForDeliveries(20s));
  }
}

}  // namespace
}  // namespace Nox::Auth
