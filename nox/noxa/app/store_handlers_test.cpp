/*
 * Checks the store handlers that ServiceApp puts on the bus, using real configuration and storage
 * files and fake clocks. A test builds a Harness, publishes or calls on the bus, and then looks at
 * the answers, the recorded publications, the storage and the log. Publications are handled
 * asynchronously, so a check has to wait for deliveries first, which most Harness helpers do
 * themselves. Closing and reopening the storage stands in for a new process. The last test applies
 * logging settings to a logger directly, without the bus.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <json/writer.h>

#include "nox/noxa/app/logging_config.h"
#include "nox/noxa/app/service_app.h"
#include "nox/noxa/bus/topics.h"
#include "services/platform/json_reader.h"
#include "services/testkit/test_folder.h"

namespace Nox::App {
namespace {

using namespace std::chrono_literals;
using Plix10::Services::errorText;
using Plix10::Services::FakeTime;
namespace Topics = Bus::Topics;

// One publication as the observer saw it. The value has to be cast back with the exact type of its
// topic.
struct Recorded {
  std::string topic;
  std::any value;
  std::string callId;
};

// A real configuration file and storage file in a fresh folder, the store
// handlers on a bus whose every publication is recorded in order.
struct Harness {
  // The order matters: the storage takes its key from the configuration, and the service needs the
  // configuration, the storage and the log.
  explicit Harness(const std::string& name) : folder(Plix10::Services::Testing::freshTestFolder(name)) {
    auto folders = std::make_shared<Plix10::Services::FixedFolders>(folder);
    cnf = Config::NewConfig(std::make_shared<Config::DefaultProvider>(folders, appTime), folder / "config.yml",
                            {folders, appTime, nullptr, folder / ".env"});
    openStorage();
    log = std::make_shared<Logging::Logger>(std::vector<Logging::Option>{Logging::withStandardError(lines)});
    log->SetLevel(0);
    startApp();
  }
  ~Harness() { stop(); }

  // Also used by restart, so the key is set again here: it belongs to the storage object and not
  // to the file.
  void openStorage() {
    auto opened = Storage::NewBoltStorage((folder / "storage.db").string(), {"sessions", "tasks"}, {storageTime});
    ASSERT_TRUE(opened.ok()) << errorText(opened.error());
    st = *opened;
    st->SetSecretKey(cnf->GetSettings().Storage.Key);
  }
  // The observer is set before the handlers subscribe, so nothing they publish is missed. The
  // record is not cleared here, so after a restart it still holds what was published before.
  void startApp() {
    bus = Bus::NewEventBus(log);
    bus->setObserver([this](const Bus::Envelope& envelope) {
      std::lock_guard lock(mutex);
      recorded.push_back({envelope.topic, envelope.value, envelope.callId});
    });
    app = std::make_shared<ServiceApp>(cnf, st, log, appTime);
    app->subscribe(bus);
  }
  // Lets the pending deliveries finish before the service and then the bus are let go. Without a
  // bus it has nothing to wait for, so a second call does no harm.
  void stop() {
    if (bus) {
      EXPECT_TRUE(bus->waitForDeliveries(20s));
    }
    app.reset();
    bus.reset();
  }
  // What a new process would find: the storage closed and opened again.
  void restart() {
    // The handlers have to be finished before the storage is closed, or a late write would meet a
    // closed file.
    stop();
    st->Close();
    st.reset();
    openStorage();
    startApp();
  }

  // For commands whose effect is checked afterwards: it returns when the handlers, and what they
  // published in turn, have been delivered.
  template <class T>
  void publish(const Bus::Topic<T>& topic, T value) {
    bus->Publish(topic, std::move(value));
    ASSERT_TRUE(bus->waitForDeliveries(20s));
  }
  // Sends a request and blocks for its answer. A failure is noted and an empty answer returned, so
  // the test goes on to its other checks.
  template <class Req, class Resp>
  Resp call(const Bus::Topic<Req>& request, const Bus::Topic<Resp>& answer, Req value) {
    auto result = bus->CallWithResponse(
        request, answer, std::function<Req(const std::string&)>([&](const std::string&) { return value; }), 20s);
    EXPECT_TRUE(result.ok()) << errorText(result.error());
    return result.ok() ? *result : Resp{};
  }
  // Waits before it takes the lock: the observer needs the same mutex for every publication, and
  // holding it here would block the deliveries being waited for.
  template <class T>
  std::vector<T> published(const Bus::Topic<T>& topic) {
    EXPECT_TRUE(bus->waitForDeliveries(20s));
    std::lock_guard lock(mutex);
    std::vector<T> values;
    for (const auto& entry : recorded)
      if (entry.topic == topic.Name) values.push_back(std::any_cast<T>(entry.value));
    return values;
  }
  // Joins status and error text, in the order of publication: "done" stays "done", while an error
  // with the text "x" becomes "error: x".
  std::vector<std::string> statuses() {
    std::vector<std::string> out;
    for (const auto& report : published(Topics::kTaskStatusReport))
      out.push_back(report.Status + (report.Error.empty() ? "" : ": " + report.Error));
    return out;
  }
  bool logged(const std::string& text) {
    for (const auto& line : lines->lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::filesystem::path folder;
  // Records the sleeps the handlers ask for instead of spending them, so the tests can check a
  // pause without waiting for it.
  std::shared_ptr<FakeTime> appTime = std::make_shared<FakeTime>();
  // Kept apart from appTime, so a test can let stored records expire without touching the time the
  // service itself sees.
  std::shared_ptr<FakeTime> storageTime =
      std::make_shared<FakeTime>(FakeTime::TimePoint(std::chrono::seconds(1798761600)), true);
  std::shared_ptr<Config::IConfig> cnf;
  std::shared_ptr<Storage::IStorage> st;
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  std::shared_ptr<Logging::Logger> log;
  std::shared_ptr<Bus::EventBus> bus;
  std::shared_ptr<ServiceApp> app;
  std::mutex mutex;
  std::vector<Recorded> recorded;
};

// Carries a secret in every record, so that a lookup can show that the secret is left out of the
// answer.
Bus::BusinessApp businessApp(const std::string& sid, const std::string& id, const std::string& appUid, bool verified) {
  Bus::BusinessApp app;
  app.SID = sid;
  app.ID = id;
  app.AppUID = appUid;
  app.AppName = "Касса";
  app.Verify = verified;
  app.Version = "1.0";
  app.Secret = "verification token";
  return app;
}

TEST(StoreHandlers, ParametersAreKeptSealedAndReadBackAsJsonGivesThem) {
  Harness h("handlers-params");
  // A parameter that was never written is answered with its own key and an empty string, not left
  // unanswered, so callers need not run into the timeout.
  auto never = h.call(Topics::kParamRequest, Topics::kParamResponse, Bus::Param{"appuid", {}});
  EXPECT_EQ(never.Key, "appuid");
  EXPECT_EQ(never.Value, Json::Value(""));
  EXPECT_EQ(h.published(Topics::kParamResponse).size(), 1u);

  // The three writes go out without a wait between them; the restart below waits for their
  // deliveries before it closes the storage.
  h.bus->Publish(Topics::kParamWrite, Bus::Param{"token", Json::Value("secret-token-value")});
  h.bus->Publish(Topics::kParamWrite, Bus::Param{"connection_ttl", Json::Value(3600)});
  h.bus->Publish(Topics::kParamWrite, Bus::Param{"verified", Json::Value(true)});
  h.restart();
  EXPECT_EQ(h.call(Topics::kParamRequest, Topics::kParamResponse, Bus::Param{"token", {}}).Value.asString(),
            "secret-token-value");
  const auto ttl = h.call(Topics::kParamRequest, Topics::kParamResponse, Bus::Param{"connection_ttl", {}}).Value;
  // JsonCpp's isDouble holds for integers as well, so this asks that 3600 came back as a number
  // and not as text.
  EXPECT_TRUE(ttl.isDouble());
  EXPECT_EQ(ttl.asDouble(), 3600.0);
  EXPECT_TRUE(h.call(Topics::kParamRequest, Topics::kParamResponse, Bus::Param{"verified", {}}).Value.asBool());
  // Sealed on disk, and the value never in the log.
  EXPECT_EQ(h.st->Get({"common", "token"}, false)->find("secret-token-value"), std::string::npos);
  EXPECT_FALSE(h.logged("secret-token-value"));
  // The name of the parameter may be logged; only its value has to stay out.
  EXPECT_TRUE(h.logged("Параметр token успешно сохранен"));
}

// Follows applications and sessions together, because writing an application also writes a session
// for its SID, and the list of connected applications depends on both.
TEST(StoreHandlers, SessionsAndApplicationsAnswerOnceEach) {
  Harness h("handlers-apps");
  EXPECT_EQ(h.call(Topics::kSessionRequest, Topics::kSessionResponse, Bus::IDRequest{"unknown"}), Bus::Session{});
  // Stored without an application identifier on purpose; the application written below fills it
  // in.
  EXPECT_TRUE(h.call(Topics::kSessionWrite, Topics::kWriteDone, Bus::Session{"s1", "", "Касса", "1.0"}));
  EXPECT_EQ(h.call(Topics::kSessionRequest, Topics::kSessionResponse, Bus::IDRequest{"s1"}),
            (Bus::Session{"s1", "", "Касса", "1.0"}));

  EXPECT_TRUE(h.call(Topics::kAppWrite, Topics::kWriteDone, businessApp("s1", "inst-1", "uid-1", true)));
  EXPECT_TRUE(h.call(Topics::kAppWrite, Topics::kWriteDone, businessApp("s2", "inst-2", "uid-2", false)));
  EXPECT_TRUE(h.call(Topics::kAppWrite, Topics::kWriteDone, businessApp("s3", "inst-3", "uid-3", true)));
  // The two lookups use different keys: kAppByIDRequest finds an application by its AppUID,
  // kAppRequest by its ID.
  auto byUid = h.call(Topics::kAppByIDRequest, Topics::kAppResponse, Bus::IDRequest{"uid-1"});
  EXPECT_EQ(byUid.ID, "inst-1");
  EXPECT_EQ(byUid.Secret, "");
  EXPECT_EQ(h.call(Topics::kAppRequest, Topics::kAppResponse, Bus::IDRequest{"inst-2"}).AppUID, "uid-2");
  EXPECT_EQ(h.call(Topics::kAppRequest, Topics::kAppResponse, Bus::IDRequest{"none"}), Bus::BusinessApp{});
  // Writing the application with SID s1 has put its ID into the existing session s1.
  EXPECT_EQ(h.call(Topics::kSessionRequest, Topics::kSessionResponse, Bus::IDRequest{"s1"}).ID, "inst-1");
  // One session and three applications were written, and each write is confirmed exactly once. A
  // second confirmation could be taken for the answer to a later write.
  EXPECT_EQ(h.published(Topics::kWriteDone).size(), 4u);

  auto connectedIds = [&] {
    std::vector<std::string> ids;
    for (const auto& app :
         h.call(Topics::kConnectedVerifiedRequest, Topics::kConnectedVerifiedResponse, Bus::CommonRequest{}))
      ids.push_back(app.ID);
    // Sorted, so that the comparison does not depend on the order in which the applications are
    // listed.
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  // Only the verified ones with a live session are connected.
  EXPECT_EQ(connectedIds(), (std::vector<std::string>{"inst-1", "inst-3"}));
  // The remaining keys show that the application writes created the sessions: s2 and s3 were never
  // written on their own.
  h.publish(Topics::kSessionDelete, Bus::IDRequest{"s2"});
  EXPECT_EQ(*h.st->GetKeys("sessions"), (std::vector<std::string>{"s1", "s3"}));

  // A session not rewritten for 30 minutes takes its application off the
  // list, while one rewritten meanwhile keeps its own on it.
  h.storageTime->advance(20min);
  EXPECT_TRUE(h.call(Topics::kSessionWrite, Topics::kWriteDone, Bus::Session{"s1", "inst-1", "Касса", "1.0"}));
  // Now 30 minutes and 1 second have passed since s3 was written, but only 10 minutes and 1 second
  // since s1 was rewritten, so s3 alone has expired.
  h.storageTime->advance(10min + 1s);
  EXPECT_EQ(connectedIds(), std::vector<std::string>{"inst-1"});
  // The expired session is missing from the total too: the line says 1 of 1, not 1 of 2.
  EXPECT_TRUE(h.logged("Найдено подключенных верифицированных приложений: 1 из 1 активных сессий"));
  // Brings s1 to 30 minutes and 1 second since its last write, so no session is left.
  h.storageTime->advance(20min);
  EXPECT_TRUE(connectedIds().empty());
  EXPECT_TRUE(h.logged("Нет активных сессий"));
}

// The session token is itself the storage key, so an error text that quotes the key would give it
// away. Both the lookup and the delete are made to fail on a key that does not exist.
TEST(StoreHandlers, AFailedSessionLookupOrDeleteNeverLogsTheToken) {
  Harness h("handlers-session-token");
  const std::string token = "eyJ-session-token-7f3a";
  EXPECT_EQ(h.call(Topics::kSessionRequest, Topics::kSessionResponse, Bus::IDRequest{token}), Bus::Session{});
  h.publish(Topics::kSessionDelete, Bus::IDRequest{token});
  EXPECT_TRUE(h.logged("Не удалось получить сессию"));
  EXPECT_TRUE(h.logged("Не удалось удалить сессию"));
  // The log is at level 0, so debug lines are searched as well.
  for (const auto& line : h.lines->lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

// The record of an application and its index entry by AppUID stand or fall together. A record left
// without its index would be stored but could not be found by AppUID.
TEST(StoreHandlers, AnApplicationWhoseIndexWriteFailsLeavesNoRecord) {
  Harness h("handlers-index-fails");
  // An empty cloud identifier cannot be an index key.
  EXPECT_FALSE(h.call(Topics::kAppWrite, Topics::kWriteDone, businessApp("s1", "inst-1", "", true)));
  // The failed write is still answered, once and with false, so the caller learns of it without
  // waiting for a timeout.
  EXPECT_EQ(h.published(Topics::kWriteDone).size(), 1u);
  EXPECT_TRUE(h.st->GetKeys("apps")->empty());
  EXPECT_TRUE(h.logged("Не удалось сохранить данные приложения key required"));
}

TEST(StoreHandlers, TasksAreStoredUpdatedAndDeleted) {
  Harness h("handlers-tasks");
  h.publish(Topics::kTaskWrite, Bus::Task{"t1", "accepted", "", 2, "{\"cmd\":1}", "app-1"});
  // Changes the status and the session and leaves the other fields of the task as they were. The
  // request follows without a wait, so the test also relies on the write being handled first.
  h.bus->Publish(Topics::kTaskStatusWrite, Bus::TaskStatusInternal{"in_progress", "s9", "t1"});
  auto task = h.call(Topics::kTaskRequest, Topics::kTaskResponse, Bus::IDRequest{"t1"});
  ASSERT_TRUE(task.has_value());
  EXPECT_EQ(*task, (Bus::Task{"t1", "in_progress", "s9", 2, "{\"cmd\":1}", "app-1"}));
  h.publish(Topics::kTaskDelete, Bus::IDRequest{"t1"});
  // A deleted task is answered with an empty optional, which a caller can tell from a task with
  // empty fields.
  EXPECT_FALSE(h.call(Topics::kTaskRequest, Topics::kTaskResponse, Bus::IDRequest{"t1"}).has_value());
}

// Two tasks start together and only one is written again after 24 hours, so the same clock shows
// both the limit and its restart.
TEST(StoreHandlers, ATaskLivesTwentyFourHoursAndTenMinutesFromItsLastWrite) {
  Harness h("handlers-task-expiry");
  auto live = [&](const std::string& id) {
    return h.call(Topics::kTaskRequest, Topics::kTaskResponse, Bus::IDRequest{id}).has_value();
  };
  h.publish(Topics::kTaskWrite, Bus::Task{"kept", "accepted", "", 2, "x", ""});
  h.publish(Topics::kTaskWrite, Bus::Task{"renewed", "accepted", "", 2, "x", ""});
  h.storageTime->advance(24h);
  // A status change writes the task again and restarts its time.
  h.publish(Topics::kTaskStatusWrite, Bus::TaskStatusInternal{"done", "s1", "renewed"});
  h.storageTime->advance(10min);
  // At exactly 24 hours and 10 minutes the task is still there, and one second later it is gone.
  // Reading it here does not renew it.
  EXPECT_TRUE(live("kept"));
  h.storageTime->advance(1s);
  EXPECT_FALSE(live("kept"));
  // The renewed task was last written at 24 hours, so its limit is at 48 hours and 10 minutes. The
  // clock stood at 24 hours, 10 minutes and 1 second, and this step brings it exactly to that
  // limit.
  h.storageTime->advance(24h - 1s);
  EXPECT_TRUE(live("renewed"));
  h.storageTime->advance(1s);
  EXPECT_FALSE(live("renewed"));
}

// The queue keeps one order for all owners. An owner is given the lowest number that is its own or
// has no owner.
TEST(StoreHandlers, PutOffTasksComeBackOldestFirstPerOwner) {
  Harness h("handlers-pending");
  for (const auto& [id, owner] :
       std::vector<std::pair<std::string, std::string>>{{"a1", "app-a"}, {"b1", "app-b"}, {"any", ""}, {"a2", "app-a"}})
    h.publish(Topics::kPendingTaskWrite, Bus::PendingTask{id, owner});
  // The keys are running numbers given in the order of writing: a1 is 1, b1 is 2, any is 3 and a2
  // is 4.
  EXPECT_EQ(*h.st->GetKeys("pending_tasks"), (std::vector<std::string>{"1", "2", "3", "4"}));

  // With really false the task is only looked at and stays in the queue; with true it is also
  // removed.
  auto take = [&](const std::string& owner, bool really = true) {
    auto task = h.call(Topics::kPendingTaskRequest, Topics::kPendingTaskResponse, Bus::PendingTaskQuery{owner, really});
    return task ? task->ID : std::string("<none>");
  };
  // Looking at b1 leaves it in place, so the next call gets b1 again and removes it.
  EXPECT_EQ(take("app-b", false), "b1");
  EXPECT_EQ(take("app-b"), "b1");
  // The task without an owner goes to whoever asks first. It is then gone for app-a as well, which
  // later gets only a1 and a2.
  EXPECT_EQ(take("app-b"), "any");
  EXPECT_EQ(take("app-b"), "<none>");
  h.restart();
  EXPECT_EQ(take("app-a"), "a1");
  EXPECT_EQ(take("app-a"), "a2");
  EXPECT_EQ(take("app-a"), "<none>");
}

TEST(StoreHandlers, PutOffTaskNumbersAreNumericAndNeverShared) {
  Harness h("handlers-pending-numbers");
  // Seeds 9 and 10 because text order would put "10" before "9". Both a wrong choice of the oldest
  // task and a wrong next number would show.
  ASSERT_FALSE(h.st->Update("pending_tasks", [](Storage::BucketTransaction& queue) {
    EXPECT_FALSE(queue.put("9", "{\"ID\":\"nine\"}"));
    return queue.put("10", "{\"ID\":\"ten\"}");
  }));
  // Concurrent writes each get a number of their own.
  for (int i = 0; i < 8; ++i) h.bus->Publish(Topics::kPendingTaskWrite, Bus::PendingTask{"w" + std::to_string(i), ""});
  ASSERT_TRUE(h.bus->waitForDeliveries(20s));
  // The two seeded tasks and the eight new ones: had two writes shared a number, one would have
  // overwritten the other and fewer keys would remain.
  EXPECT_EQ(h.st->GetKeys("pending_tasks")->size(), 10u);
  // Counting on from 10, eight writes take 11 to 18, so the last key shows there are no gaps
  // either.
  EXPECT_TRUE(h.st->Get({"pending_tasks", "18"}, false).ok());
  EXPECT_EQ(h.app->GetPendingTask("", true)->task->ID, "nine");
  EXPECT_EQ(h.app->GetPendingTask("", true)->task->ID, "ten");
  // With 9 and 10 taken, 11 is the oldest. Only the number is checked, not which of the eight
  // tasks holds it.
  EXPECT_EQ(h.app->GetPendingTask("")->number, 11);
}

// The import is announced before the text is parsed, so even a text that is not JSON gives
// "executing" first and then the error.
TEST(StoreHandlers, AnImportThatIsNotJsonReportsExecutingThenError) {
  Harness h("handlers-import-bad");
  const auto before = h.cnf->GetSettings();
  Bus::Config command;
  command.AppID = "agent";
  command.TaskID = "task-7";
  command.Config = "not json";
  h.publish(Topics::kCloudAgentConfigWrite, command);
  const auto statuses = h.statuses();
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0], "executing");
  // Only the beginning is compared, as the rest is the parser's own message.
  EXPECT_EQ(statuses[1].rfind("error: Не удалось обновить конфигурацию: не удалось распарсить json: ", 0), 0u)
      << statuses[1];
  // Index 1 is the error report: it has to carry the identifiers of the command, so that the
  // platform can match it to its task.
  EXPECT_EQ(h.published(Topics::kTaskStatusReport)[1].TaskID, "task-7");
  EXPECT_EQ(h.published(Topics::kTaskStatusReport)[1].AppID, "agent");
  // A failed import leaves the whole configuration as it was, not just the parts that were not
  // reached.
  EXPECT_EQ(h.cnf->GetSettings(), before);
  // The one pause of a second is asked of the fake clock, so it is visible here and costs the test
  // no time.
  EXPECT_EQ(h.appTime->sleeps(), std::vector<std::chrono::nanoseconds>{1s});
}

TEST(StoreHandlers, AnImportThatSetsWarnSilencesDebugAndInfo) {
  Harness h("handlers-import-warn");
  // Starts from the full current configuration and changes single values, so the import differs
  // from what is in force only in what the test is about.
  auto settings = Plix10::Services::parseJsonStrict(*h.cnf->AsByteArray());
  (*settings)["settings"]["log_level"]["value"] = "warn";
  Json::StreamWriterBuilder builder;
  Bus::Config command;
  command.TaskID = "t";
  command.Config = Json::writeString(builder, *settings);
  h.publish(Topics::kCloudAgentConfigWrite, command);
  EXPECT_EQ(h.statuses(), (std::vector<std::string>{"executing", "done"}));
  // The level is applied to the logger in use, without a restart. Level 2 is warn, so debug and
  // info fall below it.
  EXPECT_EQ(h.log->GetLevel(), 2);
  h.log->Info().msg("info after the import");
  h.log->Warn().msg("warning after the import");
  // The harness gave the logger only the lines in memory. That the file named in the settings now
  // has text shows that the import applied the log file too.
  const auto file = Plix10::Services::Testing::readFileText(h.cnf->GetSettings().LogFileName);
  EXPECT_EQ(file.find("info after the import"), std::string::npos);
  EXPECT_NE(file.find("warning after the import"), std::string::npos);

  // A changed port is noted; the servers take it at the next start.
  (*settings)["settings"]["log_level"]["value"] = "info";
  (*settings)["settings"]["noxa_port"]["value"] = 6000;
  command.Config = Json::writeString(builder, *settings);
  h.publish(Topics::kCloudAgentConfigWrite, command);
  EXPECT_NE(Plix10::Services::Testing::readFileText(h.cnf->GetSettings().LogFileName)
                .find("Получены новые порты noxa_port и noxu_port"),
            std::string::npos);
}

TEST(StoreHandlers, ExportTemplateAndStartReportAnswerWithTheConfiguration) {
  Harness h("handlers-export");
  Bus::Config exportCommand;
  exportCommand.TaskID = "e1";
  exportCommand.AUID = "agent-id";
  h.publish(Topics::kCloudAgentConfigRequest, exportCommand);
  const auto exports = h.published(Topics::kAgentCloudConfigResponse);
  ASSERT_EQ(exports.size(), 1u);
  // The export carries the full configuration text, unlike the start report further down, which
  // carries the shorter form.
  EXPECT_EQ(exports[0].Config, *h.cnf->AsByteArray());
  // The AUID of the command is not echoed, while its TaskID is.
  EXPECT_EQ(exports[0].AUID, "");
  EXPECT_EQ(exports[0].TaskID, "e1");
  // The platform is given a second between "executing" and the answer.
  EXPECT_EQ(h.appTime->sleeps(), std::vector<std::chrono::nanoseconds>{1s});

  Bus::ConfigTemplate templateCommand;
  templateCommand.TaskID = "t1";
  h.publish(Topics::kCloudAgentTemplateRequest, templateCommand);
  ASSERT_EQ(h.published(Topics::kAgentCloudTemplateResponse).size(), 1u);
  EXPECT_EQ(h.published(Topics::kAgentCloudTemplateResponse)[0].Template, *h.cnf->GetScheme());
  // One "executing" for the export and one for the template, with no "done" after them: the answer
  // with the data closes the task.
  EXPECT_EQ(h.statuses(), (std::vector<std::string>{"executing", "executing"}));

  // The start report echoes the application it was asked for and says "done" inside the answer
  // itself, not in a separate status report.
  Bus::StartResponse request;
  request.Application = {"agent-uid", "Велта Агент", "vendor", "0.2.2.0"};
  h.publish(Topics::kCloudAgentConfigReportRequest, request);
  const auto reports = h.published(Topics::kAgentCloudConfigReportResponse);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Application, request.Application);
  EXPECT_EQ(reports[0].AgentVersion, "0.2.2.0");
  EXPECT_EQ(reports[0].Status, "done");
  EXPECT_EQ(reports[0].Operation, "config_export");
  EXPECT_EQ(reports[0].Result, *h.cnf->AsByteArrayLite());

  auto inner = h.call(Topics::kInnerConfigRequest, Topics::kInnerConfigResponse, Bus::InnerConfig{});
  EXPECT_EQ(inner.Config.NOXAPort, 5050);
  // The other components get the settings without the storage key, although the harness's own
  // settings hold one.
  EXPECT_EQ(inner.Config.Storage.Key, "");
}

TEST(StoreHandlers, UpdatePushesAreKeptSealedOrReportedAsErrors) {
  Harness h("handlers-update");
  Bus::Update update;
  update.OperationID = "op-1";
  update.Data = "{\"package\":\"x\"}";
  h.publish(Topics::kUpdateWrite, update);
  EXPECT_EQ(h.statuses(), (std::vector<std::string>{"executing", "done"}));
  h.restart();
  // Stored under its OperationID, as an encoded JSON string and not as the raw Data. The flag true
  // asks the storage for the opened value, where false gives it as it lies on disk.
  EXPECT_EQ(*h.st->Get({"updates", "op-1"}, true), "\"eyJwYWNrYWdlIjoieCJ9\"");

  // Without its key the storage refuses the sealed write.
  h.st->SetSecretKey("");
  // A second storage that is never given a key, with a service and a bus of its own, so its
  // reports do not mix with those the harness has recorded.
  auto unkeyed = Storage::NewBoltStorage((h.folder / "other.db").string(), {}, {h.storageTime});
  ASSERT_TRUE(unkeyed.ok());
  ServiceApp app(h.cnf, *unkeyed, h.log, h.appTime);
  auto bus = Bus::NewEventBus(h.log);
  std::vector<std::string> statuses;
  // Subscribed before the service, so the first report is not missed. The list is read only after
  // the deliveries have been waited for.
  bus->SubscribeSync(Topics::kTaskStatusReport,
                     std::function<void(const Bus::TaskStatus&)>([&](const Bus::TaskStatus& s) {
                       statuses.push_back(s.Status + (s.Error.empty() ? "" : ": " + s.Error));
                     }));
  app.subscribe(bus);
  bus->Publish(Topics::kUpdateWrite, update);
  ASSERT_TRUE(bus->waitForDeliveries(20s));
  // The failure is reported after "executing" and with the storage's own reason, so the platform
  // does not take the update for a stored one.
  EXPECT_EQ(statuses,
            (std::vector<std::string>{"executing", "error: Не удалось сохранить данные: invalid secret key length"}));
}

// Writes one record of each kind, reopens the storage and reads them back over the bus, so the
// index by AppUID and the order of the queue are checked along with the records.
TEST(StoreHandlers, EverythingStoredSurvivesARestart) {
  Harness h("handlers-restart");
  h.bus->Publish(Topics::kParamWrite, Bus::Param{"appuid", Json::Value("uid-agent")});
  EXPECT_TRUE(h.call(Topics::kAppWrite, Topics::kWriteDone, businessApp("s1", "inst-1", "uid-1", true)));
  h.publish(Topics::kTaskWrite, Bus::Task{"t1", "accepted", "", 1, "x", ""});
  h.publish(Topics::kPendingTaskWrite, Bus::PendingTask{"p1", "inst-1"});
  h.publish(Topics::kPendingTaskWrite, Bus::PendingTask{"p2", "inst-1"});
  h.restart();
  EXPECT_EQ(h.call(Topics::kParamRequest, Topics::kParamResponse, Bus::Param{"appuid", {}}).Value.asString(),
            "uid-agent");
  EXPECT_EQ(h.call(Topics::kAppByIDRequest, Topics::kAppResponse, Bus::IDRequest{"uid-1"}).ID, "inst-1");
  EXPECT_TRUE(h.call(Topics::kTaskRequest, Topics::kTaskResponse, Bus::IDRequest{"t1"}).has_value());
  EXPECT_EQ(
      h.call(Topics::kPendingTaskRequest, Topics::kPendingTaskResponse, Bus::PendingTaskQuery{"inst-1", true})->ID,
      "p1");
  // The call before has removed p1, so this one gets p2; its owner has survived the restart too.
  EXPECT_EQ(
      h.call(Topics::kPendingTaskRequest, Topics::kPendingTaskResponse, Bus::PendingTaskQuery{"inst-1", true})->Owner,
      "inst-1");
}

// Applies settings twice to the same logger, as an import at run time does. The second call shows
// what missing or unknown values do to the first.
TEST(LoggingConfig, LimitsOfZeroKeepThePreviousOnes) {
  auto folder = Plix10::Services::Testing::freshTestFolder("logging-config");
  Logging::Logger logger;
  Config::AgentConfig settings;
  settings.LogFileName = (folder / "noxa.log").string();
  settings.LogLevel = "error";
  settings.LogMaxSize = 12;
  settings.LogMaxAge = 7;
  applyLoggingConfig(logger, settings);
  EXPECT_EQ(logger.GetLevel(), 3);
  EXPECT_EQ(logger.GetMaxAge(), 12);
  EXPECT_EQ(logger.GetSize(), 7);
  // A level name that is not known gives level 0, the most talkative one, instead of keeping the 3
  // set before.
  settings.LogLevel = "verbose";
  // Zero counts as not set, so the limits of the first call, 12 and 7, stay in force.
  settings.LogMaxSize = 0;
  settings.LogMaxAge = 0;
  applyLoggingConfig(logger, settings);
  EXPECT_EQ(logger.GetLevel(), 0);
  EXPECT_EQ(logger.GetMaxAge(), 12);
  EXPECT_EQ(logger.GetSize(), 7);
}

}  // namespace
}  // namespace Nox::App
