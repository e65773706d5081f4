/*
 * Checks the storage through its interface and also from outside, reading and writing the file
 * with LMDB and OpenSSL directly, so that the format on disk is tested and not just what the
 * storage makes of it. The expiry tests run on a manual clock that starts at kStart and moves when
 * the test advances it. The direct LMDB helpers run while the storage is closed, because one
 * process must not have the same LMDB file open twice.
 */
#include "nox/noxa/storage/storage.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>
#include <lmdb.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "nox/noxa/storage/storage_errors.h"
#include "services/platform/json_reader.h"
#include "services/testkit/test_folder.h"

namespace Nox::Storage {
namespace {

using namespace std::chrono_literals;
using Plix10::Services::errorIs;
using Plix10::Services::errorText;
using Plix10::Services::FakeTime;

// The times expected on disk are counted from this second: 1800 seconds to live ends at
// 1798763400.
const auto kStart = FakeTime::TimePoint(std::chrono::seconds(1798761600));

// Gives a test its own fresh folder and an open storage in it. The clock has a member initializer,
// so it exists before the constructor's body calls open, and it outlives a reopen: time goes on
// from where the test left it.
struct Fixture {
  explicit Fixture(const std::string& name, std::vector<std::string> watched = {"sessions", "tasks"})
      : folder(Plix10::Services::Testing::freshTestFolder(name)), path((folder / "storage.db").string()) {
    open(std::move(watched));
  }
  void open(std::vector<std::string> watched = {"sessions", "tasks"}) {
    auto opened = NewBoltStorage(path, std::move(watched), {time});
    EXPECT_TRUE(opened.ok()) << errorText(opened.error());
    if (opened) storage = *opened;
  }
  // The old storage is closed and dropped first, since a second open would find the file still
  // held. The new one watches the default buckets, whatever list the constructor was given.
  void reopen() {
    storage->Close();
    storage.reset();
    open();
  }
  std::filesystem::path folder;
  std::string path;
  // Manual, so that the watcher waits for the test to move the clock.
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>(kStart, true);
  std::shared_ptr<IStorage> storage;
};

// The file read without the storage code: LMDB's own API.
std::string rawValue(const std::string& path, const std::string& bucket, const std::string& key) {
  MDB_env* env = nullptr;
  mdb_env_create(&env);
  // Named databases need this limit, and LMDB takes it only before the environment is opened.
  mdb_env_set_maxdbs(env, 64);
  std::string out;
  if (mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_RDONLY, 0600) == 0) {
    MDB_txn* txn = nullptr;
    MDB_dbi dbi;
    mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
    MDB_val name{key.size(), const_cast<char*>(key.data())}, value;
    // The value points into LMDB's map and is valid only until the transaction ends, so it is
    // copied out before the abort. A missing file, bucket or key gives an empty text.
    if (mdb_dbi_open(txn, bucket.c_str(), 0, &dbi) == 0 && mdb_get(txn, dbi, &name, &value) == 0)
      out.assign(static_cast<const char*>(value.mv_data), value.mv_size);
    mdb_txn_abort(txn);
  }
  mdb_env_close(env);
  return out;
}

// Puts any text under a key, record or not, making the file and the bucket when needed. The ASSERT
// macros return from this function alone, so the calling test goes on after a failure here.
void rawPut(const std::string& path, const std::string& bucket, const std::string& key, const std::string& text) {
  MDB_env* env = nullptr;
  mdb_env_create(&env);
  mdb_env_set_maxdbs(env, 64);
  ASSERT_EQ(mdb_env_open(env, path.c_str(), MDB_NOSUBDIR, 0600), 0);
  MDB_txn* txn = nullptr;
  MDB_dbi dbi;
  mdb_txn_begin(env, nullptr, 0, &txn);
  mdb_dbi_open(txn, bucket.c_str(), MDB_CREATE, &dbi);
  // MDB_val has no const pointer; a plain put only reads through it.
  MDB_val name{key.size(), const_cast<char*>(key.data())}, value{text.size(), const_cast<char*>(text.data())};
  mdb_put(txn, dbi, &name, &value, 0);
  ASSERT_EQ(mdb_txn_commit(txn), 0);
  mdb_env_close(env);
}

std::string opensslBase64Decode(const std::string& text) {
  std::string out(text.size(), '\0');
  const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                   reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  // EVP_DecodeBlock counts the padding as decoded bytes, so one byte is taken off for each '=' at
  // the end: 28 characters ending in "==" decode to 21, of which 19 are real. The text must have
  // at least two characters.
  out.resize(size - std::count(text.end() - 2, text.end(), '='));
  return out;
}

// AES-256-GCM opened with OpenSSL directly: nonce 12, tag 16 at the end.
std::string opensslOpen(const std::string& keyText, const std::string& sealed) {
  unsigned char key[32];
  SHA256(reinterpret_cast<const unsigned char*>(keyText.data()), keyText.size(), key);
  const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
  // What is left after the nonce and the tag: 33 sealed bytes hold 5 bytes of text.
  const int cipherSize = static_cast<int>(sealed.size()) - 28;
  std::string plain(cipherSize, '\0');
  unsigned char tag[16];
  std::memcpy(tag, in + 12 + cipherSize, 16);
  auto* context = EVP_CIPHER_CTX_new();
  int written = 0, last = 0;
  EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  // The nonce length has to be set after the cipher is chosen and before the nonce itself is
  // given, hence the two separate init calls.
  EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
  EVP_DecryptInit_ex(context, nullptr, nullptr, key, in);
  EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &written, in + 12, cipherSize);
  // The tag must be in place before the final call, which is where it is compared. Until then the
  // bytes in plain are unverified, so they are returned only if that call succeeds.
  EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag);
  const bool ok = EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(plain.data()) + written, &last) == 1;
  EVP_CIPHER_CTX_free(context);
  return ok ? plain : "<authentication failed>";
}

TEST(Storage, TheEntryRecordOnDiskIsReadableWithoutTheStorage) {
  Fixture f("storage-record");
  f.storage->SetSecretKey("tilvarop");
  ASSERT_FALSE(f.storage->Put({"common", "token"}, "\"abc\"", 0s, true));
  ASSERT_FALSE(f.storage->Put({"sessions", "s1"}, "{\"session_id\":\"s1\"}", 1800s, false));
  // Closing first lets rawValue open the same file in this process.
  f.storage->Close();

  auto sealed = Plix10::Services::parseJsonStrict(rawValue(f.path, "common", "token"));
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ((*sealed)["created_at"].asInt64(), 1798761600);
  EXPECT_EQ((*sealed)["expires_at"].asInt64(), 0);
  const auto bytes = opensslBase64Decode((*sealed)["data"].asString());
  // Nonce, the five bytes of "abc" with its quotes, and tag.
  ASSERT_EQ(bytes.size(), 12u + 5u + 16u);
  EXPECT_EQ(opensslOpen("tilvarop", bytes), "\"abc\"");

  // A time to live puts both times at its end.
  EXPECT_EQ(rawValue(f.path, "sessions", "s1"),
            "{\"created_at\":1798763400,\"expires_at\":1798763400,\"data\":\"eyJzZXNzaW9uX2lkIjoiczEifQ==\"}");

  struct stat data {
  }, lock{};
  ASSERT_EQ(::stat(f.path.c_str(), &data), 0);
  // With MDB_NOSUBDIR, LMDB names its lock file after the data file with "-lock" added.
  ASSERT_EQ(::stat((f.path + "-lock").c_str(), &lock), 0);
  EXPECT_EQ(data.st_mode & 0777, 0600u);
  EXPECT_EQ(lock.st_mode & 0777, 0600u);
}

TEST(Storage, AnEntryLivesThroughTheSecondOfItsExpiry) {
  // The watcher looks at another bucket: moving the clock past an expiry
  // wakes it, and here it must not race the listing below.
  Fixture f("storage-expiry", {"sessions"});
  ASSERT_FALSE(f.storage->Put({"tasks", "t"}, "1", 1800s, false));
  ASSERT_FALSE(f.storage->Put({"tasks", "forever"}, "2", -5s, false));
  // The clock now stands at 1798763400.999, which rounds down to the second of ExpiresAt, so the
  // entry is still live. One more millisecond makes it 1798763401 and the entry is expired.
  f.time->advance(1800s + 999ms);
  EXPECT_EQ(*f.storage->Get({"tasks", "t"}, false), "1");
  f.time->advance(1ms);
  EXPECT_TRUE(errorIs(f.storage->Get({"tasks", "t"}, false).error(), errValueExpired()));
  f.time->advance(1000h);
  EXPECT_EQ(*f.storage->Get({"tasks", "forever"}, false), "2");
  // Expired entries are still listed as keys until the watcher removes them.
  EXPECT_EQ(*f.storage->GetKeys("tasks"), (std::vector<std::string>{"forever", "t"}));
}

TEST(Storage, ErrorsNameTheBucketOrKeyAndKeepTheirIdentity) {
  Fixture f("storage-errors");
  // A record whose data is not base64, as another program might leave it.
  f.storage->Close();
  // The '*' is the third character, hence byte 2 in the expected messages.
  rawPut(f.path, "garbled", "g", R"({"created_at":0,"expires_at":0,"data":"ab*d"})");
  f.open();
  auto garbled = f.storage->Get({"garbled", "g"}, false);
  EXPECT_EQ(errorText(garbled.error()), "illegal base64 data at input byte 2: base64 decode failed");
  EXPECT_TRUE(errorIs(garbled.error(), errBase64DecodeFailed()));
  // The two readers wrap the same failure differently: Get adds the fixed error behind the
  // decoder's message, while here a prefix goes in front. The texts are compared whole, so a
  // change of wording in either shows up.
  EXPECT_EQ(errorText(f.storage->GetAllFromBucket("garbled").error),
            "base64 decode: illegal base64 data at input byte 2");

  ASSERT_FALSE(f.storage->Put({"apps", "a"}, "{\"app_name\":\"plain app\"}", 0s, false));

  auto missingBucket = f.storage->Get({"never", "x"}, false);
  EXPECT_EQ(errorText(missingBucket.error()), "never: bucket not found");
  EXPECT_TRUE(errorIs(missingBucket.error(), errBucketNotFound()));
  auto missingKey = f.storage->Get({"apps", "x"}, false);
  EXPECT_EQ(errorText(missingKey.error()), "x: key not found");
  EXPECT_TRUE(errorIs(missingKey.error(), errKeyNotFound()));
  EXPECT_TRUE(errorIs(f.storage->GetKeys("never").error(), errBucketNotFound()));
  EXPECT_TRUE(errorIs(f.storage->Delete({"never", "x"}), errBucketNotFound()));
  // Here the bucket's name comes after the text, unlike the errors of Get and DeleteBucket.
  EXPECT_EQ(errorText(f.storage->GetAllFromBucket("never").error), "bucket not found: never");
  EXPECT_EQ(errorText(f.storage->DeleteBucket("never")), "never: bucket not found");
  // Deleting a missing key succeeds as long as its bucket exists.
  EXPECT_FALSE(f.storage->Delete({"apps", "x"}));

  // Without a secret key nothing sealed is written or read.
  EXPECT_TRUE(errorIs(f.storage->Put({"common", "k"}, "1", 0s, true), errInvalidKeyLength()));
  EXPECT_TRUE(errorIs(f.storage->Get({"apps", "a"}, true).error(), errInvalidKeyLength()));
  f.storage->SetSecretKey("k");
  // The entry was written unsealed. Its 24 bytes could not even hold a nonce and a tag, and the
  // answer is still the authentication error.
  EXPECT_EQ(errorText(f.storage->Get({"apps", "a"}, true).error()), "cipher: message authentication failed");

  // An empty key can never be stored.
  EXPECT_EQ(errorText(f.storage->Put({"apps", ""}, "1", 0s, false)), "key required");
  // The refused writes left no entry behind in the bucket.
  EXPECT_EQ(*f.storage->GetKeys("apps"), std::vector<std::string>{"a"});

  EXPECT_FALSE(f.storage->DeleteBucket("apps"));
  EXPECT_TRUE(errorIs(f.storage->Get({"apps", "a"}, false).error(), errBucketNotFound()));
}

TEST(Storage, AllEntriesOfABucketComePlainWhetherSealedOrNot) {
  Fixture f("storage-all");
  f.storage->SetSecretKey("tilvarop");
  ASSERT_FALSE(f.storage->Put({"mixed", "plain"}, "{\"a\":1}", 0s, false));
  ASSERT_FALSE(f.storage->Put({"mixed", "sealed"}, "\"s\"", 0s, true));
  ASSERT_FALSE(f.storage->Put({"mixed", "old"}, "3", 10s, false));
  // Eleven seconds and not ten, because an entry is still live during the second in which it
  // expires.
  f.time->advance(11s);
  const auto all = f.storage->GetAllFromBucket("mixed");
  EXPECT_FALSE(all.error);
  EXPECT_EQ(all.values, (std::map<std::string, std::string>{{"plain", "{\"a\":1}"}, {"sealed", "\"s\""}}));
}

// The watcher removes expired entries of the watched buckets, of every
// bucket when none is named, and leaves what is not a record of its own.
TEST(Storage, TheWatcherRemovesExpiredEntriesOfTheWatchedBucketsOnly) {
  struct Case {
    std::vector<std::string> watched;
    std::vector<std::string> commonLeft;
  };
  // With only "sessions" watched, the expired entry in "common" stays; with an empty list that
  // bucket is cleaned too.
  const std::vector<Case> cases = {
      {{"sessions"}, {"old"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    // The size of the list, 1 or 0, keeps the two cases in separate folders.
    const std::string name = "storage-watcher-" + std::to_string(c.watched.size());
    const auto path = (Plix10::Services::Testing::freshTestFolder(name) / "storage.db").string();
    // Written before the storage opens the file. It is not JSON, so it has no expiry to read, and
    // the watcher has to pass over it without stopping.
    rawPut(path, "sessions", "foreign", "not a record");

    auto time = std::make_shared<FakeTime>(kStart, true);
    auto opened = NewBoltStorage(path, c.watched, {time});
    ASSERT_TRUE(opened.ok());
    auto storage = *opened;
    ASSERT_FALSE(storage->Put({"sessions", "old"}, "1", 20min, false));
    ASSERT_FALSE(storage->Put({"sessions", "live"}, "2", 2h, false));
    ASSERT_FALSE(storage->Put({"common", "old"}, "3", 20min, false));
    // The watcher runs on its own thread. If the clock moved before it had gone to sleep, its
    // period would be counted from the later time and this advance would not wake it.
    ASSERT_TRUE(time->waitForSleepers(1));

    // This is exactly kExpiryWatchPeriod: the entries with 20 minutes have expired by then, the
    // one with 2 hours has not.
    time->advance(30min);
    // One clean-up removes what it found in every bucket at once.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The clean-up happens on the watcher's thread, so the test polls in real time until
    // "sessions" drops from three keys to two. The deadline turns a watcher that never acts into a
    // failed check below instead of a hang.
    while (storage->GetKeys("sessions")->size() != 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    EXPECT_EQ(*storage->GetKeys("sessions"), (std::vector<std::string>{"foreign", "live"})) << name;
    EXPECT_EQ(*storage->GetKeys("common"), c.commonLeft) << name;
    // An expired entry that stays reads as expired.
    if (!c.commonLeft.empty()) {
      EXPECT_TRUE(errorIs(storage->Get({"common", "old"}, false).error(), errValueExpired())) << name;
    }
    // Close ends the watcher while it waits for its next tick.
    EXPECT_FALSE(storage->Close());
  }
}

// The child takes the storage and reports it over one pipe, then holds it until the parent writes
// to the other. This fixes the order without any sleeping: the parent's first attempt runs while
// the lock is surely held, the second after it is surely free.
TEST(Storage, ASecondProcessWaitsForTheLockAndThenFails) {
  auto folder = Plix10::Services::Testing::freshTestFolder("storage-lock");
  const auto path = (folder / "storage.db").string();
  int toParent[2], toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Opened after the fork, so the lock belongs to the child alone.
    auto held = NewBoltStorage(path, {});
    const char ready = held ? 'y' : 'n';
    (void)!::write(toParent[1], &ready, 1);
    char go;
    (void)!::read(toChild[0], &go, 1);
    if (held) (*held)->Close();
    ::_exit(0);
  }
  char ready = 0;
  // Blocks until the child has tried to open the storage; 'n' would mean that it failed and the
  // rest of the test proves nothing.
  ASSERT_EQ(::read(toParent[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'y');

  auto refused = NewBoltStorage(path, {}, {.lockWait = 200ms});
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(errorText(refused.error()), "timeout");

  const char go = 'g';
  ASSERT_EQ(::write(toChild[1], &go, 1), 1);
  int status = 0;
  // Once the child has ended, its descriptors are closed and the lock is gone, so the next open
  // need not wait for it.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  auto opened = NewBoltStorage(path, {});
  EXPECT_TRUE(opened.ok());
  for (int descriptor : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(descriptor);
}

TEST(Storage, TheMapGrowsWhenAWriteFindsItFullAndEverythingSurvivesAReopen) {
  auto folder = Plix10::Services::Testing::freshTestFolder("storage-grow");
  const auto path = (folder / "storage.db").string();
  auto time = std::make_shared<FakeTime>(kStart, true);
  // The map starts at 64 KiB. Each value of 4002 bytes becomes 5336 in base64, so 200 of them need
  // over 1 MiB and the map has to double several times.
  auto opened = NewBoltStorage(path, {}, {time, 1000ms, 64 * 1024});
  ASSERT_TRUE(opened.ok());
  const std::string value = "\"" + std::string(4000, 'v') + "\"";
  for (int i = 0; i < 200; ++i) ASSERT_FALSE((*opened)->Put({"big", std::to_string(i)}, value, 0s, false)) << i;
  (*opened)->Close();

  auto again = NewBoltStorage(path, {}, {time});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ((*again)->GetKeys("big")->size(), 200u);
  EXPECT_EQ(*(*again)->Get({"big", "199"}, false), value);
}

TEST(Storage, AnUpdateLandsWholeOrNotAtAll) {
  Fixture f("storage-update");
  // The put itself succeeds; it is the error returned by the callback that undoes it.
  auto error = f.storage->Update("queue", [](BucketTransaction& txn) {
    EXPECT_FALSE(txn.put("1", "\"a\""));
    return Plix10::Services::newError("changed my mind");
  });
  EXPECT_EQ(errorText(error), "changed my mind");
  EXPECT_TRUE(f.storage->GetKeys("queue")->empty());

  EXPECT_FALSE(f.storage->Update("queue", [](BucketTransaction& txn) {
    EXPECT_FALSE(txn.put("1", "\"a\""));
    EXPECT_FALSE(txn.put("2", "\"b\""));
    // Reads inside the transaction already see its own uncommitted writes.
    EXPECT_EQ(*txn.get("1"), "\"a\"");
    EXPECT_EQ(txn.keys(), (std::vector<std::string>{"1", "2"}));
    return txn.remove("1");
  }));
  EXPECT_EQ(*f.storage->GetKeys("queue"), std::vector<std::string>{"2"});
  // Reading again from a newly opened file shows that the commit reached it.
  f.reopen();
  EXPECT_EQ(*f.storage->Get({"queue", "2"}, false), "\"b\"");
}

}  // namespace
}  // namespace Nox::Storage
