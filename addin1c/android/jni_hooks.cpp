// The load and unload hooks of the add-in's Android library: the machine
// that loaded it is the one the driver inside it uses.
#include <jni.h>

#include "driver/platform/java_vm.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  *Plix10::Utils::Java::pJavaVM = vm;
  return Plix10::Utils::Java::kJniVersion;
}

extern "C" JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* /*vm*/, void* /*reserved*/) {
  *Plix10::Utils::Java::pJavaVM = nullptr;
}
