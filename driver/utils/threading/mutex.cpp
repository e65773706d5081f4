#include "driver/utils/threading/mutex.h"

// The factories live in platform.cpp, the one place that tells the builds apart.

namespace Plix10::Utils::Threading {

PosixMutex::PosixMutex() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex_, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

PosixMutex::~PosixMutex() {
  // A mutex that its destroying thread still holds is released once first.
  unlock();
  pthread_mutex_destroy(&mutex_);
}

void PosixMutex::taken() {
  if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool PosixMutex::tryLock() {
  if (pthread_mutex_trylock(&mutex_) != 0) return false;
  taken();
  return true;
}

bool PosixMutex::lock() {
  if (pthread_mutex_lock(&mutex_) != 0) return false;
  taken();
  return true;
}

bool PosixMutex::unlock() {
  // Only the holder may release; the OS call would refuse anyone else too.
  if (!heldByCaller()) return false;
  if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
  return pthread_mutex_unlock(&mutex_) == 0;
}

PosixRWLock::PosixRWLock() { pthread_rwlock_init(&lock_, nullptr); }
PosixRWLock::~PosixRWLock() { pthread_rwlock_destroy(&lock_); }
void PosixRWLock::r_lock() { pthread_rwlock_rdlock(&lock_); }
void PosixRWLock::r_unlock() { pthread_rwlock_unlock(&lock_); }
void PosixRWLock::lock() { pthread_rwlock_wrlock(&lock_); }
void PosixRWLock::unlock() { pthread_rwlock_unlock(&lock_); }

}  // namespace Plix10::Utils::Threading
