// The test host's Android side, backed by the test's JVM: the helper that
// gives the component the application's activity and finds classes by
// dotted name, and a connection that offers it.
#pragma once

#include <map>
#include <string>

#include <jni.h>

#include "addin1c/nativeapi/addin_def_base.h"

namespace Host1C {

class AndroidHelper : public IAndroidComponentHelper {
 public:
  // A new activity (android.app.Activity double), held until destruction.
  AndroidHelper();
  ~AndroidHelper() override;
  AndroidHelper(const AndroidHelper&) = delete;
  AndroidHelper& operator=(const AndroidHelper&) = delete;

  _jobject* GetActivity() override { return m_activity; }
  // A new local reference to the class, or null.
  _jclass* FindClass(const WCHAR_T* className) override;

  // What the host answers for a dotted name instead of the class itself:
  // an empty replacement hides the class.
  void replaceClass(const std::wstring& dottedName, const std::wstring& replacement);
  std::string activityText() const;

 private:
  jobject m_activity = nullptr;
  std::map<std::wstring, std::wstring> m_replaced;
};

class AndroidConnection : public IAddInDefBaseEx {
 public:
  void* GetInterface(HostInterface which) override { return which == HostInterface::AndroidHelper ? &helper : nullptr; }
  AndroidHelper helper;
};

// Loads a native library into the JVM as an application does
// (java.lang.System.load), so the machine runs its load hook.
bool loadIntoJvm(const std::string& path);

}  // namespace Host1C
