#include "driver/platform/java_class_loader.h"

#include <map>
#include <mutex>
#include <string>

#include "driver/platform/java_vm.h"

namespace Plix10::Utils::Java {

namespace {

// Global references never deleted: the registry lives as long as the
// process, so it is never destroyed (no JNI call at exit).
struct Registry {
  std::mutex mutex;
  std::map<std::string, jclass> classes;
};

Registry& registry() {
  static Registry* instance = new Registry();
  return *instance;
}

}  // namespace

jclass ClassLoader::load(const char* name, bool clearException) {
  JNIEnv* env = jniEnv();
  if (!env || !name) return nullptr;
  Registry& classes = registry();
  jclass registered = nullptr;
  {
    std::lock_guard<std::mutex> guard(classes.mutex);
    auto found = classes.classes.find(name);
    if (found != classes.classes.end()) registered = found->second;
  }
  if (!registered) {
    // The lookup runs outside the lock: it may run Java code, which must not
    // wait on a native lock. Two threads may both find the class; the
    // first registration stays and the other reference is let go.
    jclass local = env->FindClass(name);
    if (local) {
      auto global = static_cast<jclass>(env->NewGlobalRef(local));
      env->DeleteLocalRef(local);
      if (global) {
        std::lock_guard<std::mutex> guard(classes.mutex);
        auto [entry, inserted] = classes.classes.emplace(name, global);
        if (!inserted) env->DeleteGlobalRef(global);
        registered = entry->second;
      }
    }
  }
  if (!registered) {
    // The lookup's exception is checked here either way: kept for the
    // caller's getException, or cleared on request.
    if (env->ExceptionCheck() && clearException) env->ExceptionClear();
    return nullptr;
  }
  return static_cast<jclass>(env->NewLocalRef(registered));
}

void ClassLoader::set(const char* name, jclass cls) {
  JNIEnv* env = jniEnv();
  if (!env || !name || !cls) return;
  Registry& classes = registry();
  std::lock_guard<std::mutex> guard(classes.mutex);
  if (classes.classes.count(name) != 0) return;
  auto global = static_cast<jclass>(env->NewGlobalRef(cls));
  if (global) classes.classes.emplace(name, global);
}

}  // namespace Plix10::Utils::Java
