#include "addin1c/android/android_startup.h"

#include <cstdlib>
#include <memory>
#include <string>

#include <jni.h>

#include "addin1c/text_conversions.h"
#include "driver/capi/libplix10.h"
#include "driver/platform/java_class_loader.h"
#include "driver/platform/java_vm.h"

namespace Quen::Component1C::FiscalPrinter::Android {

namespace {

// The helper looks classes up by their dotted name.
std::wstring dottedName(const char* slashName) {
  std::wstring name = Utils::utf8ToWstr(slashName);
  for (wchar_t& c : name) {
    if (c == L'/') c = L'.';
  }
  return name;
}

void registerClass(JNIEnv* env, IAndroidComponentHelper& helper, const char* slashName) {
  std::unique_ptr<WCHAR_T, decltype(&std::free)> name(Utils::wstrToShortAlloc(nullptr, dottedName(slashName), nullptr),
                                                      &std::free);
  jclass found = helper.FindClass(name.get());
  // A lookup that failed in Java must not leave its exception to the host.
  if (env->ExceptionCheck()) env->ExceptionClear();
  if (!found) return;
  Plix10::Utils::Java::ClassLoader::set(slashName, found);
  env->DeleteLocalRef(found);
}

}  // namespace

IAndroidComponentHelper* androidHelper(IAddInDefBaseEx* connection) {
  if (!connection) return nullptr;
  return static_cast<IAndroidComponentHelper*>(connection->GetInterface(HostInterface::AndroidHelper));
}

void initAndroid(IAddInDefBaseEx* connection) {
  IAndroidComponentHelper* helper = androidHelper(connection);
  JNIEnv* env = Plix10::Utils::Java::jniEnv();
  if (!helper || !env) return;
  jobject activity = helper->GetActivity();
  jobject context = activity ? env->NewGlobalRef(activity) : nullptr;
  for (const char* name : kDriverJavaClasses) registerClass(env, *helper, name);
  if (!context) return;
  // The driver holds a reference of its own to the first context and
  // ignores later ones, so this one is not kept past the hand-over.
  libplix_init_library(context);
  env->DeleteGlobalRef(context);
}

}  // namespace Quen::Component1C::FiscalPrinter::Android
