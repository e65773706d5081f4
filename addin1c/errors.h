// The add-in's failures. Regular errors carry a code and a text for the 1C
// user; critical errors carry a text only. The dispatcher catches them all,
// so none leaves the add-in.
#pragma once

#include <exception>
#include <string>

namespace Quen::Component1C::Errors {

class RegularErrorException : public std::exception {
 public:
  RegularErrorException(int code, const std::wstring& description);
  int code() const { return m_code; }
  std::wstring description() const;
  const char* what() const noexcept override { return m_what.c_str(); }

 private:
  int m_code;
  std::wstring m_description;
  std::string m_what;
};

class DriverErrorException : public RegularErrorException {
 public:
  using RegularErrorException::RegularErrorException;
};

class DeviceNotFoundException : public RegularErrorException {
 public:
  DeviceNotFoundException();
};

class CriticalErrorException : public std::exception {
 public:
  explicit CriticalErrorException(const std::wstring& description);
  const std::wstring& description() const { return m_description; }
  const char* what() const noexcept override { return m_what.c_str(); }

 private:
  std::wstring m_description;
  std::string m_what;
};

class NotLoadedException : public CriticalErrorException {
 public:
  NotLoadedException(const std::wstring& library, const std::wstring& reason);
};

}  // namespace Quen::Component1C::Errors
