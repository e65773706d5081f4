/*
 * Runs the registration client through the real REST client against a scripted HTTPS server or a
 * raw peer, both local. The fixture makes its own certificate authority, points SSL_CERT_FILE at
 * it, and keeps the log in memory and the time fake, so the tests can check the bytes sent, the
 * waits asked for and the lines logged. Together they pin down the decoding rules, which failures
 * are retried, and that the secret stays out of the log and away from plain HTTP on other
 * machines.
 */
#include "nox/noxa/client/rest/auth/auth_client.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "nox/noxa/logger/writer.h"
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

// The members are built from one another in declaration order: the server needs the certificates,
// the logger needs the writer, and the client needs the REST client, the server's address and the
// logger. Reordering them would hand a constructor something not yet built.
class RegistrationServerTest : public ::testing::Test {
 protected:
  // The variable is process-wide and has to be set before the first connection, or the server's
  // certificate would not be trusted.
  RegistrationServerTest()
      : certificates(Plix10::Services::Testing::makeTestCertificates(
            Plix10::Services::Testing::freshTestFolder("registration-ca"))),
        server(certificates) {
    ::setenv("SSL_CERT_FILE", certificates.caCertificate.c_str(), 1);
  }
  // Also clears the value that a test put in place of the fixture's own.
  ~RegistrationServerTest() override { ::unsetenv("SSL_CERT_FILE"); }

  // Joins the lines without a separator, which is enough for substring searches but loses where a
  // line ends.
  std::string logText() const {
    std::string all;
    for (const auto& line : lines->lines()) all += line;
    return all;
  }

  Plix10::Services::Testing::TestCertificates certificates;
  ScriptedServer server;
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  Logging::Logger log{{Logging::withStandardError(lines), Logging::withLogLevel(0)}};
  // Records the waits the REST client asks for, which the tests read back through sleeps().
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
  Rest::ClientREST rest{log, time};
  Client client{rest, server.baseUrl(), log};
};

TEST_F(RegistrationServerTest, RegistrationSendsItsRecordInOrderAndReadsTheFlatAnswer) {
  // The unknown "extra" array is there to show that fields the record lacks do not make decoding
  // fail.
  server.script("POST", "/api/v1/registration",
                {{200,
                  {},
                  R"({"auid":"A-1","token":"t.o.k","connection_ttl":600,"mqtt_url":"mqtts://b:8883",)"
                  R"("next_connection":300,"next_timeout_update":3600,"extra":[1,2]})"}});
  auto answer = client.GetNewCreds(Context(), {"temp_abcdefgh", "S3cr3tS3cr3tS3cr3tS3cr", "0.2.2.0", "sid12345"});
  ASSERT_TRUE(answer.ok()) << errorText(answer.error());
  EXPECT_EQ(answer->AUID, "A-1");
  EXPECT_EQ(answer->Creds.Token, "t.o.k");
  EXPECT_EQ(answer->Creds.Timeouts.ConnectionTTL, 600);
  EXPECT_EQ(answer->Creds.Timeouts.MqttURL, "mqtts://b:8883");
  EXPECT_EQ(answer->Creds.Timeouts.NextConnection, 300);
  EXPECT_EQ(answer->Creds.Timeouts.NextTimeoutUpdate, 3600);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Comparing the whole body as one string fixes the order of the fields as well as their values.
  EXPECT_EQ(requests[0].body, R"({"auid":"temp_abcdefgh","secret":"S3cr3tS3cr3tS3cr3tS3cr","version":"0.2.2.0",)"
                              R"("agent_session_id":"sid12345"})");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json; charset=utf-8");
  const std::string logged = logText();
  EXPECT_NE(logged.find("Регистрация успешна."), std::string::npos);
  // Covers both directions: the identifier and secret that were sent, and the token that came
  // back.
  for (const char* secret : {"temp_abcdefgh", "S3cr3tS3cr3tS3cr3tS3cr", "t.o.k"})
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " reached the log";
}

TEST_F(RegistrationServerTest, AnswersAreDecodedStrictlyWhereTheyMustBeIntegers) {
  struct Case {
    const char* body;
    bool ok;
  };
  // Missing fields are accepted, so {} passes, but a field that is present must be written as an
  // integer: 300.0 is refused although its value is whole, and so is the quoted "60". An array or
  // an empty body is no record at all.
  const Case cases[] = {
      {R"({"connection_ttl":600,"mqtt_url":"m","next_connection":5,"next_timeout_update":7})", true},
      {R"({})", true},
      {R"({"connection_ttl":600.5})", false},
      {R"({"next_connection":300.0})", false},
      {R"({"next_timeout_update":"60"})", false},
      {R"([])", false},
      {"", false},
      {"{not json", false},
  };
  for (const auto& c : cases) {
    server.script("POST", "/api/v1/getTimeout", {{200, {}, c.body}});
    auto answer = client.GetTimeout(Context(), "A-1");
    EXPECT_EQ(answer.ok(), c.ok) << c.body;
    // A refused body fails with the decoder's text.
    if (!c.ok) {
      // Stops the test before error() is read from an answer that unexpectedly succeeded.
      ASSERT_FALSE(answer.ok()) << c.body;
      // rfind with position 0 can match only at the start, so a result of 0 means the text begins
      // with this prefix.
      EXPECT_EQ(errorText(answer.error()).rfind("ошибка при десериализации данных: ", 0), 0u) << c.body;
    }
  }
  EXPECT_EQ(server.requests().back().body, R"({"auid":"A-1"})");
}

TEST_F(RegistrationServerTest, StatusesAreRetriedOrFinalAsThePolicySays) {
  struct Case {
    const char* name;
    // The last answer is repeated once the list runs out: a single 503 here serves all six
    // requests.
    std::vector<CannedAnswer> answers;
    size_t requests;
    // Waits double from 100ms and stop growing at 500ms, so six requests give 100, 200, 400, 500
    // and 500. A Retry-After header replaces the computed wait and is not held to that limit: 7
    // means a full 7s.
    std::vector<std::chrono::nanoseconds> waits;
    std::string error;  // prefix; empty: success
  };
  const std::vector<CannedAnswer> tokenAnswer{{200, {}, R"({"token":"x.y.z"})"}};
  // Puts one failing answer ahead of the good one, so a retried status must end in success after
  // two requests and one wait.
  auto then = [&](CannedAnswer first) {
    std::vector<CannedAnswer> answers{std::move(first)};
    answers.insert(answers.end(), tokenAnswer.begin(), tokenAnswer.end());
    return answers;
  };
  // The two persistent cases make the same requests and waits but end differently: the 503 becomes
  // a transport error, while the last 429 is handed back as an answer and gets the text for
  // unexpected statuses.
  const std::vector<Case> cases = {
      {"401", {{401, {}, ""}}, 1, {}, "неожиданная ошибка от сервера."},
      {"403", {{403, {}, ""}}, 1, {}, "неожиданная ошибка от сервера."},
      {"404", {{404, {}, ""}}, 1, {}, "неожиданная ошибка от сервера."},
      {"501 is not retried", {{501, {}, ""}}, 1, {}, "неожиданная ошибка от сервера."},
      {"422 keeps the description verbatim",
       {{422, {}, R"({"error_code":7,"error_description":"50% done %v %s"})"}},
       1,
       {},
       "ошибка обновлени токена. Подробно: 50% done %v %s"},
      {"422 with a body that is not the record", {{422, {}, "oops"}}, 1, {}, "ошибка при десериализации данных: "},
      {"persistent 503", {{503, {}, ""}}, 6, {100ms, 200ms, 400ms, 500ms, 500ms}, "ошибка выполнения запроса: "},
      {"503 then success", then({503, {}, ""}), 2, {100ms}, ""},
      {"503 with Retry-After", then({503, {{"Retry-After", "2"}}, ""}), 2, {2s}, ""},
      {"429 with Retry-After beyond the cap", then({429, {{"Retry-After", "7"}}, ""}), 2, {7s}, ""},
      {"persistent 429", {{429, {}, ""}}, 6, {100ms, 200ms, 400ms, 500ms, 500ms}, "неожиданная ошибка от сервера."},
  };
  for (const auto& c : cases) {
    // A new server, clock and REST client for each case start the request and wait counts from
    // zero; the log is shared with the fixture.
    ScriptedServer fresh(certificates);
    fresh.script("POST", "/api/v1/refreshToken", c.answers);
    auto clock = std::make_shared<FakeTime>();
    Rest::ClientREST restClient(log, clock);
    Client refresh(restClient, fresh.baseUrl(), log);
    auto answer = refresh.GetUpdateCreds(Context(), {"A-1", "secret", "sid"});
    EXPECT_EQ(fresh.requests().size(), c.requests) << c.name;
    EXPECT_EQ(clock->sleeps(), c.waits) << c.name;
    if (c.error.empty()) {
      ASSERT_TRUE(answer.ok()) << c.name << ": " << errorText(answer.error());
      EXPECT_EQ(answer->Token, "x.y.z");
    } else {
      ASSERT_FALSE(answer.ok()) << c.name;
      EXPECT_EQ(errorText(answer.error()).rfind(c.error, 0), 0u) << c.name << ": " << errorText(answer.error());
    }
  }
  // The refusal's text reaches the log as a warning as well.
  EXPECT_NE(logText().find("ошибка обновлени токена. Подробно: 50% done %v %s"), std::string::npos);
}

// A server that drops every connection, over plain HTTP or halfway through
// the TLS handshake, or that breaks the handshake off by answering the TLS
// hello in plain bytes, is tried six times, each retry in the log.
TEST_F(RegistrationServerTest, AServerThatDropsOrBreaksEveryConnectionIsTriedSixTimesThenReportedAsATransportFailure) {
  using Peer = Plix10::Services::Testing::RawPeer;
  struct Case {
    const char* scheme;
    Peer::Behaviour behaviour;
    const char* cause;  // part of the error's text; empty: not checked
  };
  // A dropped handshake may end as a reset or as a broken handshake, as
  // the machine's timing has it; plain bytes always break it.
  const std::vector<Case> cases = {
      {"http", Peer::Behaviour::CloseWithoutAnswer, ": EOF"},
      {"https", Peer::Behaviour::CloseWithoutAnswer, ""},
      {"https", Peer::Behaviour::PlainAnswer, ": tls: "},
  };
  for (const auto& [scheme, behaviour, cause] : cases) {
    Peer dropping(behaviour);
    // The cases share one log and one clock, so each notes the counts beforehand and checks only
    // what it added.
    const size_t linesBefore = lines->lines().size();
    const size_t sleepsBefore = time->sleeps().size();
    // Plain HTTP is accepted for this loopback address, unlike the remote host in a later test.
    Client unreachable(rest, std::string(scheme) + "://127.0.0.1:" + std::to_string(dropping.port()), log);
    auto answer = unreachable.GetTimeout(Context(), "A-1");
    ASSERT_FALSE(answer.ok());
    const std::string text = errorText(answer.error());
    EXPECT_EQ(text.rfind("ошибка выполнения запроса: ", 0), 0u) << text;
    // For an empty cause find returns 0, so the check passes whatever the text is.
    EXPECT_NE(text.find(cause), std::string::npos) << text;
    // Six connections have five waits between them; no wait follows the last.
    EXPECT_EQ(time->sleeps().size() - sleepsBefore, 5u) << scheme << ": " << text;
    EXPECT_EQ(dropping.accepted(), 6) << scheme << ": " << text;
    std::string logged;
    const auto all = lines->lines();
    for (size_t i = linesBefore; i < all.size(); ++i) logged += all[i];
    EXPECT_NE(logged.find("Ошибка POST запроса таймаутов"), std::string::npos);
    // An attempt's line is written when a retry follows it, so attempts 1 to 5 appear and the
    // sixth shows only in the final error.
    for (int attempt = 1; attempt <= 5; ++attempt) {
      const std::string line = "попытка " + std::to_string(attempt) + " из 6 не удалась: ";
      EXPECT_NE(logged.find(line), std::string::npos) << line << "\n" << logged;
    }
    EXPECT_EQ(logged.find("попытка 6 из 6"), std::string::npos) << logged;
  }
}

// A server whose certificate cannot be trusted is not asked again.
TEST_F(RegistrationServerTest, AnUntrustedCertificateIsNotRetried) {
  ::setenv("SSL_CERT_FILE",
           Plix10::Services::Testing::makeTestCertificates(
               Plix10::Services::Testing::freshTestFolder("registration-other-ca"), "Another CA")
               .caCertificate.c_str(),
           1);
  // The fixture's client already exists when the variable changes, so this relies on the
  // certificate file being read at connection time. The scripted 200 would turn a wrongly accepted
  // certificate into a visible success.
  server.script("POST", "/api/v1/getTimeout", {CannedAnswer{200, {}, "{}"}});
  auto untrusted = client.GetTimeout(Context(), "A-1");
  ASSERT_FALSE(untrusted.ok());
  EXPECT_EQ(errorText(untrusted.error()).rfind("ошибка выполнения запроса: ", 0), 0u) << errorText(untrusted.error());
  // The handshake fails before any HTTP request is sent, so the server has nothing recorded.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(time->sleeps().empty());
}

TEST_F(RegistrationServerTest, APlainHttpRegistrationHostOnAnotherMachineGetsNoSecret) {
  // The .invalid domain is reserved and never resolves, so the checks on the error text below tell
  // a refused address from a failed lookup.
  Client plain(rest, "http://registration.example.invalid", log);
  auto answer = plain.GetNewCreds(Context(), {"temp_abcdefgh", "S3cr3tS3cr3tS3cr3tS3cr", "0.2.2.0", "sid12345"});
  ASSERT_FALSE(answer.ok());
  // The error has to name the registration server and the scheme it requires, so that the setting
  // can be corrected from the message alone.
  EXPECT_NE(errorText(answer.error()).find("сервер регистрации"), std::string::npos) << errorText(answer.error());
  EXPECT_NE(errorText(answer.error()).find("https://"), std::string::npos) << errorText(answer.error());
  EXPECT_TRUE(time->sleeps().empty()) << "a refused address is not retried";
  EXPECT_EQ(logText().find("S3cr3tS3cr3tS3cr3tS3cr"), std::string::npos);
}

TEST_F(RegistrationServerTest, ARedirectToPlainHttpOnAnotherMachineGetsNoSecret) {
  // The HTTPS registration host sends the agent on: to another machine over
  // plain HTTP the secret is refused before any connection, as is a
  // redirect with a scheme that is neither; a redirect that stays on HTTPS
  // is followed with the secret.
  const std::string away = "http://" + Plix10::Services::Testing::unresolvableHost() + "/api/v1/registration";
  const std::string secret = "S3cr3tS3cr3tS3cr3tS3cr";
  // A 307 keeps the method and the body, so following either address would send the secret again.
  for (const std::string& location : {away, std::string("ftp://127.0.0.1/registration")}) {
    server.script("POST", "/api/v1/registration", {{307, {{"Location", location}}, ""}});
    const size_t before = server.requests().size();
    auto answer = client.GetNewCreds(Context(), {"temp_abcdefgh", secret, "0.2.2.0", "sid12345"});
    ASSERT_FALSE(answer.ok()) << location;
    const std::string text = errorText(answer.error());
    EXPECT_NE(text.find("сервер регистрации (nox_reg_host): адрес \"" + location + "\" отклонён"), std::string::npos)
        << text;
    // One more request than before: the redirecting host was asked once and not again after the
    // refusal.
    EXPECT_EQ(server.requests().size(), before + 1) << location;
  }
  EXPECT_TRUE(time->sleeps().empty()) << "a refused redirect is not retried";
  EXPECT_EQ(logText().find(secret), std::string::npos);

  // A relative Location stays on the same HTTPS server, and a 308 also keeps the method and body.
  server.script("POST", "/api/v1/registration", {{308, {{"Location", "/api/v1/registration/v2"}}, ""}});
  server.script("POST", "/api/v1/registration/v2", {{200, {}, R"({"auid":"A-1","token":"t.o.k"})"}});
  auto answer = client.GetNewCreds(Context(), {"temp_abcdefgh", secret, "0.2.2.0", "sid12345"});
  ASSERT_TRUE(answer.ok()) << errorText(answer.error());
  EXPECT_EQ(answer->AUID, "A-1");
  // The last request is the one to the new path; finding the secret in it proves that the body was
  // sent again in full.
  EXPECT_NE(server.requests().back().body.find(secret), std::string::npos);
}

}  // namespace
}  // namespace Nox::Auth
