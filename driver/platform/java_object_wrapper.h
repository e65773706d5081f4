// Holds one Java object across calls and threads as a global reference.
#pragma once

#include <jni.h>

namespace Plix10::Utils::Java {

class ObjectWrapper {
 public:
  // Takes a new global reference to the object (none without a machine or
  // for a null object).
  explicit ObjectWrapper(jobject object);
  // Deletes the global reference through the destroying thread's environment.
  virtual ~ObjectWrapper();
  ObjectWrapper(const ObjectWrapper&) = delete;
  ObjectWrapper& operator=(const ObjectWrapper&) = delete;

  jobject object() const { return object_; }
  jobject operator->() const { return object_; }
  jobject operator*() const { return object_; }

 private:
  jobject object_ = nullptr;
};

}  // namespace Plix10::Utils::Java
