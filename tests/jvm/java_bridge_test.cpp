// The Java bridge on a desktop JVM.
#include "driver/platform/java_bridge.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/jvm/jvm_test_support.h"

namespace Plix10::Utils::Java {
namespace {

using Testing::OnJvm;
namespace Jvm = Testing::Jvm;

class JavaBridge : public OnJvm {};

TEST_F(JavaBridge, TextRoundTripsKeepCharactersAboveTheBasicPlane) {
  // Empty text, ASCII, Cyrillic, and characters that need a surrogate pair, among them the first,
  // U+10000, and the last, U+10FFFF.
  const std::wstring samples[] = {L"", L"plain", L"Кассовый чек №1", std::wstring(L"a\U0001F600b\U00010000\U0010FFFF")};
  for (const std::wstring& sample : samples) {
    // A frame for each sample, so the strings made in one round are gone before the next.
    Jvm::LocalFrame frame;
    jstring java = ws2js(sample);
    ASSERT_NE(java, nullptr);
    EXPECT_EQ(js2ws(java, false), sample);
  }
  // U+1F600 is the pair D83D DE00 on the Java side: two units, and Java's
  // own UTF-8 of the string is the four-byte form.
  Jvm::LocalFrame frame;
  jstring smile = ws2js(L"\U0001F600");
  EXPECT_EQ(env()->GetStringLength(smile), 2);
  jchar units[2] = {};
  env()->GetStringRegion(smile, 0, 2, units);
  EXPECT_EQ(units[0], 0xD83D);
  EXPECT_EQ(units[1], 0xDE00);
  // Checks the harness's own two converters against each other, since the next line takes its Java
  // string from one of them.
  EXPECT_EQ(Jvm::text(Jvm::text("\xF0\x9F\x98\x80")), "\xF0\x9F\x98\x80");
  EXPECT_EQ(js2ws(Jvm::text("\xF0\x9F\x98\x80"), true), L"\U0001F600");
}

// Works on plain arrays, so it needs neither the fixture nor a machine.
TEST(Utf16Conversion, PairsJoinAndLoneHalvesStay) {
  const jchar pair[] = {0xD83D, 0xDE00};
  // 10000 + (3D << 10) + 200 makes 1F600, a single wide character here.
  EXPECT_EQ(utf16ToWide(pair, 2), L"\U0001F600");
  const jchar loneHigh[] = {0xD83D, 0x0041};
  EXPECT_EQ(utf16ToWide(loneHigh, 2), (std::wstring{wchar_t(0xD83D), L'A'}));
  // The halves in the wrong order: the low one has no high one before it, and the high one has
  // nothing after it, so both pass through unchanged.
  const jchar loneLowFirst[] = {0xDE00, 0xD83D};
  EXPECT_EQ(utf16ToWide(loneLowFirst, 2), (std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}));
  const jchar highAtEnd[] = {0x0041, 0xD83D};
  EXPECT_EQ(utf16ToWide(highAtEnd, 2), (std::wstring{L'A', wchar_t(0xD83D)}));
  // 110000 is one past the last code point and has no UTF-16 form, so the replacement character
  // comes out. The last valid one, 10FFFF, leaves FFFFF after the subtraction, which fills both
  // halves: DBFF, DFFF.
  EXPECT_EQ(wideToUtf16(std::wstring{wchar_t(0x110000)}), std::vector<jchar>{0xFFFD});
  EXPECT_EQ(wideToUtf16(L"\U0010FFFF"), (std::vector<jchar>{0xDBFF, 0xDFFF}));
}

TEST_F(JavaBridge, NullStringIsEmptyAndTouchesNoReference) { EXPECT_EQ(js2ws(nullptr, true), L""); }

TEST_F(JavaBridge, UnknownClassLeavesItsExceptionUnlessCleared) {
  EXPECT_EQ(ClassLoader::load("plixtest/NoSuchClass", true), nullptr);
  // The first lookup must leave nothing pending, or the second would start with an exception
  // already raised.
  EXPECT_FALSE(env()->ExceptionCheck());
  EXPECT_EQ(ClassLoader::load("plixtest/NoSuchClass", false), nullptr);
  EXPECT_TRUE(env()->ExceptionCheck());
  // getException() has to take the pending exception away as well as read it, since few JNI calls
  // are allowed while one is pending.
  EXPECT_NE(getException().find(L"NoClassDefFoundError"), std::wstring::npos);
  EXPECT_EQ(getException(), L"");  // read once, then gone
}

TEST_F(JavaBridge, LoadGivesSeparateReferencesToOneClass) {
  jclass first = ClassLoader::load("java/util/Date", true);
  jclass second = ClassLoader::load("java/util/Date", true);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Two different references to the same class: each caller can delete its own without spoiling
  // the other's.
  EXPECT_NE(first, second);
  EXPECT_TRUE(env()->IsSameObject(first, second));
  env()->DeleteLocalRef(first);
  env()->DeleteLocalRef(second);
}

TEST_F(JavaBridge, FirstRegistrationStays) {
  Jvm::LocalFrame frame;
  jclass string = env()->FindClass("java/lang/String");
  jclass integer = env()->FindClass("java/lang/Integer");
  // No class of this name can be looked up, so what load() gives for it below can come only from
  // the registration.
  ClassLoader::set("plixtest/Registered", string);
  ClassLoader::set("plixtest/Registered", integer);
  jclass registered = ClassLoader::load("plixtest/Registered", true);
  EXPECT_TRUE(env()->IsSameObject(registered, string));
  // A name found by lookup is not replaced by a later registration either.
  jclass date = ClassLoader::load("java/util/Date", true);
  ClassLoader::set("java/util/Date", integer);
  jclass again = ClassLoader::load("java/util/Date", true);
  EXPECT_TRUE(env()->IsSameObject(again, date));
}

TEST_F(JavaBridge, RegistryServesSeveralThreadsAtOnce) {
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&found, t] {
      for (int i = 0; i < 200; ++i) {
        // Threads with neighbouring numbers ask for different names at the same step, so both
        // entries are wanted at once from the start.
        const char* name = (i + t) % 2 ? "java/util/ArrayList" : "java/util/HashMap";
        if (jclass cls = ClassLoader::load(name, true)) {
          ++found;
          jniEnv()->DeleteLocalRef(cls);
        }
      }
      Jvm::detachCurrentThread();
    });
  }
  // The threads hold the counter by reference, so they must end before it is read and before it
  // goes out of scope.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(found.load(), 8 * 200);
}

TEST_F(JavaBridge, DatesRoundTripInLocalFields) {
  Jvm::LocalFrame frame;
  // All six values differ, so two fields swapped on the way would show.
  jobject date = toDate(2024, 3, 5, 10, 20, 30);
  ASSERT_NE(date, nullptr);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  fromDate(date, &year, &month, &day, &hour, &minute, &second);
  EXPECT_EQ((std::vector<int>{year, month, day, hour, minute, second}), (std::vector<int>{2024, 3, 5, 10, 20, 30}));
  // Only the fields asked for are filled; a null date fills nothing.
  int onlyMonth = 0, untouched = -7;
  fromDate(date, nullptr, &onlyMonth, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(onlyMonth, 3);
  // One variable can stand for all six fields because none of them may be written.
  fromDate(nullptr, &untouched, &untouched, &untouched, &untouched, &untouched, &untouched);
  EXPECT_EQ(untouched, -7);
}

TEST_F(JavaBridge, DateFromSecondsCountsMilliseconds) {
  Jvm::LocalFrame frame;
  jobject date = toDate(static_cast<jlong>(1700000000));
  ASSERT_NE(date, nullptr);
  jclass cls = env()->GetObjectClass(date);
  const jlong millis = env()->CallLongMethod(date, env()->GetMethodID(cls, "getTime", "()J"));
  // The product with 1000 does not fit in 32 bits, so this also shows that the seconds are
  // multiplied as 64-bit numbers.
  EXPECT_EQ(millis, 1700000000000LL);
}

TEST_F(JavaBridge, ExceptionTextIsTheThrowablesToString) {
  // Nothing is pending at the start, so the text read later belongs to the scripted failure alone.
  EXPECT_EQ(getException(), L"");
  Jvm::Script::fail("PathHelpers.homeDirectory", "нет папки");
  Jvm::LocalFrame frame;
  jclass helpers = env()->FindClass("ru/quen/vkd10/plix/utils/PathHelpers");
  jmethodID home = env()->GetStaticMethodID(helpers, "homeDirectory", "(Landroid/content/Context;)Ljava/lang/String;");
  env()->CallStaticObjectMethod(helpers, home, nullptr);
  // Throwable's own form is the class name, a colon and the message; the Cyrillic message shows
  // that the text is converted whole.
  EXPECT_EQ(getException(), L"java.lang.IllegalStateException: нет папки");
  EXPECT_EQ(getException(), L"");
}

TEST_F(JavaBridge, WrapperHoldsAGlobalReferenceUntilDestroyed) {
  jobject local = Jvm::newObject("java/lang/Object");
  auto wrapper = std::make_unique<ObjectWrapper>(local);
  // With the local reference gone, the object can be reached only through the reference the
  // wrapper made for itself.
  env()->DeleteLocalRef(local);
  EXPECT_EQ(env()->GetObjectRefType(wrapper->object()), JNIGlobalRefType);
  // The first star opens the unique_ptr, the second is the wrapper's own operator.
  EXPECT_EQ(**wrapper, wrapper->object());
  // Usable from another thread, which the bridge attaches itself.
  jobject held = wrapper->object();
  bool sameOnOtherThread = false;
  std::thread([&] {
    JNIEnv* other = jniEnv();
    // A local reference would mean nothing on this thread; only a global one is valid on each
    // thread.
    sameOnOtherThread = other && other->GetObjectRefType(held) == JNIGlobalRefType;
    Jvm::detachCurrentThread();
  }).join();
  EXPECT_TRUE(sameOnOtherThread);
  // The global reference ends here, so the raw copy in held must not be used after this line.
  wrapper.reset();
  EXPECT_EQ(ObjectWrapper(nullptr).object(), nullptr);
}

TEST_F(JavaBridge, ForeignThreadIsAttachedAsDaemonOnFirstCall) {
  // Both start as the opposite of what is expected, so a value that was never written fails the
  // test.
  bool attachedBefore = true, daemon = false;
  std::thread([&] {
    // Must be read before jniEnv(), which attaches the thread.
    attachedBefore = isCurrentThreadAttached();
    JNIEnv* jni = jniEnv();
    jclass threadClass = jni->FindClass("java/lang/Thread");
    jobject current = jni->CallStaticObjectMethod(
        threadClass, jni->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;"));
    ASSERT_FALSE(jni->ExceptionCheck());
    // A daemon thread is one the machine does not wait for when it shuts down.
    daemon = jni->CallBooleanMethod(current, jni->GetMethodID(threadClass, "isDaemon", "()Z"));
    ASSERT_FALSE(jni->ExceptionCheck());
    jni->DeleteLocalRef(current);
    jni->DeleteLocalRef(threadClass);
    Jvm::detachCurrentThread();
  }).join();
  EXPECT_FALSE(attachedBefore);
  EXPECT_TRUE(daemon);
}

TEST_F(JavaBridge, ThousandsOfCallsLeakNoLocalReference) {
  // Checked JNI warns once a thread holds more local references than its
  // frame planned; every operation gives back what it made.
  std::thread([] {
    // The thread is new, so its references start from none. One left behind in each round would
    // make 3000, far above the 16 that JNI plans for by default.
    for (int i = 0; i < 3000; ++i) {
      // Nothing else here deletes this string: js2ws() gives the reference back itself when its
      // second argument is true.
      jstring text = ws2js(L"строка \U0001F600");
      (void)js2ws(text, true);
      jobject date = toDate(2024, 3, 5, 10, 20, 30);
      int year = 0;
      fromDate(date, &year, nullptr, nullptr, nullptr, nullptr, nullptr);
      jniEnv()->DeleteLocalRef(date);
      jniEnv()->DeleteLocalRef(toDate(static_cast<jlong>(i)));
      jniEnv()->DeleteLocalRef(ClassLoader::load("java/util/Date", true));
      (void)ClassLoader::load("plixtest/NoSuchClass", false);
      (void)getException();
      jstring local = Jvm::text("x");
      // Its global reference goes at the end of each round, and the local one is deleted by hand
      // below.
      ObjectWrapper held(local);
      jniEnv()->DeleteLocalRef(local);
    }
    Jvm::detachCurrentThread();
  }).join();
}

class JavaBridgeWithoutMachine : public Testing::WithoutMachine {};

TEST_F(JavaBridgeWithoutMachine, EveryOperationAnswersEmpty) {
  EXPECT_FALSE(javaMode());
  EXPECT_EQ(javaVM(), nullptr);
  EXPECT_EQ(jniEnv(), nullptr);
  EXPECT_EQ(ClassLoader::load("java/util/Date", true), nullptr);
  ClassLoader::set("plixtest/Nothing", nullptr);
  EXPECT_EQ(ws2js(L"x"), nullptr);
  EXPECT_EQ(toDate(2024, 3, 5, 10, 20, 30), nullptr);
  EXPECT_EQ(toDate(static_cast<jlong>(0)), nullptr);
  int year = -1;
  // The address of an int stands in for a Java object. No JNI call could take it, so the test
  // holds only if the function returns before it touches the object.
  fromDate(reinterpret_cast<jobject>(&year), &year, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(year, -1);
  EXPECT_EQ(getException(), L"");
  EXPECT_EQ(nativeLibraryPath(), L"");
  EXPECT_EQ(ObjectWrapper(reinterpret_cast<jobject>(&year)).object(), nullptr);
  EXPECT_FALSE(Android::setAndroidContextIfNone(reinterpret_cast<jobject>(&year)));
}

// The pointer and setJavaVM() must reach one store: null written through the pointer turns Java
// mode off, and a machine set by the function is read back through the pointer.
TEST(JavaMachineStore, LoadHooksWriteThroughThePointer) {
  *pJavaVM = nullptr;
  EXPECT_FALSE(javaMode());
  // Also leaves the machine stored at the end, for whatever runs next in this process.
  setJavaVM(Jvm::machine());
  EXPECT_EQ(*pJavaVM, Jvm::machine());
  EXPECT_TRUE(javaMode());
}

}  // namespace
}  // namespace Plix10::Utils::Java
