// The coded error of both endpoint programs: a code, its fixed Russian
// message, an optional parameter and an optional cause. The programs answer
// each other and their operators with these codes, so a code keeps its
// meaning wherever it travels.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "services/platform/error.h"

namespace Nox::CommonErrors {

using Plix10::Services::Error;

class CustomError : public Plix10::Services::ErrorValue {
 public:
  CustomError(int code, std::string message, Error cause = {})
      : Code(code), Message(std::move(message)), Err(std::move(cause)) {}

  int Code;
  std::string Message;
  Error Err;

  // "error %d: %s", then " [param: %s]" with a parameter, then
  // ": [extends: %v]" with a cause.
  std::string text() const override;
  Error unwrap() const override { return Err; }
  // The message, with " [param: %s]" when there is a parameter.
  std::string description() const;

  // A new value with this code and message and the given cause, without
  // the parameter; this value stays as it is (shared values never change).
  std::shared_ptr<CustomError> extend(Error cause) const;
  // Sets this value's parameter. Shared values are const: a caller sets
  // parameters on its own copy.
  CustomError& setPrm(std::string parameter);
  const std::string& prm() const { return prm_; }

  // {"code":..,"message":..,"param":..,"error":{..}}; a cause that is not
  // a coded error is written as an empty object.
  std::string toJson() const;
  void appendJson(std::string& out) const;

 private:
  std::string prm_;
};

// The coded error read back from its JSON form (code and message only), or
// the decoding error.
Plix10::Services::Result<CustomError> customErrorFromJson(std::string_view json);

// The first coded error in an error's chain, if any.
std::shared_ptr<const CustomError> findCustomError(const Error& error);

}  // namespace Nox::CommonErrors
