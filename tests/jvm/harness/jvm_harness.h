// A desktop Java virtual machine inside a test program, for the driver's
// Java-backed pieces and their Java doubles. See tests/jvm/README.md.
#pragma once

#include <string>
#include <vector>

#include <jni.h>

namespace Plix10::Testing::Jvm {

// The process's machine: started on first use (OpenJDK, -Xcheck:jni, the
// class path of PLIX_JVM_CLASS_PATH, else the doubles' jar) and never
// destroyed. A JNI warning from the machine fails the test that is running.
// The test hands the machine to the driver as the library's load hook does.
JavaVM* machine();
// The calling thread's environment, attaching the thread when needed.
JNIEnv* env();
// Threads of a test that called into Java detach before they end.
void detachCurrentThread();
// JNI warnings the machine reported since the process started.
int jniWarnings();

// Deletes every local reference made inside its scope on this thread.
class LocalFrame {
 public:
  explicit LocalFrame(jint capacity = 64);
  ~LocalFrame();
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;
};

// Java text from standard UTF-8 and back (a new local reference; a null
// string reads "null").
jstring text(const std::string& utf8);
std::string text(jstring value);

// The doubles' script (class plixtest.Script): every double records each
// call under "Class.method" and answers what the test prepared for that
// key, null when nothing was prepared.
namespace Script {
// Does nothing on a class path without the doubles.
void reset();
void answer(const std::string& key, const std::string& value);
void answerNull(const std::string& key);
void answerTexts(const std::string& key, const std::vector<std::string>& values);
void answerObject(const std::string& key, jobject value);
// The call throws java.lang.IllegalStateException with the message.
void fail(const std::string& key, const std::string& message);
int calls(const std::string& key);
// The text form of one argument of one recorded call ("null" for null).
std::string argument(const std::string& key, int call, int index);
}  // namespace Script

// A new object of the class through its constructor without arguments
// (local reference), or null.
jobject newObject(const char* className);

}  // namespace Plix10::Testing::Jvm
