// The hosting application's context, handed over once by the library's
// initialisation and used by every later Java call that needs it.
#pragma once

#include <string>

#include <jni.h>

namespace Plix10::Utils::Android {

// Stores a global reference to the context, replacing any stored one (null
// forgets it). A replaced reference is kept, not deleted: another thread may
// still be using what androidContext gave it.
void setAndroidContext(jobject context);
// Stores the context only while none is stored; true when it was stored.
// Without a machine nothing can be held and nothing is stored.
bool setAndroidContextIfNone(jobject context);
// The stored global reference, or null.
jobject androidContext();

}  // namespace Plix10::Utils::Android

namespace Plix10::Utils::Java {

// The application's native library folder (the context's
// ApplicationInfo.nativeLibraryDir), or empty text.
std::wstring nativeLibraryPath();

}  // namespace Plix10::Utils::Java
