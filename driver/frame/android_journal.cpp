/*
 * Stores and reads back documents through a journal object of the Android application, reached
 * over JNI. The constructor creates that object and keeps it in a wrapper; later operations fetch
 * the thread's environment, look up the classes and members they need, bind the journal method by
 * name and signature, and convert the arguments. Reads copy the Java answer into native vectors
 * before returning, so callers hold no Java references. Java exceptions are taken off the thread
 * and rethrown as driver errors, because most JNI functions must not be called while one is
 * pending.
 */
#include "driver/frame/android_journal.h"

#include <cstring>

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/platform/android_context.h"
#include "driver/platform/java_class_loader.h"
#include "driver/platform/java_dates.h"
#include "driver/platform/java_exception.h"
#include "driver/platform/java_object_wrapper.h"
#include "driver/platform/java_strings.h"
#include "driver/platform/java_vm.h"
#include "driver/ports/java_object_call.h"
#include "driver/utils/exception.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Journal {

namespace Java = Utils::Java;

namespace {

using Java::LocalRef;
using Java::localRef;

// Carries no description, unlike the journal error below; used when the Java environment or the
// journal object itself cannot be had.
[[noreturn]] void failInternal() { throw Utils::Exception(LIBPLIX_ERROR_INTERNAL, L""); }

[[noreturn]] void failJournal(const std::wstring& description) {
  throw Utils::Exception(LIBPLIX_ERROR_JOURNAL, description);
}

// Widens byte by byte without decoding, which is right only for ASCII text such as the class names
// passed here.
std::wstring widen(const char* ascii) { return std::wstring(ascii, ascii + std::strlen(ascii)); }

// After every call into the application: its exception becomes the
// journal's error, and no exception stays pending on the thread.
void checkJavaCall() {
  // An empty text counts as no exception, so this can follow a call whether or not it failed.
  const std::wstring failure = Java::getException();
  if (!failure.empty()) failJournal(L"Ошибка: " + failure);
}

// A JNIEnv belongs to one thread, so operations ask for it anew and it is not kept in the object.
JNIEnv* environment() {
  JNIEnv* env = Java::jniEnv();
  if (!env) failInternal();
  return env;
}

LocalRef<jclass> requireClass(JNIEnv* env, const char* name) {
  auto found = localRef(env, Java::ClassLoader::load(name, false));
  if (!found) {
    // The failed lookup's exception is taken here, so the error travels
    // alone and the thread can go on calling Java.
    Java::getException();
    failJournal(L"Ошибка: не удалось загрузить класс " + widen(name));
  }
  return found;
}

// GetMethodID returns null and leaves an exception pending when the name or the signature does not
// match, and checkJavaCall turns that into the journal error. Constructors are looked up the same
// way, as "<init>" returning V.
jmethodID requireMethod(JNIEnv* env, jclass owner, const char* name, const std::string& signature) {
  jmethodID found = env->GetMethodID(owner, name, signature.c_str());
  if (!found) checkJavaCall();
  return found;
}

jfieldID requireField(JNIEnv* env, jclass owner, const char* name, const char* signature) {
  jfieldID found = env->GetFieldID(owner, name, signature);
  if (!found) checkJavaCall();
  return found;
}

// The fields of the application's line class, the same for writing and
// reading ("number" is read only: which document a line came from).
struct LineFields {
  jfieldID font, height, linespacing, brightness, doubleWidth, number, text;
};

// Looks up the whole set for both directions, so a line class without "number" fails a write too,
// although writing does not set it. The double width flag is a Java int, not a boolean.
LineFields lineFields(JNIEnv* env, jclass lineClass) {
  LineFields field{};
  field.font = requireField(env, lineClass, "font", "I");
  field.height = requireField(env, lineClass, "height", "I");
  field.linespacing = requireField(env, lineClass, "linespacing", "I");
  field.brightness = requireField(env, lineClass, "brightness", "I");
  field.doubleWidth = requireField(env, lineClass, "doubleWidth", "I");
  field.number = requireField(env, lineClass, "number", "I");
  field.text = requireField(env, lineClass, "text", "Ljava/lang/String;");
  return field;
}

// Binds one method of the wrapped journal. A failed binding is tested before the call is handed
// back, so callers can use its object and method without a check of their own.
Java::ObjectCall journalMethod(const Java::ObjectWrapper* journal, const char* name, const std::string& signature) {
  Java::ObjectCall call(journal, name, signature.c_str());
  if (!call) failJournal(L"Ошибка: " + call.failure());
  return call;
}

// Runs a constructor without arguments; its exception is raised here, so callers do not go on to
// fill a null object.
LocalRef<jobject> newObject(JNIEnv* env, jclass owner, jmethodID constructor) {
  auto made = localRef(env, env->NewObject(owner, constructor));
  checkJavaCall();
  return made;
}

// The driver counts its date-time as if the local wall clock were UTC; Java
// wants the real instant.
LocalRef<jobject> javaDate(JNIEnv* env, time_t dateTime) {
  // The cast comes first so that the subtraction is done in 64 bits. With an offset of 10800, a
  // local noon counted as 43200 becomes 32400, which is 09:00 UTC.
  const jlong instant = static_cast<jlong>(dateTime) - Utils::TimeUtils::tzOffset(false);
  return localRef(env, Java::toDate(instant));
}

// Builds the JNI type descriptor of a class: "a/B" gives "La/B;".
std::string objectOf(const char* className) { return std::string("L") + className + ";"; }

// Arguments shared by the four range queries: the serial, then the first and last number. The
// reader appends the return type, which JNI needs as part of the signature.
const std::string kRangeSignaturePrefix = "(Ljava/lang/String;II)";

}  // namespace

// Missing settings give a journal error with a text, while a missing context and any Java failure
// checked here give the internal error without the Java message. The context is tested first, so
// without it the settings are not looked at.
AndroidJournal::AndroidJournal(const Settings& settings) {
  jobject context = Utils::Android::androidContext();
  if (!context) failInternal();
  if (!settings.UseDocumentsJournal || settings.DocumentsJournalPath.empty()) {
    failJournal(L"БД документов не настроена");
  }
  JNIEnv* env = environment();
  auto journalClass = localRef(env, Java::ClassLoader::load(JournalClass, false));
  // The exception is fetched on the left of the test so that it is taken off the thread even when
  // no class came back.
  if (!Java::getException().empty() || !journalClass) failInternal();
  jmethodID constructor =
      env->GetMethodID(journalClass.get(), "<init>", "(Landroid/content/Context;Ljava/lang/String;)V");
  if (!constructor) {
    Java::getException();
    failInternal();
  }
  auto path = localRef(env, Java::ws2js(settings.DocumentsJournalPath));
  auto journal = localRef(env, env->NewObject(journalClass.get(), constructor, context, path.get()));
  // A database the application cannot open gives no journal to wrap.
  if (!journal) {
    Java::getException();
    failInternal();
  }
  // The local reference ends with this constructor, so later calls reach the journal through the
  // wrapper.
  journal_ = std::make_unique<Java::ObjectWrapper>(journal.get());
}

// Defined here because unique_ptr needs the complete ObjectWrapper type to delete it.
AndroidJournal::~AndroidJournal() = default;

// Hands the raw document bytes to Java as a byte array, together with the keys it is stored under.
void AndroidJournal::writeDocument(const std::wstring& fnSerial, int32_t shift, int32_t number,
                                   const Utils::CmdBuf& data, time_t dateTime) {
  JNIEnv* env = environment();
  const auto size = static_cast<jsize>(data.size());
  auto bytes = localRef(env, env->NewByteArray(size));
  // A failed allocation must stop here, before the array is filled through a null reference.
  checkJavaCall();
  // Empty data skips the copy, and Java still receives an array, of length 0, not null.
  if (size > 0) env->SetByteArrayRegion(bytes.get(), 0, size, reinterpret_cast<const jbyte*>(data.constData()));
  auto call = journalMethod(journal_.get(), "writeDocument", "(Ljava/lang/String;II[BLjava/util/Date;)V");
  auto date = javaDate(env, dateTime);
  auto serial = localRef(env, Java::ws2js(fnSerial));
  env->CallVoidMethod(call.object(), call.method(), serial.get(), static_cast<jint>(shift), static_cast<jint>(number),
                      bytes.get(), date.get());
  checkJavaCall();
}

// Rebuilds the lines as Java objects inside one document object, then passes it to the journal in
// a single call. Classes, methods and fields are resolved before the loop, so a mismatch with the
// application's classes fails before anything is written.
void AndroidJournal::writeDocumentLines(const std::wstring& fnSerial, int32_t shift, int32_t number, const Lines& lines,
                                        time_t dateTime) {
  JNIEnv* env = environment();
  auto documentClass = requireClass(env, DocumentClass);
  jmethodID documentConstructor = requireMethod(env, documentClass.get(), "<init>", "()V");
  jmethodID add = requireMethod(env, documentClass.get(), "add", "(" + objectOf(DocumentLineClass) + ")V");
  auto lineClass = requireClass(env, DocumentLineClass);
  jmethodID lineConstructor = requireMethod(env, lineClass.get(), "<init>", "()V");
  const LineFields field = lineFields(env, lineClass.get());

  auto document = newObject(env, documentClass.get(), documentConstructor);
  for (const DocumentLine& line : lines) {
    // Scoped to one pass, so the references are released line by line; JNI's room for local
    // references is limited and a long document could exhaust it.
    auto javaLine = newObject(env, lineClass.get(), lineConstructor);
    env->SetIntField(javaLine.get(), field.font, line.font);
    env->SetIntField(javaLine.get(), field.height, line.height);
    env->SetIntField(javaLine.get(), field.linespacing, line.linespacing);
    env->SetIntField(javaLine.get(), field.brightness, line.brightness);
    env->SetIntField(javaLine.get(), field.doubleWidth, line.doubleWidth ? 1 : 0);
    {
      auto lineText = localRef(env, Java::ws2js(line.text));
      env->SetObjectField(javaLine.get(), field.text, lineText.get());
    }
    // Checked inside the loop, since the next pass would otherwise create objects with an
    // exception pending. The document number is not put into the line; it goes as an argument of
    // the final call.
    env->CallVoidMethod(document.get(), add, javaLine.get());
    checkJavaCall();
  }

  auto call = journalMethod(journal_.get(), "writeDocumentLines",
                            "(Ljava/lang/String;II" + objectOf(DocumentClass) + "Ljava/util/Date;)V");
  auto date = javaDate(env, dateTime);
  auto serial = localRef(env, Java::ws2js(fnSerial));
  env->CallVoidMethod(call.object(), call.method(), serial.get(), static_cast<jint>(shift), static_cast<jint>(number),
                      document.get(), date.get());
  checkJavaCall();
}

std::vector<Utils::CmdBuf> AndroidJournal::getDocumentsByNumbers(const std::wstring& fnSerial, uint32_t first,
                                                                 uint32_t last) {
  return readDocuments("getDocumentsByNumbers", fnSerial, first, last);
}

std::vector<Utils::CmdBuf> AndroidJournal::getDocumentsByShifts(const std::wstring& fnSerial, uint32_t first,
                                                                uint32_t last) {
  return readDocuments("getDocumentsByShifts", fnSerial, first, last);
}

std::vector<IJournal::Lines> AndroidJournal::getDocumentsLinesByNumbers(const std::wstring& fnSerial, uint32_t first,
                                                                        uint32_t last) {
  return readLines("getDocumentsLinesByNumbers", fnSerial, first, last);
}

std::vector<IJournal::Lines> AndroidJournal::getDocumentsLinesByShifts(const std::wstring& fnSerial, uint32_t first,
                                                                       uint32_t last) {
  return readLines("getDocumentsLinesByShifts", fnSerial, first, last);
}

// Shared by the queries by number and by shift, whose Java methods differ only in name. The method
// name must therefore exist in the journal class with the range signature and a DocumentsDataClass
// result.
std::vector<Utils::CmdBuf> AndroidJournal::readDocuments(const char* method, const std::wstring& fnSerial,
                                                         uint32_t first, uint32_t last) {
  JNIEnv* env = environment();
  auto dataClass = requireClass(env, DocumentsDataClass);
  jmethodID getData = requireMethod(env, dataClass.get(), "getData", "(I)[B");
  jmethodID size = requireMethod(env, dataClass.get(), "size", "()I");
  auto call = journalMethod(journal_.get(), method, kRangeSignaturePrefix + objectOf(DocumentsDataClass));
  if (std::strcmp(method, "getDocumentsByNumbers") == 0) {
    Logger::instance().error("JRN", L"%p %p %p", static_cast<void*>(getData), static_cast<void*>(size),
                             static_cast<void*>(call.method()));
  }
  auto serial = localRef(env, Java::ws2js(fnSerial));
  // The numbers travel to Java as they are, as its int.
  auto data = localRef(env, env->CallObjectMethod(call.object(), call.method(), serial.get(), static_cast<jint>(first),
                                                  static_cast<jint>(last)));
  checkJavaCall();

  std::vector<Utils::CmdBuf> documents;
  // A null answer means no documents and is not an error.
  if (!data) return documents;
  const jint count = env->CallIntMethod(data.get(), size);
  checkJavaCall();
  for (jint i = 0; i < count; ++i) {
    auto bytes = localRef(env, static_cast<jbyteArray>(env->CallObjectMethod(data.get(), getData, i)));
    checkJavaCall();
    // A missing or empty document adds nothing, so the list may be shorter.
    if (!bytes) continue;
    const jsize length = env->GetArrayLength(bytes.get());
    if (length <= 0) continue;
    // The bytes are copied into native memory because the Java array is released at the end of the
    // pass.
    std::vector<uint8_t> copy(static_cast<size_t>(length));
    env->GetByteArrayRegion(bytes.get(), 0, length, reinterpret_cast<jbyte*>(copy.data()));
    documents.emplace_back(copy);
  }
  return documents;
}

// Java answers with one flat document holding the lines of the whole range, and the split into
// documents is made here from the number in each line.
std::vector<IJournal::Lines> AndroidJournal::readLines(const char* method, const std::wstring& fnSerial, uint32_t first,
                                                       uint32_t last) {
  JNIEnv* env = environment();
  auto documentClass = requireClass(env, DocumentClass);
  jmethodID getLine = requireMethod(env, documentClass.get(), "getLine", "(I)" + objectOf(DocumentLineClass));
  jmethodID size = requireMethod(env, documentClass.get(), "size", "()I");
  auto lineClass = requireClass(env, DocumentLineClass);
  const LineFields field = lineFields(env, lineClass.get());
  auto call = journalMethod(journal_.get(), method, kRangeSignaturePrefix + objectOf(DocumentClass));
  auto serial = localRef(env, Java::ws2js(fnSerial));
  auto answer = localRef(env, env->CallObjectMethod(call.object(), call.method(), serial.get(),
                                                    static_cast<jint>(first), static_cast<jint>(last)));
  checkJavaCall();

  // Consecutive lines with one number are one document; a change of number
  // closes it, so 5, 5, 6, 5 are three documents.
  std::vector<Lines> documents;
  if (!answer) return documents;
  const jint count = env->CallIntMethod(answer.get(), size);
  checkJavaCall();
  Lines current;
  // The start value cannot cause a false split: while no line has been collected, the test in the
  // loop closes nothing, whatever the first number is.
  jint previous = 0;
  for (jint i = 0; i < count; ++i) {
    auto javaLine = localRef(env, env->CallObjectMethod(answer.get(), getLine, i));
    checkJavaCall();
    // A null line leaves the previous number alone, so 5, null, 5 stays one document.
    if (!javaLine) continue;
    const jint number = env->GetIntField(javaLine.get(), field.number);
    // Compares neighbours only. For 5, 5, 6, 5 the third line closes the first pair, the fourth
    // closes the 6, and the last 5 is left for the push after the loop.
    if (number != previous && !current.empty()) {
      documents.push_back(std::move(current));
      // A moved-from vector has unspecified contents; clearing makes it surely empty for the next
      // document.
      current.clear();
    }
    DocumentLine line;
    line.text = Java::js2ws(static_cast<jstring>(env->GetObjectField(javaLine.get(), field.text)), true);
    // Any non-zero value reads as true, while writing stores 1 or 0.
    line.doubleWidth = env->GetIntField(javaLine.get(), field.doubleWidth) != 0;
    line.height = env->GetIntField(javaLine.get(), field.height);
    line.font = env->GetIntField(javaLine.get(), field.font);
    line.linespacing = env->GetIntField(javaLine.get(), field.linespacing);
    line.brightness = env->GetIntField(javaLine.get(), field.brightness);
    current.push_back(std::move(line));
    previous = number;
  }
  // No later line closes the last document, so it is added here; the test keeps an answer without
  // lines from yielding an empty document.
  if (!current.empty()) documents.push_back(std::move(current));
  return documents;
}

}  // namespace Plix10::FiscalPrinter::Journal
