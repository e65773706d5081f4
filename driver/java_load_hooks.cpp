// The driver library's load and unload hooks for a Java virtual machine
// (System.loadLibrary on Android): they keep the machine the library was
// loaded into. Linked into the driver library only; the 1C add-in's Android
// form has hooks of its own. The version script keeps both hidden on Linux,
// where no machine loads the library.
#include <jni.h>

#include "driver/platform/java_vm.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  *Plix10::Utils::Java::pJavaVM = vm;
  return Plix10::Utils::Java::kJniVersion;
}

extern "C" JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* /*vm*/, void* /*reserved*/) {
  *Plix10::Utils::Java::pJavaVM = nullptr;
}
