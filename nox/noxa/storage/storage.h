// The agent's key-value storage: named buckets of entries in one file, each
// entry with an optional expiry and an optionally sealed value. Only the
// agent's core touches it; the other components reach it through the bus.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/platform/error.h"
#include "services/platform/time_source.h"

namespace Nox::Storage {

struct Key {
  std::string Bucket;
  std::string Key;
};

// What GetAllFromBucket gathered: the plain value bytes by key, and the
// error that stopped the walk (the entries before it stay).
struct BucketEntries {
  std::map<std::string, std::string> values;
  Plix10::Services::Error error;
};

// One bucket inside one write transaction: every change made through it
// lands together or not at all. Values are plain JSON texts without expiry.
class BucketTransaction {
 public:
  virtual ~BucketTransaction() = default;
  // Every key in byte order, expired entries included.
  virtual std::vector<std::string> keys() = 0;
  // The value's JSON, as Get without decryption reads it.
  virtual Plix10::Services::Result<std::string> get(const std::string& key) = 0;
  virtual Plix10::Services::Error put(const std::string& key, std::string_view json) = 0;
  virtual Plix10::Services::Error remove(const std::string& key) = 0;
};

class IStorage {
 public:
  virtual ~IStorage() = default;

  // Ends the expiry watcher and closes the file.
  virtual Plix10::Services::Error Close() = 0;
  // A missing key is no error; a missing bucket is.
  virtual Plix10::Services::Error Delete(const Key& key) = 0;
  virtual Plix10::Services::Error DeleteBucket(const std::string& bucket) = 0;
  // The value's JSON text: checked for expiry, decoded and, when asked,
  // opened with the secret key.
  virtual Plix10::Services::Result<std::string> Get(const Key& key, bool decrypt) = 0;
  // The values of every live entry; sealed values are opened when the
  // secret key is set and opens them, others come as they are.
  virtual BucketEntries GetAllFromBucket(const std::string& bucket) = 0;
  // Every key in byte order, expired entries included.
  virtual Plix10::Services::Result<std::vector<std::string>> GetKeys(const std::string& bucket) = 0;
  // Writes the value's JSON text, making the bucket when needed. A time to
  // live of zero or less never expires.
  virtual Plix10::Services::Error Put(const Key& key, std::string_view json, std::chrono::nanoseconds timeToLive,
                                      bool encrypt) = 0;
  // The AES key is the SHA-256 of the text.
  virtual void SetSecretKey(std::string_view text) = 0;

  // Runs change inside one write transaction on the bucket (made when
  // needed); an error from it rolls everything back and is returned.
  virtual Plix10::Services::Error Update(const std::string& bucket,
                                         const std::function<Plix10::Services::Error(BucketTransaction&)>& change) = 0;
};

struct StorageOptions {
  std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime();
  // How long another process's hold on the file is waited for.
  std::chrono::milliseconds lockWait{1000};
  // The first size of the memory map; it doubles whenever a write finds it full.
  size_t initialMapSize = size_t{16} << 20;
};

inline constexpr std::chrono::minutes kExpiryWatchPeriod{30};

// Opens or makes the file (mode 0600, LMDB's lock file beside it) and starts
// the expiry watcher over the watched buckets (every bucket when empty).
Plix10::Services::Result<std::shared_ptr<IStorage>> NewBoltStorage(const std::string& path,
                                                                   std::vector<std::string> watchedBuckets,
                                                                   StorageOptions options = {});

}  // namespace Nox::Storage
