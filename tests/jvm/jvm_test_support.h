// Shared set-up of the JVM tests: the harness's machine handed to the
// driver as its load hook does, and the doubles' script cleared.
#pragma once

#include <gtest/gtest.h>

#include "driver/platform/java_vm.h"
#include "tests/jvm/harness/jvm_harness.h"

namespace Plix10::Testing {

class OnJvm : public ::testing::Test {
 protected:
  void SetUp() override {
    Utils::Java::setJavaVM(Jvm::machine());
    Jvm::Script::reset();
    warningsBefore_ = Jvm::jniWarnings();
  }
  void TearDown() override {
    JNIEnv* env = Jvm::env();
    EXPECT_FALSE(env->ExceptionCheck()) << "a Java exception was left pending";
    if (env->ExceptionCheck()) env->ExceptionClear();
    EXPECT_EQ(Jvm::jniWarnings(), warningsBefore_);
  }

  JNIEnv* env() const { return Jvm::env(); }

 private:
  int warningsBefore_ = 0;
};

// The process without a machine, as the Linux library runs; the machine is
// given back afterwards.
class WithoutMachine : public ::testing::Test {
 protected:
  void SetUp() override { Utils::Java::setJavaVM(nullptr); }
  void TearDown() override { Utils::Java::setJavaVM(Jvm::machine()); }
};

}  // namespace Plix10::Testing
