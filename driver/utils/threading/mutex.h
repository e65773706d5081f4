// The driver's locks: a recursive mutex and a read-write lock, each made by a
// factory that picks the platform form, and scope guards for both.
#pragma once

#include <pthread.h>

#include <atomic>
#include <memory>
#include <thread>

namespace Plix10::Utils::Threading {

class Mutex {
 public:
  virtual ~Mutex() = default;
  virtual bool tryLock() = 0;
  virtual bool lock() = 0;
  virtual bool unlock() = 0;

  static Mutex* create();  // recursive; owned by the caller
};

class PosixMutex : public Mutex {
 public:
  PosixMutex();
  ~PosixMutex() override;
  PosixMutex(const PosixMutex&) = delete;
  PosixMutex& operator=(const PosixMutex&) = delete;

  bool tryLock() override;
  bool lock() override;
  bool unlock() override;

 private:
  // Who holds the mutex and how deeply, so that the destructor and a stray
  // unlock never release a mutex the calling thread does not hold: that would
  // be undefined for the OS mutex and drowns real reports of race checkers.
  bool heldByCaller() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  void taken();

  pthread_mutex_t mutex_;
  std::atomic<std::thread::id> owner_{};
  unsigned depth_ = 0;  // touched only by the holder
};

// The Android build's form; the OS mutex is the same.
class AndroidMutex : public PosixMutex {};

class RWLock {
 public:
  virtual ~RWLock() = default;
  virtual void r_lock() = 0;
  virtual void r_unlock() = 0;
  virtual void lock() = 0;
  virtual void unlock() = 0;

  static RWLock* create();  // owned by the caller
};

class PosixRWLock : public RWLock {
 public:
  PosixRWLock();
  ~PosixRWLock() override;
  PosixRWLock(const PosixRWLock&) = delete;
  PosixRWLock& operator=(const PosixRWLock&) = delete;

  void r_lock() override;
  void r_unlock() override;
  void lock() override;
  void unlock() override;

 private:
  pthread_rwlock_t lock_;
};

// The Android build's form; the OS lock is the same.
class AndroidRWLock : public PosixRWLock {};

class ScopedMutex {
 public:
  explicit ScopedMutex(Mutex* mutex) : mutex_(mutex) { mutex_->lock(); }
  explicit ScopedMutex(const std::unique_ptr<Mutex>& holder) : ScopedMutex(holder.get()) {}
  ~ScopedMutex() { mutex_->unlock(); }
  ScopedMutex(const ScopedMutex&) = delete;
  ScopedMutex& operator=(const ScopedMutex&) = delete;

 private:
  Mutex* mutex_;
};

class ScopedRLock {
 public:
  explicit ScopedRLock(RWLock* lock) : lock_(lock) { lock_->r_lock(); }
  explicit ScopedRLock(const std::unique_ptr<RWLock>& holder) : ScopedRLock(holder.get()) {}
  ~ScopedRLock() { lock_->r_unlock(); }
  ScopedRLock(const ScopedRLock&) = delete;
  ScopedRLock& operator=(const ScopedRLock&) = delete;

 private:
  RWLock* lock_;
};

class ScopedWLock {
 public:
  explicit ScopedWLock(RWLock* lock) : lock_(lock) { lock_->lock(); }
  explicit ScopedWLock(const std::unique_ptr<RWLock>& holder) : ScopedWLock(holder.get()) {}
  ~ScopedWLock() { lock_->unlock(); }
  ScopedWLock(const ScopedWLock&) = delete;
  ScopedWLock& operator=(const ScopedWLock&) = delete;

 private:
  RWLock* lock_;
};

}  // namespace Plix10::Utils::Threading
