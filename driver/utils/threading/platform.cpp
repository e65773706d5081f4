// The one place where the threading layer tells the Android build from the
// others: the factories pick the platform form of locks and threads here.
#include "driver/utils/threading/mutex.h"
#include "driver/utils/threading/thread.h"

#ifdef __ANDROID__
#include <jni.h>

// The Java bridge keeps the virtual machine the library was loaded into.
namespace Plix10::Utils::Java {
JavaVM* javaVM();
}
#endif

namespace Plix10::Utils::Threading {

#ifdef __ANDROID__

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

// A worker that may call into Java is attached to the virtual machine for its
// whole life, and detached before it ends so the machine can let it go.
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
    if (JavaVM* vm = Java::javaVM()) vm->DetachCurrentThread();
    PosixThread::unregisterThread();
  }
};

}  // namespace

Mutex* Mutex::create() { return new AndroidMutex(); }
RWLock* RWLock::create() { return new AndroidRWLock(); }
Thread* Thread::create(Routine* routine, const std::string& name) { return new AndroidThread(routine, name); }

#else

Mutex* Mutex::create() { return new PosixMutex(); }
RWLock* RWLock::create() { return new PosixRWLock(); }
Thread* Thread::create(Routine* routine, const std::string& name) { return new PosixThread(routine, name); }

#endif

}  // namespace Plix10::Utils::Threading
