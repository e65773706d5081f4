// One call of a method of a Java object held across calls: the calling
// thread's environment, the object's class and the method, looked up anew
// each time as the application's classes may be replaced between calls.
// A method the class lacks leaves no Java exception pending; its text is
// kept as the reason, so the caller can report it like a failed call.
#pragma once

#include <string>

#include <jni.h>

#include "driver/ports/java_local_ref.h"

namespace Plix10::Utils::Java {

class ObjectWrapper;

class ObjectCall {
 public:
  ObjectCall(const ObjectWrapper* holder, const char* name, const char* signature);

  // True when the method was found and may be called.
  explicit operator bool() const { return method_ != nullptr; }
  // Why the method cannot be called; empty when it can.
  const std::wstring& failure() const { return failure_; }

  JNIEnv* env() const { return env_; }
  jobject object() const { return object_; }
  jclass objectClass() const { return class_.get(); }
  jmethodID method() const { return method_; }

 private:
  JNIEnv* env_ = nullptr;
  jobject object_ = nullptr;
  LocalRef<jclass> class_;
  jmethodID method_ = nullptr;
  std::wstring failure_;
};

}  // namespace Plix10::Utils::Java
