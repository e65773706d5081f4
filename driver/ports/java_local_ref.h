// A JNI local reference that deletes itself. Calls into Java run on threads
// that stay attached for a long time (the link's receive thread, the
// caller's own thread), so every reference a call makes is given back when
// the call ends, however it ends; otherwise a few thousand calls exhaust the
// thread's reference table.
#pragma once

#include <utility>

#include <jni.h>

namespace Plix10::Utils::Java {

template <class Ref>
class LocalRef {
 public:
  LocalRef() = default;
  LocalRef(JNIEnv* env, Ref ref) : env_(env), ref_(ref) {}
  ~LocalRef() { reset(); }
  LocalRef(LocalRef&& other) noexcept : env_(other.env_), ref_(std::exchange(other.ref_, nullptr)) {}
  LocalRef& operator=(LocalRef&& other) noexcept {
    if (this != &other) {
      reset();
      env_ = other.env_;
      ref_ = std::exchange(other.ref_, nullptr);
    }
    return *this;
  }
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;

  Ref get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }

  void reset() {
    if (ref_ && env_) env_->DeleteLocalRef(ref_);
    ref_ = nullptr;
  }

 private:
  JNIEnv* env_ = nullptr;
  Ref ref_ = nullptr;
};

// Deduces the reference's type: auto cls = localRef(env, env->GetObjectClass(o)).
template <class Ref>
LocalRef<Ref> localRef(JNIEnv* env, Ref ref) {
  return LocalRef<Ref>(env, ref);
}

}  // namespace Plix10::Utils::Java
