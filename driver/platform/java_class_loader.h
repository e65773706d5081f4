// Java classes by name from any thread. A class found once (or registered
// by the host integration from an application thread, where the class
// lookup of a native thread cannot see the application's classes) is kept
// for the life of the process.
#pragma once

#include <jni.h>

namespace Plix10::Utils::Java {

class ClassLoader {
 public:
  // A new local reference to the class (the caller deletes it), or null.
  // A failed lookup leaves its Java exception pending unless clearException.
  static jclass load(const char* name, bool clearException);
  // Registers the class under the name unless the name is registered: the
  // first registration stays.
  static void set(const char* name, jclass cls);
};

}  // namespace Plix10::Utils::Java
