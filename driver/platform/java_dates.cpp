/*
 * Builds java.util.Date objects and reads their fields through JNI, shifting between calendar
 * numbers and the offsets Date uses. Both toDate forms go through newDate, and fromDate calls
 * intField once per wanted field. Exceptions from the constructor or a getter are cleared here, so
 * they show only as a null date or a default value.
 */
#include "driver/platform/java_dates.h"

#include "driver/platform/java_class_loader.h"
#include "driver/platform/java_vm.h"

namespace Plix10::Utils::Java {

namespace {

const char* const kDateClass = "java/util/Date";

// The constructor's lookup failure is cleared here: no caller can tell a
// missing constructor from another failure, and a pending exception would
// poison the caller's next JNI call.
template <class... Args>
jobject newDate(const char* signature, Args... arguments) {
  JNIEnv* env = jniEnv();
  if (!env) return nullptr;
  jclass cls = ClassLoader::load(kDateClass, false);
  if (!cls) return nullptr;
  jobject date = nullptr;
  jmethodID constructor = env->GetMethodID(cls, "<init>", signature);
  if (constructor) {
    date = env->NewObject(cls, constructor, arguments...);
  }
  if (env->ExceptionCheck()) env->ExceptionClear();
  env->DeleteLocalRef(cls);
  return date;
}

// Zero stands for a getter that is missing or threw, so after fromDate adds its offsets a failed
// year reads 1900 and a failed month 1.
int intField(JNIEnv* env, jobject date, const char* getter) {
  jclass cls = env->GetObjectClass(date);
  jmethodID method = cls ? env->GetMethodID(cls, getter, "()I") : nullptr;
  jint value = method ? env->CallIntMethod(date, method) : 0;
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    value = 0;
  }
  if (cls) env->DeleteLocalRef(cls);
  return value;
}

}  // namespace

jobject toDate(int year, int month, int day, int hour, int minute, int second) {
  // Date counts years from 1900 and months from 0: June 2024 is passed as 124 and 5.
  return newDate("(IIIIII)V", static_cast<jint>(year - 1900), static_cast<jint>(month - 1), static_cast<jint>(day),
                 static_cast<jint>(hour), static_cast<jint>(minute), static_cast<jint>(second));
}

// Date counts milliseconds, so 60 seconds are passed as 60000.
jobject toDate(jlong secondsSinceEpoch) { return newDate("(J)V", static_cast<jlong>(secondsSinceEpoch * 1000)); }

void fromDate(jobject date, int* year, int* month, int* day, int* hour, int* minute, int* second) {
  JNIEnv* env = jniEnv();
  if (!env || !date) return;
  if (year) *year = intField(env, date, "getYear") + 1900;
  if (month) *month = intField(env, date, "getMonth") + 1;
  if (day) *day = intField(env, date, "getDate");
  if (hour) *hour = intField(env, date, "getHours");
  if (minute) *minute = intField(env, date, "getMinutes");
  if (second) *second = intField(env, date, "getSeconds");
}

}  // namespace Plix10::Utils::Java
