/*
 * Prepares a Java method call from the thread's environment and the held object, stopping at the
 * first missing piece with the reason in failure_.
 */
#include "driver/ports/java_object_call.h"

#include "driver/platform/java_exception.h"
#include "driver/platform/java_object_wrapper.h"
#include "driver/platform/java_vm.h"

namespace Plix10::Utils::Java {

ObjectCall::ObjectCall(const ObjectWrapper* holder, const char* name, const char* signature) {
  env_ = jniEnv();
  object_ = holder ? holder->object() : nullptr;
  if (!env_ || !object_) {
    failure_ = L"no Java object";
    return;
  }
  class_ = localRef(env_, env_->GetObjectClass(object_));
  method_ = env_->GetMethodID(class_.get(), name, signature);
  if (!method_) {
    failure_ = getException();
    // Without exception text the method's name serves, so a failed lookup still has a reason.
    if (failure_.empty()) failure_ = L"no method " + std::wstring(name, name + std::char_traits<char>::length(name));
  }
}

}  // namespace Plix10::Utils::Java
