/*
 * Sends HTTP posts through the application's Java client: init builds that client, and postJson
 * fills a Java request object, calls post and copies status and body out of the Java response.
 * Until an init has succeeded client_ is empty and no post can reach Java. Cancelling sets a flag
 * that postJson checks on entry and again before the call, then asks the Java client to abort a
 * post under way. Nothing clears the flag, so a cancelled client stays cancelled even after
 * another init.
 */
#include "driver/ports/android_web_client.h"

#include "driver/logging/logger.h"
#include "driver/platform/android_context.h"
#include "driver/platform/java_class_loader.h"
#include "driver/platform/java_exception.h"
#include "driver/platform/java_object_wrapper.h"
#include "driver/platform/java_strings.h"
#include "driver/platform/java_vm.h"
#include "driver/ports/java_object_call.h"
#include "driver/ports/port_types.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::Web {

namespace Java = Utils::Java;
using Utils::Encodings;

namespace {

// In order: host, port, path, client identification, request, the secure flag and a last boolean
// that postJson passes as false. It must match the Java method exactly, or the lookup fails.
constexpr const char* kPostSignature =
    "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;Lru/quen/vkd10/plix/web/Request;ZZ)"
    "Lru/quen/vkd10/plix/web/Response;";
constexpr const char* kStringSignature = "Ljava/lang/String;";

[[noreturn]] void failNoConnection(const std::wstring& description) {
  throw Utils::Exception(Ports::kErrorNoConnection, description);
}

// A class of the application's client, or null with its lookup's exception
// taken: a missing class is an answer here, not an error to leave pending.
Java::LocalRef<jclass> applicationClass(JNIEnv* env, const char* name) {
  auto found = Java::localRef(env, Java::ClassLoader::load(name, false));
  if (!Java::getException().empty()) found.reset();
  return found;
}

Java::LocalRef<jstring> javaText(JNIEnv* env, const std::string& utf8) {
  return Java::localRef(env, Java::ws2js(Encodings::utf8_to_wstr(utf8)));
}

}  // namespace

AndroidWebClient::AndroidWebClient() : mutex_(Utils::Threading::Mutex::create()) {}

// The posting thread must be done with postJson by now, since it uses client_ without the lock.
AndroidWebClient::~AndroidWebClient() { cancel(); }

bool AndroidWebClient::init() {
  // Keeps close from using client_ while it is being replaced. postJson does not take this lock,
  // so init must not run during a post.
  Utils::Threading::ScopedMutex lock(mutex_);
  JNIEnv* env = Java::jniEnv();
  if (!env) return false;
  auto clientClass = applicationClass(env, WebClientClass);
  if (!clientClass) return false;
  jmethodID constructor = env->GetMethodID(clientClass.get(), "<init>", "(Landroid/content/Context;)V");
  if (!constructor) {
    Java::getException();
    return false;
  }
  auto client = Java::localRef(env, env->NewObject(clientClass.get(), constructor, Utils::Android::androidContext()));
  // getException stands first so that a pending exception is taken even when there is no object.
  if (!Java::getException().empty() || !client) return false;
  // Replaced only once the new client exists: an init that fails leaves the former one in place.
  client_ = std::make_unique<Java::ObjectWrapper>(client.get());
  return true;
}

Response AndroidWebClient::postJson(const std::string& host, const std::string& path, const Request& request,
                                    bool secure) {
  // Comes before any Java work, so a cancelled client throws even where there is no Java
  // environment.
  if (cancelled_.load()) failNoConnection(L"");
  JNIEnv* env = Java::jniEnv();
  if (!env) return Response();
  auto requestClass = applicationClass(env, RequestClass);
  if (!requestClass) return Response();
  auto responseClass = applicationClass(env, ResponseClass);
  if (!responseClass) return Response();

  Java::ObjectCall post(client_.get(), "post", kPostSignature);
  // Each lookup runs only if the one before it succeeded, since JNI lookups must not run with an
  // exception pending. A null requestBody therefore stands for a failure at any of the three
  // steps.
  jmethodID requestConstructor = post ? env->GetMethodID(requestClass.get(), "<init>", "()V") : nullptr;
  jfieldID requestBody = requestConstructor ? env->GetFieldID(requestClass.get(), "body", kStringSignature) : nullptr;
  if (!requestBody) {
    // The application's classes do not match: nothing can be sent.
    std::wstring reason = post ? Java::getException() : post.failure();
    Logger::instance().error(TAG, L"%ls", reason.c_str());
    return Response();
  }
  auto requestObject = Java::localRef(env, env->NewObject(requestClass.get(), requestConstructor));
  if (!requestObject) {
    Java::getException();
    return Response();
  }
  {
    // The request object keeps the text alive through its field, so the local reference can end
    // with this block.
    auto body = javaText(env, request.body);
    env->SetObjectField(requestObject.get(), requestBody, body.get());
  }
  // A cancel that came while the request was being built may have called the Java cancel with no
  // post to abort; the flag stops the post here.
  if (cancelled_.load()) failNoConnection(L"");

  auto hostText = javaText(env, host);
  auto pathText = javaText(env, path);
  auto identification = javaText(env, kClientIdentification);
  // The port follows from secure alone, 443 or 80.
  auto answer = Java::localRef(
      env, env->CallObjectMethod(post.object(), post.method(), hostText.get(), static_cast<jint>(secure ? 443 : 80),
                                 pathText.get(), identification.get(), requestObject.get(),
                                 static_cast<jboolean>(secure), JNI_FALSE));
  const std::wstring failure = Java::getException();
  if (!failure.empty()) failNoConnection(failure);
  // A client that answers nothing without a reason got no answer.
  if (!answer) return Response();

  jfieldID bodyField = env->GetFieldID(responseClass.get(), "body", kStringSignature);
  jfieldID statusField = bodyField ? env->GetFieldID(responseClass.get(), "status", "I") : nullptr;
  // The post has already been made here, so an empty Response does not prove that nothing was
  // sent.
  if (!statusField) {
    Java::getException();
    return Response();
  }
  const std::wstring body = Java::js2ws(static_cast<jstring>(env->GetObjectField(answer.get(), bodyField)), true);
  const jint status = env->GetIntField(answer.get(), statusField);
  return Response(status, Encodings::wstr_to_utf8(body));
}

void AndroidWebClient::close() {
  Utils::Threading::ScopedMutex lock(mutex_);
  Java::ObjectCall call(client_.get(), "cancel", "()V");
  if (!call) return;
  call.env()->CallVoidMethod(call.object(), call.method());
  // The exception is dropped, but it has to be taken, or it would stay pending on the cancelling
  // thread.
  Java::getException();
}

void AndroidWebClient::cancel() {
  // The flag goes first. In the other order a post could pass both checks after the Java cancel
  // had run, and nothing would stop it.
  cancelled_.store(true);
  close();
}

}  // namespace Plix10::Web
