#include "driver/platform/java_object_wrapper.h"

#include "driver/platform/java_vm.h"

namespace Plix10::Utils::Java {

ObjectWrapper::ObjectWrapper(jobject object) {
  JNIEnv* env = jniEnv();
  if (env && object) object_ = env->NewGlobalRef(object);
}

ObjectWrapper::~ObjectWrapper() {
  if (!object_) return;
  // After the machine went away (the library's unload) there is nothing to
  // give back.
  if (JNIEnv* env = jniEnv()) env->DeleteGlobalRef(object_);
}

}  // namespace Plix10::Utils::Java
