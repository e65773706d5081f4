/*
 * Forwards port operations to a Java object that the constructor builds from the application's
 * class and the Android context. An operation names its method and signature to ObjectCall, makes
 * the JNI call if the method was found, and then runs failureOf, which also takes a pending Java
 * exception off the thread. open, read and write turn a failure into an error or -1, while the
 * quiet helpers drop its text. The address and the auto-enable settings reach Java at each open,
 * the timeout through applyWaitTimeouts.
 */
#include "driver/ports/android_bluetooth_port.h"

#include <algorithm>

#include "driver/logging/logger.h"
#include "driver/platform/android_context.h"
#include "driver/platform/java_class_loader.h"
#include "driver/platform/java_exception.h"
#include "driver/platform/java_object_wrapper.h"
#include "driver/platform/java_strings.h"
#include "driver/platform/java_vm.h"
#include "driver/ports/java_object_call.h"
#include "driver/ports/port_io.h"
#include "driver/ports/port_types.h"
#include "driver/utils/exception.h"

namespace Plix10::Ports {

namespace Java = Utils::Java;

namespace {

[[noreturn]] void failInternal() { throw Utils::Exception(kErrorInternal, L""); }

// The reason of a failed call: the method's absence or the exception the
// call left pending (taken, so none stays on the thread).
std::wstring failureOf(const Java::ObjectCall& call) { return call ? Java::getException() : call.failure(); }

}  // namespace

AndroidBluetoothPort::AndroidBluetoothPort() {
  jobject context = Utils::Android::androidContext();
  if (!context) failInternal();
  JNIEnv* env = Java::jniEnv();
  if (!env) failInternal();
  auto portClass = Java::localRef(env, Java::ClassLoader::load(BluetoothPortClass, false));
  // A pending exception is taken before the C++ one is thrown: it would otherwise stay on the
  // thread, where most JNI calls are not allowed while one is pending.
  if (env->ExceptionCheck()) {
    Java::getException();
    failInternal();
  }
  if (!portClass) failInternal();
  jmethodID constructor = env->GetMethodID(portClass.get(), "<init>", "(Landroid/content/Context;)V");
  if (!constructor) {
    // A null method id comes with a pending NoSuchMethodError.
    Java::getException();
    failInternal();
  }
  auto object = Java::localRef(env, env->NewObject(portClass.get(), constructor, context));
  // A constructor that threw leaves no object to wrap.
  if (!object || env->ExceptionCheck()) {
    Java::getException();
    failInternal();
  }
  // A local reference is valid on this thread alone, while the port is called from others, so
  // later calls go through the wrapper.
  object_ = std::make_unique<Java::ObjectWrapper>(object.get());
}

AndroidBluetoothPort::~AndroidBluetoothPort() {
  // Without the object or the context there is nothing to call in Java. Inside a destructor
  // close() is this class's own version, even if a subclass overrides it.
  if (object_ && object_->object() && Utils::Android::androidContext()) close();
}

void AndroidBluetoothPort::open() {
  Logger& log = Logger::instance();
  std::wstring failure;
  {
    // The arguments must follow the signature: the address, then auto-enable, then auto-disable. A
    // JNI call checks neither their number nor their types.
    Java::ObjectCall call(object_.get(), "setSettings", "(Ljava/lang/String;ZZ)V");
    if (call) {
      auto mac = Java::localRef(call.env(), Java::ws2js(this->mac()));
      call.env()->CallVoidMethod(call.object(), call.method(), mac.get(), static_cast<jboolean>(isAutoEnable()),
                                 static_cast<jboolean>(isAutoDisable()));
    }
    // Opening with settings that did not arrive would connect elsewhere.
    failure = failureOf(call);
  }
  log.debug(TAG, L"Open [AndroidBluetoothPort]");
  if (failure.empty()) {
    Java::ObjectCall call(object_.get(), "open", "()V");
    if (call) call.env()->CallVoidMethod(call.object(), call.method());
    failure = failureOf(call);
  }
  if (!failure.empty()) {
    log.error(TAG, L"Ошибка подключения: %ls", failure.c_str());
    // The Java reason goes to the log only; the caller gets the code with an empty text.
    throw Utils::Exception(kErrorPortNotAvailable, L"");
  }
}

void AndroidBluetoothPort::close() {
  Logger::instance().debug(TAG, L"Close [AndroidBluetoothPort]");
  callQuietly("close");
}

bool AndroidBluetoothPort::isOpened() const { return askQuietly("isOpened"); }

bool AndroidBluetoothPort::isConnected() const { return askQuietly("isConnected"); }

void AndroidBluetoothPort::purge(bool) { callQuietly("purge"); }

void AndroidBluetoothPort::applyWaitTimeouts() {
  // Only the timeout: the application's read knows no interval or multiplier.
  Java::ObjectCall call(object_.get(), "setWaitTimeout", "(I)V");
  if (call) call.env()->CallVoidMethod(call.object(), call.method(), static_cast<jint>(timeout()));
  // Called to clear the thread. The text is dropped, so a missing setWaitTimeout method goes
  // unreported.
  failureOf(call);
}

int AndroidBluetoothPort::read(unsigned char* buffer, int size) {
  // isConnected also answers no when its own Java call fails, so that case ends as a lost
  // connection and not as a read without data.
  if (!isConnected()) return -1;
  Logger& log = Logger::instance();
  Java::ObjectCall call(object_.get(), "read", "(I)[B");
  Java::LocalRef<jbyteArray> answer;
  if (call) {
    answer = Java::localRef(call.env(), static_cast<jbyteArray>(call.env()->CallObjectMethod(
                                            call.object(), call.method(), static_cast<jint>(size))));
  }
  // Taken before the answer is used: after an exception the returned reference has no meaning, and
  // the array calls below need a thread with nothing pending.
  const std::wstring failure = failureOf(call);
  if (!failure.empty()) {
    log.error(TAG, L"Ошибка чтения: %ls", failure.c_str());
    return -1;
  }
  // No array and no exception means that the wait ended without data.
  if (!answer) {
    logReadDump(*this, TAG, buffer, 0, size);
    return 0;
  }
  // The application promises at most `size` bytes; more are never copied.
  const int count = std::min<int>(call.env()->GetArrayLength(answer.get()), std::max(size, 0));
  // With size 16, an answer of 20 bytes gives count 16; a negative size gives 0 and leaves the
  // buffer untouched.
  if (count > 0) call.env()->GetByteArrayRegion(answer.get(), 0, count, reinterpret_cast<jbyte*>(buffer));
  logReadDump(*this, TAG, buffer, count, size);
  return count;
}

int AndroidBluetoothPort::write(const unsigned char* data, int size) {
  // Null data is accepted with size 0, which still calls Java, with an empty array.
  if (size < 0 || (size > 0 && !data)) return -1;
  Java::ObjectCall call(object_.get(), "write", "([B)I");
  jint written = -1;
  if (call) {
    auto bytes = Java::localRef(call.env(), call.env()->NewByteArray(size));
    // A failed allocation leaves an OutOfMemoryError pending; the Java write is skipped and
    // failureOf below reports the error.
    if (bytes) {
      call.env()->SetByteArrayRegion(bytes.get(), 0, size, reinterpret_cast<const jbyte*>(data));
      written = call.env()->CallIntMethod(call.object(), call.method(), bytes.get());
    }
  }
  // Written before the outcome is looked at, so the bytes of a failed write are dumped too.
  if (dumpsBytes()) log_dmp_info(TAG, L"write:", data, size, size);
  const std::wstring failure = failureOf(call);
  if (!failure.empty()) {
    Logger::instance().error(TAG, L"Ошибка записи: %ls", failure.c_str());
    return -1;
  }
  return written;
}

// The signature is fixed, so name must be a Java method without arguments or result.
void AndroidBluetoothPort::callQuietly(const char* name) const {
  Java::ObjectCall call(object_.get(), name, "()V");
  if (call) call.env()->CallVoidMethod(call.object(), call.method());
  failureOf(call);
}

bool AndroidBluetoothPort::askQuietly(const char* name) const {
  Java::ObjectCall call(object_.get(), name, "()Z");
  jboolean answer = JNI_FALSE;
  if (call) answer = call.env()->CallBooleanMethod(call.object(), call.method());
  // A method that threw answers no.
  return failureOf(call).empty() && answer == JNI_TRUE;
}

}  // namespace Plix10::Ports
