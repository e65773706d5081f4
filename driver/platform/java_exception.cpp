/*
 * Turns the calling thread's pending Java exception into text and clears it; the text is also
 * empty when toString cannot be called or itself throws.
 */
#include "driver/platform/java_exception.h"

#include "driver/platform/java_class_loader.h"
#include "driver/platform/java_strings.h"
#include "driver/platform/java_vm.h"

namespace Plix10::Utils::Java {

std::wstring getException() {
  JNIEnv* env = jniEnv();
  if (!env || !env->ExceptionCheck()) return {};
  jthrowable exception = env->ExceptionOccurred();
  // Must precede the calls below, as JNI permits few calls while an exception is pending; the
  // local reference just taken keeps the throwable alive.
  env->ExceptionClear();
  std::wstring text;
  if (jclass throwable = ClassLoader::load("java/lang/Throwable", true)) {
    jmethodID toString = env->GetMethodID(throwable, "toString", "()Ljava/lang/String;");
    jobject answer = toString ? env->CallObjectMethod(exception, toString) : nullptr;
    // toString itself may throw; that one is not the caller's.
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
    } else {
      text = js2ws(static_cast<jstring>(answer), false);
    }
    if (answer) env->DeleteLocalRef(answer);
    env->DeleteLocalRef(throwable);
  }
  if (exception) env->DeleteLocalRef(exception);
  return text;
}

}  // namespace Plix10::Utils::Java
