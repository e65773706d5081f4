// The Java virtual machine the library runs in, and each thread's JNI
// environment. On Android the library's load hook stores the machine; on a
// desktop no machine is stored unless a test harness hands one over, and
// then the process behaves as the Android build does.
#pragma once

#include <jni.h>

namespace Plix10::Utils::Java {

inline constexpr jint kJniVersion = JNI_VERSION_1_6;

// The storage of the machine. Load hooks (the driver's and the 1C add-in's)
// write it through this pointer, so nothing may rely on setJavaVM having run.
extern JavaVM** const pJavaVM;

void setJavaVM(JavaVM* vm);
// The stored machine, or null.
JavaVM* javaVM();

// The one switch between the Java-backed implementations and the POSIX
// ones: true while a machine is stored. Asked at the moment of each call.
bool javaMode();

// The calling thread's environment; a thread that is not attached yet is
// attached as a daemon, so that a foreign thread never holds up the machine's
// shutdown. Null without a machine or when the machine refuses.
JNIEnv* jniEnv();

// True when the calling thread is attached to the stored machine.
bool isCurrentThreadAttached();

}  // namespace Plix10::Utils::Java
