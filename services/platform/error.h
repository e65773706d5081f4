// The one error idiom of the service programs: an operation that can fail
// returns a value or an error object and never throws for it. Errors wrap
// one another ("%s: %w") and are found again by walking the chain, as the
// programs' callers decide on the kind of a failure, not on its text.
// "%T" of a value, for fault texts that name a kind, is goTypeName
// (go_type_name.h).
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Plix10::Services {

class ErrorValue {
 public:
  virtual ~ErrorValue() = default;
  virtual std::string text() const = 0;
  // The error this one wraps; empty at the end of the chain.
  virtual std::shared_ptr<const ErrorValue> unwrap() const { return {}; }
};

// Empty means "no error". Errors compared by identity are fixed objects
// handed out by one function each (see errorIs).
using Error = std::shared_ptr<const ErrorValue>;

Error newError(std::string text);
// The error "context: cause" that keeps the cause reachable by unwrap.
Error wrapError(const std::string& context, Error cause);
// The error's text, or "<nil>" for no error, as "%v" prints it.
std::string errorText(const Error& error);

// Whether target (a fixed object) is the error or anywhere in its chain.
bool errorIs(Error error, const Error& target);

// The first error of type T in the chain, if any.
template <class T>
std::shared_ptr<const T> errorAs(Error error) {
  for (; error; error = error->unwrap())
    if (auto found = std::dynamic_pointer_cast<const T>(error)) return found;
  return {};
}

// A value or the error that stands in its place.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : error_(std::move(error)) {
    if (!error_) error_ = newError("missing error");
  }

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return &*value_; }
  T* operator->() { return &*value_; }

 private:
  std::optional<T> value_;
  Error error_;
};

// A fault: the programs' panics. Only the crash-reporting guards catch it.
// It keeps the call stack of the place that raised it, which the guards
// log and report (a catch site's stack would say nothing).
class Fault : public std::exception {
 public:
  explicit Fault(std::string text);
  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& text() const { return text_; }
  // One frame a line, innermost first.
  std::string stack() const;

 private:
  std::string text_;
  std::vector<void*> frames_;
};

// The current call stack, one frame a line, innermost first.
std::string currentStack();

}  // namespace Plix10::Services
