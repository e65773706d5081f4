/*
 * Keeps the agent's records in one LMDB file, with a named database per bucket. A value is
 * optionally encrypted, wrapped in a payload that carries its expiry, and stored; reading undoes
 * these steps in reverse. Operations go through read() or write(), which hold a shared gate, look
 * up the bucket's handle and run a body inside one transaction. A full map is doubled under the
 * exclusive gate and the write repeated. A background thread deletes expired records until Close()
 * stops it, closes the environment and gives up the file lock.
 */
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>

#include <lmdb.h>

#include "nox/noxa/crypto/aes.h"
#include "nox/noxa/storage/file_lock.h"
#include "nox/noxa/storage/storage.h"
#include "nox/noxa/storage/storage_errors.h"
#include "nox/noxa/storage/storage_payload.h"
#include "services/platform/base64.h"

namespace Nox::Storage {
namespace {

using Plix10::Services::Context;
using Plix10::Services::Error;
using Plix10::Services::errorAs;
using Plix10::Services::ErrorValue;
using Plix10::Services::newError;
using Plix10::Services::Result;
using Plix10::Services::wrapError;

// The seven buckets of the agent and room for what other versions add.
constexpr unsigned kMaxBuckets = 64;
// With MDB_NOTLS a reader slot belongs to a read transaction, not to a thread, so this bounds the
// read transactions open at one time.
constexpr unsigned kMaxReaders = 1024;

// Keeps the LMDB code next to its text, so that mapFull can recognise a full map in an error that
// has already left the transaction.
class LmdbError : public ErrorValue {
 public:
  explicit LmdbError(int code) : code_(code) {}
  std::string text() const override { return mdb_strerror(code_); }
  int code() const { return code_; }

 private:
  int code_;
};

// Code 0 becomes an empty Error, which tests false; the pattern "if (auto error = ...)" relies on
// this.
Error lmdbError(int code) { return code == 0 ? Error() : std::make_shared<LmdbError>(code); }

bool mapFull(const Error& error) {
  const auto found = errorAs<LmdbError>(error);
  return found && found->code() == MDB_MAP_FULL;
}

// Only a view: the bytes must outlive the LMDB call that uses it. The const_cast is there because
// mv_data is a plain void pointer.
MDB_val valueOf(std::string_view bytes) { return {bytes.size(), const_cast<char*>(bytes.data())}; }
// Copies the bytes, because memory handed out by LMDB is valid only until the transaction ends or
// writes again.
std::string textOf(const MDB_val& value) { return {static_cast<const char*>(value.mv_data), value.mv_size}; }

const Error& errKeyRequired() {
  static const Error error = newError("key required");
  return error;
}

const Error& errClosed() {
  static const Error error = newError("database not open");
  return error;
}

// A transaction that is aborted unless it was committed.
class Transaction {
 public:
  Transaction() = default;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (txn_) mdb_txn_abort(txn_);
  }
  Error begin(MDB_env* env, bool readOnly) {
    return lmdbError(mdb_txn_begin(env, nullptr, readOnly ? MDB_RDONLY : 0, &txn_));
  }
  Error commit() {
    // mdb_txn_commit frees the transaction even when it fails, so the pointer is cleared in both
    // cases; otherwise the destructor would abort freed memory.
    const int code = mdb_txn_commit(txn_);
    txn_ = nullptr;
    return lmdbError(code);
  }
  MDB_txn* get() const { return txn_; }

 private:
  MDB_txn* txn_ = nullptr;
};

class Cursor {
 public:
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  // A constructor cannot return the error, so the code is kept and reported by each().
  explicit Cursor(MDB_txn* txn, MDB_dbi dbi) { code_ = mdb_cursor_open(txn, dbi, &cursor_); }
  ~Cursor() {
    if (cursor_) mdb_cursor_close(cursor_);
  }
  // Visits every entry in key order while visit returns true.
  Error each(const std::function<bool(const MDB_val&, const MDB_val&)>& visit) {
    if (code_) return lmdbError(code_);
    MDB_val key, value;
    // MDB_NOTFOUND ends the loop both on an empty bucket and after the last entry, and neither is
    // an error.
    for (int code = mdb_cursor_get(cursor_, &key, &value, MDB_FIRST); code != MDB_NOTFOUND;
         code = mdb_cursor_get(cursor_, &key, &value, MDB_NEXT)) {
      if (code) return lmdbError(code);
      if (!visit(key, value)) break;
    }
    return {};
  }

 private:
  MDB_cursor* cursor_ = nullptr;
  int code_ = 0;
};

// On a failure the keys collected so far are returned and error is set. Values are not decoded, so
// expired records are listed until they are deleted.
std::vector<std::string> keysOf(MDB_txn* txn, MDB_dbi dbi, Error& error) {
  std::vector<std::string> keys;
  Cursor cursor(txn, dbi);
  error = cursor.each([&](const MDB_val& key, const MDB_val&) {
    keys.push_back(textOf(key));
    return true;
  });
  return keys;
}

// The view of one bucket that Update() hands to its callback. It works inside the caller's write
// transaction, so reads see earlier puts of the same callback, and nothing lasts unless Update()
// commits. The two functions bring in the storage's record format and clock.
class LmdbBucketTransaction : public BucketTransaction {
 public:
  LmdbBucketTransaction(MDB_txn* txn, MDB_dbi dbi, std::function<Result<std::string>(const std::string&)> openRecord,
                        std::function<std::string(std::string_view)> encodeValue)
      : txn_(txn), dbi_(dbi), openRecord_(std::move(openRecord)), encodeValue_(std::move(encodeValue)) {}
  std::vector<std::string> keys() override {
    Error error;
    return keysOf(txn_, dbi_, error);
  }
  Result<std::string> get(const std::string& key) override {
    auto name = valueOf(key);
    MDB_val value;
    const int code = mdb_get(txn_, dbi_, &name, &value);
    if (code == MDB_NOTFOUND) return wrapError(key, errKeyNotFound());
    if (code) return lmdbError(code);
    return openRecord_(textOf(value));
  }
  Error put(const std::string& key, std::string_view json) override;
  Error remove(const std::string& key) override {
    auto name = valueOf(key);
    const int code = mdb_del(txn_, dbi_, &name, nullptr);
    // Removing an absent key counts as success.
    return code == MDB_NOTFOUND ? Error() : lmdbError(code);
  }

 private:
  MDB_txn* txn_;
  MDB_dbi dbi_;
  std::function<Result<std::string>(const std::string&)> openRecord_;
  std::function<std::string(std::string_view)> encodeValue_;
};

Error LmdbBucketTransaction::put(const std::string& key, std::string_view json) {
  if (key.empty()) return errKeyRequired();
  auto name = valueOf(key);
  // The encoded record needs a name of its own: value only points into it and mdb_put copies the
  // bytes later.
  const auto record = encodeValue_(json);
  auto value = valueOf(record);
  return lmdbError(mdb_put(txn_, dbi_, &name, &value, 0));
}

// The storage and its three locks. gate_ is taken first and guards the life of env_ and of the
// bucket handles; dbiMutex_ comes inside it and guards the handle table; secretMutex_ is held just
// long enough to copy or replace the key. The watcher thread uses the same gate as the callers.
class BoltStorage : public IStorage {
 public:
  BoltStorage(std::unique_ptr<FileLock> lock, MDB_env* env, std::vector<std::string> watched, StorageOptions options)
      : lock_(std::move(lock)),
        env_(env),
        watched_(std::move(watched)),
        time_(std::move(options.time)),
        stop_(Context::withCancel(Context())) {
    // Started in the constructor's body, when every member that watch() touches is already
    // initialized.
    watcher_ = std::thread([this] { watch(); });
  }

  ~BoltStorage() override { Close(); }

  Error Close() override {
    // The watcher is stopped and joined before the gate is taken: it takes the gate itself, so
    // joining while holding it would deadlock.
    stop_.cancel();
    if (watcher_.joinable()) watcher_.join();
    std::unique_lock gate(gate_);
    // A second Close(), such as the destructor's after an explicit one, finds no environment and
    // does nothing.
    if (!env_) return {};
    mdb_env_close(env_);
    env_ = nullptr;
    // Released after the environment is closed, so whoever waits for the lock does not open the
    // file while this one still has it open.
    lock_.reset();
    return {};
  }

  Error Delete(const Key& key) override {
    return write(key.Bucket, false, [&](MDB_txn* txn, MDB_dbi dbi) {
      auto name = valueOf(key.Key);
      const int code = mdb_del(txn, dbi, &name, nullptr);
      // Deleting what is not there succeeds. LMDB answers an empty key with MDB_BAD_VALSIZE, which
      // is taken as absent too; for a key that is too long the same code remains an error.
      return code == MDB_NOTFOUND || (code == MDB_BAD_VALSIZE && key.Key.empty()) ? Error() : lmdbError(code);
    });
  }

  Error DeleteBucket(const std::string& bucket) override {
    // Exclusive, because mdb_drop with 1 also closes the handle, and no other transaction may be
    // using it then.
    std::unique_lock gate(gate_);
    if (!env_) return errClosed();
    std::lock_guard names(dbiMutex_);
    Transaction txn;
    if (auto error = txn.begin(env_, false)) return wrapError(bucket, error);
    MDB_dbi dbi;
    const int code = mdb_dbi_open(txn.get(), bucket.c_str(), 0, &dbi);
    if (code == MDB_NOTFOUND) return wrapError(bucket, errBucketNotFound());
    if (code) return wrapError(bucket, lmdbError(code));
    if (auto error = lmdbError(mdb_drop(txn.get(), dbi, 1))) return wrapError(bucket, error);
    if (auto error = txn.commit()) return wrapError(bucket, error);
    // LMDB may give the freed handle number to the next bucket opened; an entry left here would
    // lead this name to another bucket's data.
    dbis_.erase(bucket);
    return {};
  }

  Result<std::string> Get(const Key& key, bool decrypt) override {
    std::string stored;
    auto error = read(key.Bucket, [&](MDB_txn* txn, MDB_dbi dbi) {
      auto name = valueOf(key.Key);
      MDB_val value;
      // LMDB rejects an empty key as a bad size, so it is answered as not found without asking.
      const int code = key.Key.empty() ? MDB_NOTFOUND : mdb_get(txn, dbi, &name, &value);
      if (code == MDB_NOTFOUND) return wrapError(key.Key, errKeyNotFound());
      if (code) return lmdbError(code);
      stored = textOf(value);
      return Error();
    });
    if (error) return error;
    // Decoding works on the copy, after the read transaction has ended. Expiry is reported as an
    // error here, so a successful result always holds a value.
    auto opened = openRecord(stored, decrypt ? Decrypt::Required : Decrypt::No, true);
    if (!opened) return opened.error();
    return std::move(**opened);
  }

  // Expired records are skipped. The first record that cannot be decoded ends the walk, and the
  // caller gets its error together with the entries collected before it.
  BucketEntries GetAllFromBucket(const std::string& bucket) override {
    BucketEntries entries;
    const bool keySet = secretKey().size() == 32;
    auto error = read(bucket, [&](MDB_txn* txn, MDB_dbi dbi) {
      Error walk;
      Cursor cursor(txn, dbi);
      auto cursorError = cursor.each([&](const MDB_val& key, const MDB_val& value) {
        // A bucket may mix encrypted and plain records, so with a key set each one is tried and a
        // value that does not decrypt is returned as stored.
        auto opened = openRecord(textOf(value), keySet ? Decrypt::IfItOpens : Decrypt::No, false);
        if (!opened) {
          walk = opened.error();
          return false;
        }
        if (opened->has_value()) entries.values.emplace(textOf(key), std::move(**opened));
        return true;
      });
      return walk ? walk : cursorError;
    });
    if (errorAs<MissingBucket>(error)) error = newError("bucket not found: " + bucket);
    entries.error = error;
    return entries;
  }

  Result<std::vector<std::string>> GetKeys(const std::string& bucket) override {
    std::vector<std::string> keys;
    auto error = read(bucket, [&](MDB_txn* txn, MDB_dbi dbi) {
      Error walk;
      keys = keysOf(txn, dbi, walk);
      return walk;
    });
    if (error) return error;
    return keys;
  }

  Error Put(const Key& key, std::string_view json, std::chrono::nanoseconds timeToLive, bool encrypt) override {
    // LMDB refuses an empty key as well; the check gives the error a
    // caller can read.
    if (key.Key.empty()) return errKeyRequired();
    std::string bytes(json);
    if (encrypt) {
      const auto secret = secretKey();
      // The key is empty until SetSecretKey is called, so an encrypted Put before that fails here
      // with nothing written.
      if (secret.size() != 32) return errInvalidKeyLength();
      auto sealed = Crypto::EncryptAES(secret, json);
      if (!sealed) return sealed.error();
      bytes = std::move(*sealed);
    }
    // Built once, before write(), so a repeat after the map has grown stores the same bytes and
    // the same expiry.
    const auto record = encodePayload(makePayload(bytes, time_->now(), timeToLive));
    return write(key.Bucket, true, [&](MDB_txn* txn, MDB_dbi dbi) {
      auto name = valueOf(key.Key);
      auto value = valueOf(record);
      return lmdbError(mdb_put(txn, dbi, &name, &value, 0));
    });
  }

  void SetSecretKey(std::string_view text) override {
    // Only the key is replaced; records already stored are not encrypted anew.
    std::lock_guard lock(secretMutex_);
    secretKey_ = Crypto::DeriveKey(text);
  }

  // The callback may run more than once: when the map is full the transaction is aborted, the map
  // grown and change called again. It should therefore have no effects outside the transaction and
  // must pass on the error of a failed put. An error undoes its writes, though a bucket created
  // for it stays, since that was committed earlier. It must reach this storage only through the
  // object it is given, because the write transaction is open.
  Error Update(const std::string& bucket, const std::function<Error(BucketTransaction&)>& change) override {
    return write(bucket, true, [&](MDB_txn* txn, MDB_dbi dbi) {
      LmdbBucketTransaction transaction(
          txn, dbi,
          [this](const std::string& stored) -> Result<std::string> {
            // Nothing is decrypted here: an encrypted record comes back as its encrypted bytes.
            auto opened = openRecord(stored, Decrypt::No, true);
            if (!opened) return opened.error();
            return std::move(**opened);
          },
          [this](std::string_view json) {
            return encodePayload(makePayload(json, time_->now(), std::chrono::nanoseconds::zero()));
          });
      return change(transaction);
    });
  }

 private:
  // The error that read() gives for a bucket that does not exist; each
  // operation turns it into its own form.
  class MissingBucket : public ErrorValue {
   public:
    explicit MissingBucket(std::string bucket) : bucket_(std::move(bucket)) {}
    std::string text() const override { return bucket_ + ": bucket not found"; }
    std::shared_ptr<const ErrorValue> unwrap() const override { return errBucketNotFound(); }

   private:
    std::string bucket_;
  };

  // No returns the decoded bytes as they are. Required fails without a 32-byte key or when
  // decryption fails. IfItOpens falls back to the undecrypted bytes.
  enum class Decrypt { No, Required, IfItOpens };

  std::string secretKey() const {
    std::lock_guard lock(secretMutex_);
    return secretKey_;
  }

  // The plain JSON of a stored record; none when it expired and expiry
  // is to be skipped rather than reported.
  Result<std::optional<std::string>> openRecord(const std::string& stored, Decrypt decrypt, bool reportExpiry) const {
    auto payload = decodePayload(stored);
    if (!payload) return payload.error();
    // Checked before decoding and decrypting, so an expired record is reported as expired even if
    // its data or the key is unusable.
    if (payload->expiredAt(unixSeconds(time_->now()))) {
      if (reportExpiry) return errValueExpired();
      return std::optional<std::string>();
    }
    auto bytes = Plix10::Services::base64Decode(payload->Data);
    if (!bytes)
      return reportExpiry ? wrapError(errorText(bytes.error()), errBase64DecodeFailed())
                          : wrapError("base64 decode", bytes.error());
    if (decrypt == Decrypt::No) return std::optional<std::string>(std::move(*bytes));
    const auto secret = secretKey();
    if (decrypt == Decrypt::Required && secret.size() != 32) return errInvalidKeyLength();
    auto opened = Crypto::DecryptAES(secret, *bytes);
    if (opened) return std::optional<std::string>(std::move(*opened));
    if (decrypt == Decrypt::Required) return opened.error();
    return std::optional<std::string>(std::move(*bytes));
  }

  // Under the shared gate: the bucket's handle, made when create is set.
  Result<std::optional<MDB_dbi>> bucketHandle(const std::string& bucket, bool create) {
    // Held until the handle is in the table: LMDB does not allow mdb_dbi_open from several
    // transactions of one process at once.
    std::lock_guard names(dbiMutex_);
    if (const auto found = dbis_.find(bucket); found != dbis_.end()) return std::optional<MDB_dbi>(found->second);
    // A handle becomes shared only when the transaction that opened it
    // commits, so it is opened in a transaction of its own.
    Transaction txn;
    // A plain lookup uses a read-only transaction and so does not wait for a running writer.
    if (auto error = txn.begin(env_, !create)) return error;
    MDB_dbi dbi;
    const int code = mdb_dbi_open(txn.get(), bucket.c_str(), create ? MDB_CREATE : 0, &dbi);
    // Absence is not remembered, so a bucket created later is found by the next call.
    if (code == MDB_NOTFOUND) return std::optional<MDB_dbi>();
    if (code) return lmdbError(code);
    if (auto error = txn.commit()) return error;
    dbis_.emplace(bucket, dbi);
    return std::optional<MDB_dbi>(dbi);
  }

  // The body must copy what it keeps, since its values point into the map and the transaction ends
  // on return. The abort done by the destructor is the normal end of a read.
  Error read(const std::string& bucket, const std::function<Error(MDB_txn*, MDB_dbi)>& body) {
    std::shared_lock gate(gate_);
    if (!env_) return errClosed();
    auto dbi = bucketHandle(bucket, false);
    if (!dbi) return dbi.error();
    if (!dbi->has_value()) return std::make_shared<MissingBucket>(bucket);
    Transaction txn;
    if (auto error = txn.begin(env_, true)) return error;
    return body(txn.get(), **dbi);
  }

  Error write(const std::string& bucket, bool create, const std::function<Error(MDB_txn*, MDB_dbi)>& body) {
    for (;;) {
      // writeOnce has released its shared gate when it returns. growMap needs the gate exclusively
      // and would wait forever if this thread still held it.
      auto error = writeOnce(bucket, create, body);
      if (!mapFull(error)) return error;
      if (auto grown = growMap()) return grown;
    }
  }

  Error writeOnce(const std::string& bucket, bool create, const std::function<Error(MDB_txn*, MDB_dbi)>& body) {
    std::shared_lock gate(gate_);
    if (!env_) return errClosed();
    auto dbi = bucketHandle(bucket, create);
    if (!dbi) return dbi.error();
    if (!dbi->has_value()) return wrapError(bucket, errBucketNotFound());
    Transaction txn;
    if (auto error = txn.begin(env_, false)) return error;
    // Returning here leaves the transaction uncommitted, so its destructor undoes everything the
    // body wrote.
    if (auto error = body(txn.get(), **dbi)) return error;
    return txn.commit();
  }

  // LMDB changes the map's size only while no transaction of this
  // process runs, hence the exclusive gate.
  Error growMap() {
    std::unique_lock gate(gate_);
    if (!env_) return errClosed();
    MDB_envinfo info;
    mdb_env_info(env_, &info);
    // Doubling keeps the repeats few: a write needing 5 MiB in a 1 MiB map grows it to 2, 4 and
    // then 8.
    return lmdbError(mdb_env_set_mapsize(env_, info.me_mapsize * 2));
  }

  void watch() {
    Plix10::Services::Ticker ticker(time_, kExpiryWatchPeriod);
    while (ticker.next(stop_)) removeExpired();
  }

  void removeExpired() {
    // Read and delete under one hold of the gate, so that the handles
    // found by the reading stay valid for the deleting.
    std::shared_lock gate(gate_);
    if (!env_) return;
    std::map<MDB_dbi, std::vector<std::string>> expired;
    // Taken once, so all buckets are judged against the same moment.
    const auto now = unixSeconds(time_->now());
    std::vector<std::string> buckets = watched_;
    // An empty watch list means every bucket in the file.
    if (buckets.empty()) buckets = bucketNames();
    for (const auto& bucket : buckets) {
      auto dbi = bucketHandle(bucket, false);
      // A watched bucket that does not exist yet is passed over and looked up again at the next
      // tick.
      if (!dbi || !dbi->has_value()) continue;
      Transaction txn;
      if (txn.begin(env_, true)) return;
      Cursor cursor(txn.get(), **dbi);
      (void)cursor.each([&](const MDB_val& key, const MDB_val& value) {
        // Values that are not records of ours are left alone.
        auto payload = decodePayload(textOf(value));
        // The keys are copied because the deletion happens after this read transaction has ended.
        if (payload && payload->expiredAt(now)) expired[**dbi].push_back(textOf(key));
        return true;
      });
    }
    if (expired.empty()) return;
    // One transaction for every bucket: the first failing delete
    // leaves everything as it was.
    Transaction txn;
    // The write transaction starts only when something has expired, so an idle tick does not hold
    // up writers.
    if (txn.begin(env_, false)) return;
    for (const auto& [dbi, keys] : expired) {
      for (const auto& key : keys) {
        auto name = valueOf(key);
        const int code = mdb_del(txn.get(), dbi, &name, nullptr);
        // A key that another writer has removed since the reading is not a failure.
        if (code && code != MDB_NOTFOUND) return;
      }
    }
    (void)txn.commit();
  }

  std::vector<std::string> bucketNames() {
    std::vector<std::string> names;
    Transaction txn;
    MDB_dbi main;
    // Opening without a name gives LMDB's main database, whose keys are the names of the buckets.
    // If it cannot be opened the list is empty and this tick deletes nothing.
    if (txn.begin(env_, true) || mdb_dbi_open(txn.get(), nullptr, 0, &main)) return names;
    Error error;
    names = keysOf(txn.get(), main, error);
    return names;
  }

  std::unique_ptr<FileLock> lock_;
  // Null once closed; checked under gate_ before each use.
  MDB_env* env_;
  const std::vector<std::string> watched_;
  const std::shared_ptr<Plix10::Services::TimeSource> time_;
  // Shared by every transaction, exclusive while the map grows or a
  // bucket's handle goes away.
  std::shared_mutex gate_;
  std::mutex dbiMutex_;
  // Handles already committed, by bucket name. They stay valid for the environment's lifetime
  // unless DeleteBucket drops them.
  std::map<std::string, MDB_dbi> dbis_;
  mutable std::mutex secretMutex_;
  std::string secretKey_;
  Context stop_;
  std::thread watcher_;
};

}  // namespace

Result<std::shared_ptr<IStorage>> NewBoltStorage(const std::string& path, std::vector<std::string> watchedBuckets,
                                                 StorageOptions options) {
  // The file lock comes first, so LMDB does not touch the file before this process holds it.
  auto lock = FileLock::acquire(path, options.lockWait);
  if (!lock) return lock.error();
  MDB_env* env = nullptr;
  if (auto error = lmdbError(mdb_env_create(&env))) return error;
  // Closes the environment on each early return. It is declared after lock and therefore runs
  // before the lock is destroyed.
  struct EnvCloser {
    MDB_env*& env;
    ~EnvCloser() {
      if (env) mdb_env_close(env);
    }
  } closer{env};
  // LMDB accepts the limits on databases and readers only before mdb_env_open.
  if (auto error = lmdbError(mdb_env_set_maxdbs(env, kMaxBuckets))) return error;
  if (auto error = lmdbError(mdb_env_set_mapsize(env, options.initialMapSize))) return error;
  // Every bus delivery may read at once, each on a thread of its own.
  if (auto error = lmdbError(mdb_env_set_maxreaders(env, kMaxReaders))) return error;
  // Read transactions are not tied to threads: the bus runs every
  // delivery on a thread of its own.
  if (auto error = lmdbError(mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_NOTLS, 0600)))
    return wrapError("open " + path, error);
  // The files keep the owner-only mode whatever the process's umask says.
  ::chmod(path.c_str(), 0600);
  ::chmod((path + "-lock").c_str(), 0600);
  auto storage = std::make_shared<BoltStorage>(std::move(*lock), env, std::move(watchedBuckets), std::move(options));
  // The storage owns the environment now. closer refers to this variable, so clearing it prevents
  // a second close.
  env = nullptr;
  return std::shared_ptr<IStorage>(std::move(storage));
}

}  // namespace Nox::Storage
