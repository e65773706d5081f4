/*
 * Plays an Android application to the component by driving the test's JVM through JNI. The helper
 * creates its activity once and keeps it for its lifetime, while each class lookup first consults
 * the recorded replacements and then asks a static Java method. A replacement therefore affects
 * only lookups made after it was recorded.
 */
#include "tests/host1c/android_host.h"

#include "tests/host1c/addin_host.h"
#include "tests/jvm/harness/jvm_harness.h"

namespace Host1C {

namespace Jvm = Plix10::Testing::Jvm;

namespace {

std::string utf8(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += static_cast<char>(c);  // class names are ASCII
  return out;
}

}  // namespace

AndroidHelper::AndroidHelper() {
  Jvm::LocalFrame frame;
  jobject local = Jvm::newObject("android/app/Activity");
  // A local reference does not outlast its frame, so the member needs a global one. If creation
  // failed it stays null and the destructor releases nothing.
  if (local) m_activity = Jvm::env()->NewGlobalRef(local);
}

AndroidHelper::~AndroidHelper() {
  if (m_activity) Jvm::env()->DeleteGlobalRef(m_activity);
}

_jclass* AndroidHelper::FindClass(const WCHAR_T* className) {
  std::wstring name = wideString(className);
  if (auto replaced = m_replaced.find(name); replaced != m_replaced.end()) name = replaced->second;
  // Tested after the substitution, so a class mapped to an empty name and an empty request both
  // end here without touching the JVM.
  if (name.empty()) return nullptr;
  JNIEnv* env = Jvm::env();
  jclass finder = env->FindClass("plixtest/HostClasses");
  if (!finder) {
    env->ExceptionClear();
    return nullptr;
  }
  jmethodID find = env->GetStaticMethodID(finder, "find", "(Ljava/lang/String;)Ljava/lang/Class;");
  jstring dotted = Jvm::text(utf8(name));
  auto* found = static_cast<jclass>(env->CallStaticObjectMethod(finder, find, dotted));
  // Most JNI calls are illegal while an exception is pending, so one thrown by the lookup must not
  // reach the caller.
  if (env->ExceptionCheck()) env->ExceptionClear();
  env->DeleteLocalRef(dotted);
  env->DeleteLocalRef(finder);
  return found;
}

void AndroidHelper::replaceClass(const std::wstring& dottedName, const std::wstring& replacement) {
  m_replaced[dottedName] = replacement;
}

std::string AndroidHelper::activityText() const {
  Jvm::LocalFrame frame;
  JNIEnv* env = Jvm::env();
  jclass objects = env->FindClass("java/lang/String");
  jmethodID valueOf = env->GetStaticMethodID(objects, "valueOf", "(Ljava/lang/Object;)Ljava/lang/String;");
  auto* text = static_cast<jstring>(env->CallStaticObjectMethod(objects, valueOf, m_activity));
  if (env->ExceptionCheck()) env->ExceptionClear();
  return Jvm::text(text);
}

bool loadIntoJvm(const std::string& path) {
  Jvm::LocalFrame frame;
  JNIEnv* env = Jvm::env();
  jclass system = env->FindClass("java/lang/System");
  jmethodID load = env->GetStaticMethodID(system, "load", "(Ljava/lang/String;)V");
  env->CallStaticVoidMethod(system, load, Jvm::text(path));
  if (!env->ExceptionCheck()) return true;
  // Prints the pending Java exception, which says why the load failed; it is then cleared so the
  // JVM stays usable.
  env->ExceptionDescribe();
  env->ExceptionClear();
  return false;
}

}  // namespace Host1C
