/*
 * Exercises the settings file on a real folder, then the broadcast that passes settings to
 * listening queues. The fixture installs a fixed folder provider, lock folder and machine id, so a
 * file test works on the files it makes itself. Most file tests go through GetSettings,
 * SetSettings or UpdateSettings and then look at the raw text on disk, because stored and read
 * values differ: secrets are sealed in the file and clear in memory. Two tests fork a child, one
 * to end in the middle of a write and one to hold the lock against the writer.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "services/platform/folders.h"
#include "services/testkit/test_folder.h"
#include "trevo/pkg/log/memory_sink.h"
#include "trevo/pkg/settings/config_lock.h"
#include "trevo/pkg/settings/settings_broadcast.h"
#include "trevo/pkg/settings/settings_file.h"
#include "trevo/pkg/settings/settings_write_hook.h"
#include "trevo/pkg/settings/value_protection.h"
#include "trevo/pkg/shell/folders.h"

namespace Trevo::Settings {
namespace {

namespace fs = std::filesystem;
using Plix10::Services::errorText;
using Plix10::Services::Testing::freshTestFolder;
using Plix10::Services::Testing::readFileText;

// The provider, the lock folder, the machine id source and the hooks are set through free
// functions and outlive the fixture object, so whatever a test installs has to be taken back in
// TearDown.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the folder after the running test keeps the files of one test away from the next.
    folder = freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    Shell::setFolderProvider(std::make_shared<Plix10::Services::FixedFolders>(folder));
    setConfigLockFolder(folder / "locks");
    setMachineIdSource([] { return std::string("machine-0001"); });
    path = (folder / "config.yaml").string();
  }
  void TearDown() override {
    // A test's observer captures its locals by reference, so it must not stay installed once the
    // test has returned.
    setConfigLockContentionObserver(nullptr);
    setSettingsHalfWrittenHook(nullptr);
    setMachineIdSource(nullptr);
    setConfigLockFolder(std::nullopt);
    Shell::setFolderProvider(nullptr);
  }
  // The two secrets are distinct texts, so that a search of the raw file can tell which of them
  // leaked.
  Settings signedIn() const {
    Settings settings = defaultSettings();
    settings.client = {"token-secret-1", "cashier", "password-secret-2"};
    return settings;
  }
  fs::path folder;
  std::string path;
};

TEST_F(SettingsFile, AMissingFileIsWrittenWithTheDefaultsInTheFieldOrder) {
  auto settings = GetSettings(path);
  ASSERT_TRUE(settings.ok()) << errorText(settings.error());
  EXPECT_EQ(settings->serverUrl, defaultServerUrl());
  EXPECT_EQ(settings->queryTasksTimeout, 60);
  EXPECT_EQ(settings->agent.restPort, 19430);
  EXPECT_EQ(settings->updater.restPort, 19440);
  EXPECT_EQ(settings->gui.restPort, 19450);
  EXPECT_EQ(settings->hardwareId, "machine-0001");
  // 36 characters is the text form of a UUID (8-4-4-4-12 digits with hyphens). Index 14 is the
  // first digit of the third group, 8 + 1 + 4 + 1, where a random UUID carries its version, 4.
  EXPECT_EQ(settings->installationId.size(), 36u);
  EXPECT_EQ(settings->installationId[14], '4');

  const auto text = readFileText(path);
  size_t at = 0;
  for (const char* key : {"version:", "installation_id:", "hardware_id:", "client:", "token:", "login:", "password:",
                          "server_url:", "query_tasks_timeout:", "agent:", "rest_port: 19430",
                          "updater:", "rest_port: 19440", "gui:", "rest_port: 19450"}) {
    // Each search starts where the previous key was found, so a key that comes too early in the
    // file is missed and fails the test. The three rest_port keys are told apart by their port
    // numbers.
    const auto found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " after " << at << " in\n" << text;
    at = found;
  }
  // The same file read again keeps its installation id.
  EXPECT_EQ(GetSettings(path)->installationId, settings->installationId);
}

TEST_F(SettingsFile, TheDefaultPathIsInTheDataRoot) {
  ASSERT_TRUE(GetSettings("").ok());
  // The empty path given above selects the default file, and the read of a missing file creates
  // it, so its existence shows which path was taken.
  EXPECT_TRUE(fs::exists(folder / "ProgramData" / "Quen" / "QuenServiceAgent" / "config.yaml"));
}

TEST_F(SettingsFile, AServerAddressWithoutSchemeIsReadWithHttps) {
  const struct {
    std::string stored, read;
  } cases[] = {{"cloud.example:8443", "https://cloud.example:8443"},
               {"http://cloud.example", "http://cloud.example"},
               {"https://cloud.example/", "https://cloud.example/"}};
  for (const auto& c : cases) {
    std::ofstream(path) << "version: 1\nserver_url: " << c.stored << "\n";
    EXPECT_EQ(GetSettings(path)->serverUrl, c.read);
  }
}

TEST_F(SettingsFile, SecretsAreNeverAtRestInClearAndReadBackInClear) {
  ASSERT_EQ(SetSettings(path, signedIn()), nullptr);
  const auto text = readFileText(path);
  EXPECT_EQ(text.find("token-secret-1"), std::string::npos) << text;
  EXPECT_EQ(text.find("password-secret-2"), std::string::npos) << text;
  // The login is not a secret and stays readable. Finding it also shows that the searches above
  // ran over a file with the client's values in it.
  EXPECT_NE(text.find("login: cashier"), std::string::npos) << text;
  EXPECT_NE(text.find("token: enc:v1:"), std::string::npos) << text;
  EXPECT_NE(text.find("password: enc:v1:"), std::string::npos) << text;

  struct stat info {};
  ASSERT_EQ(::stat(ValueProtection::keyFileFor(path).c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
  // the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file holds the sealed credentials";

  auto back = GetSettings(path);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->client.token, "token-secret-1");
  EXPECT_EQ(back->client.password, "password-secret-2");
}

TEST_F(SettingsFile, SealedValuesHoldNonceCiphertextAndTag) {
  const ValueProtection protection(folder / "config.key");
  auto sealed = protection.protect("abc");
  ASSERT_TRUE(sealed.ok());
  // 12 + 3 + 16 = 31 bytes: 44 base64 characters.
  EXPECT_EQ(sealed->size(), kProtectedPrefix.size() + 44);
  EXPECT_NE(*sealed, *protection.protect("abc")) << "a fresh nonce for every value";
  EXPECT_EQ(*protection.reveal(*sealed), "abc");
  EXPECT_EQ(*protection.protect(""), "");

  std::string damaged = *sealed;
  // 31 bytes encode with "==" at the end, so the sixth character from the end is a real digit that
  // belongs to the tag. Swapping it for another valid digit keeps the base64 readable, and the
  // refusal comes from the GCM check.
  damaged[damaged.size() - 6] = damaged[damaged.size() - 6] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(protection.reveal(damaged).ok());
  // Eleven characters are no multiple of four, so this one already fails in the decoding, before a
  // key is read.
  EXPECT_FALSE(protection.reveal("enc:v1:not base64!").ok());
}

TEST_F(SettingsFile, AnOlderClearFileIsReadAndProtectedAtTheNextWrite) {
  std::ofstream(path) << "version: 1\nclient:\n  token: old-token\n  login: cashier\n  password: old-password\n";
  auto settings = GetSettings(path);
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings->client.token, "old-token");
  EXPECT_EQ(settings->client.password, "old-password");

  // The callback touches a field that has nothing to do with the secrets, yet the write seals them
  // too. An empty Error returned from it means that the change is to be stored.
  ASSERT_TRUE(UpdateSettings(path, [](Settings& s) {
                s.queryTasksTimeout = 30;
                return Plix10::Services::Error();
              }).ok());
  const auto text = readFileText(path);
  EXPECT_EQ(text.find("old-token"), std::string::npos) << text;
  EXPECT_EQ(text.find("old-password"), std::string::npos) << text;
  EXPECT_EQ(GetSettings(path)->client.password, "old-password");
}

TEST_F(SettingsFile, ALostKeyReadsAsEmptyWithAnErrorAndNoSecretInTheLog) {
  Log::CapturedLog log;
  ASSERT_EQ(SetSettings(path, signedIn()), nullptr);
  // The sealed texts are still in the file, but nothing can open them now. The read succeeds all
  // the same, so that the other settings stay usable.
  fs::remove(ValueProtection::keyFileFor(path));
  auto settings = GetSettings(path);
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings->client.token, "");
  EXPECT_EQ(settings->client.password, "");
  EXPECT_EQ(settings->client.login, "cashier");
  EXPECT_TRUE(log->contains("ERROR"));
  EXPECT_TRUE(log->contains("client.password"));
  EXPECT_TRUE(log->contains("введите логин и пароль заново")) << log->all();
  // Both test secrets contain the word "secret", so one search covers the token and the password.
  EXPECT_FALSE(log->contains("secret"));
  const std::string sealed = readFileText(path);

  // A write that would store the empty values read is refused, and the
  // sealed texts stay, whichever writer it is.
  auto refused = UpdateSettings(path, [](Settings& s) {
    s.queryTasksTimeout = 30;
    return Plix10::Services::Error();
  });
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(errorText(refused.error()).find("config.key"), std::string::npos) << errorText(refused.error());
  EXPECT_NE(SetSettings(path, *settings), nullptr);
  // One new value is not enough: the token is still empty here, while the file holds a sealed
  // token that the write would replace.
  auto halfNew = *settings;
  halfNew.client.password = "new-password";
  EXPECT_NE(SetSettings(path, halfNew), nullptr) << "the token would still be wiped";
  EXPECT_EQ(readFileText(path), sealed);

  // Logging in again brings both values and writes them under a new key.
  settings->client.token = "new-token";
  settings->client.password = "new-password";
  ASSERT_EQ(SetSettings(path, *settings), nullptr);
  EXPECT_EQ(GetSettings(path)->client.password, "new-password");
  EXPECT_EQ(GetSettings(path)->client.token, "new-token");
}

TEST_F(SettingsFile, AFileThatDoesNotDecodeIsRefusedAndLeftAsItWas) {
  // In turn: a list that is not closed, a port that is no number, a list at the top level, an
  // empty file, and plain text where the client's fields belong.
  const std::string broken[] = {"version: [1, 2\n", "agent:\n  rest_port: abc\n", "- a list\n", "", "client: text\n"};
  for (const auto& text : broken) {
    std::ofstream(path, std::ios::trunc) << text;
    auto settings = GetSettings(path);
    EXPECT_FALSE(settings.ok()) << text;
    EXPECT_EQ(readFileText(path), text);
    // The callback agrees to the write, so the refusal comes from the failed read. A broken file
    // is not treated like a missing one, which would be filled with the defaults.
    EXPECT_FALSE(UpdateSettings(path, [](Settings&) { return Plix10::Services::Error(); }).ok()) << text;
    EXPECT_EQ(readFileText(path), text);
  }
  std::ofstream(path, std::ios::trunc) << "   \n";
  EXPECT_EQ(errorText(GetSettings(path).error()), "ошибка чтения файла настроек");
}

TEST_F(SettingsFile, AWriteEndedHalfWayLeavesThePreviousFile) {
  ASSERT_EQ(SetSettings(path, signedIn()), nullptr);
  const auto before = readFileText(path);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The hook runs with half of the new text in the temporary file. _exit ends the child on the
    // spot, with no destructors or exit handlers to tidy up, much as a killed process would end.
    setSettingsHalfWrittenHook([] { ::_exit(7); });
    Settings changed = signedIn();
    changed.client.login = "someone-else";
    // Control comes back from here only if the hook did not end the process. The child then exits
    // with 0, and the parent's check for 7 fails.
    SetSettings(path, changed);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 7) << "the child ended inside the write";

  EXPECT_EQ(readFileText(path), before);
  auto settings = GetSettings(path);
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings->client.login, "cashier");
  EXPECT_EQ(settings->client.password, "password-secret-2");
}

TEST_F(SettingsFile, AnotherProcessHoldingTheLockKeepsTheWriterWaiting) {
  ASSERT_EQ(SetSettings(path, signedIn()), nullptr);
  const auto before = readFileText(path);
  // Over the first pipe the child reports that it has the lock; over the second it waits for leave
  // to end. The order of events thus rests on the pipes and not on sleeps.
  int locked[2], release[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(release), 0);
  const auto lockFile = configLockFolder() / "quen-agent-config";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child locks the file with flock directly, without the settings code, so the test also
    // ties down the lock file's name and the kind of lock.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    char byte = 1;
    (void)::write(locked[1], &byte, 1);
    (void)::read(release[0], &byte, 1);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(locked[0], &byte, 1), 1);

  std::mutex mutex;
  std::condition_variable changed;
  bool waiting = false;
  // Called when the writer finds the lock taken. The flag is set under the mutex and checked by
  // the wait's predicate, so a notification sent before the wait begins is not lost.
  setConfigLockContentionObserver([&] {
    std::lock_guard lock(mutex);
    waiting = true;
    changed.notify_all();
  });
  Settings next = signedIn();
  next.client.login = "after-the-child";
  // Starts as an error, so that a writer that did not run cannot pass for one that succeeded.
  Plix10::Services::Error result = Plix10::Services::newError("not run");
  std::thread writer([&] { result = SetSettings(path, next); });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return waiting; }));
  }
  EXPECT_EQ(readFileText(path), before) << "nothing is written while the other process holds the lock";
  // One byte ends the child's read. Its exit closes the descriptor, which releases the flock and
  // lets the writer go on.
  ASSERT_EQ(::write(release[1], &byte, 1), 1);
  // The writer thread sets the result without a lock, so it may be read only after the join.
  writer.join();
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(GetSettings(path)->client.login, "after-the-child");
  for (int fd : {locked[0], locked[1], release[0], release[1]}) ::close(fd);
}

TEST_F(SettingsFile, ReadModifyWriteLosesNoConcurrentChange) {
  // Creates the file with its defaults, so that the count below starts from 60.
  ASSERT_TRUE(GetSettings(path).ok());
  constexpr int kRounds = 25;
  auto bump = [&] {
    // Reading, adding and writing must happen under one lock. Otherwise both threads could read 60
    // and both store 61, and one change would be lost. With 25 rounds in each of two threads the
    // end value is 110.
    for (int i = 0; i < kRounds; ++i)
      ASSERT_TRUE(UpdateSettings(path, [](Settings& s) {
                    ++s.queryTasksTimeout;
                    return Plix10::Services::Error();
                  }).ok());
  };
  std::thread first(bump), second(bump);
  first.join();
  second.join();
  EXPECT_EQ(GetSettings(path)->queryTasksTimeout, 60 + 2 * kRounds);

  const auto before = readFileText(path);
  // The callback changes its settings before it refuses, which shows that the change is dropped
  // with the error and the file is left alone.
  auto refused = UpdateSettings(path, [](Settings& s) {
    s.client.login = "changed";
    return Plix10::Services::newError("refused");
  });
  EXPECT_EQ(errorText(refused.error()), "refused");
  EXPECT_EQ(readFileText(path), before);
}

TEST(SettingsBroadcast, AListenerWhoseQueueIsFullIsDroppedAndClosed) {
  SettingsBroadcast broadcast;
  auto slow = std::make_shared<SettingsQueue>(1);
  auto roomy = std::make_shared<SettingsQueue>(10);
  broadcast.subscribe(slow);
  broadcast.subscribe(roomy);
  // Version 1 fills the slow queue. Version 2 finds it full, so that listener is dropped and
  // closed, while the roomy one receives all three.
  for (int version : {1, 2, 3}) {
    Settings settings;
    settings.version = version;
    broadcast.publish(settings);
  }
  for (int version : {1, 2, 3}) EXPECT_EQ(roomy->take()->version, version);
  EXPECT_EQ(slow->take()->version, 1);
  // A closed queue still hands out what it held, here version 1, and then answers with nothing
  // instead of waiting.
  EXPECT_FALSE(slow->take().has_value());
  EXPECT_TRUE(slow->closed());
  EXPECT_FALSE(roomy->closed());

  broadcast.unsubscribe(roomy);
  EXPECT_TRUE(roomy->closed());
  auto late = std::make_shared<SettingsQueue>(1);
  broadcast.subscribe(late);
  broadcast.close();
  // Closing the broadcast ends the queues still subscribed, so this take returns although nothing
  // was published to it.
  EXPECT_FALSE(late->take().has_value());
}

TEST(SettingsBroadcast, AWaitingListenerEndsWithItsContext) {
  SettingsQueue queue(1);
  auto context = Plix10::Services::Context::withCancel({});
  std::thread canceller([&] { context.cancel(); });
  // The cancel may come before or during the wait, and both must end it with nothing. It ends this
  // one wait only: the queue itself stays open.
  EXPECT_FALSE(queue.take(context).has_value());
  EXPECT_FALSE(queue.closed());
  canceller.join();
}

}  // namespace
}  // namespace Trevo::Settings
