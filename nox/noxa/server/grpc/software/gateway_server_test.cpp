#include "nox/noxa/server/grpc/software/gateway_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "nox/noxa/app/service_app.h"
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/helpers/agent_helpers.h"
#include "nox/noxa/server/grpc/software/field_limits.h"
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
using TaskStream = grpc::ClientReaderWriter<software_agent::TaskResponse, software_agent::TaskRequest>;
using SessionStub = software_agent::SessionService::Stub;
using TaskStub = software_agent::TaskService::Stub;

constexpr auto kGenerous = 20s;
// What the server logs when it takes a task stream, and when its stream
// bounds refuse one.
constexpr const char* kConnected = "подключился";
constexpr const char* kRefused = "Отказ в открытии потока";
// Between two looks at what the server's threads did: a wait that looked
// without a pause would take the cores (and the log's lock) those threads
// need, and on a busy machine they would not get done in time.
constexpr auto kLookAgainAfter = 5ms;

// Every publication on the bus, in order, to wait for what the server's
// own threads publish.
class Recorder {
 public:
  void record(const Bus::Envelope& envelope) {
    std::lock_guard lock(mutex_);
    seen_.push_back(envelope);
    changed_.notify_all();
  }
  template <class T>
  std::vector<T> of(const Bus::Topic<T>& topic) const {
    std::lock_guard lock(mutex_);
    return collect(topic);
  }
  template <class T>
  std::vector<T> waitFor(const Bus::Topic<T>& topic, size_t count) const {
    return waitUntil(topic, [count](const std::vector<T>& seen) { return seen.size() >= count; });
  }
  template <class T, class Enough>
  std::vector<T> waitUntil(const Bus::Topic<T>& topic, const Enough& enough) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kGenerous, [&] { return enough(collect(topic)); });
    return collect(topic);
  }

 private:
  template <class T>
  std::vector<T> collect(const Bus::Topic<T>& topic) const {
    std::vector<T> found;
    for (const auto& envelope : seen_)
      if (envelope.topic == topic.Name) found.push_back(std::any_cast<T>(envelope.value));
    return found;
  }
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Bus::Envelope> seen_;
};

// A task stream of a client, with a deadline so that a read the server
// never answers fails instead of hanging.
struct ClientStream {
  grpc::ClientContext context;
  std::unique_ptr<TaskStream> stream;

  software_agent::TaskRequest read() {
    software_agent::TaskRequest request;
    EXPECT_TRUE(stream->Read(&request));
    return request;
  }
  void send(const std::string& taskId, std::optional<software_agent::Status> status) {
    software_agent::TaskResponse response;
    if (!taskId.empty()) response.set_task_id(taskId);
    if (status) response.mutable_task_status()->set_status(*status);
    EXPECT_TRUE(stream->Write(response));
  }
  void close() {
    context.TryCancel();
    software_agent::TaskRequest ignored;
    while (stream->Read(&ignored)) {
    }
    (void)stream->Finish();
  }
};

// A connection of its own to the server, as each application's process
// has: channels of equal arguments would otherwise share one through the
// library's global pool.
struct Connection {
  std::shared_ptr<grpc::Channel> channel;
  std::unique_ptr<SessionStub> sessions;
  std::unique_ptr<TaskStub> tasks;

  explicit Connection(const std::string& target) {
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    channel = grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), arguments);
    sessions = software_agent::SessionService::NewStub(channel);
    tasks = software_agent::TaskService::NewStub(channel);
  }
};

// The gateway server on an ephemeral port of every interface; behind its
// bus the real store handlers on a storage file, or (fake) a test's own
// stand-ins. The bus runs on a manual clock: a silent peer moves it past
// the 3 s wait.
struct Harness {
  using Fake = std::function<void(Harness&)>;

  explicit Harness(const std::string& name, Fake fake = {}, GatewayOptions options = {})
      : folder(Plix10::Services::Testing::freshTestFolder(name)), fake(std::move(fake)), options(std::move(options)) {
    log = std::make_shared<Logging::Logger>(std::vector<Logging::Option>{Logging::withStandardError(lines)});
    log->SetLevel(0);
    auto folders = std::make_shared<Plix10::Services::FixedFolders>(folder, folder, folder);
    cnf = Config::NewConfig(std::make_shared<Config::DefaultProvider>(folders), folder / "config.yml",
                            {folders, Plix10::Services::systemTime(), nullptr, folder / ".env"});
    auto settings = cnf->GetSettings();
    settings.NOXAPort = 0;
    cnf->UpdateSettings(settings);
    start();
  }
  ~Harness() { stop(); }

  void start() {
    bus = Bus::NewEventBus(log, {busTime});
    bus->setObserver([this](const Bus::Envelope& envelope) { recorder.record(envelope); });
    if (fake) {
      fake(*this);
    } else {
      auto opened = Storage::NewBoltStorage((folder / "storage.db").string(), {"sessions", "tasks"});
      ASSERT_TRUE(opened.ok()) << errorText(opened.error());
      st = *opened;
      st->SetSecretKey(cnf->GetSettings().Storage.Key);
      app = std::make_shared<App::ServiceApp>(cnf, st, log);
      app->subscribe(bus);
    }
    ctx = Plix10::Services::Context::withCancel({});
    server = std::make_unique<Server>(bus, cnf, log, options);
    serving = std::thread([this] { server->Start(ctx); });
    ASSERT_TRUE(server->waitListening(kGenerous));
    connectTo("127.0.0.1");
  }
  // Stops the server and closes the storage; the folder stays.
  void stop() {
    if (!server) return;
    ctx.cancel();
    if (serving.joinable()) serving.join();
    EXPECT_TRUE(bus->waitForDeliveries(kGenerous));
    server.reset();
    app.reset();
    bus.reset();
    if (st) {
      EXPECT_FALSE(st->Close());
    }
    st.reset();
  }
  void connectTo(const std::string& host) {
    channel = grpc::CreateChannel(host + ":" + std::to_string(server->boundPort()), grpc::InsecureChannelCredentials());
    sessions = software_agent::SessionService::NewStub(channel);
    auth = software_agent::AuthorizationService::NewStub(channel);
    tasks = software_agent::TaskService::NewStub(channel);
    monitoring = software_agent::MonitoringService::NewStub(channel);
  }

  std::unique_ptr<Connection> ownConnection() const {
    return std::make_unique<Connection>("127.0.0.1:" + std::to_string(server->boundPort()));
  }

  // Runs the 3 s wait of the call now sleeping out.
  void expire() {
    EXPECT_TRUE(busTime->waitForSleepers(1));
    busTime->advance(4s);
  }
  // Waits for the deliveries of what has been published. A publication
  // seen by the recorder may still be starting its deliveries under the
  // registry's lock: taking that lock first lets it finish.
  void settle() {
    (void)bus->subscriptionCount("");
    EXPECT_TRUE(bus->waitForDeliveries(kGenerous));
  }

  template <class T>
  void storeWrite(const Bus::Topic<T>& topic, const T& record) {
    auto done = bus->CallWithResponse<T, bool>(
        topic, Topics::kWriteDone, [&](const std::string&) { return record; }, 3s);
    EXPECT_TRUE(done.ok() && *done);
  }
  // A session bound to the application id (cloud id "uid-" + id).
  std::string session(const std::string& sid, const std::string& id) {
    if (id.empty())
      storeWrite(Topics::kSessionWrite, Bus::Session{sid, "", "shop", "1.0"});
    else
      storeWrite(Topics::kAppWrite, Bus::BusinessApp{sid, id, "uid-" + id, "shop", true, "1.0", {}});
    return sid;
  }
  void storeTask(const Bus::Task& task) {
    bus->Publish(Topics::kTaskWrite, task);
    settle();
  }
  std::optional<Bus::Task> storedTask(const std::string& id) {
    settle();
    auto found = app->GetTask(id);
    if (!found) return std::nullopt;
    return *found;
  }
  std::vector<std::string> queuedOf(const std::string& owner) {
    settle();
    std::vector<std::string> ids;
    while (auto entry = app->GetPendingTask(owner, true)) {
      if (!entry->task) break;
      ids.push_back(entry->task->ID);
    }
    for (const auto& id : ids) EXPECT_FALSE(app->WritePendingTask({id, owner}));
    return ids;
  }

  std::unique_ptr<ClientStream> open(const std::string& sid, size_t registered) {
    auto client = opening(sid, 60s);
    EXPECT_TRUE(server->streams().waitForSize(registered, kGenerous));
    return client;
  }
  std::unique_ptr<ClientStream> opening(const std::string& sid, std::chrono::seconds deadline,
                                        TaskStub* via = nullptr) {
    auto client = std::make_unique<ClientStream>();
    client->context.set_deadline(std::chrono::system_clock::now() + deadline);
    setSessionID(client->context, sid);
    client->stream = (via ? via : tasks.get())->TaskRequests(&client->context);
    return client;
  }
  grpc::Status connect(const software_agent::SoftwareInfo& info, std::string* sid = nullptr,
                       SessionStub* via = nullptr) {
    grpc::ClientContext context;
    software_agent::SessionInfo answer;
    auto status = (via ? via : sessions.get())->Connect(&context, info, &answer);
    if (sid) *sid = answer.id();
    return status;
  }
  std::string connected(const std::string& uid, SessionStub* via = nullptr) {
    software_agent::SoftwareInfo info;
    info.set_software_uid(uid);
    info.set_software_version("1.0");
    std::string sid;
    EXPECT_TRUE(connect(info, &sid, via).ok());
    return sid;
  }
  // Registration through the gateway, with the cloud giving every
  // registration the one cloud id.
  std::string registered(const std::string& sid, const std::string& cloudId) {
    auto subscription =
        bus->subscribeRaw(Topics::kRegisterRequest.Name, false, [this, cloudId](const Bus::Envelope& e) {
          const auto* asked = std::any_cast<Bus::BusinessApp>(&e.value);
          if (!asked) return;
          Bus::BusinessApp answer;
          answer.ID = asked->ID;
          answer.AppUID = cloudId;
          bus->Publish(Topics::kRegisterResponse, answer);
        });
    grpc::ClientContext context;
    setSessionID(context, sid);
    software_agent::RegistrationResponse answer;
    EXPECT_TRUE(auth->Register(&context, {}, &answer).ok());
    settle();
    EXPECT_FALSE(bus->unsubscribeRaw(Topics::kRegisterRequest.Name, *subscription));
    return answer.software_instance_id();
  }
  grpc::Status authenticate(const std::string& sid, const std::string& instance) {
    grpc::ClientContext context;
    setSessionID(context, sid);
    software_agent::AuthenticationRequest request;
    request.set_software_instance_id(instance);
    software_agent::AuthenticationResponse answer;
    return auth->Authenticate(&context, request, &answer);
  }
  grpc::Status verify(const std::string& sid, const std::string& token) {
    grpc::ClientContext context;
    setSessionID(context, sid);
    software_agent::VerificationRequest request;
    request.set_token(token);
    software_agent::VerificationResponse answer;
    return auth->Verify(&context, request, &answer);
  }
  grpc::Status pending(const std::string& sid) {
    grpc::ClientContext context;
    if (!sid.empty()) setSessionID(context, sid);
    google::protobuf::Empty empty;
    return tasks->PendingTaskRequest(&context, empty, &empty);
  }
  // The status a task stream that the server refuses ends with.
  grpc::Status refusedStream(const std::string& sid) {
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + 60s);
    if (!sid.empty()) setSessionID(context, sid);
    auto stream = tasks->TaskRequests(&context);
    software_agent::TaskRequest ignored;
    EXPECT_FALSE(stream->Read(&ignored));
    return stream->Finish();
  }
  void pushConfig(const std::string& appUid, const std::string& taskId, const std::string& text) {
    Bus::Config config;
    config.AppID = appUid;
    config.Service = "svc";
    config.TaskName = "import";
    config.TaskID = taskId;
    config.Config = text;
    bus->Publish(Topics::kCloudAppConfigWrite, config);
  }
  // The cloud's reports of a push, once it has reported its end.
  std::vector<Bus::TaskStatus> reportsOf(const std::string& taskId) {
    const auto ofTask = [&](const std::vector<Bus::TaskStatus>& reports) {
      std::vector<Bus::TaskStatus> found;
      for (const auto& report : reports)
        if (report.TaskID == taskId) found.push_back(report);
      return found;
    };
    return ofTask(recorder.waitUntil(Topics::kTaskStatusReport, [&](const std::vector<Bus::TaskStatus>& reports) {
      const auto found = ofTask(reports);
      return !found.empty() && found.back().Status != "executing";
    }));
  }
  // The first line holding the text, or none.
  std::string lineWith(const std::string& text) const {
    for (const auto& line : lines->lines())
      if (line.find(text) != std::string::npos) return line;
    return {};
  }
  // The server sees a stream's end at its own pace.
  bool waitLimiterOpen(size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    while (server->limiter().open() != count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(kLookAgainAfter);
    }
    return true;
  }
  // The server's word on a task stream just opened, from its log: taken
  // (true) or refused by the stream bounds (false); none by the deadline.
  std::optional<bool> admitted(size_t connectedBefore, size_t refusedBefore) const {
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    while (std::chrono::steady_clock::now() < deadline) {
      if (logged(kConnected) > connectedBefore) return true;
      if (logged(kRefused) > refusedBefore) return false;
      std::this_thread::sleep_for(kLookAgainAfter);
    }
    return std::nullopt;
  }
  size_t loggedBytes() const {
    size_t bytes = 0;
    for (const auto& line : lines->lines()) bytes += line.size();
    return bytes;
  }
  size_t logged(const std::string& text) const {
    size_t count = 0;
    for (const auto& line : lines->lines()) count += line.find(text) != std::string::npos;
    return count;
  }
  // Waits for a line the server's own threads write.
  bool waitLogged(const std::string& text, size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    while (logged(text) < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(kLookAgainAfter);
    }
    return true;
  }

  std::filesystem::path folder;
  Fake fake;
  GatewayOptions options;
  std::shared_ptr<FakeTime> busTime =
      std::make_shared<FakeTime>(FakeTime::TimePoint(std::chrono::seconds(1798761600)), true);
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  std::shared_ptr<Logging::Logger> log;
  std::shared_ptr<Config::IConfig> cnf;
  std::shared_ptr<Bus::EventBus> bus;
  Recorder recorder;
  std::shared_ptr<Storage::IStorage> st;
  std::shared_ptr<App::ServiceApp> app;
  Plix10::Services::Context ctx;
  std::unique_ptr<Server> server;
  std::thread serving;
  std::shared_ptr<grpc::Channel> channel;
  std::unique_ptr<software_agent::SessionService::Stub> sessions;
  std::unique_ptr<software_agent::AuthorizationService::Stub> auth;
  std::unique_ptr<software_agent::TaskService::Stub> tasks;
  std::unique_ptr<software_agent::MonitoringService::Stub> monitoring;
};

// A store whose session lookups answer, and whose other exchanges the test
// scripts.
Harness::Fake fakeStore(std::function<void(Harness&)> more) {
  return [more](Harness& h) {
    h.bus->Subscribe<Bus::IDRequest>(Topics::kSessionRequest, [&h](const Bus::IDRequest& request) {
      h.bus->Publish(Topics::kSessionResponse, Bus::Session{request.ID, "app-1", "shop", "1.0"});
    });
    h.bus->Subscribe<Bus::IDRequest>(Topics::kAppRequest, [&h](const Bus::IDRequest& request) {
      h.bus->Publish(Topics::kAppResponse,
                     Bus::BusinessApp{"", request.ID, "uid-" + request.ID, "shop", true, "1.0", {}});
    });
    more(h);
  };
}

template <class T>
void silence(Harness& h, const Bus::Topic<T>& topic) {
  h.bus->Subscribe<T>(topic, [&h](const T&) { h.expire(); });
}

TEST(TaskService, SessionFailuresOfBothCalls) {
  Harness h("gw_task_session_failures");
  struct Case {
    const char* name;
    std::string sid;
    std::string message;
  };
  const Case cases[] = {
      {"no session-id", "", "session-id не указан"},
      {"unknown session", "nobody", "сессия в хранилище не найдена"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto status = h.refusedStream(c.sid);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAUTHENTICATED);
    EXPECT_EQ(status.error_message(), c.message);
    status = h.pending(c.sid);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAUTHENTICATED);
    EXPECT_EQ(status.error_message(), c.message);
  }
  EXPECT_EQ(h.server->streams().size(), 0u);
}

TEST(TaskService, ASilentStoreTimesTheSessionLookupOut) {
  Harness h("gw_task_silent_store", [](Harness& h) { silence(h, Topics::kSessionRequest); });
  for (const auto& status : {h.refusedStream("someone"), h.pending("someone")}) {
    EXPECT_EQ(status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
    EXPECT_EQ(status.error_message(), "таймаут при ожидании ответа от хранилища");
  }
}

TEST(TaskService, StatusReportsReachTheStoreAndTheCloud) {
  Harness h("gw_task_statuses");
  h.session("s1", "app-1");
  h.storeTask({"free", "accepted", "", 1, "{}", "app-1"});
  h.storeTask({"foreign", "accepted", "s2", 1, "{}", "app-1"});
  h.storeTask({"finished", "accepted", "s1", 1, "{}", "app-1"});
  auto client = h.open("s1", 1);

  client->send("", software_agent::DONE);
  client->send("foreign", software_agent::DONE);
  client->send("missing", software_agent::PROCESSING);
  client->send("free", std::nullopt);
  client->send("finished", software_agent::DONE);
  ASSERT_EQ(h.recorder.waitFor(Topics::kTaskDelete, 1).size(), 1u);

  // Only the unanswered and the own task were reported, each "executing".
  const auto reports = h.recorder.of(Topics::kTaskStatusReport);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].TaskID, "free");
  EXPECT_EQ(reports[1].TaskID, "finished");
  for (const auto& report : reports) {
    EXPECT_EQ(report.TaskType, "status_update");
    EXPECT_EQ(report.Status, "executing");
    EXPECT_EQ(report.AppID, "");
  }
  EXPECT_EQ(h.storedTask("free"), (Bus::Task{"free", "RECEIVED", "s1", 1, "{}", "app-1"}));
  EXPECT_EQ(h.storedTask("foreign"), (Bus::Task{"foreign", "accepted", "s2", 1, "{}", "app-1"}));
  EXPECT_FALSE(h.storedTask("finished"));
  EXPECT_EQ(h.logged("не содержит TaskID"), 1u);
  EXPECT_EQ(h.logged("Задание missing не найдено"), 1u);
  EXPECT_EQ(h.logged("Задание foreign не найдено"), 1u);
  client->close();
  EXPECT_TRUE(h.server->streams().waitForSize(0, kGenerous));
}

// A pushed task belongs to the instance it was pushed to: another
// application that learnt its id can neither finish it, nor take it over,
// nor have it filed and handed back to itself. To it the task is not there.
TEST(TaskService, AnotherApplicationsAnswerIsRefusedAndTheTaskStaysItsOwners) {
  const software_agent::Status kStatuses[] = {software_agent::DONE, software_agent::PROCESSING,
                                              software_agent::PENDING};
  for (const auto status : kStatuses) {
    SCOPED_TRACE(software_agent::Status_Name(status));
    Harness h("gw_task_foreign_answer");
    h.session("s1", "app-1");
    h.session("s2", "app-2");
    auto owner = h.open("s1", 1);
    auto intruder = h.open("s2", 2);
    h.pushConfig("uid-app-1", "cloud-1", R"({"a":1})");
    const auto taskId = owner->read().task_id();
    ASSERT_EQ(h.reportsOf("cloud-1").back().Status, "done");
    const auto pushed = h.storedTask(taskId);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->Owner, "app-1");
    EXPECT_EQ(pushed->SID, "");

    intruder->send(taskId, status);
    ASSERT_TRUE(h.waitLogged("Задание " + taskId + " не найдено", 1));
    EXPECT_EQ(h.storedTask(taskId), pushed);
    EXPECT_TRUE(h.recorder.of(Topics::kTaskDelete).empty());
    EXPECT_TRUE(h.recorder.of(Topics::kTaskStatusWrite).empty());
    EXPECT_TRUE(h.recorder.of(Topics::kPendingTaskWrite).empty());
    EXPECT_TRUE(h.queuedOf("app-2").empty());
    auto refused = h.pending("s2");
    EXPECT_EQ(refused.error_code(), grpc::StatusCode::NOT_FOUND);

    // The owner's own answer still counts.
    owner->send(taskId, status);
    if (status == software_agent::PENDING) {
      h.recorder.waitFor(Topics::kPendingTaskWrite, 1);
      EXPECT_EQ(h.queuedOf("app-1"), std::vector<std::string>{taskId});
    } else if (status == software_agent::DONE) {
      h.recorder.waitFor(Topics::kTaskDelete, 1);
      EXPECT_FALSE(h.storedTask(taskId));
    } else {
      h.recorder.waitFor(Topics::kTaskStatusWrite, 1);
      const auto stored = h.storedTask(taskId);
      ASSERT_TRUE(stored);
      EXPECT_EQ(stored->SID, "s1");
      EXPECT_EQ(stored->Status, "PROCESSING");
    }
    owner->close();
    intruder->close();
  }
}

// A task stored before tasks kept their instance: the session that
// answered it may go on; one nobody answered could be anyone's, and no one
// takes it over.
TEST(TaskService, ATaskStoredWithoutItsInstanceIsAnsweredOnlyByItsSession) {
  Harness h("gw_task_ownerless");
  h.session("s1", "app-1");
  h.storeTask({"answered", "PROCESSING", "s1", 1, "{}", ""});
  h.storeTask({"unanswered", "accepted", "", 1, "{}", ""});
  auto client = h.open("s1", 1);
  client->send("unanswered", software_agent::PROCESSING);
  client->send("answered", software_agent::DONE);
  ASSERT_EQ(h.recorder.waitFor(Topics::kTaskDelete, 1).size(), 1u);
  EXPECT_EQ(h.recorder.of(Topics::kTaskDelete)[0].ID, "answered");
  EXPECT_EQ(h.storedTask("unanswered"), (Bus::Task{"unanswered", "accepted", "", 1, "{}", ""}));
  EXPECT_EQ(h.logged("Задание unanswered не найдено"), 1u);
  client->close();
}

// The client's end of its side, closed or cancelled, ends the receiving
// task with the close line and no read error; a closed side leaves the
// call open for the sending.
TEST(TaskService, TheClientsEndOfItsSideIsAClose) {
  struct Case {
    const char* name;
    std::function<void(ClientStream&)> end;
    bool stillSending;
  };
  const Case cases[] = {
      {"its side closed", [](ClientStream& client) { EXPECT_TRUE(client.stream->WritesDone()); }, true},
      {"cancelled", [](ClientStream& client) { client.context.TryCancel(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h("gw_task_read_end");
    h.session("s1", "app-1");
    auto client = h.open("s1", 1);
    c.end(*client);
    ASSERT_TRUE(h.waitLogged("закрыл поток", 1));
    EXPECT_EQ(h.logged("Ошибка при чтении TaskResponse от"), 0u);
    if (c.stillSending) {
      EXPECT_EQ(h.server->streams().size(), 1u);
      h.pushConfig("uid-app-1", "cloud-1", "{}");
      EXPECT_FALSE(client->read().task_id().empty());
    }
    client->close();
  }
}

// A message that does not decode as a TaskResponse is a read error: the
// receiving task ends with it, and the stream still takes pushes.
TEST(TaskService, AnUndecodableAnswerIsAReadError) {
  Harness h("gw_task_undecodable");
  h.session("s1", "app-1");
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + 60s);
  setSessionID(context, "s1");
  std::unique_ptr<grpc::ClientReaderWriter<grpc::ByteBuffer, grpc::ByteBuffer>> stream(
      grpc::internal::ClientReaderWriterFactory<grpc::ByteBuffer, grpc::ByteBuffer>::Create(
          h.channel.get(),
          grpc::internal::RpcMethod("/software_agent.TaskService/TaskRequests",
                                    grpc::internal::RpcMethod::BIDI_STREAMING),
          &context));
  ASSERT_TRUE(h.server->streams().waitForSize(1, kGenerous));
  // Field 1 announced with five bytes, followed by two.
  const std::string truncated =
      "\x0a\x05"
      "ab";
  grpc::Slice slice(truncated);
  ASSERT_TRUE(stream->Write(grpc::ByteBuffer(&slice, 1)));

  ASSERT_TRUE(h.waitLogged("Ошибка при чтении TaskResponse от", 1));
  const auto error = h.lineWith("Ошибка при чтении TaskResponse от");
  EXPECT_NE(error.find(R"("level":"error")"), std::string::npos) << error;
  EXPECT_NE(error.find("failed to unmarshal"), std::string::npos) << error;
  EXPECT_EQ(h.logged("закрыл поток"), 0u);

  h.pushConfig("uid-app-1", "cloud-1", "{}");
  grpc::ByteBuffer received;
  ASSERT_TRUE(stream->Read(&received));
  software_agent::TaskRequest request;
  ASSERT_TRUE(grpc::SerializationTraits<software_agent::TaskRequest>::Deserialize(&received, &request).ok());
  EXPECT_EQ(request.task_type(), software_agent::CONFIGURATION_IMPORT);
  context.TryCancel();
  (void)stream->Finish();
}

TEST(TaskService, APutOffTaskComesBackOnlyToItsApplicationsStream) {
  Harness h("gw_task_pending");
  h.session("s1", "app-1");
  h.session("other", "app-2");
  h.session("unbound", "");
  const std::string body = R"({"task_id":"t1","task_type":1,"Data":{"Configuration":{"configuration":"{\"a\":1}"}}})";
  h.storeTask({"t1", "accepted", "", 1, body, "app-1"});
  auto first = h.open("s1", 1);
  first->send("t1", software_agent::PENDING);
  h.recorder.waitFor(Topics::kPendingTaskWrite, 1);
  // Put off: status and owner stay, the entry is the application's.
  EXPECT_EQ(h.storedTask("t1"), (Bus::Task{"t1", "accepted", "", 1, body, "app-1"}));
  EXPECT_EQ(h.queuedOf("app-1"), std::vector<std::string>{"t1"});
  first->close();
  ASSERT_TRUE(h.server->streams().waitForSize(0, kGenerous));

  // Another application, or a session bound to none, finds nothing.
  for (const char* sid : {"other", "unbound"}) {
    auto status = h.pending(sid);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::NOT_FOUND) << sid;
    EXPECT_EQ(status.error_message(), "отложенные задания отсутствуют");
  }
  // Without an open stream the entry is only looked at.
  h.session("s3", "app-1");
  EXPECT_TRUE(h.pending("s3").ok());
  EXPECT_EQ(h.queuedOf("app-1"), std::vector<std::string>{"t1"});

  auto second = h.open("s3", 1);
  ASSERT_TRUE(h.pending("s3").ok());
  const auto request = second->read();
  EXPECT_EQ(request.task_id(), "t1");
  EXPECT_EQ(request.task_type(), software_agent::CONFIGURATION_IMPORT);
  EXPECT_EQ(request.configuration().configuration(), R"({"a":1})");
  EXPECT_TRUE(h.queuedOf("app-1").empty());
  auto status = h.pending("s3");
  EXPECT_EQ(status.error_code(), grpc::StatusCode::NOT_FOUND);
  second->close();
}

TEST(TaskService, APutOffTaskWhoseRecordIsGoneIsDropped) {
  Harness h("gw_task_pending_gone");
  h.session("s1", "app-1");
  h.bus->Publish(Topics::kPendingTaskWrite, Bus::PendingTask{"vanished", "app-1"});
  h.settle();
  auto client = h.open("s1", 1);
  auto status = h.pending("s1");
  EXPECT_EQ(status.error_code(), grpc::StatusCode::NOT_FOUND);
  EXPECT_EQ(status.error_message(), "задание vanished не найдено");
  EXPECT_TRUE(h.queuedOf("app-1").empty());
  client->close();
}

TEST(TaskService, APutOffTaskIsFiledAgainWhenTheStoreIsSilent) {
  Harness h("gw_task_pending_silent", fakeStore([](Harness& h) {
              h.bus->Subscribe<Bus::PendingTaskQuery>(
                  Topics::kPendingTaskRequest, [&h](const Bus::PendingTaskQuery& q) {
                    EXPECT_EQ(q.Owner, "app-1");
                    EXPECT_TRUE(q.Take);
                    h.bus->Publish(Topics::kPendingTaskResponse,
                                   std::optional<Bus::PendingTask>(Bus::PendingTask{"t1", "app-1"}));
                  });
              silence(h, Topics::kTaskRequest);
            }));
  auto client = h.open("s1", 1);
  auto status = h.pending("s1");
  EXPECT_EQ(status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
  EXPECT_EQ(status.error_message(), "таймаут при ожидании ответа от хранилища");
  const auto refiled = h.recorder.of(Topics::kPendingTaskWrite);
  ASSERT_EQ(refiled.size(), 1u);
  EXPECT_EQ(refiled[0].ID, "t1");
  EXPECT_EQ(refiled[0].Owner, "app-1");
  client->close();
}

TEST(TaskService, ASilentPendingTakeIsAnInternalError) {
  Harness h("gw_task_pending_take_silent", fakeStore([](Harness& h) { silence(h, Topics::kPendingTaskRequest); }));
  auto status = h.pending("s1");
  EXPECT_EQ(status.error_code(), grpc::StatusCode::INTERNAL);
  EXPECT_NE(status.error_message().find("app.app.pendingTask.response"), std::string::npos) << status.error_message();
}

TEST(TaskService, AReplacedStreamsEndLeavesItsSuccessorRegistered) {
  Harness h("gw_task_replaced");
  h.session("s1", "app-1");
  auto first = h.open("s1", 1);
  auto second = h.open("s1", 1);
  ASSERT_TRUE(h.waitLogged("подключился", 2));
  first->close();
  ASSERT_TRUE(h.waitLogged("отключился", 1));
  EXPECT_EQ(h.server->streams().size(), 1u);

  h.pushConfig("uid-app-1", "cloud-1", "{}");
  EXPECT_FALSE(second->read().task_id().empty());
  second->close();
}

TEST(ConfigPush, ReachesEveryStreamOfTheApplicationWithOneTaskId) {
  Harness h("gw_push_two_streams");
  h.session("s1", "app-1");
  h.session("s2", "app-1");
  h.session("s3", "app-2");
  auto a = h.open("s1", 1);
  auto b = h.open("s2", 2);
  auto c = h.open("s3", 3);
  h.pushConfig("uid-app-1", "cloud-1", R"({"name":"<a&b>"})");
  const auto first = a->read();
  const auto second = b->read();
  EXPECT_EQ(first.task_id(), second.task_id());
  EXPECT_EQ(first.task_id().size(), 36u);
  EXPECT_EQ(first.task_type(), software_agent::CONFIGURATION_IMPORT);
  EXPECT_EQ(first.configuration().configuration(), R"({"name":"<a&b>"})");

  const auto reports = h.reportsOf("cloud-1");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].Status, "executing");
  EXPECT_EQ(reports[1].Status, "done");
  EXPECT_EQ(reports[1].AppID, "uid-app-1");
  EXPECT_EQ(reports[1].Service, "svc");
  EXPECT_EQ(reports[1].TaskName, "import");
  EXPECT_EQ(reports[1].TaskType, "status_update");

  const auto stored = h.storedTask(first.task_id());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Status, "accepted");
  EXPECT_EQ(stored->SID, "");
  EXPECT_EQ(stored->Owner, "app-1");
  EXPECT_EQ(stored->TaskType, 1);
  EXPECT_EQ(stored->Data,
            R"({"task_id":")" + first.task_id() +
                R"(","task_type":1,"Data":{"Configuration":{"configuration":"{\"name\":\"\u003ca\u0026b\u003e\"}"}}})");
  for (auto* client : {a.get(), b.get(), c.get()}) client->close();
}

// An application that answers a pushed task at once: the task is in the
// store before it reaches the stream, so no answer finds it missing.
TEST(ConfigPush, AnAnswerTheApplicationSendsAtOnceFindsThePushedTask) {
  Harness h("gw_push_answered_at_once");
  h.session("s1", "app-1");
  auto client = h.open("s1", 1);
  constexpr int kPushes = 300;
  std::vector<std::string> done;
  std::vector<std::string> putOff;
  for (int i = 0; i < kPushes; ++i) {
    h.pushConfig("uid-app-1", "cloud-" + std::to_string(i), "{}");
    const auto id = client->read().task_id();
    ASSERT_FALSE(id.empty());
    const bool later = i % 2 == 1;
    client->send(id, later ? software_agent::PENDING : software_agent::DONE);
    (later ? putOff : done).push_back(id);
  }
  // Every answer ends as a deletion, a put-off entry or a line saying the
  // task was not found.
  const auto deadline = std::chrono::steady_clock::now() + kGenerous;
  while (h.recorder.of(Topics::kTaskDelete).size() + h.recorder.of(Topics::kPendingTaskWrite).size() +
             h.logged("не найдено") <
         static_cast<size_t>(kPushes)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(kLookAgainAfter);
  }
  EXPECT_EQ(h.logged("не найдено"), 0u);
  EXPECT_EQ(h.logged("Не удалось получить задание из хранилища"), 0u);
  std::vector<std::string> deleted;
  for (const auto& request : h.recorder.of(Topics::kTaskDelete)) deleted.push_back(request.ID);
  EXPECT_EQ(deleted, done);
  // The put-off entries are filed by handlers of their own, in any order.
  auto queued = h.queuedOf("app-1");
  std::sort(queued.begin(), queued.end());
  std::sort(putOff.begin(), putOff.end());
  EXPECT_EQ(queued, putOff);
  client->close();
}

// Each registration of an application makes a new instance with the same
// cloud id; its open stream stays bound to the instance it opened with,
// and the cloud's pushes for the application still reach it there.
TEST(ConfigPush, ReachesTheOpenStreamOfAnApplicationThatRegisteredAgain) {
  Harness h("gw_push_reregistered");
  const auto sid = h.connected("shop");
  const auto first = h.registered(sid, "uid-shop");
  auto client = h.open(sid, 1);
  const auto second = h.registered(sid, "uid-shop");
  ASSERT_NE(first, second);

  h.pushConfig("uid-shop", "cloud-1", R"({"a":1})");
  const auto request = client->read();
  EXPECT_EQ(request.configuration().configuration(), R"({"a":1})");
  EXPECT_EQ(h.reportsOf("cloud-1").back().Status, "done");
  EXPECT_EQ(h.logged("не найден"), 0u);
  // The task is the stream's instance's, so the stream's answer counts.
  const auto stored = h.storedTask(request.task_id());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Owner, first);
  client->send(request.task_id(), software_agent::DONE);
  h.recorder.waitFor(Topics::kTaskDelete, 1);
  EXPECT_FALSE(h.storedTask(request.task_id()));
  client->close();
}

TEST(ConfigPush, ReportsAnErrorWhenNoStreamTakesIt) {
  struct Case {
    const char* name;
    std::string appUid;
    std::shared_ptr<Plix10::Services::RandomSource> random;
    std::string error;
  };
  const Case cases[] = {
      {"no open stream", "uid-app-2", Plix10::Services::systemRandom(), "клиент app-2 не найден"},
      {"unknown application", "uid-nobody", Plix10::Services::systemRandom(), "клиент  не найден"},
      {"no random task id", "uid-app-1", std::make_shared<Plix10::Services::ScriptedRandom>(std::vector<uint8_t>{}),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GatewayOptions options;
    options.random = c.random;
    Harness h("gw_push_errors", {}, options);
    h.session("s1", "app-1");
    h.session("s2", "app-2");
    auto client = h.open("s1", 1);
    h.pushConfig(c.appUid, "cloud-1", "{}");
    const auto reports = h.reportsOf("cloud-1");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].Status, "executing");
    EXPECT_EQ(reports[1].Status, "error");
    if (!c.error.empty()) {
      EXPECT_EQ(reports[1].Error, c.error);
      EXPECT_EQ(h.logged(c.error), 1u);
    } else {
      EXPECT_FALSE(reports[1].Error.empty());
    }
    EXPECT_TRUE(h.recorder.of(Topics::kTaskWrite).empty());
    client->close();
  }
}

TEST(ConfigPush, ASilentStoreEndsThePushWithAnError) {
  Harness h("gw_push_silent", fakeStore([](Harness& h) { silence(h, Topics::kAppByIDRequest); }));
  h.pushConfig("uid-app-1", "cloud-1", "{}");
  const auto reports = h.reportsOf("cloud-1");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].Status, "error");
  EXPECT_EQ(reports[1].Error, "Не удалось получить ответ от App-хранилища");
}

TEST(GatewayServer, APutOffTaskSurvivesARestart) {
  Harness h("gw_restart");
  h.session("s1", "app-1");
  h.storeTask({"t1", "accepted", "", 1, R"({"task_id":"t1","task_type":1,"Data":{"Configuration":{}}})", "app-1"});
  auto before = h.open("s1", 1);
  before->send("t1", software_agent::PENDING);
  h.recorder.waitFor(Topics::kPendingTaskWrite, 1);
  h.settle();
  before->close();
  ASSERT_TRUE(h.server->streams().waitForSize(0, kGenerous));

  h.stop();
  h.start();
  h.session("s2", "app-1");
  auto after = h.open("s2", 1);
  ASSERT_TRUE(h.pending("s2").ok());
  const auto request = after->read();
  EXPECT_EQ(request.task_id(), "t1");
  EXPECT_TRUE(request.has_configuration());
  EXPECT_EQ(request.configuration().configuration(), "");
  after->close();
}

// A second server on the port of a running one finds it busy (the port is
// not shared) and retries after 18.6 s on its sleeper; once the first has
// stopped, the retry listens on every interface.
TEST(GatewayServer, ABusyPortIsRetriedOnTheSleeper) {
  Harness first("gw_busy_first");
  const int port = first.server->boundPort();
  auto settings = first.cnf->GetSettings();
  settings.NOXAPort = port;
  first.cnf->UpdateSettings(settings);

  auto sleeper = std::make_shared<FakeTime>(FakeTime::TimePoint(std::chrono::seconds(1798761600)), true);
  GatewayOptions options;
  options.time = sleeper;
  Server second(Bus::NewEventBus(first.log), first.cnf, first.log, options);
  auto ctx = Plix10::Services::Context::withCancel({});
  std::thread serving([&] { second.Start(ctx); });
  ASSERT_TRUE(sleeper->waitForSleepers(1));
  EXPECT_EQ(sleeper->sleeps(), std::vector<std::chrono::nanoseconds>{Helpers::RetryTimeout(1)});
  EXPECT_EQ(first.logged("Порт :" + std::to_string(port) + " занят. Попытка 1 через 18.639596365s..."), 1u);

  first.stop();
  sleeper->advance(19s);
  ASSERT_TRUE(second.waitListening(kGenerous));
  EXPECT_EQ(second.boundPort(), port);
  for (const std::string host : {"127.0.0.1", "[::1]"}) {
    auto channel = grpc::CreateChannel(host + ":" + std::to_string(port), grpc::InsecureChannelCredentials());
    if (host == "[::1]" && !channel->WaitForConnected(std::chrono::system_clock::now() + 5s)) {
      // A machine without IPv6 loopback.
      continue;
    }
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + kGenerous);
    auto ping = software_agent::SessionService::NewStub(channel)->Ping(&context);
    google::protobuf::Empty message;
    EXPECT_TRUE(ping->Write(message) && ping->Read(&message)) << host;
    ping->WritesDone();
    EXPECT_TRUE(ping->Finish().ok()) << host;
  }
  ctx.cancel();
  serving.join();
  EXPECT_EQ(second.boundPort(), 0);
}

TEST(GatewayServer, AStopWhileThePortIsBusyEndsTheRetry) {
  Harness first("gw_busy_stop");
  auto settings = first.cnf->GetSettings();
  settings.NOXAPort = first.server->boundPort();
  first.cnf->UpdateSettings(settings);
  auto sleeper = std::make_shared<FakeTime>(FakeTime::TimePoint(std::chrono::seconds(1798761600)), true);
  GatewayOptions options;
  options.time = sleeper;
  Server second(first.bus, first.cnf, first.log, options);
  auto ctx = Plix10::Services::Context::withCancel({});
  std::thread serving([&] { second.Start(ctx); });
  ASSERT_TRUE(sleeper->waitForSleepers(1));
  ctx.cancel();
  serving.join();
  EXPECT_EQ(second.boundPort(), 0);
}

// An application holds its task stream open for good; the stop cancels it
// after the grace instead of waiting for it to leave.
TEST(GatewayServer, AStopEndsOpenTaskStreamsAfterTheGrace) {
  GatewayOptions options;
  options.stopGrace = 10ms;
  Harness h("gw_stop_streams", {}, options);
  h.session("s1", "app-1");
  auto client = h.open("s1", 1);
  h.ctx.cancel();
  auto stopped = std::async(std::launch::async, [&] { h.serving.join(); });
  ASSERT_EQ(stopped.wait_for(kGenerous), std::future_status::ready);
  EXPECT_EQ(h.server->boundPort(), 0);
  EXPECT_EQ(h.server->streams().size(), 0u);
  software_agent::TaskRequest ignored;
  EXPECT_FALSE(client->stream->Read(&ignored));
  EXPECT_FALSE(client->stream->Finish().ok());
}

// Anyone on the network may connect: what a peer names itself, and every
// id it hands over, is refused beyond what the agent's data needs, and
// nothing of it is stored or logged in full.
TEST(GatewayServer, OversizedFieldsAreRefusedNeitherStoredNorLoggedInFull) {
  Harness h("gw_oversized");
  const auto sid = h.connected("shop");
  auto client = h.open(sid, 1);
  h.settle();
  const auto db = h.folder / "storage.db";
  const auto dbBefore = std::filesystem::file_size(db);
  const auto logBefore = h.loggedBytes();
  const std::string huge(1 << 20, 'x');

  struct Case {
    const char* field;
    std::function<grpc::Status()> call;
  };
  const auto connectWith = [&](int field) {
    return [&h, &huge, field] {
      software_agent::SoftwareInfo info;
      info.set_software_uid(field == 0 ? huge : "shop");
      info.set_software_version(field == 1 ? huge : "1.0");
      info.set_software_vendor(field == 2 ? huge : "vendor");
      return h.connect(info);
    };
  };
  const Case cases[] = {
      {"software_uid", connectWith(0)},
      {"software_version", connectWith(1)},
      {"software_vendor", connectWith(2)},
      {"software_instance_id", [&] { return h.authenticate(sid, huge); }},
      {"token", [&] { return h.verify(sid, huge); }},
      // Metadata has the library's own bound; this is under it.
      {"session-id", [&] { return h.pending(std::string(1000, 's')); }},
      {"session-id", [&] { return h.refusedStream(std::string(1000, 's')); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    for (int round = 0; round < 20; ++round) {
      const auto status = c.call();
      ASSERT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT) << status.error_message();
      EXPECT_NE(status.error_message().find(c.field), std::string::npos) << status.error_message();
    }
  }
  // A task id on the stream has no status to be refused with: the answer
  // is dropped with one short line.
  client->send(huge, software_agent::DONE);
  ASSERT_TRUE(h.waitLogged("Слишком длинное значение task_id", 1));
  h.settle();
  EXPECT_TRUE(h.recorder.of(Topics::kTaskRequest).empty());

  EXPECT_EQ(std::filesystem::file_size(db), dbBefore);
  // Seven kinds of call twenty times, and the stream's answer, each in a
  // few short lines; one value in full would be a MiB.
  EXPECT_LT(h.loggedBytes() - logBefore, 512u * 1024) << "before " << logBefore;
  for (const auto& line : h.lines->lines()) EXPECT_LT(line.size(), 2048u);
  client->close();
}

// What an application hands over is taken up to its limit, and refused
// one byte beyond it.
TEST(GatewayServer, AFieldOfExactlyItsLimitIsTaken) {
  Harness h("gw_field_limits");
  h.session("s1", "app-1");
  // The cloud refuses every verification of the application.
  auto verifier = h.bus->subscribeRaw(Topics::kVerifyRequest.Name, false, [&h](const Bus::Envelope& e) {
    const auto* asked = std::any_cast<Bus::BusinessApp>(&e.value);
    if (!asked) return;
    Bus::BusinessApp verdict;
    verdict.ID = asked->AppUID;
    verdict.Verify = false;
    h.bus->Publish(Topics::kVerifyResponse, verdict);
  });
  ASSERT_TRUE(verifier.ok());
  const auto connectWith = [&h](int field) {
    return [&h, field](const std::string& value) {
      software_agent::SoftwareInfo info;
      info.set_software_uid(field == 0 ? value : "shop");
      info.set_software_version(field == 1 ? value : "1.0");
      info.set_software_vendor(field == 2 ? value : "vendor");
      return h.connect(info);
    };
  };
  struct Case {
    const char* field;
    size_t limit;
    std::function<grpc::Status(const std::string&)> call;
    // The answer to a value of exactly the limit.
    grpc::StatusCode atLimit;
  };
  const Case cases[] = {
      {"software_uid", kMaxSoftwareUidLength, connectWith(0), grpc::StatusCode::OK},
      {"software_version", kMaxSoftwareVersionLength, connectWith(1), grpc::StatusCode::OK},
      {"software_vendor", kMaxSoftwareVendorLength, connectWith(2), grpc::StatusCode::OK},
      // The store knows no such instance.
      {"software_instance_id", kMaxInstanceIdLength,
       [&h](const std::string& value) { return h.authenticate("s1", value); }, grpc::StatusCode::INTERNAL},
      {"token", kMaxVerificationTokenLength, [&h](const std::string& value) { return h.verify("s1", value); },
       grpc::StatusCode::OK},
      // The store knows no such session.
      {"session-id", kMaxSessionIdLength, [&h](const std::string& value) { return h.pending(value); },
       grpc::StatusCode::UNAUTHENTICATED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const auto atLimit = c.call(std::string(c.limit, 'a'));
    EXPECT_EQ(atLimit.error_code(), c.atLimit) << atLimit.error_message();
    const auto beyond = c.call(std::string(c.limit + 1, 'a'));
    EXPECT_EQ(beyond.error_code(), grpc::StatusCode::INVALID_ARGUMENT) << beyond.error_message();
    EXPECT_NE(beyond.error_message().find(c.field), std::string::npos) << beyond.error_message();
  }
  EXPECT_FALSE(h.bus->unsubscribeRaw(Topics::kVerifyRequest.Name, *verifier));

  // A task id on the stream: looked up at its limit, dropped beyond it.
  auto client = h.open("s1", 1);
  client->send(std::string(kMaxTaskIdLength, 't'), software_agent::DONE);
  ASSERT_TRUE(h.waitLogged("Задание " + std::string(kMaxTaskIdLength, 't') + " не найдено", 1));
  client->send(std::string(kMaxTaskIdLength + 1, 't'), software_agent::DONE);
  ASSERT_TRUE(h.waitLogged("Слишком длинное значение task_id", 1));
  h.settle();
  EXPECT_EQ(h.recorder.of(Topics::kTaskRequest).size(), 1u);
  client->close();
}

namespace {

size_t threadCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A ping stream held open once its first ping is answered, or refused.
struct PingStream {
  grpc::ClientContext context;
  std::unique_ptr<grpc::ClientReaderWriter<google::protobuf::Empty, google::protobuf::Empty>> stream;

  PingStream(software_agent::SessionService::Stub& stub, std::chrono::seconds deadline, const std::string& sid = {}) {
    context.set_deadline(std::chrono::system_clock::now() + deadline);
    if (!sid.empty()) setSessionID(context, sid);
    stream = stub.Ping(&context);
  }
  bool answered() {
    google::protobuf::Empty message;
    return stream->Write(message) && stream->Read(&message);
  }
  // The status of a stream the server has ended.
  grpc::Status refusal() {
    google::protobuf::Empty ignored;
    while (stream->Read(&ignored)) {
    }
    return stream->Finish();
  }
  grpc::Status end() {
    context.TryCancel();
    google::protobuf::Empty ignored;
    while (stream->Read(&ignored)) {
    }
    return stream->Finish();
  }
};

}  // namespace

// One caller holding pings and task streams open gets as many as its
// share, and calls without a session on its connection as many as theirs;
// every further one is answered RESOURCE_EXHAUSTED at once, the agent's
// threads stay bounded, and other calls are still served.
TEST(GatewayServer, HeldStreamsBeyondTheCallersShareAreRefused) {
  Harness h("gw_streams_per_caller");
  const auto sid = h.connected("shop");
  const auto& limits = h.server->limiter().limits();
  const size_t share = limits.perCaller;
  const size_t anonymousShare = limits.anonymousPerConnection;
  const size_t excess = 200;
  const auto threadsBefore = threadCount();

  std::vector<std::unique_ptr<PingStream>> pings;
  for (size_t i = 0; i < anonymousShare; ++i) {
    pings.push_back(std::make_unique<PingStream>(*h.sessions, 60s));
    ASSERT_TRUE(pings.back()->answered());
  }
  for (size_t i = 0; i < share / 2; ++i) {
    pings.push_back(std::make_unique<PingStream>(*h.sessions, 60s, sid));
    ASSERT_TRUE(pings.back()->answered());
  }
  std::vector<std::unique_ptr<ClientStream>> streams;
  for (size_t i = 0; i < share - share / 2; ++i) streams.push_back(h.open(sid, 1));
  ASSERT_TRUE(h.waitLogged(kConnected, share - share / 2));

  // Opened all at once, so that a server that took them would only hold
  // them until their deadline.
  std::vector<std::unique_ptr<PingStream>> extraPings;
  std::vector<std::unique_ptr<ClientStream>> extraStreams;
  for (size_t i = 0; i < excess; ++i) {
    extraPings.push_back(std::make_unique<PingStream>(*h.sessions, 30s));
    extraPings.push_back(std::make_unique<PingStream>(*h.sessions, 30s, sid));
    extraStreams.push_back(h.opening(sid, 30s));
  }
  // Each is refused at once: by the caller's share, which the limiter
  // logs, or, while every thread of the server is busy on a loaded
  // machine, by the thread quota itself. The caller reads
  // RESOURCE_EXHAUSTED either way, and each refusal of the limiter is in
  // the log.
  size_t refused = 0;
  size_t refusedByTheLimiter = 0;
  const auto count = [&](const grpc::Status& status) {
    refused += status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED;
    refusedByTheLimiter += status.error_message() == StreamLimiter::refusal().error_message();
  };
  for (auto& ping : extraPings) {
    EXPECT_FALSE(ping->answered());
    count(ping->refusal());
  }
  for (auto& stream : extraStreams) {
    software_agent::TaskRequest ignored;
    EXPECT_FALSE(stream->stream->Read(&ignored));
    count(stream->stream->Finish());
  }
  EXPECT_EQ(refused, 3 * excess);
  EXPECT_GT(refusedByTheLimiter, 0u);
  EXPECT_EQ(h.logged(kRefused), refusedByTheLimiter);
  const auto threadsHeld = threadCount();
  EXPECT_EQ(h.server->limiter().open(), share + anonymousShare);
  // The server's threads are its quota, and a receiver beside each held
  // task stream; unbounded, each of the 600 would hold a thread, a task
  // stream two.
  const size_t bound = static_cast<size_t>(h.options.maxThreads) + share / 2 + 32;
  EXPECT_LT(threadsHeld - threadsBefore, bound) << "before " << threadsBefore << ", held " << threadsHeld;
  EXPECT_FALSE(h.connected("other").empty());
  for (auto& ping : pings) EXPECT_TRUE(ping->end().error_code() == grpc::StatusCode::CANCELLED);
  for (auto& stream : streams) stream->close();
}

// All callers together hold no more than the agent's share either, over
// two connections: IPv4 and IPv6 loopback.
TEST(GatewayServer, HeldStreamsBeyondTheShareOfAllCallersAreRefused) {
  GatewayOptions options;
  options.streamLimits.total = 4;
  options.streamLimits.anonymousPerConnection = 3;
  Harness h("gw_streams_in_all", {}, options);
  const std::string port = std::to_string(h.server->boundPort());
  auto v6 = grpc::CreateChannel("[::1]:" + port, grpc::InsecureChannelCredentials());
  if (!v6->WaitForConnected(std::chrono::system_clock::now() + 5s)) GTEST_SKIP() << "no IPv6 loopback";
  std::vector<std::unique_ptr<software_agent::SessionService::Stub>> peers;
  peers.push_back(software_agent::SessionService::NewStub(
      grpc::CreateChannel("127.0.0.1:" + port, grpc::InsecureChannelCredentials())));
  peers.push_back(software_agent::SessionService::NewStub(v6));
  const std::string first = h.connected("first");
  const std::string second = h.connected("second");
  struct Case {
    size_t peer;
    std::string sid;
    bool taken;
  };
  // Two without a session over IPv4 and one over IPv6, and one of a
  // session, fill the share of all; then no one gets one more, the first
  // connection not even within its own share (three).
  const Case cases[] = {{0, "", true},      {0, "", true},  {1, "", true}, {1, first, true},
                        {1, second, false}, {1, "", false}, {0, "", false}};
  std::vector<std::unique_ptr<PingStream>> held;
  for (const auto& c : cases) {
    auto ping = std::make_unique<PingStream>(*peers[c.peer], 60s, c.sid);
    EXPECT_EQ(ping->answered(), c.taken) << c.peer << " " << c.sid;
    if (c.taken) {
      held.push_back(std::move(ping));
    } else {
      const auto status = ping->refusal();
      EXPECT_EQ(status.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
      EXPECT_EQ(status.error_message(), "слишком много открытых потоков");
    }
  }
  // A stream that ends gives its place back.
  EXPECT_EQ(held.front()->end().error_code(), grpc::StatusCode::CANCELLED);
  held.erase(held.begin());
  ASSERT_TRUE(h.waitLimiterOpen(3));
  auto again = std::make_unique<PingStream>(*peers[1], 60s, second);
  EXPECT_TRUE(again->answered());
  EXPECT_EQ(again->end().error_code(), grpc::StatusCode::CANCELLED);
  for (auto& ping : held) (void)ping->end();
}

// The server's threads are a quota of the library's: a call that finds
// none left is answered RESOURCE_EXHAUSTED by it, whatever the stream
// share would allow.
TEST(GatewayServer, CallsBeyondTheThreadQuotaAreRefusedByTheLibrary) {
  GatewayOptions options;
  options.maxThreads = 4;
  Harness h("gw_thread_quota", {}, options);
  std::vector<std::unique_ptr<PingStream>> held;
  grpc::Status refused;
  for (int i = 0; i < 10 && refused.ok(); ++i) {
    auto ping = std::make_unique<PingStream>(*h.sessions, 60s);
    if (ping->answered())
      held.push_back(std::move(ping));
    else
      refused = ping->refusal();
  }
  EXPECT_EQ(refused.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
  EXPECT_LT(held.size(), static_cast<size_t>(options.maxThreads));
  for (auto& ping : held) (void)ping->end();
  // Threads that are given back serve again.
  held.clear();
  const auto deadline = std::chrono::steady_clock::now() + kGenerous;
  software_agent::SoftwareInfo info;
  info.set_software_uid("shop");
  while (!h.connect(info).ok()) ASSERT_LT(std::chrono::steady_clock::now(), deadline);
}

namespace {

// Whether an application's ping names its session: Ping reads none, so a
// well-behaved application may leave it out.
enum class Pings { WithoutSession, WithItsSession };

// A business application as it starts, on a connection of its own: it
// connects, registers, keeps a ping stream and a task stream open, and
// takes the configuration the cloud pushes for it.
struct Application {
  std::string name;
  std::unique_ptr<Connection> connection;
  std::string sid;
  std::unique_ptr<PingStream> ping;
  std::unique_ptr<ClientStream> tasks;

  Application(Harness& h, std::string named, Pings pings) : name(std::move(named)), connection(h.ownConnection()) {
    sid = h.connected(name, connection->sessions.get());
    EXPECT_FALSE(h.registered(sid, cloudId()).empty());
    ping = std::make_unique<PingStream>(*connection->sessions, 60s, pings == Pings::WithItsSession ? sid : "");
  }
  std::string cloudId() const { return "uid-" + name; }
  // Opens the task stream; false when the server refused it.
  bool openTasks(Harness& h) {
    const auto connected = h.logged(kConnected);
    const auto refused = h.logged(kRefused);
    tasks = h.opening(sid, 60s, connection->tasks.get());
    return h.admitted(connected, refused) == true;
  }
  // The cloud's configuration for the application reaches its stream.
  void takesItsPush(Harness& h) {
    const std::string text = R"({"for":")" + name + R"("})";
    h.pushConfig(cloudId(), "cloud-" + name, text);
    EXPECT_EQ(tasks->read().configuration().configuration(), text);
    EXPECT_EQ(h.reportsOf("cloud-" + name).back().Status, "done");
  }
  void leave() {
    if (tasks) tasks->close();
    if (ping) (void)ping->end();
  }
};

}  // namespace

// Every application on the machine connects from the same address, each
// on a connection of its own: one that holds more streams than it needs
// takes no one else's, and another application, pinging without a session
// as it may, is served in full beside it.
TEST(GatewayServer, AGreedyApplicationLeavesAnotherItsStreamsAndPushes) {
  constexpr size_t kGreedy = 34;
  enum class Kind { PingsWithoutASession, PingsOfItsSession, TaskStreamsOfItsSession };
  struct Case {
    const char* name;
    Kind kind;
  };
  const Case cases[] = {
      {"pings without a session", Kind::PingsWithoutASession},
      {"pings of its session", Kind::PingsOfItsSession},
      {"task streams of its session", Kind::TaskStreamsOfItsSession},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h("gw_greedy_application");
    const auto own = h.ownConnection();
    const auto greedy = h.connected("greedy", own->sessions.get());
    ASSERT_FALSE(h.registered(greedy, "uid-greedy").empty());
    std::vector<std::unique_ptr<PingStream>> pings;
    std::vector<std::unique_ptr<ClientStream>> streams;
    size_t held = 0;
    size_t refused = 0;
    for (size_t i = 0; i < kGreedy; ++i) {
      grpc::Status status;
      if (c.kind == Kind::TaskStreamsOfItsSession) {
        const auto connected = h.logged(kConnected);
        const auto refusals = h.logged(kRefused);
        streams.push_back(h.opening(greedy, 60s, own->tasks.get()));
        const auto admitted = h.admitted(connected, refusals);
        ASSERT_TRUE(admitted);
        if (*admitted) {
          ++held;
          continue;
        }
        software_agent::TaskRequest ignored;
        EXPECT_FALSE(streams.back()->stream->Read(&ignored));
        status = streams.back()->stream->Finish();
        streams.pop_back();
      } else {
        pings.push_back(
            std::make_unique<PingStream>(*own->sessions, 60s, c.kind == Kind::PingsOfItsSession ? greedy : ""));
        if (pings.back()->answered()) {
          ++held;
          continue;
        }
        status = pings.back()->refusal();
        pings.pop_back();
      }
      EXPECT_EQ(status.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED) << status.error_message();
      ++refused;
    }
    // Beyond its share the greedy one is refused.
    EXPECT_GT(refused, 0u);
    EXPECT_EQ(held + refused, kGreedy);

    Application other(h, "other", Pings::WithoutSession);
    EXPECT_TRUE(other.ping->answered());
    ASSERT_TRUE(other.openTasks(h));
    other.takesItsPush(h);
    EXPECT_EQ(h.logged("не найден"), 0u);
    other.leave();
    for (auto& ping : pings) (void)ping->end();
    for (auto& stream : streams) stream->close();
  }
}

// A program that opens connection after connection, each holding as many
// pings without a session as a connection may, takes no more than the
// share of all such calls; it gets a place again only when it gives one
// back, and an application is served in full beside it.
TEST(GatewayServer, ManyConnectionsOfPingsWithoutASessionAreBoundedInAll) {
  Harness h("gw_anonymous_connections");
  const auto& limits = h.server->limiter().limits();
  const size_t connections = limits.anonymous / limits.anonymousPerConnection + 2;
  std::vector<std::unique_ptr<Connection>> opened;
  std::vector<std::unique_ptr<PingStream>> held;
  size_t refused = 0;
  for (size_t i = 0; i < connections; ++i) {
    SCOPED_TRACE(i);
    opened.push_back(h.ownConnection());
    size_t taken = 0;
    for (size_t j = 0; j <= limits.anonymousPerConnection; ++j) {
      auto ping = std::make_unique<PingStream>(*opened.back()->sessions, 60s);
      if (ping->answered()) {
        ++taken;
        held.push_back(std::move(ping));
        continue;
      }
      const auto status = ping->refusal();
      EXPECT_EQ(status.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED) << status.error_message();
      ++refused;
    }
    const size_t room = limits.anonymous - std::min(limits.anonymous, i * limits.anonymousPerConnection);
    EXPECT_EQ(taken, std::min(limits.anonymousPerConnection, room));
  }
  EXPECT_EQ(held.size(), limits.anonymous);
  EXPECT_EQ(h.server->limiter().open(), limits.anonymous);
  EXPECT_EQ(h.logged(kRefused), refused);

  // A place given back is taken again, on any connection.
  EXPECT_EQ(held.back()->end().error_code(), grpc::StatusCode::CANCELLED);
  held.pop_back();
  ASSERT_TRUE(h.waitLimiterOpen(limits.anonymous - 1));
  auto again = std::make_unique<PingStream>(*opened.back()->sessions, 60s);
  EXPECT_TRUE(again->answered());
  held.push_back(std::move(again));

  Application shop(h, "shop", Pings::WithItsSession);
  EXPECT_TRUE(shop.ping->answered());
  ASSERT_TRUE(shop.openTasks(h));
  shop.takesItsPush(h);
  shop.leave();
  for (auto& ping : held) (void)ping->end();
}

// Forty applications of one machine, each on its connection with its task
// stream and its ping stream open, whether its pings name its session or
// not: all are served and take their pushes.
TEST(GatewayServer, FortyApplicationsWithTheirStreamsAreAllServed) {
  constexpr size_t kApplications = 40;
  for (const auto pings : {Pings::WithoutSession, Pings::WithItsSession}) {
    SCOPED_TRACE(pings == Pings::WithoutSession ? "pings without a session" : "pings of their sessions");
    Harness h("gw_forty_applications");
    std::vector<std::unique_ptr<Application>> applications;
    size_t pinging = 0;
    size_t streaming = 0;
    for (size_t i = 0; i < kApplications; ++i) {
      applications.push_back(std::make_unique<Application>(h, "shop-" + std::to_string(i), pings));
      pinging += applications.back()->ping->answered();
      streaming += applications.back()->openTasks(h);
    }
    EXPECT_EQ(pinging, kApplications);
    EXPECT_EQ(streaming, kApplications);
    EXPECT_EQ(h.server->streams().size(), kApplications);
    EXPECT_EQ(h.logged(kRefused), 0u);
    // Every one is still open and served.
    for (auto& application : applications) {
      SCOPED_TRACE(application->name);
      EXPECT_TRUE(application->ping->answered());
      application->takesItsPush(h);
    }
    for (auto& application : applications) application->leave();
  }
}

TEST(MonitoringService, NoticesAreLoggedOnly) {
  Harness h("gw_monitoring");
  google::protobuf::Empty empty;
  software_agent::Error error;
  error.set_module("ядро");
  error.set_message("сбой");
  error.set_code(42);
  grpc::ClientContext first;
  EXPECT_TRUE(h.monitoring->SendError(&first, error, &empty).ok());
  software_agent::Configuration configuration;
  configuration.set_configuration("{\"x\":1}");
  grpc::ClientContext second;
  EXPECT_TRUE(h.monitoring->ConfigurationManualChangedNotification(&second, configuration, &empty).ok());
  EXPECT_EQ(h.logged("SendError: [ядро] сбой (code=42)"), 1u);
  EXPECT_EQ(h.logged("Manual config change"), 1u);

  // Nothing of them is kept, but a log line carries only so much of them.
  const std::string huge(1 << 20, 'x');
  error.set_message(huge);
  grpc::ClientContext third;
  EXPECT_TRUE(h.monitoring->SendError(&third, error, &empty).ok());
  configuration.set_configuration(huge);
  grpc::ClientContext fourth;
  EXPECT_TRUE(h.monitoring->ConfigurationManualChangedNotification(&fourth, configuration, &empty).ok());
  EXPECT_EQ(h.logged("(1048576 байт)"), 2u);
  for (const auto& line : h.lines->lines()) EXPECT_LT(line.size(), 2048u);
}

}  // namespace
}  // namespace Nox::Server::Software
