// The driver's exception types. Every failure inside the library travels up
// as one of these; the C interface turns them into the handle's last error.
#pragma once

#include <exception>
#include <string>

namespace Plix10::Utils {

// A driver error: a LIBPLIX_ERROR_ code, an optional second-level code (the
// register's own error number, for example) and a description. An empty
// description stands for the code's default text.
class Exception : public std::exception {
 public:
  Exception(int code, const std::wstring& description);
  Exception(int code, int extendedCode, const std::wstring& description);

  int code() const { return code_; }
  std::wstring description() const { return description_; }
  int extendedCode() const { return extendedCode_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  int code_;
  std::wstring description_;
  int extendedCode_;
  std::string message_;  // UTF-8, never empty
};

// Error 8 naming the missing input parameter.
class NoRequiredParamException : public Exception {
 public:
  explicit NoRequiredParamException(int paramId);
};

// Not an error: the device object asks the detector to create it again for
// another model. Deliberately not derived from Exception.
class NeedRecreateDriver : public std::exception {
 public:
  explicit NeedRecreateDriver(int model) : model_(model) {}
  int model() const { return model_; }
  const char* what() const noexcept override { return "Need recreate driver"; }

 private:
  int model_;
};

class InvalidJsonValueException : public std::exception {
 public:
  InvalidJsonValueException(const std::wstring& path, const std::wstring& value);
  std::wstring path() const { return path_; }
  std::wstring value() const { return value_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  std::wstring path_;
  std::wstring value_;
};

class JsonValueNotFoundException : public std::exception {
 public:
  explicit JsonValueNotFoundException(const std::wstring& path);
  std::wstring path() const { return path_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  std::wstring path_;
};

class InvalidJsonValueTypeException : public std::exception {
 public:
  explicit InvalidJsonValueTypeException(const std::wstring& path);
  std::wstring path() const { return path_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  std::wstring path_;
};

// Parameter names live in the parameter model, a layer above this one. It
// installs its lookup here when its tables are filled; until then an id is
// written in decimal.
using ParamNameLookup = std::wstring (*)(int paramId);
void setParamNameLookup(ParamNameLookup lookup);
std::wstring paramName(int paramId);

}  // namespace Plix10::Utils
