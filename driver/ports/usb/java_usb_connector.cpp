/*
 * Asks the application's helper class over JNI for the path, the permission and the descriptor of
 * the device with the given vendor and product ids. Every call starts afresh: it gets the JNI
 * environment, loads the class, looks up one member and calls it, and nothing is kept here in
 * between. Path and permission come from static methods, while opening and closing each build a
 * new helper object. A failure at any step ends in an empty string, false or -1, with Java
 * exceptions logged and cleared on the way.
 */
#include "driver/ports/usb/java_usb_connector.h"

#include <jni.h>

#include "driver/logging/logger.h"
#include "driver/platform/java_bridge.h"
#include "driver/ports/java_local_ref.h"
#include "driver/ports/usb/android_usb_port.h"
#include "driver/ports/usb_port.h"
#include "driver/utils/encodings.h"

namespace Plix10::Ports {

namespace {

namespace Java = Utils::Java;
using Java::LocalRef;

// The parameters shared by the three query methods; the two ints are the vendor id and then the
// product id, in the order the calls pass them.
constexpr const char* kContextIds = "(Landroid/content/Context;II)";

// Logs and clears the pending Java exception; true when there was one.
bool reportPending(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  const std::wstring text = Java::getException();
  // The text has to be fetched while the exception is still there, so clearing comes second, and
  // only if it is still pending. Most JNI calls are not allowed while one is.
  if (env->ExceptionCheck()) env->ExceptionClear();
  Logger::instance().error(UsbPort::TAG, L"Ошибка: %ls", text.c_str());
  return true;
}

// A member the helper lacks: its lookup's error is cleared and the miss
// logged.
bool missing(JNIEnv* env, const void* member, const wchar_t* name) {
  // A failed lookup returns null and leaves an exception such as NoSuchMethodError pending; either
  // sign counts as a miss.
  if (member && !env->ExceptionCheck()) return false;
  if (env->ExceptionCheck()) env->ExceptionClear();
  Logger::instance().error(UsbPort::TAG, L"Не удалось найти метод \"%ls()\"", name);
  return true;
}

// The helper class, loaded afresh for every call; null (nothing pending)
// when it cannot be had.
jclass helperClass(JNIEnv* env) {
  jclass found = Java::ClassLoader::load(UsbDeviceConnectorClass, false);
  if (reportPending(env)) {
    if (found) env->DeleteLocalRef(found);
    return nullptr;
  }
  return found;
}

// Appends the JNI code of the return type: "Z" gives "(Landroid/content/Context;II)Z", a method
// returning boolean.
std::string methodSignature(const char* result) { return std::string(kContextIds) + result; }

// A new helper object through its constructor without arguments.
jobject newHelper(JNIEnv* env, jclass helper) {
  // JNI looks constructors up under the name "<init>" with a void return type.
  const jmethodID constructor = env->GetMethodID(helper, "<init>", "()V");
  if (missing(env, constructor, L"<init>")) return nullptr;
  jobject made = env->NewObject(helper, constructor);
  if (reportPending(env)) {
    if (made) env->DeleteLocalRef(made);
    return nullptr;
  }
  return made;
}

}  // namespace

std::string JavaUsbConnector::filePath(const UsbDeviceQuery& query) {
  JNIEnv* env = Java::jniEnv();
  if (!env) return {};
  const LocalRef<jclass> helper(env, helperClass(env));
  if (!helper) return {};
  const std::string signature = methodSignature("Ljava/lang/String;");
  const jmethodID method = env->GetStaticMethodID(helper.get(), "getFilePath", signature.c_str());
  if (missing(env, method, L"getFilePath")) return {};
  auto path = static_cast<jstring>(
      env->CallStaticObjectMethod(helper.get(), method, Utils::Android::androidContext(), query.vid, query.pid));
  // The exception is checked before the result is used, since a call that threw gives no
  // meaningful value. A reference that came back all the same is deleted here.
  if (reportPending(env)) {
    if (path) env->DeleteLocalRef(path);
    return {};
  }
  return Utils::Encodings::to_char(Java::js2ws(path, true), Utils::Encodings::Utf8);
}

bool JavaUsbConnector::hasPermission(const UsbDeviceQuery& query) {
  JNIEnv* env = Java::jniEnv();
  if (!env) return false;
  const LocalRef<jclass> helper(env, helperClass(env));
  if (!helper) return false;
  const std::string signature = methodSignature("Z");
  const jmethodID method = env->GetStaticMethodID(helper.get(), "hasPermission", signature.c_str());
  if (missing(env, method, L"hasPermission")) return false;
  const jboolean allowed =
      env->CallStaticBooleanMethod(helper.get(), method, Utils::Android::androidContext(), query.vid, query.pid);
  if (reportPending(env)) return false;
  return allowed == JNI_TRUE;
}

int JavaUsbConnector::openDescriptor(const UsbDeviceQuery& query) {
  JNIEnv* env = Java::jniEnv();
  if (!env) return -1;
  const LocalRef<jclass> helper(env, helperClass(env));
  if (!helper) return -1;
  // getFD is an instance method, unlike the two queries above, so an object is needed to call it
  // on.
  const LocalRef<jobject> instance(env, newHelper(env, helper.get()));
  if (!instance) return -1;
  const std::string signature = methodSignature("I");
  const jmethodID method = env->GetMethodID(helper.get(), "getFD", signature.c_str());
  if (missing(env, method, L"getFD")) return -1;
  const jint descriptor =
      env->CallIntMethod(instance.get(), method, Utils::Android::androidContext(), query.vid, query.pid);
  if (reportPending(env)) return -1;
  // Passed on just as the helper returned it, a negative number included.
  return descriptor;
}

void JavaUsbConnector::closeConnection() {
  JNIEnv* env = Java::jniEnv();
  if (!env) return;
  const LocalRef<jclass> helper(env, helperClass(env));
  if (!helper) return;
  const LocalRef<jobject> instance(env, newHelper(env, helper.get()));
  if (!instance) return;
  const jmethodID method = env->GetMethodID(helper.get(), "closeConnection", "()V");
  if (missing(env, method, L"closeConnection")) return;
  env->CallVoidMethod(instance.get(), method);
  // There is no result to give back, so an exception thrown while closing is only logged and
  // cleared.
  reportPending(env);
}

}  // namespace Plix10::Ports
