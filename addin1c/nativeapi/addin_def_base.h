// The host's connection object, and the Android helper that it hands out on
// request: the component asks it for the application's activity and for Java
// classes by dotted name, which the component's own class loader cannot see.
#pragma once

#include "addin1c/nativeapi/types.h"

// Opaque Java references; the same names as the JNI header's, so the two
// declarations agree when both are seen.
class _jobject;
class _jclass;

// Interface numbers of GetInterface.
enum class HostInterface : int {
  AndroidHelper = 2,
};

class IAddInDefBaseEx {
 public:
  virtual ~IAddInDefBaseEx() = default;
  // The host's extra interface of that number, or null.
  virtual void* GetInterface(HostInterface which) = 0;
};

class IAndroidComponentHelper {
 public:
  virtual ~IAndroidComponentHelper() = default;
  virtual _jobject* GetActivity() = 0;
  // className: dotted, e.g. "java.lang.String".
  virtual _jclass* FindClass(const WCHAR_T* className) = 0;
};
