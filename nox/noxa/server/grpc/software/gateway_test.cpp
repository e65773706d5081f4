#include <deque>
#include <mutex>

#include <gtest/gtest.h>

#include "nox/noxa/app/service_app.h"
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/server/grpc/software/authorization_handler.h"
#include "nox/noxa/server/grpc/software/session_handler.h"
#include "nox/noxa/server/grpc/software/session_helpers.h"
#include "nox/noxa/storage/storage.h"
#include "services/platform/time_source.h"
#include "services/testkit/test_folder.h"

namespace Nox::Server::Software {
namespace {

using namespace std::chrono_literals;
using Plix10::Services::errorText;
using Plix10::Services::FakeTime;
namespace Topics = Bus::Topics;

// What the stand-in cloud link does with one request.
struct CloudStep {
  // Foreign: an answer meant for another request, then silence.
  enum Kind { Answer, Silent, Foreign } kind = Answer;
  Bus::BusinessApp answer;
  // The answer names what the request named, as the cloud link fills it.
  bool echoId = true;
};

// The real store handlers on a storage file, a stand-in cloud link on the
// bus, and the handler behind a real gRPC server on a loopback port. The
// bus runs on a manual clock: a silent peer moves it past the 3 s wait.
struct GatewayHarness {
  using Fake = std::function<void(GatewayHarness&)>;

  // Without the store, the session lookups go unanswered unless a fake
  // store stands in.
  explicit GatewayHarness(const std::string& name, bool withStore = true, Fake fake = {},
                          std::shared_ptr<Plix10::Services::RandomSource> random = Plix10::Services::systemRandom())
      : folder(Plix10::Services::Testing::freshTestFolder(name)) {
    log = std::make_shared<Logging::Logger>(std::vector<Logging::Option>{Logging::withStandardError(lines)});
    log->SetLevel(0);
    bus = Bus::NewEventBus(log, {time});
    if (fake) {
      fake(*this);
    } else if (withStore) {
      auto folders = std::make_shared<Plix10::Services::FixedFolders>(folder, folder, folder);
      cnf = Config::NewConfig(std::make_shared<Config::DefaultProvider>(folders), folder / "config.yml",
                              {folders, Plix10::Services::systemTime(), nullptr, folder / ".env"});
      auto opened = Storage::NewBoltStorage((folder / "storage.db").string(), {"sessions", "tasks"});
      EXPECT_TRUE(opened.ok()) << errorText(opened.error());
      st = *opened;
      st->SetSecretKey(cnf->GetSettings().Storage.Key);
      app = std::make_shared<App::ServiceApp>(cnf, st, log);
      app->subscribe(bus);
    } else {
      silence(Topics::kSessionRequest);
    }
    standInCloud(Topics::kRegisterRequest, Topics::kRegisterResponse, registrations);
    standInCloud(Topics::kVerifyRequest, Topics::kVerifyResponse, verifications);
    bus->Subscribe<std::vector<Bus::BusinessApp>>(Topics::kConnInitRequest,
                                                  [this](const std::vector<Bus::BusinessApp>& apps) {
                                                    std::lock_guard lock(mutex);
                                                    notices.push_back(apps);
                                                  });
    bus->Subscribe<std::vector<Bus::BusinessApp>>(Topics::kConnCloseRequest,
                                                  [this](const std::vector<Bus::BusinessApp>& apps) {
                                                    std::lock_guard lock(mutex);
                                                    closeNotices.push_back(apps);
                                                  });
    handler = std::make_unique<AuthorizationHandler>(bus, log, random);
    grpc::ServerBuilder builder;
    builder.RegisterService(handler.get());
    sessions = std::make_unique<SessionHandler>(bus, log, random);
    builder.RegisterService(sessions.get());
    int port = 0;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    server = builder.BuildAndStart();
    auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials());
    stub = software_agent::AuthorizationService::NewStub(channel);
    sessionStub = software_agent::SessionService::NewStub(channel);
  }
  ~GatewayHarness() {
    // The server goes before the handlers it calls: destroying it joins the
    // threads that ran them.
    server->Shutdown();
    server->Wait();
    server.reset();
    EXPECT_TRUE(bus->waitForDeliveries(20s));
  }

  // Runs the 3 s wait of the call now sleeping out.
  void expire() {
    EXPECT_TRUE(time->waitForSleepers(1));
    time->advance(4s);
  }
  template <class T>
  void silence(const Bus::Topic<T>& topic) {
    bus->Subscribe<T>(topic, [this](const T&) { expire(); });
  }
  void standInCloud(const Bus::Topic<Bus::BusinessApp>& request, const Bus::Topic<Bus::BusinessApp>& answer,
                    std::vector<Bus::BusinessApp>& seen) {
    bus->Subscribe<Bus::BusinessApp>(request, [this, &answer, &seen](const Bus::BusinessApp& asked) {
      CloudStep step;
      {
        std::lock_guard lock(mutex);
        seen.push_back(asked);
        if (!script.empty()) {
          step = script.front();
          script.pop_front();
        }
      }
      if (step.kind == CloudStep::Silent) {
        expire();
        return;
      }
      if (step.echoId) step.answer.ID = asked.ID;
      bus->Publish(answer, step.answer);
      if (step.kind == CloudStep::Foreign) expire();
    });
  }

  std::string session(const std::string& sid, const std::string& id = "", const std::string& version = "1.0") {
    Bus::Session record{sid, id, "shop", version};
    auto done = bus->CallWithResponse<Bus::Session, bool>(
        Topics::kSessionWrite, Topics::kWriteDone, [&](const std::string&) { return record; }, 3s);
    EXPECT_TRUE(done.ok() && *done);
    return sid;
  }
  Bus::Session storedSession(const std::string& sid) {
    auto found = GetSessionInfo(*bus, sid, *log);
    return found.value;
  }
  std::optional<Bus::BusinessApp> storedApp(const std::string& id) {
    auto found = app->GetApp(id);
    if (!found || found->ID.empty()) return std::nullopt;
    return *found;
  }
  // The bus's threads record what they saw under the lock; a test reads a copy.
  template <typename Recorded>
  Recorded copyOf(const Recorded& recorded) {
    std::lock_guard lock(mutex);
    return recorded;
  }
  std::vector<std::vector<Bus::BusinessApp>> published() {
    EXPECT_TRUE(bus->waitForDeliveries(20s));
    std::lock_guard lock(mutex);
    return notices;
  }

  std::string connect(const std::string& uid, const std::string& version) {
    grpc::ClientContext context;
    software_agent::SoftwareInfo info;
    info.set_software_uid(uid);
    info.set_software_version(version);
    info.set_software_vendor("vendor");
    software_agent::SessionInfo session;
    EXPECT_TRUE(sessionStub->Connect(&context, info, &session).ok());
    return session.id();
  }
  grpc::Status disconnect(const std::string& sid) {
    grpc::ClientContext context;
    if (!sid.empty()) setSessionID(context, sid);
    google::protobuf::Empty empty;
    return sessionStub->Disconnect(&context, empty, &empty);
  }
  grpc::Status registerApp(const std::string& sid, std::string* id = nullptr) {
    grpc::ClientContext context;
    if (!sid.empty()) setSessionID(context, sid);
    software_agent::RegistrationRequest request;
    software_agent::RegistrationResponse response;
    auto status = stub->Register(&context, request, &response);
    if (id) *id = response.software_instance_id();
    return status;
  }
  grpc::Status authenticate(const std::string& sid, const std::string& id,
                            software_agent::AuthenticationResponse* response) {
    grpc::ClientContext context;
    if (!sid.empty()) setSessionID(context, sid);
    software_agent::AuthenticationRequest request;
    request.set_software_instance_id(id);
    return stub->Authenticate(&context, request, response);
  }
  grpc::Status verify(const std::string& sid, const std::string& token, bool* verified = nullptr) {
    grpc::ClientContext context;
    if (!sid.empty()) setSessionID(context, sid);
    software_agent::VerificationRequest request;
    request.set_token(token);
    software_agent::VerificationResponse response;
    auto status = stub->Verify(&context, request, &response);
    if (verified) *verified = response.verified();
    return status;
  }
  // A registered application with the cloud's id uid.
  std::string registered(const std::string& sid, const std::string& uid) {
    cloudAnswers(uid);
    std::string id;
    EXPECT_TRUE(registerApp(sid, &id).ok());
    return id;
  }
  void cloudAnswers(const std::string& uid) {
    std::lock_guard lock(mutex);
    Bus::BusinessApp answer;
    answer.AppUID = uid;
    script.push_back({CloudStep::Answer, answer});
  }
  void push(CloudStep step) {
    std::lock_guard lock(mutex);
    script.push_back(std::move(step));
  }

  std::filesystem::path folder;
  std::shared_ptr<FakeTime> time =
      std::make_shared<FakeTime>(FakeTime::TimePoint(std::chrono::seconds(1798761600)), true);
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  std::shared_ptr<Logging::Logger> log;
  std::shared_ptr<Bus::EventBus> bus;
  std::shared_ptr<Config::IConfig> cnf;
  std::shared_ptr<Storage::IStorage> st;
  std::shared_ptr<App::ServiceApp> app;
  std::unique_ptr<AuthorizationHandler> handler;
  std::unique_ptr<grpc::Server> server;
  std::unique_ptr<SessionHandler> sessions;
  std::unique_ptr<software_agent::AuthorizationService::Stub> stub;
  std::unique_ptr<software_agent::SessionService::Stub> sessionStub;

  std::mutex mutex;
  std::deque<CloudStep> script;
  std::vector<Bus::BusinessApp> registrations;
  std::vector<Bus::BusinessApp> verifications;
  std::vector<std::vector<Bus::BusinessApp>> notices;
  std::vector<std::vector<Bus::BusinessApp>> closeNotices;
};

TEST(SessionHelpers, TokensAreUrlSafeBase64OfThirtyTwoBytes) {
  std::vector<uint8_t> bytes(32, 0xFB);
  Plix10::Services::ScriptedRandom random(bytes);
  auto token = GenerateSessionToken(random);
  ASSERT_TRUE(token.ok());
  EXPECT_EQ(token->size(), 44u);
  EXPECT_EQ(token->find_first_of("+/"), std::string::npos);
  EXPECT_EQ(token->back(), '=');
  EXPECT_FALSE(GenerateSessionToken(random).ok());
}

TEST(AuthorizationHandler, SessionFailures) {
  GatewayHarness h("auth_session_failures");
  h.session("known");
  struct Case {
    const char* name;
    std::string sid;
    grpc::StatusCode registerCode;
    std::string registerMessage;
    std::string authenticateMessage;
  };
  const Case cases[] = {
      {"no session-id", "", grpc::StatusCode::UNAUTHENTICATED, "session-id не указан",
       "error: rpc error: code = Unauthenticated desc = session-id не указан"},
      {"unknown session", "nobody", grpc::StatusCode::UNAUTHENTICATED, "сессия в хранилище не найдена",
       "error: rpc error: code = Unauthenticated desc = сессия в хранилище не найдена"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto status = h.registerApp(c.sid);
    EXPECT_EQ(status.error_code(), c.registerCode);
    EXPECT_EQ(status.error_message(), c.registerMessage);
    status = h.verify(c.sid, "secret");
    EXPECT_EQ(status.error_code(), c.registerCode);
    EXPECT_EQ(status.error_message(), c.registerMessage);
    software_agent::AuthenticationResponse response;
    status = h.authenticate(c.sid, "abc", &response);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INTERNAL);
    EXPECT_EQ(status.error_message(), c.authenticateMessage);
  }
  EXPECT_TRUE(h.copyOf(h.registrations).empty());
}

TEST(AuthorizationHandler, ASilentStoreTimesTheSessionLookupOut) {
  GatewayHarness h("auth_silent_store", false);
  auto status = h.registerApp("someone");
  EXPECT_EQ(status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
  EXPECT_EQ(status.error_message(), "таймаут при ожидании ответа от хранилища");
}

TEST(AuthorizationHandler, RegisterTwiceInOneSessionBindsTheSecond) {
  GatewayHarness h("auth_register_twice");
  h.session("s1");
  const auto first = h.registered("s1", "uid-1");
  const auto second = h.registered("s1", "uid-2");
  ASSERT_EQ(first.size(), 8u);
  ASSERT_NE(first, second);
  const auto registrations = h.copyOf(h.registrations);
  ASSERT_EQ(registrations.size(), 2u);
  EXPECT_EQ(registrations[0].ID, "temp_" + first);
  EXPECT_EQ(registrations[0].AppName, "shop");
  EXPECT_EQ(registrations[0].Version, "1.0");
  EXPECT_EQ(registrations[0].SID, "");
  ASSERT_TRUE(h.storedApp(first));
  EXPECT_EQ(h.storedApp(first)->AppUID, "uid-1");
  ASSERT_TRUE(h.storedApp(second));
  EXPECT_EQ(h.storedApp(second)->AppUID, "uid-2");
  EXPECT_EQ(h.storedApp(second)->SID, "s1");
  EXPECT_EQ(h.storedSession("s1").ID, second);
  EXPECT_TRUE(h.published().empty());
}

TEST(AuthorizationHandler, CloudRegistrationFailures) {
  struct Case {
    const char* name;
    CloudStep step;
    grpc::StatusCode code;
    std::string message;
  };
  const Case cases[] = {
      {"refused",
       {CloudStep::Answer, {}, false},
       grpc::StatusCode::UNAUTHENTICATED,
       "не удалось зарегистрировать бизнес-приложение в облаке"},
      {"silent",
       {CloudStep::Silent, {}, false},
       grpc::StatusCode::DEADLINE_EXCEEDED,
       "таймаут ожидания ответа в cloudReg.app.register.response"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GatewayHarness h("auth_register_fail");
    h.session("s1");
    h.push(c.step);
    auto status = h.registerApp("s1");
    EXPECT_EQ(status.error_code(), c.code);
    EXPECT_NE(status.error_message().find(c.message), std::string::npos) << status.error_message();
    EXPECT_EQ(h.storedSession("s1").ID, "");
  }
}

TEST(AuthorizationHandler, AnsweredRegistrationOfAnotherRequestIsNotTaken) {
  GatewayHarness h("auth_register_foreign");
  h.session("s1");
  Bus::BusinessApp foreign;
  foreign.ID = "temp_other";
  foreign.AppUID = "uid-foreign";
  h.push({CloudStep::Foreign, foreign, false});
  auto status = h.registerApp("s1");
  EXPECT_EQ(status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
}

TEST(AuthorizationHandler, AuthenticateOfAnUnverifiedAppBindsTheSessionOnly) {
  GatewayHarness h("auth_unverified");
  h.session("s1");
  const auto id = h.registered("s1", "uid-1");
  h.session("s2");
  software_agent::AuthenticationResponse response;
  ASSERT_TRUE(h.authenticate("s2", id, &response).ok());
  EXPECT_FALSE(response.verified());
  EXPECT_EQ(response.software_instance_id(), id);
  EXPECT_EQ(h.storedSession("s2").ID, id);
  EXPECT_EQ(h.storedApp(id)->SID, "s2");
  EXPECT_TRUE(h.published().empty());
}

TEST(AuthorizationHandler, VerifyStoresTheVerdictAndAnnouncesOnlyTrue) {
  GatewayHarness h("auth_verify");
  h.session("s1");
  const auto id = h.registered("s1", "uid-1");
  Bus::BusinessApp yes;
  yes.ID = "uid-1";  // the cloud link names the application by the cloud's id
  yes.Verify = true;
  h.push({CloudStep::Answer, yes, false});
  bool verified = false;
  ASSERT_TRUE(h.verify("s1", "the-secret", &verified).ok());
  EXPECT_TRUE(verified);
  const auto verifications = h.copyOf(h.verifications);
  ASSERT_EQ(verifications.size(), 1u);
  EXPECT_EQ(verifications[0].AppUID, "uid-1");
  EXPECT_EQ(verifications[0].Secret, "the-secret");
  EXPECT_TRUE(h.storedApp(id)->Verify);
  auto notices = h.published();
  ASSERT_EQ(notices.size(), 1u);
  ASSERT_EQ(notices[0].size(), 1u);
  EXPECT_EQ(notices[0][0].SID, "s1");
  EXPECT_EQ(notices[0][0].ID, id);
  EXPECT_EQ(notices[0][0].Secret, "");

  Bus::BusinessApp no;
  no.ID = "uid-1";
  h.push({CloudStep::Answer, no, false});
  ASSERT_TRUE(h.verify("s1", "the-secret", &verified).ok());
  EXPECT_FALSE(verified);
  EXPECT_FALSE(h.storedApp(id)->Verify);
  EXPECT_EQ(h.published().size(), 1u);

  h.push({CloudStep::Silent, {}, false});
  auto status = h.verify("s1", "the-secret");
  EXPECT_EQ(status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
  EXPECT_EQ(status.error_message(), "таймаут при ожидании ответа от облака");
}

TEST(AuthorizationHandler, AVerdictNamingAnotherApplicationIsNotTaken) {
  GatewayHarness h("auth_verify_foreign");
  h.session("s1");
  const auto id = h.registered("s1", "uid-1");
  // The instance id is the agent's own; a verdict never names it.
  for (const std::string& named : {std::string("uid-other"), id}) {
    SCOPED_TRACE(named);
    Bus::BusinessApp foreign;
    foreign.ID = named;
    foreign.Verify = true;
    h.push({CloudStep::Foreign, foreign, false});
    auto status = h.verify("s1", "the-secret");
    EXPECT_EQ(status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
    EXPECT_FALSE(h.storedApp(id)->Verify);
  }
  EXPECT_TRUE(h.published().empty());
}

TEST(AuthorizationHandler, AuthenticateOfAVerifiedAppRecordsANewVersionAndAnnouncesIt) {
  GatewayHarness h("auth_verified_version");
  h.session("s1");
  const auto id = h.registered("s1", "uid-1");
  Bus::BusinessApp yes;
  yes.ID = "uid-1";  // the cloud link names the application by the cloud's id
  yes.Verify = true;
  h.push({CloudStep::Answer, yes, false});
  ASSERT_TRUE(h.verify("s1", "secret").ok());

  h.session("s2", "", "2.0");
  software_agent::AuthenticationResponse response;
  ASSERT_TRUE(h.authenticate("s2", id, &response).ok());
  EXPECT_TRUE(response.verified());
  EXPECT_EQ(h.storedApp(id)->Version, "2.0");
  EXPECT_EQ(h.storedApp(id)->SID, "s2");
  auto notices = h.published();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1][0].SID, "s2");
  EXPECT_EQ(notices[1][0].Version, "2.0");
  EXPECT_EQ(notices[1][0].AppUID, "uid-1");
}

TEST(AuthorizationHandler, AuthenticateWithAnUnknownIdKeepsTheSessionsBinding) {
  GatewayHarness h("auth_unknown_id");
  h.session("s1");
  const auto id = h.registered("s1", "uid-1");
  software_agent::AuthenticationResponse response;
  auto status = h.authenticate("s1", "zzzzzzzz", &response);
  EXPECT_EQ(status.error_code(), grpc::StatusCode::INTERNAL);
  EXPECT_EQ(status.error_message(), "не удалось обновить данные о приложении в хранилище");
  EXPECT_EQ(h.storedSession("s1").ID, id);
}

TEST(SessionHandler, ConnectAndDisconnectOfAVerifiedApp) {
  GatewayHarness h("session_connect");
  const auto sid = h.connect("shop", "3.1");
  ASSERT_EQ(sid.size(), 44u);
  EXPECT_EQ(h.storedSession(sid), (Bus::Session{sid, "", "shop", "3.1"}));
  const auto id = h.registered(sid, "uid-1");
  Bus::BusinessApp yes;
  yes.ID = "uid-1";  // the cloud link names the application by the cloud's id
  yes.Verify = true;
  h.push({CloudStep::Answer, yes, false});
  ASSERT_TRUE(h.verify(sid, "secret").ok());

  auto status = h.disconnect("");
  EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAUTHENTICATED);
  EXPECT_EQ(status.error_message(), "session-id не указан");
  ASSERT_TRUE(h.disconnect(sid).ok());
  h.published();
  const auto closeNotices = h.copyOf(h.closeNotices);
  ASSERT_EQ(closeNotices.size(), 1u);
  ASSERT_EQ(closeNotices[0].size(), 1u);
  EXPECT_EQ(closeNotices[0][0].SID, sid);
  EXPECT_EQ(closeNotices[0][0].AppUID, "uid-1");
  EXPECT_EQ(h.storedSession(sid).SID, "");
  // The application record outlives its session.
  EXPECT_TRUE(h.storedApp(id));
}

// The application of a closing session cannot be looked up: the cloud is
// told nothing of it, but the session goes all the same.
TEST(SessionHandler, ADisconnectWhoseApplicationLookupTimesOutStillDeletesTheSession) {
  std::vector<std::string> deleted;
  GatewayHarness h("session_disconnect_silent_app", false, [&deleted](GatewayHarness& h) {
    h.bus->Subscribe<Bus::IDRequest>(Topics::kSessionRequest, [&h](const Bus::IDRequest& request) {
      h.bus->Publish(Topics::kSessionResponse, Bus::Session{request.ID, "app-1", "shop", "1.0"});
    });
    h.silence(Topics::kAppRequest);
    h.bus->Subscribe<Bus::IDRequest>(Topics::kSessionDelete, [&h, &deleted](const Bus::IDRequest& request) {
      std::lock_guard lock(h.mutex);
      deleted.push_back(request.ID);
    });
  });
  ASSERT_TRUE(h.disconnect("s1").ok());
  h.published();
  EXPECT_EQ(h.copyOf(deleted), std::vector<std::string>{"s1"});
  EXPECT_TRUE(h.copyOf(h.closeNotices).empty());
  size_t noAnswer = 0;
  for (const auto& line : h.lines->lines()) noAnswer += line.find(kStoreNoAnswer) != std::string::npos;
  EXPECT_EQ(noAnswer, 1u);
}

// What a stand-in store does with one kind of write.
enum class Write { Done, Refused, Unanswered };

// A store that knows one bound session and its application, and answers
// session and application writes as told.
GatewayHarness::Fake storeThatWrites(Write sessions, Write apps) {
  return [sessions, apps](GatewayHarness& h) {
    h.bus->Subscribe<Bus::IDRequest>(Topics::kSessionRequest, [&h](const Bus::IDRequest& request) {
      h.bus->Publish(Topics::kSessionResponse, Bus::Session{request.ID, "app-1", "shop", "2.0"});
    });
    h.bus->Subscribe<Bus::IDRequest>(Topics::kAppRequest, [&h](const Bus::IDRequest& request) {
      h.bus->Publish(Topics::kAppResponse, Bus::BusinessApp{"s1", request.ID, "uid-1", "shop", true, "1.0", {}});
    });
    const auto answer = [&h](Write write) {
      if (write == Write::Unanswered)
        h.expire();
      else
        h.bus->Publish(Topics::kWriteDone, write == Write::Done);
    };
    h.bus->Subscribe<Bus::Session>(Topics::kSessionWrite,
                                   [answer, sessions](const Bus::Session&) { answer(sessions); });
    h.bus->Subscribe<Bus::BusinessApp>(Topics::kAppWrite, [answer, apps](const Bus::BusinessApp&) { answer(apps); });
  };
}

// Every refusal of a write and every write left unanswered, and the ids
// that could not be drawn, each with its own status and text.
TEST(Gateway, FailedWritesAndUndrawnIdsAnswerWithTheirTexts) {
  enum class Call { Connect, Register, Authenticate, Verify };
  struct Case {
    const char* name;
    Call call;
    Write sessions;
    Write apps;
    bool noRandom;
    grpc::StatusCode code;
    const char* message;
  };
  const auto kDone = Write::Done;
  const Case cases[] = {
      {"connect: token not drawn", Call::Connect, kDone, kDone, true, grpc::StatusCode::INTERNAL,
       "не удалось создать сессию: unexpected EOF"},
      {"connect: session write unanswered", Call::Connect, Write::Unanswered, kDone, false,
       grpc::StatusCode::DEADLINE_EXCEEDED, "таймаут сохранения данных в хранилище"},
      {"connect: session write refused", Call::Connect, Write::Refused, kDone, false, grpc::StatusCode::INTERNAL,
       "не удалось сохранить сессию в хранилище"},
      {"register: instance id not drawn", Call::Register, kDone, kDone, true, grpc::StatusCode::INTERNAL,
       "Не удалось сгенерировать временный идентификатор приложения"},
      {"register: application write unanswered", Call::Register, kDone, Write::Unanswered, false,
       grpc::StatusCode::DEADLINE_EXCEEDED, "таймаут сохранения данных в хранилище"},
      {"register: application write refused", Call::Register, kDone, Write::Refused, false, grpc::StatusCode::INTERNAL,
       "не удалось обновить данные о приложении в хранилище"},
      {"authenticate: session write unanswered", Call::Authenticate, Write::Unanswered, kDone, false,
       grpc::StatusCode::DEADLINE_EXCEEDED, "таймаут сохранения данных в хранилище"},
      {"authenticate: session write refused", Call::Authenticate, Write::Refused, kDone, false,
       grpc::StatusCode::INTERNAL, "не удалось сохранить сессию в хранилище"},
      {"authenticate: application write unanswered", Call::Authenticate, kDone, Write::Unanswered, false,
       grpc::StatusCode::DEADLINE_EXCEEDED, "таймаут сохранения данных в хранилище"},
      {"authenticate: application write refused", Call::Authenticate, kDone, Write::Refused, false,
       grpc::StatusCode::INTERNAL, "не удалось обновить данные о приложении в хранилище"},
      {"verify: application write unanswered", Call::Verify, kDone, Write::Unanswered, false,
       grpc::StatusCode::DEADLINE_EXCEEDED, "таймаут сохранения данных в хранилище"},
      {"verify: application write refused", Call::Verify, kDone, Write::Refused, false, grpc::StatusCode::INTERNAL,
       "не удалось обновить данные о приложении в хранилище"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto random = c.noRandom ? std::make_shared<Plix10::Services::ScriptedRandom>(std::vector<uint8_t>{})
                             : Plix10::Services::systemRandom();
    GatewayHarness h("gateway_write_failures", false, storeThatWrites(c.sessions, c.apps), random);
    grpc::Status status;
    switch (c.call) {
      case Call::Connect: {
        grpc::ClientContext context;
        software_agent::SoftwareInfo info;
        info.set_software_uid("shop");
        software_agent::SessionInfo answer;
        status = h.sessionStub->Connect(&context, info, &answer);
        EXPECT_EQ(answer.id(), "");
        break;
      }
      case Call::Register:
        h.cloudAnswers("uid-1");
        status = h.registerApp("s1");
        break;
      case Call::Authenticate: {
        software_agent::AuthenticationResponse response;
        status = h.authenticate("s1", "app-1", &response);
        break;
      }
      case Call::Verify:
        status = h.verify("s1", "secret");
        break;
    }
    EXPECT_EQ(status.error_code(), c.code) << status.error_message();
    EXPECT_EQ(status.error_message(), c.message);
    // Nothing is announced after a failure.
    EXPECT_TRUE(h.published().empty());
  }
}

TEST(SessionHandler, EveryPingGetsOneEmptyAnswer) {
  GatewayHarness h("session_ping");
  grpc::ClientContext context;
  auto stream = h.sessionStub->Ping(&context);
  google::protobuf::Empty message;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(stream->Write(message));
    ASSERT_TRUE(stream->Read(&message));
  }
  stream->WritesDone();
  EXPECT_FALSE(stream->Read(&message));
  EXPECT_TRUE(stream->Finish().ok());
}

}  // namespace
}  // namespace Nox::Server::Software
