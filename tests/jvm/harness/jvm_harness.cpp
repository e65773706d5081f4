/*
 * Starts one Java virtual machine for the process and lets tests drive the scripted Java doubles
 * through JNI. Calls enter through env(), which gets the machine from machine(), creating it on
 * first use, and attaches the calling thread if needed. The Script functions turn their arguments
 * into Java strings with text() and call static methods of the script class, inside a LocalFrame
 * that drops the references they make. What the machine prints goes through machineOutput(), which
 * turns JNI complaints into test failures and counts them.
 */
#include "tests/jvm/harness/jvm_harness.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "driver/utils/sanitizer_build.h"

#if defined(PLIX_ADDRESS_SANITIZER)
// The machine handles SIGSEGV itself and keeps its own memory to the end:
// AddressSanitizer leaves both to it. Built in, since the checker reads its
// options as the program starts, before a run by hand could set them.
extern "C" const char* __asan_default_options() { return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0"; }
#endif

namespace Plix10::Testing::Jvm {

namespace {

std::atomic<int> warnings{0};

// Both words must stand in one piece of output: "WARNING: JNI local refs: 66" counts, a warning
// that does not mention JNI does not.
bool isJniComplaint(const std::string& line) {
  return line.find("JNI") != std::string::npos &&
         (line.find("WARNING") != std::string::npos || line.find("FATAL") != std::string::npos);
}

// Everything the machine prints passes here; it still reaches stderr.
jint JNICALL machineOutput(FILE* stream, const char* format, va_list arguments) {
  // Longer text is cut to 2047 characters, so only its start is echoed and searched; the length
  // returned is still that of the whole text, as vfprintf's contract has it.
  char line[2048];
  va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(line, sizeof(line), format, copy);
  va_end(copy);
  std::fputs(line, stream ? stream : stderr);
  if (isJniComplaint(line)) {
    warnings.fetch_add(1);
    ADD_FAILURE() << "the Java virtual machine reported: " << line;
  }
  return length;
}

JavaVM* startMachine() {
  const char* classPath = std::getenv("PLIX_JVM_CLASS_PATH");
  // Only an unset variable falls back to the default; one set to an empty string is taken as it
  // is.
  if (!classPath) classPath = PLIX_JVM_DEFAULT_CLASS_PATH;
  std::string classPathOption = std::string("-Djava.class.path=") + classPath;
  std::string options[] = {classPathOption, "-Xcheck:jni",      "-Xrs",
                           "-Xmx128m",      "-XX:+UseSerialGC", "-XX:TieredStopAtLevel=1"};
  // Six strings and the vfprintf hook fill all seven places, so another option needs a larger
  // array. The entries point into the strings above, which must therefore live until
  // JNI_CreateJavaVM returns.
  JavaVMOption vmOptions[7];
  int count = 0;
  for (std::string& option : options) vmOptions[count++] = JavaVMOption{option.data(), nullptr};
  vmOptions[count++] = JavaVMOption{const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&machineOutput)};
  JavaVMInitArgs arguments{};
  arguments.version = JNI_VERSION_1_6;
  arguments.nOptions = count;
  arguments.options = vmOptions;
  // An option the machine does not know makes the start fail instead of being skipped in silence.
  arguments.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &arguments) != JNI_OK) {
    std::fprintf(stderr, "the Java virtual machine did not start\n");
    // env() uses the pointer unchecked, so a failed start ends the process here instead of
    // returning null.
    std::abort();
  }
  return vm;
}

jclass scriptClass(JNIEnv* jni) {
  jclass cls = jni->FindClass("plixtest/Script");
  if (!cls) {
    // Describing the exception also clears it, so the caller may go on making JNI calls.
    jni->ExceptionDescribe();
    ADD_FAILURE() << "plixtest/Script is not on the class path";
  }
  return cls;
}

// The arguments go on through C varargs, so each must already have the JNI type its place in the
// signature names. References made by the caller outlive the frame pushed here.
template <class... Args>
void callScript(const char* method, const char* signature, Args... arguments) {
  JNIEnv* jni = env();
  LocalFrame frame;
  jclass cls = scriptClass(jni);
  if (!cls) return;
  jni->CallStaticVoidMethod(cls, jni->GetStaticMethodID(cls, method, signature), arguments...);
  if (jni->ExceptionCheck()) {
    jni->ExceptionDescribe();
    ADD_FAILURE() << "plixtest.Script." << method << " failed";
  }
}

}  // namespace

JavaVM* machine() {
  // A local static is initialised once even when several threads arrive together, so no second
  // machine is tried.
  static JavaVM* vm = startMachine();
  return vm;
}

JNIEnv* env() {
  JavaVM* vm = machine();
  JNIEnv* jni = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&jni), JNI_VERSION_1_6) == JNI_OK) return jni;
  vm->AttachCurrentThread(reinterpret_cast<void**>(&jni), nullptr);
  return jni;
}

void detachCurrentThread() {
  JNIEnv* jni = nullptr;
  // Asks with GetEnv, not env(), which would attach a thread only to detach it again.
  if (machine()->GetEnv(reinterpret_cast<void**>(&jni), JNI_VERSION_1_6) == JNI_OK) machine()->DetachCurrentThread();
}

int jniWarnings() { return warnings.load(); }

LocalFrame::LocalFrame(jint capacity) { env()->PushLocalFrame(capacity); }
// Pops the newest frame of this thread, so frames must end in the reverse order of their making,
// as scoped objects do.
LocalFrame::~LocalFrame() { env()->PopLocalFrame(nullptr); }

// Standard UTF-8 (JNI's own UTF functions take a modified form in which a
// character above U+FFFF is not four bytes), through UTF-16.
jstring text(const std::string& utf8) {
  std::u16string units;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // Expects well-formed UTF-8. The lead byte gives the length and its own low bits: F0 9F 98 80
    // has length 4, and the code grows 0, 1F, 7D8, 1F600.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (int k = 1; k < length && i + k < utf8.size(); ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
    i += length;
    if (code > 0xFFFF) {
      // For 1F600 the rest is F600: its upper ten bits, 3D, give D83D and its lower ten, 200, give
      // DE00.
      code -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
  }
  return env()->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

std::string text(jstring value) {
  if (!value) return "null";
  JNIEnv* jni = env();
  std::u16string units(static_cast<size_t>(jni->GetStringLength(value)), u'\0');
  jni->GetStringRegion(value, 0, static_cast<jsize>(units.size()), reinterpret_cast<jchar*>(units.data()));
  std::string result;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t code = units[i];
    // A high half joins only with a low half right after it, which the ++i then consumes. A lone
    // half takes the three-byte branch below: D83D becomes ED A0 BD.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
      code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
    if (code < 0x80) {
      result += static_cast<char>(code);
    } else if (code < 0x800) {
      result += static_cast<char>(0xC0 | (code >> 6));
      result += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      result += static_cast<char>(0xE0 | (code >> 12));
      result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      result += static_cast<char>(0xF0 | (code >> 18));
      result += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return result;
}

namespace Script {

void reset() {
  // A program run on a class path without the doubles has nothing to reset.
  JNIEnv* jni = env();
  // Looked up directly, since scriptClass() would fail the test when the class is missing.
  jclass cls = jni->FindClass("plixtest/Script");
  if (!cls) {
    jni->ExceptionClear();
    return;
  }
  jni->DeleteLocalRef(cls);
  callScript("reset", "()V");
}

void answer(const std::string& key, const std::string& value) {
  LocalFrame frame;
  callScript("answer", "(Ljava/lang/String;Ljava/lang/Object;)V", text(key), text(value));
}

void answerNull(const std::string& key) {
  LocalFrame frame;
  callScript("answer", "(Ljava/lang/String;Ljava/lang/Object;)V", text(key), static_cast<jobject>(nullptr));
}

void answerTexts(const std::string& key, const std::vector<std::string>& values) {
  JNIEnv* jni = env();
  LocalFrame frame;
  jclass stringClass = jni->FindClass("java/lang/String");
  jobjectArray array = jni->NewObjectArray(static_cast<jsize>(values.size()), stringClass, nullptr);
  // Each element adds a local reference that stays until the frame ends, so lists are meant to be
  // short against its planned 64.
  for (size_t i = 0; i < values.size(); ++i) jni->SetObjectArrayElement(array, static_cast<jsize>(i), text(values[i]));
  callScript("answer", "(Ljava/lang/String;Ljava/lang/Object;)V", text(key), static_cast<jobject>(array));
}

void answerObject(const std::string& key, jobject value) {
  LocalFrame frame;
  callScript("answer", "(Ljava/lang/String;Ljava/lang/Object;)V", text(key), value);
}

void fail(const std::string& key, const std::string& message) {
  LocalFrame frame;
  callScript("fail", "(Ljava/lang/String;Ljava/lang/String;)V", text(key), text(message));
}

int calls(const std::string& key) {
  JNIEnv* jni = env();
  LocalFrame frame;
  jclass cls = scriptClass(jni);
  // The answer -1 keeps a missing class from passing for "never called".
  if (!cls) return -1;
  const jint count =
      jni->CallStaticIntMethod(cls, jni->GetStaticMethodID(cls, "calls", "(Ljava/lang/String;)I"), text(key));
  if (jni->ExceptionCheck()) jni->ExceptionDescribe();
  return count;
}

std::string argument(const std::string& key, int call, int index) {
  JNIEnv* jni = env();
  LocalFrame frame;
  jclass cls = scriptClass(jni);
  if (!cls) return {};
  jmethodID method = jni->GetStaticMethodID(cls, "argument", "(Ljava/lang/String;II)Ljava/lang/String;");
  auto answer = static_cast<jstring>(jni->CallStaticObjectMethod(cls, method, text(key), call, index));
  if (jni->ExceptionCheck()) {
    jni->ExceptionDescribe();
    return {};
  }
  // The C++ string is built before the frame's destructor drops the Java one. A null argument
  // reads "null", while a failed call above gives an empty string.
  return text(answer);
}

}  // namespace Script

// There is no LocalFrame here, as its end would delete the very object returned; the class
// reference is dropped by hand instead. A constructor that throws also gives null, with its
// exception cleared.
jobject newObject(const char* className) {
  JNIEnv* jni = env();
  jclass cls = jni->FindClass(className);
  if (!cls) {
    jni->ExceptionClear();
    return nullptr;
  }
  jobject object = jni->NewObject(cls, jni->GetMethodID(cls, "<init>", "()V"));
  if (jni->ExceptionCheck()) jni->ExceptionClear();
  jni->DeleteLocalRef(cls);
  return object;
}

}  // namespace Plix10::Testing::Jvm
