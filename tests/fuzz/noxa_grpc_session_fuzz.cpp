// What business applications send the agent's gateway: a run of calls of
// the session, authorisation, task and monitoring services, each with its
// request message as it arrives on the wire, and the cloud's configuration
// pushes down the applications' task streams. The handlers run with the
// agent's store handlers on a storage file and a configuration file in a
// fresh folder; the cloud link is a stand-in on the bus that answers as the
// real one does. The unary calls are made on the handlers directly; the task
// stream goes through an in-process channel.
//
// Input: the first byte sets the cloud's verdicts (bit 0: registrations
// accepted, bit 1: verifications true); then records of one call each: a
// byte choosing the call (low four bits) and the session it names (bits 4
// and 5: the newest session, none, the input's first session, a token never
// given out), a length byte and that many bytes of request; at most 24
// calls. Every input opens one session first.
//
// Whatever arrives: a call that names no live session is refused and
// changes nothing; with the store and the cloud answering, no call of a live
// session runs into a time-out; a session token never reaches the log; a
// closed session is gone; a configuration push ends with one verdict, "done"
// exactly when the application's open stream took the configuration as
// sent; nothing here changes the agent's configuration file.
#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <grpcpp/grpcpp.h>
#include <grpcpp/test/server_context_test_spouse.h>

#include "agent_log_lines.h"
#include "fuzz_support.h"
#include "nox/noxa/app/service_app.h"
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/config/atomic_config.h"
#include "nox/noxa/server/grpc/software/authorization_handler.h"
#include "nox/noxa/server/grpc/software/config_push.h"
#include "nox/noxa/server/grpc/software/monitoring_handler.h"
#include "nox/noxa/server/grpc/software/session_handler.h"
#include "nox/noxa/server/grpc/software/session_helpers.h"
#include "nox/noxa/server/grpc/software/task_handler.h"
#include "nox/noxa/storage/storage.h"
#include "services/platform/folders.h"

namespace {

using namespace std::chrono_literals;
using Plix10::Fuzz::fail;
namespace Topics = Nox::Bus::Topics;
namespace Software = Nox::Server::Software;
using Empty = google::protobuf::Empty;

constexpr auto kGenerous = 60s;
const std::string kUnknownToken = "bm90LWEtc2Vzc2lvbi10b2tlbi1naXZlbi1vdXQtLS0=";

using LineRecord = Plix10::Fuzz::AgentLogLines;
using Plix10::Fuzz::fileText;

// The topics whose publication writes or tells something.
bool changesSomething(const std::string& topic) {
  for (const auto* name :
       {Topics::kSessionWrite.Name, Topics::kAppWrite.Name, Topics::kSessionDelete.Name, Topics::kConnInitRequest.Name,
        Topics::kConnCloseRequest.Name, Topics::kPendingTaskWrite.Name, Topics::kTaskStatusWrite.Name,
        Topics::kTaskDelete.Name, Topics::kTaskWrite.Name, Topics::kRegisterRequest.Name, Topics::kVerifyRequest.Name,
        Topics::kTaskStatusReport.Name})
    if (topic == name) return true;
  return false;
}

// The instance ids of registrations and the task ids of pushes, the same in
// every input: the n-th draw of an input is bytes of value n, so that an
// input can name the application it registered and the task it was sent.
class CountingRandom : public Plix10::Services::RandomSource {
 public:
  Plix10::Services::Error fill(std::span<uint8_t> bytes) override {
    const auto value = static_cast<uint8_t>(++draws_);
    for (auto& byte : bytes) byte = value;
    return {};
  }
  void restart() { draws_ = 0; }

 private:
  std::atomic<unsigned> draws_ = 0;
};

struct Gateway {
  Gateway() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
    log = std::make_shared<Nox::Logging::Logger>(
        std::vector<Nox::Logging::Option>{Nox::Logging::withStandardError(lines)});
    log->SetLevel(0);
    auto folders = std::make_shared<Plix10::Services::FixedFolders>(folder);
    cnf = Nox::Config::NewConfig(std::make_shared<Nox::Config::DefaultProvider>(folders, appTime), configFile,
                                 {folders, appTime, nullptr, folder / ".env"});
    // The file exists from the start, so that any change to it shows.
    if (auto exported = cnf->AsByteArray(); !exported || cnf->FromByteArray(*exported))
      fail("a fresh agent's configuration imports again");
    auto opened = Nox::Storage::NewBoltStorage((folder / "storage.db").string(), {"sessions", "tasks"}, {});
    if (!opened) fail("the agent's storage opens in a fresh folder");
    st = *opened;
    st->SetSecretKey(cnf->GetSettings().Storage.Key);
    bus = Nox::Bus::NewEventBus(log);
    app = std::make_shared<Nox::App::ServiceApp>(cnf, st, log, appTime);
    app->subscribe(bus);
    bus->setObserver([this](const Nox::Bus::Envelope& envelope) {
      std::lock_guard lock(publishedMutex);
      published.emplace_back(envelope.topic, envelope.value);
    });
    standInCloud();

    sessions = std::make_unique<Software::SessionHandler>(bus, log);
    authorization = std::make_unique<Software::AuthorizationHandler>(bus, log, instanceIds);
    tasks = std::make_unique<Software::TaskHandler>(bus, log);
    monitoring = std::make_unique<Software::MonitoringHandler>(log);
    push = std::make_unique<Software::ConfigPush>(bus, log, tasks->registry(), taskIds, 100ms);
    grpc::ServerBuilder builder;
    builder.RegisterService(tasks.get());
    server = builder.BuildAndStart();
    if (!server) fail("an in-process server starts");
    taskStub = software_agent::TaskService::NewStub(server->InProcessChannel(grpc::ChannelArguments()));
  }

  // The cloud link's answers: a registration names the temporary id it
  // answers, a verdict the cloud's id of the application.
  void standInCloud() {
    bus->Subscribe<Nox::Bus::BusinessApp>(Topics::kRegisterRequest, [this](const Nox::Bus::BusinessApp& asked) {
      Nox::Bus::BusinessApp answer;
      answer.ID = asked.ID;
      if (acceptRegistrations) {
        std::lock_guard lock(cloudMutex);
        answer.AppUID = "cloud-" + std::to_string(++cloudApps);
        lastCloudUid = answer.AppUID;
      }
      bus->Publish(Topics::kRegisterResponse, std::move(answer));
    });
    bus->Subscribe<Nox::Bus::BusinessApp>(Topics::kVerifyRequest, [this](const Nox::Bus::BusinessApp& asked) {
      Nox::Bus::BusinessApp answer;
      answer.ID = asked.AppUID;
      answer.Verify = verdict;
      bus->Publish(Topics::kVerifyResponse, std::move(answer));
    });
  }

  // What was published since the last call, once the bus is at rest.
  std::vector<std::pair<std::string, std::any>> settle() {
    if (!bus->waitForDeliveries(kGenerous)) fail("the bus comes to rest after every call");
    std::lock_guard lock(publishedMutex);
    return std::exchange(published, {});
  }

  std::filesystem::path folder = Plix10::Fuzz::scratch().path() / "gateway";
  std::filesystem::path configFile = folder / "config.yml";
  std::shared_ptr<LineRecord> lines = std::make_shared<LineRecord>();
  std::shared_ptr<Nox::Logging::Logger> log;
  std::shared_ptr<Plix10::Services::FakeTime> appTime = std::make_shared<Plix10::Services::FakeTime>();
  std::shared_ptr<Nox::Config::IConfig> cnf;
  std::shared_ptr<Nox::Storage::IStorage> st;
  std::shared_ptr<Nox::Bus::EventBus> bus;
  std::shared_ptr<Nox::App::ServiceApp> app;
  std::mutex publishedMutex;
  std::vector<std::pair<std::string, std::any>> published;
  std::shared_ptr<CountingRandom> instanceIds = std::make_shared<CountingRandom>();
  std::shared_ptr<CountingRandom> taskIds = std::make_shared<CountingRandom>();
  std::mutex cloudMutex;
  std::atomic<bool> acceptRegistrations = true;
  std::atomic<bool> verdict = true;
  uint64_t cloudApps = 0;
  std::string lastCloudUid;
  std::unique_ptr<Software::SessionHandler> sessions;
  std::unique_ptr<Software::AuthorizationHandler> authorization;
  std::unique_ptr<Software::TaskHandler> tasks;
  std::unique_ptr<Software::MonitoringHandler> monitoring;
  std::unique_ptr<Software::ConfigPush> push;
  std::unique_ptr<grpc::Server> server;
  std::unique_ptr<software_agent::TaskService::Stub> taskStub;
};

// The gateway of every input. No handler runs between inputs, so the
// server can stop at the process's end at once; its channel goes first.
struct ServingGateway {
  ~ServingGateway() {
    gateway->taskStub.reset();
    gateway->server->Shutdown(std::chrono::system_clock::now());
    gateway->server.reset();
  }
  Gateway* const gateway = new Gateway;
};

// The sessions of one input, as the harness knows them.
struct Sessions {
  struct Entry {
    std::string token;
    bool live = true;
  };
  std::vector<Entry> issued;

  // The token a record names: the newest, none, the first, or one never given out.
  std::optional<std::string> chosen(uint8_t choice) const {
    switch (choice) {
      case 0:
        return issued.empty() ? std::nullopt : std::optional(issued.back().token);
      case 1:
        return std::nullopt;
      case 2:
        return issued.empty() ? std::nullopt : std::optional(issued.front().token);
      default:
        return kUnknownToken;
    }
  }
  bool live(const std::optional<std::string>& token) const {
    if (!token) return false;
    for (const auto& entry : issued)
      if (entry.token == *token) return entry.live;
    return false;
  }
  void closed(const std::string& token) {
    for (auto& entry : issued)
      if (entry.token == token) entry.live = false;
  }
};

// A server context as the gateway would hand it over, with the token in
// its metadata when there is one.
struct CallContext {
  explicit CallContext(const std::optional<std::string>& token) {
    if (token) spouse.AddClientMetadata(Software::kSessionKey, *token);
  }
  grpc::ServerContext context;
  grpc::testing::ServerContextTestSpouse spouse{&context};
};

enum Call : uint8_t {
  kConnect,
  kDisconnect,
  kAuthenticate,
  kRegister,
  kVerify,
  kPendingTask,
  kSendError,
  kManualChange,
  kTaskStream,
  kConfigPush,
  kCallCount
};

template <class Message>
bool parse(Message& message, const std::string& bytes) {
  return message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
}

// One call on the task stream: the responses go up, the stream is closed
// from the application's side and the call ended.
grpc::Status taskStream(Gateway& gateway, const std::optional<std::string>& token, bool live,
                        const software_agent::TaskResponse& response) {
  grpc::ClientContext context;
  if (token) Software::setSessionID(context, *token);
  const auto closedBefore = gateway.lines->count("закрыл поток");
  auto stream = gateway.taskStub->TaskRequests(&context);
  (void)stream->Write(response);
  (void)stream->WritesDone();
  // A live session's stream reads until the application closes its side.
  if (live && !gateway.lines->waitForCount("закрыл поток", closedBefore + 1))
    fail("a live session's task stream reads what the application sends");
  context.TryCancel();
  return stream->Finish();
}

// The server's side of an ended stream notices the end only at its next
// look (the synchronous API gives no sign), so this is waited for only
// where it matters: before a push, and at the end of the input.
void streamsEnded(Gateway& gateway) {
  if (!gateway.tasks->registry()->waitForSize(0, std::chrono::duration_cast<std::chrono::milliseconds>(kGenerous)))
    fail("a task stream that ended leaves the registry");
}

// A configuration the cloud sends for an application: flags, then the text.
void configPush(Gateway& gateway, const std::optional<std::string>& token, bool live, const std::string& bytes) {
  if (bytes.empty()) return;
  streamsEnded(gateway);
  const uint8_t flags = static_cast<uint8_t>(bytes[0]);
  Nox::Bus::Config config;
  config.TaskID = "cloud-task";
  config.Service = "zor.config";
  config.TaskName = "config_import";
  config.Config = bytes.substr(1);
  if (flags & 4) {
    std::lock_guard lock(gateway.cloudMutex);
    config.AppID = gateway.lastCloudUid;
  }
  // The application's open stream, as the task service would register it.
  std::shared_ptr<Software::ClientSession> stream;
  if ((flags & 1) && live) {
    auto session = Software::GetSessionInfo(*gateway.bus, *token, *gateway.log);
    if (!session.ok()) fail("a live session is known to the store");
    stream = std::make_shared<Software::ClientSession>(session.value.ID);
    if (flags & 2) stream->finish();
    gateway.tasks->registry()->add(*token, stream);
  }
  (void)gateway.settle();
  gateway.push->handle(config);
  const auto published = gateway.settle();
  if (stream) {
    gateway.tasks->registry()->removeIfOwn(*token, stream);
    stream->finish();
  }

  std::vector<std::string> statuses;
  for (const auto& [topic, value] : published)
    if (topic == Topics::kTaskStatusReport.Name) statuses.push_back(std::any_cast<Nox::Bus::TaskStatus>(value).Status);
  if (statuses.size() != 2 || statuses[0] != "executing" || (statuses[1] != "done" && statuses[1] != "error"))
    fail("a configuration push reports executing and then one verdict");
  std::optional<software_agent::TaskRequest> taken;
  if (stream) taken = stream->take([] { return true; }, 0ms);
  if ((statuses[1] == "done") != taken.has_value())
    fail("a push is done exactly when the application's stream took it");
  if (taken && (taken->task_type() != software_agent::CONFIGURATION_IMPORT ||
                taken->configuration().configuration() != config.Config || taken->task_id().empty()))
    fail("the stream gets the configuration as the cloud sent it");
  if (stream && stream->take([] { return true; }, 0ms)) fail("a push is handed down a stream once");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: the bus's threads may outlive the last input, and the
  // process's end takes them. The server alone goes at the end, as its
  // worker threads are joined only when it is destroyed.
  static const ServingGateway serving;
  Gateway* const gateway = serving.gateway;
  if (size == 0) return 0;
  gateway->acceptRegistrations = data[0] & 1;
  gateway->verdict = (data[0] & 2) != 0;
  gateway->instanceIds->restart();
  gateway->taskIds->restart();
  {
    std::lock_guard lock(gateway->cloudMutex);
    gateway->cloudApps = 0;
    gateway->lastCloudUid.clear();
  }
  const std::string configBefore = fileText(gateway->configFile);
  (void)gateway->settle();
  // Every input starts from an empty store.
  for (const char* bucket : {Nox::App::kSessionsBucket, Nox::App::kAppsBucket, Nox::App::kAppsIndexBucket,
                             Nox::App::kTasksBucket, Nox::App::kPendingTasksBucket})
    (void)gateway->st->DeleteBucket(bucket);
  (void)gateway->lines->take();

  Sessions sessions;
  auto connect = [&](const software_agent::SoftwareInfo& info) {
    CallContext call(std::nullopt);
    software_agent::SessionInfo answer;
    const auto status = gateway->sessions->Connect(&call.context, &info, &answer);
    if (!status.ok()) fail("a connect with the store answering opens a session");
    if (answer.id().size() != 44) fail("a session token is 32 random bytes in base64");
    sessions.issued.push_back({answer.id()});
    auto stored = Software::GetSessionInfo(*gateway->bus, answer.id(), *gateway->log);
    if (!stored.ok() || stored.value.AppName != info.software_uid() || stored.value.Version != info.software_version())
      fail("a connected session is stored with the application's name and version");
  };
  software_agent::SoftwareInfo first;
  first.set_software_uid("shop");
  first.set_software_version("1.0");
  connect(first);
  (void)gateway->settle();

  // A few calls say as much as many, and each costs store and cloud
  // exchanges: inputs stay quick enough to fuzz.
  constexpr size_t kMostCalls = 24;
  size_t calls = 0;
  for (size_t at = 1; at + 1 < size && calls < kMostCalls; ++calls) {
    const uint8_t selector = data[at];
    const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
    const std::string bytes(reinterpret_cast<const char*>(data) + at + 2, length);
    at += 2 + length;
    const auto call = static_cast<Call>((selector & 0x0F) % kCallCount);
    const auto token = sessions.chosen((selector >> 4) & 3);
    const bool live = sessions.live(token);
    // Only these calls need no session.
    const bool needsSession = call != kConnect && call != kSendError && call != kManualChange && call != kConfigPush;

    CallContext context(token);
    std::optional<grpc::Status> status;
    std::string verificationToken;
    switch (call) {
      case kConnect: {
        software_agent::SoftwareInfo info;
        if (parse(info, bytes)) connect(info);
        break;
      }
      case kDisconnect: {
        Empty in, out;
        status = gateway->sessions->Disconnect(&context.context, &in, &out);
        if (status->ok() && token) sessions.closed(*token);
        break;
      }
      case kAuthenticate: {
        software_agent::AuthenticationRequest request;
        software_agent::AuthenticationResponse answer;
        if (parse(request, bytes)) status = gateway->authorization->Authenticate(&context.context, &request, &answer);
        break;
      }
      case kRegister: {
        software_agent::RegistrationRequest request;
        software_agent::RegistrationResponse answer;
        if (parse(request, bytes)) {
          status = gateway->authorization->Register(&context.context, &request, &answer);
          if (status->ok() && answer.software_instance_id().empty()) fail("a registration gives an instance id");
        }
        break;
      }
      case kVerify: {
        software_agent::VerificationRequest request;
        software_agent::VerificationResponse answer;
        if (parse(request, bytes)) {
          verificationToken = request.token();
          status = gateway->authorization->Verify(&context.context, &request, &answer);
        }
        break;
      }
      case kPendingTask: {
        Empty in, out;
        status = gateway->tasks->PendingTaskRequest(&context.context, &in, &out);
        break;
      }
      case kSendError: {
        software_agent::Error request;
        Empty out;
        if (parse(request, bytes)) status = gateway->monitoring->SendError(&context.context, &request, &out);
        break;
      }
      case kManualChange: {
        software_agent::Configuration request;
        Empty out;
        if (parse(request, bytes))
          status = gateway->monitoring->ConfigurationManualChangedNotification(&context.context, &request, &out);
        break;
      }
      case kTaskStream: {
        software_agent::TaskResponse response;
        if (parse(response, bytes)) status = taskStream(*gateway, token, live, response);
        break;
      }
      case kConfigPush:
        configPush(*gateway, token, live, bytes);
        break;
      case kCallCount:
        break;
    }
    const auto published = gateway->settle();
    if (!status) continue;

    if (needsSession && !live) {
      if (status->ok()) fail("a call that names no live session is refused");
      for (const auto& [topic, value] : published)
        if (changesSomething(topic)) fail("a refused call changes nothing");
    }
    if (live && status->error_code() == grpc::StatusCode::DEADLINE_EXCEEDED)
      fail("with the store and the cloud answering, no call runs into a time-out");
    if (call == kDisconnect && status->ok() && token &&
        Software::GetSessionInfo(*gateway->bus, *token, *gateway->log).status.error_code() !=
            grpc::StatusCode::UNAUTHENTICATED)
      fail("a closed session is gone from the store");
    // A verification secret long enough not to turn up by chance stays out too.
    if (verificationToken.size() >= 16 &&
        std::string_view(reinterpret_cast<const char*>(data), size).find(verificationToken) ==
            std::string_view(reinterpret_cast<const char*>(data), size).rfind(verificationToken)) {
      for (const auto& line : gateway->lines->snapshot())
        if (line.find(verificationToken) != std::string::npos) fail("a verification secret never reaches the log");
    }
  }

  streamsEnded(*gateway);
  // The input's sessions go, as their applications would close them.
  for (const auto& entry : sessions.issued) {
    if (!entry.live) continue;
    CallContext context(entry.token);
    Empty in, out;
    (void)gateway->sessions->Disconnect(&context.context, &in, &out);
  }
  (void)gateway->settle();
  for (const auto& line : gateway->lines->take()) {
    if (line.find(kUnknownToken) != std::string::npos) fail("a session token never reaches the log");
    for (const auto& entry : sessions.issued)
      if (line.find(entry.token) != std::string::npos) fail("a session token never reaches the log");
  }
  if (fileText(gateway->configFile) != configBefore) fail("the gateway never changes the agent's configuration file");
  return 0;
}
