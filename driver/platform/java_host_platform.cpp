/*
 * Answers the host questions on Android by calling static Java helper methods with the application
 * context. Each query makes a short-lived HelperCall, which holds the helper class for the scope,
 * makes the call and turns a failure into a null answer or empty text. Text crosses as UTF-8 on
 * the driver's side and as Java strings on the other, with LocalText owning the arguments. System
 * properties take another path, through the property tool, whose location is the one piece of
 * state guarded by the mutex.
 */
#include "driver/platform/java_host_platform.h"

#include "driver/platform/android_context.h"
#include "driver/platform/java_class_loader.h"
#include "driver/platform/java_strings.h"
#include "driver/platform/java_vm.h"
#include "driver/platform/property_tool.h"
#include "driver/platform/system_info.h"
#include "driver/platform/utf8.h"

namespace Plix10::Utils {

namespace {

const char* const kPathHelpers = "ru/quen/vkd10/plix/utils/PathHelpers";
const char* const kAppHelpers = "ru/quen/vkd10/plix/utils/AppHelpers";
const char* const kContextToText = "(Landroid/content/Context;)Ljava/lang/String;";

// The names must match the static methods of the Java helper class, since they are looked up by
// text at run time. Null means there is no such method, and folder() then answers with empty text.
const char* folderMethod(HostFolder which) {
  switch (which) {
    case HostFolder::Home:
      return "homeDirectory";
    case HostFolder::Logs:
      return "logsDirectory";
    case HostFolder::Config:
      return "configFile";
    case HostFolder::Cache:
      return "cacheDirectory";
    case HostFolder::UpdaterCache:
      return "updaterCacheDirectory";
    case HostFolder::Tables:
      return "tablesDirectory";
    case HostFolder::Scripts:
      break;  // the application has no scripts folder: scripts are asked by name
  }
  return nullptr;
}

// One static call on an application helper class. Every failure (no
// context, class missing, method missing, Java exception) leaves no
// exception pending and gives a null answer; the class reference is let go.
class HelperCall {
 public:
  explicit HelperCall(const char* className) : env_(Java::jniEnv()), context_(Android::androidContext()) {
    // A null cls_ covers a missing environment, context or class, so the other methods need to
    // test only cls_.
    if (env_ && context_) cls_ = Java::ClassLoader::load(className, true);
  }
  ~HelperCall() {
    if (cls_) env_->DeleteLocalRef(cls_);
  }
  HelperCall(const HelperCall&) = delete;
  HelperCall& operator=(const HelperCall&) = delete;

  bool usable() const { return cls_ != nullptr; }
  JNIEnv* env() const { return env_; }

  // A new local reference to the answer, or null.
  template <class... Args>
  jobject call(const char* method, const char* signature, Args... arguments) {
    if (!cls_) return nullptr;
    jmethodID id = env_->GetStaticMethodID(cls_, method, signature);
    // The context goes first in every call, so each signature must begin with the Context
    // parameter and the extra arguments must follow it in the signature's order and types; the
    // compiler cannot check this.
    jobject answer = id ? env_->CallStaticObjectMethod(cls_, id, context_, arguments...) : nullptr;
    if (env_->ExceptionCheck()) {
      env_->ExceptionClear();
      if (answer) env_->DeleteLocalRef(answer);
      return nullptr;
    }
    return answer;
  }

  // The text answer in UTF-8; a null answer is empty text.
  template <class... Args>
  std::string text(const char* method, const char* signature, Args... arguments) {
    jobject answer = call(method, signature, arguments...);
    // js2ws deletes the answer's local reference, so the answer must not be used afterwards.
    return Utf8::fromWide(Java::js2ws(static_cast<jstring>(answer), true));
  }

 private:
  JNIEnv* env_;
  jobject context_;
  jclass cls_ = nullptr;
};

// A Java text argument that is let go at the end of the scope.
class LocalText {
 public:
  // The text stays null when the Java string could not be made, so users check get() before
  // passing it on.
  LocalText(JNIEnv* env, const std::string& text) : env_(env), text_(Java::ws2js(Utf8::toWide(text))) {}
  ~LocalText() {
    if (text_) env_->DeleteLocalRef(text_);
  }
  LocalText(const LocalText&) = delete;
  LocalText& operator=(const LocalText&) = delete;
  jstring get() const { return text_; }

 private:
  JNIEnv* env_;
  jstring text_;
};

}  // namespace

// Both are needed: the stored machine gives access to Java, and the context is the first argument
// of each helper call.
bool JavaHostPlatform::ready() const { return Java::javaMode() && Android::androidContext() != nullptr; }

std::string JavaHostPlatform::folder(HostFolder which) {
  const char* method = folderMethod(which);
  if (!method) return {};
  HelperCall helpers(kPathHelpers);
  return helpers.text(method, kContextToText);
}

std::string JavaHostPlatform::picturesDirectory(const std::string& deviceName) {
  HelperCall helpers(kPathHelpers);
  if (!helpers.usable()) return {};
  LocalText name(helpers.env(), deviceName);
  // Stops here so that Java does not receive null in place of a name; an empty device name is
  // still passed, as an empty string.
  if (!name.get()) return {};
  return helpers.text("picturesDirectory", "(Landroid/content/Context;Ljava/lang/String;)Ljava/lang/String;",
                      name.get());
}

std::vector<std::string> JavaHostPlatform::listFiles(const std::string& folder, const std::string& mask) {
  std::vector<std::string> names;
  HelperCall helpers(kPathHelpers);
  if (!helpers.usable()) return names;
  JNIEnv* env = helpers.env();
  LocalText folderText(env, folder);
  LocalText maskText(env, mask);
  // If either text could not be made, the list is empty and Java is not called.
  if (!folderText.get() || !maskText.get()) return names;
  auto array = static_cast<jobjectArray>(
      helpers.call("listFiles", "(Landroid/content/Context;Ljava/lang/String;Ljava/lang/String;)[Ljava/lang/String;",
                   folderText.get(), maskText.get()));
  if (!array) return names;
  const jsize count = env->GetArrayLength(array);
  for (jsize i = 0; i < count; ++i) {
    auto element = static_cast<jstring>(env->GetObjectArrayElement(array, i));
    // Names gathered before a failing element are kept, and the exception is cleared so the calls
    // that follow are allowed.
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      break;
    }
    // A null element names no file; it is left out rather than turned into
    // a name that would stand for the folder itself.
    if (!element) continue;
    // Deletes the element's reference in each round, so a long listing does not pile up local
    // references until the native call returns.
    names.push_back(Utf8::fromWide(Java::js2ws(element, true)));
  }
  env->DeleteLocalRef(array);
  return names;
}

std::string JavaHostPlatform::nativeLibraryPath() { return Utf8::fromWide(Java::nativeLibraryPath()); }

std::optional<std::string> JavaHostPlatform::systemProperty(const std::string& name) {
  // propertyTool() returns a copy and releases the mutex first, so a slow tool does not hold up
  // setPropertyTool.
  return runPropertyTool(propertyTool(), name);
}

AppIdentity JavaHostPlatform::appIdentity() {
  AppIdentity identity;
  HelperCall helpers(kAppHelpers);
  if (!helpers.usable()) return identity;
  // The three answers are independent: one that fails leaves its own field empty and the next is
  // still asked.
  identity.id = helpers.text("getAppID", kContextToText);
  identity.version = helpers.text("getAppVersion", kContextToText);
  identity.name = helpers.text("getAppName", kContextToText);
  return identity;
}

OSUtils::OSInfo JavaHostPlatform::osInfo() { return OSUtils::osInfoFromProperties(); }

void JavaHostPlatform::setPropertyTool(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  propertyTool_ = path;
}

std::string JavaHostPlatform::propertyTool() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return propertyTool_;
}

std::shared_ptr<JavaHostPlatform> javaHostPlatform() {
  // The pointer is never deleted, so the platform outlives static destruction, and each caller
  // shares this one object and its property tool setting.
  static auto* instance = new std::shared_ptr<JavaHostPlatform>(std::make_shared<JavaHostPlatform>());
  return *instance;
}

}  // namespace Plix10::Utils
