// The JVM tests of the Bluetooth port, the HTTP client and the document
// journal: the harness's machine handed to the driver, an application
// context stored, the doubles' script and their own state cleared, and the
// driver's log lines of the test collected.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/platform/android_context.h"
#include "driver/utils/exception.h"
#include "tests/jvm/jvm_test_support.h"

namespace Plix10::Testing {

// Calls a static method of a double that takes no argument or one int;
// nothing when the class path lacks the double.
inline void callStatic(const char* className, const char* method, const char* signature, jint argument = 0) {
  JNIEnv* env = Jvm::env();
  Jvm::LocalFrame frame;
  jclass owner = env->FindClass(className);
  if (!owner) {
    env->ExceptionClear();
    return;
  }
  env->CallStaticVoidMethod(owner, env->GetStaticMethodID(owner, method, signature), argument);
  ASSERT_FALSE(env->ExceptionCheck());
}

class AndroidOnJvm : public OnJvm {
 protected:
  void SetUp() override {
    OnJvm::SetUp();
    callStatic("ru/quen/vkd10/plix/web/WebClient", "reset", "()V");
    callStatic("ru/quen/vkd10/plix/journal/Journal", "reset", "()V");
    callStatic("ru/quen/vkd10/plix/ports/BluetoothPort", "reset", "()V");
    Jvm::LocalFrame frame;
    Utils::Android::setAndroidContext(Jvm::newObject("android/content/Context"));
    Logger::instance().setLineObserver([this](const Logger::Line& line) {
      std::lock_guard<std::mutex> guard(linesMutex_);
      lines_.push_back(line.message);
    });
  }
  void TearDown() override {
    Logger::instance().setLineObserver({});
    OnJvm::TearDown();
  }

  bool logged(const std::wstring& message) {
    std::lock_guard<std::mutex> guard(linesMutex_);
    for (const std::wstring& line : lines_) {
      if (line == message) return true;
    }
    return false;
  }

 private:
  std::mutex linesMutex_;
  std::vector<std::wstring> lines_;
};

// The driver error an action fails with; code 0 when it does not fail.
inline Utils::Exception failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Utils::Exception& error) {
    return error;
  }
  return Utils::Exception(0, L"");
}

}  // namespace Plix10::Testing
