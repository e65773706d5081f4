/*
 * Builds the plain and the wrapping error objects behind the Error pointer and walks their chains.
 * A wrapper's text is put together from its cause's at the time of the call, and the walk follows
 * unwrap until it is empty.
 */
#include "services/platform/error.h"

namespace Plix10::Services {
namespace {

class TextError : public ErrorValue {
 public:
  explicit TextError(std::string text) : text_(std::move(text)) {}
  std::string text() const override { return text_; }

 private:
  std::string text_;
};

class WrappedError : public ErrorValue {
 public:
  WrappedError(std::string context, Error cause) : context_(std::move(context)), cause_(std::move(cause)) {}
  std::string text() const override { return context_ + ": " + errorText(cause_); }
  Error unwrap() const override { return cause_; }

 private:
  std::string context_;
  Error cause_;
};

}  // namespace

Error newError(std::string text) { return std::make_shared<TextError>(std::move(text)); }

Error wrapError(const std::string& context, Error cause) {
  return std::make_shared<WrappedError>(context, std::move(cause));
}

std::string errorText(const Error& error) { return error ? error->text() : "<nil>"; }

// Compares pointers, so two errors with equal texts differ; an empty error matches nothing, not
// even an empty target.
bool errorIs(Error error, const Error& target) {
  for (; error; error = error->unwrap())
    if (error == target) return true;
  return false;
}

}  // namespace Plix10::Services
