#include "driver/platform/java_vm.h"

#include <atomic>

namespace Plix10::Utils::Java {

namespace {

// A plain pointer because foreign load hooks write it directly; every read
// and write of ours is atomic.
JavaVM* storedMachine = nullptr;

JavaVM* loadMachine() { return std::atomic_ref<JavaVM*>(storedMachine).load(std::memory_order_acquire); }

// The NDK's jni.h takes JNIEnv** where the desktop one takes void**; the
// first form is picked when it compiles.
template <class Vm>
auto attachAsDaemon(Vm* vm, JNIEnv** env, JavaVMAttachArgs* arguments, int)
    -> decltype(vm->AttachCurrentThreadAsDaemon(env, arguments)) {
  return vm->AttachCurrentThreadAsDaemon(env, arguments);
}
template <class Vm>
jint attachAsDaemon(Vm* vm, JNIEnv** env, JavaVMAttachArgs* arguments, long) {
  return vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(env), arguments);
}

}  // namespace

JavaVM** const pJavaVM = &storedMachine;

void setJavaVM(JavaVM* vm) { std::atomic_ref<JavaVM*>(storedMachine).store(vm, std::memory_order_release); }

JavaVM* javaVM() { return loadMachine(); }

bool javaMode() { return loadMachine() != nullptr; }

JNIEnv* jniEnv() {
  JavaVM* vm = loadMachine();
  if (!vm) return nullptr;
  JNIEnv* env = nullptr;
  const jint state = vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion);
  if (state != JNI_EDETACHED) return state == JNI_OK ? env : nullptr;
  // No thread name and no thread group: the machine picks its defaults.
  JavaVMAttachArgs arguments{kJniVersion, nullptr, nullptr};
  env = nullptr;
  return attachAsDaemon(vm, &env, &arguments, 0) == JNI_OK ? env : nullptr;
}

bool isCurrentThreadAttached() {
  JavaVM* vm = loadMachine();
  if (!vm) return false;
  JNIEnv* env = nullptr;
  return vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion) == JNI_OK;
}

}  // namespace Plix10::Utils::Java
