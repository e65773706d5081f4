// The one place where the threading layer picks the platform form of locks
// and threads. Threads follow the Java virtual machine the library holds:
// while one is stored, a driver thread is attached to it for its whole life.
#include "driver/platform/java_vm.h"
#include "driver/utils/threading/mutex.h"
#include "driver/utils/threading/thread.h"

namespace Plix10::Utils::Threading {

namespace {

// The NDK's jni.h takes JNIEnv** where the desktop one takes void**; the
// first form is picked when it compiles.
template <class Vm>
auto attachCurrentThread(Vm* vm, JNIEnv** env, int) -> decltype(vm->AttachCurrentThread(env, nullptr)) {
  return vm->AttachCurrentThread(env, nullptr);
}
template <class Vm>
jint attachCurrentThread(Vm* vm, JNIEnv** env, long) {
  return vm->AttachCurrentThread(reinterpret_cast<void**>(env), nullptr);
}

// A worker that may call into Java (a port's receive thread, the monitoring
// sender) is attached when it starts and detached before it ends, so the
// machine can let it go. The machine is asked at both moments: a worker that
// started before the machine was stored and got attached later by its first
// Java call (jniEnv) is detached here all the same.
class AndroidThread : public PosixThread {
 public:
  using PosixThread::PosixThread;

  void registerThread() override {
    PosixThread::registerThread();
    if (JavaVM* vm = Java::javaVM()) {
      JNIEnv* env = nullptr;
      attachCurrentThread(vm, &env, 0);
    }
  }

  void unregisterThread() override {
    if (JavaVM* vm = Java::javaVM(); vm && Java::isCurrentThreadAttached()) vm->DetachCurrentThread();
    PosixThread::unregisterThread();
  }
};

}  // namespace

#ifdef __ANDROID__
Mutex* Mutex::create() { return new AndroidMutex(); }
RWLock* RWLock::create() { return new AndroidRWLock(); }
#else
Mutex* Mutex::create() { return new PosixMutex(); }
RWLock* RWLock::create() { return new PosixRWLock(); }
#endif

// Every build makes the Java-aware thread: without a machine it is a plain
// POSIX thread, and a machine stored after the thread object was made is
// still honoured when the worker starts and ends.
Thread* Thread::create(Routine* routine, const std::string& name) { return new AndroidThread(routine, name); }

}  // namespace Plix10::Utils::Threading
