/*
 * Asks a static Java method of the host application for a JSON text and returns it as a parsed
 * array. Every step that fails, from finding the helper to checking the items, ends in a null
 * value.
 */
#include "addin1c/android/bluetooth_devices.h"

#include <cstdlib>
#include <memory>

#include <jni.h>

#include "addin1c/android/android_startup.h"
#include "addin1c/android/java_text.h"
#include "addin1c/text_conversions.h"
#include "driver/platform/java_vm.h"

namespace Quen::Component1C::FiscalPrinter::Android {

namespace {

// Java failures stay here: the host must not find an exception pending.
bool clearedException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

// Returns a local reference that the caller must delete, or null after any failure.
jstring deviceListText(JNIEnv* env, IAndroidComponentHelper& helper) {
  std::unique_ptr<WCHAR_T, decltype(&std::free)> name(
      Utils::wstrToShortAlloc(nullptr, Utils::utf8ToWstr(kDeviceListClass), nullptr), &std::free);
  jclass utils = helper.FindClass(name.get());
  // The exception check stands first so that it runs even when the class is null; further JNI
  // calls with an exception pending are not allowed.
  if (clearedException(env) || !utils) return nullptr;
  jstring text = nullptr;
  jmethodID method = env->GetStaticMethodID(utils, "getBluetoothDevices", "()Ljava/lang/String;");
  if (!clearedException(env) && method) {
    text = static_cast<jstring>(env->CallStaticObjectMethod(utils, method));
    if (clearedException(env)) text = nullptr;
  }
  env->DeleteLocalRef(utils);
  return text;
}

}  // namespace

Json::Value bluetoothDevicesMapping(IAddInDefBaseEx* host) {
  IAndroidComponentHelper* helper = androidHelper(host);
  JNIEnv* env = Plix10::Utils::Java::jniEnv();
  if (!helper || !env) return Json::Value();
  jstring text = deviceListText(env, *helper);
  if (!text) return Json::Value();
  // js2ws deletes the reference here, so text must not be used below this line.
  std::string utf8 = Utils::wstrToUtf8(js2ws(text, true));
  Json::Value list;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(utf8.data(), utf8.data() + utf8.size(), &list, nullptr) || !list.isArray()) return Json::Value();
  // An item the form cannot show would cost the user the whole form.
  for (const Json::Value& item : list) {
    // Only the item's type is checked, not which members it has.
    if (!item.isObject()) return Json::Value();
  }
  return list;
}

}  // namespace Quen::Component1C::FiscalPrinter::Android
