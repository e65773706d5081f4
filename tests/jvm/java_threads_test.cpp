// Driver threads and the Java virtual machine: attached for their whole
// life while the library holds a machine, detached before they end.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "driver/platform/java_bridge.h"
#include "driver/utils/threading/thread.h"
#include "tests/jvm/jvm_test_support.h"

namespace Plix10::Utils::Threading {
namespace {

namespace Jvm = Plix10::Testing::Jvm;

// The Java side of the calling thread: a global reference to its
// java.lang.Thread, and whether it is a daemon.
struct JavaSide {
  jobject thread = nullptr;
  bool daemon = false;
};

JavaSide javaSideOfCurrentThread() {
  JavaSide side;
  JNIEnv* env = Java::jniEnv();
  if (!env) return side;
  jclass threadClass = env->FindClass("java/lang/Thread");
  jobject current = env->CallStaticObjectMethod(
      threadClass, env->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;"));
  if (env->ExceptionCheck()) return side;
  side.daemon = env->CallBooleanMethod(current, env->GetMethodID(threadClass, "isDaemon", "()Z"));
  if (env->ExceptionCheck()) return side;
  side.thread = env->NewGlobalRef(current);
  env->DeleteLocalRef(current);
  env->DeleteLocalRef(threadClass);
  return side;
}

bool isAlive(jobject thread) {
  JNIEnv* env = Jvm::env();
  jclass threadClass = env->FindClass("java/lang/Thread");
  const bool alive = env->CallBooleanMethod(thread, env->GetMethodID(threadClass, "isAlive", "()Z"));
  EXPECT_FALSE(env->ExceptionCheck());
  env->DeleteLocalRef(threadClass);
  return alive;
}

// One step: waits (with a generous deadline) until the test lets it go,
// then notes how the thread stands with the machine.
class Probe : public Routine {
 public:
  void thread_routine() override {
    std::unique_lock<std::mutex> lock(mutex_);
    attachedAtStart = Java::isCurrentThreadAttached();
    running_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(30), [this] { return go_; });
    side = javaSideOfCurrentThread();
    done = true;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    go_ = true;
    changed_.notify_all();
  }
  bool waitRunning() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return running_; });
  }

  std::atomic<bool> attachedAtStart{false};
  JavaSide side;
  std::atomic<bool> done{false};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool go_ = false;
  bool running_ = false;
};

class JavaThreads : public Plix10::Testing::OnJvm {};

TEST_F(JavaThreads, ADriverThreadIsAttachedForItsLife) {
  Probe probe;
  std::unique_ptr<Thread> thread(Thread::create(&probe, "JTEST1"));
  ASSERT_EQ(thread->start(0, 1), 0);
  probe.release();
  thread->stop();
  ASSERT_TRUE(probe.done);
  EXPECT_TRUE(probe.attachedAtStart);
  ASSERT_NE(probe.side.thread, nullptr);
  EXPECT_FALSE(probe.side.daemon);           // attached by the thread itself, not by a Java call
  EXPECT_FALSE(isAlive(probe.side.thread));  // detached before it ended
  Jvm::env()->DeleteGlobalRef(probe.side.thread);
}

TEST_F(JavaThreads, AThreadStartedBeforeTheMachineIsDetachedAllTheSame) {
  Java::setJavaVM(nullptr);
  Probe probe;
  std::unique_ptr<Thread> thread(Thread::create(&probe, "JTEST2"));
  ASSERT_EQ(thread->start(0, 1), 0);
  ASSERT_TRUE(probe.waitRunning());
  Java::setJavaVM(Jvm::machine());
  probe.release();
  thread->stop();
  ASSERT_TRUE(probe.done);
  EXPECT_FALSE(probe.attachedAtStart);
  ASSERT_NE(probe.side.thread, nullptr);
  EXPECT_TRUE(probe.side.daemon);  // attached by its first Java call
  EXPECT_FALSE(isAlive(probe.side.thread));
  Jvm::env()->DeleteGlobalRef(probe.side.thread);
}

}  // namespace
}  // namespace Plix10::Utils::Threading
