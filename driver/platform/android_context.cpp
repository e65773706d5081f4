/*
 * Keeps the application's context in one process-wide store: setters change it under a mutex,
 * while readers load an atomic pointer without locking. Stored references are never released, so a
 * pointer read earlier outlives a replacement. nativeLibraryPath takes the current context and
 * asks Java for the folder.
 */
#include "driver/platform/android_context.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "driver/platform/java_object_wrapper.h"
#include "driver/platform/java_strings.h"
#include "driver/platform/java_vm.h"

namespace Plix10::Utils::Android {

namespace {

// Never destroyed: the references live while the library is loaded, and no
// JNI call may run from a static destructor at exit.
struct ContextStore {
  std::mutex mutex;
  std::vector<std::unique_ptr<Java::ObjectWrapper>> held;
  // Points into an entry of `held`, which owns the reference.
  std::atomic<jobject> current{nullptr};
};

ContextStore& store() {
  static ContextStore* instance = new ContextStore();
  return *instance;
}

// The caller holds the mutex. If the wrapper ends up without an object, the previous context stays
// current.
bool storeLocked(ContextStore& contexts, jobject context) {
  auto wrapper = std::make_unique<Java::ObjectWrapper>(context);
  if (!wrapper->object()) return false;
  contexts.current.store(wrapper->object());
  contexts.held.push_back(std::move(wrapper));
  return true;
}

}  // namespace

void setAndroidContext(jobject context) {
  ContextStore& contexts = store();
  std::lock_guard<std::mutex> guard(contexts.mutex);
  if (!context) {
    contexts.current.store(nullptr);
    return;
  }
  storeLocked(contexts, context);
}

bool setAndroidContextIfNone(jobject context) {
  if (!context || !Java::javaMode()) return false;
  ContextStore& contexts = store();
  std::lock_guard<std::mutex> guard(contexts.mutex);
  // Checked under the same lock as the store, so of two threads arriving together only one can
  // succeed.
  if (contexts.current.load()) return false;
  return storeLocked(contexts, context);
}

jobject androidContext() { return store().current.load(); }

}  // namespace Plix10::Utils::Android

namespace Plix10::Utils::Java {

std::wstring nativeLibraryPath() {
  jobject context = Android::androidContext();
  JNIEnv* env = jniEnv();
  if (!context || !env) return {};
  std::wstring path;
  jclass contextClass = env->GetObjectClass(context);
  jmethodID getInfo = env->GetMethodID(contextClass, "getApplicationInfo", "()Landroid/content/pm/ApplicationInfo;");
  // A failed method lookup gives null and leaves an exception pending; no call is made then, and
  // the exception is cleared below.
  jobject info = getInfo ? env->CallObjectMethod(context, getInfo) : nullptr;
  if (!env->ExceptionCheck() && info) {
    jclass infoClass = env->GetObjectClass(info);
    jfieldID field = env->GetFieldID(infoClass, "nativeLibraryDir", "Ljava/lang/String;");
    if (field) path = js2ws(static_cast<jstring>(env->GetObjectField(info, field)), true);
    env->DeleteLocalRef(infoClass);
  }
  // A failing application answers with no folder, and leaves nothing pending.
  if (env->ExceptionCheck()) env->ExceptionClear();
  // Deleted by hand because a native thread that does not return to Java would keep local
  // references until it detaches.
  if (info) env->DeleteLocalRef(info);
  env->DeleteLocalRef(contextClass);
  return path;
}

}  // namespace Plix10::Utils::Java
