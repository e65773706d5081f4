// One driver handle of the library, with the table of entry points bound for
// it. The services keep one object per device or client and serialise its
// use themselves: the handle's parameters and last error live in the
// library, one set per handle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "services/plix/driver_error.h"
#include "services/plix/function_table.h"
#include "services/plix/param_value.h"
#include "services/plix/zoned_time.h"

namespace Plix10::Services::Plix {

class IPlix {
 public:
  // Creation with an empty path searches for the library.
  static Result<std::unique_ptr<IPlix>> NewSafe();
  static Result<std::unique_ptr<IPlix>> NewWithID(const std::string& id);
  static Result<std::unique_ptr<IPlix>> create(const std::string& path);
  static Result<std::unique_ptr<IPlix>> createWithID(const std::string& id, const std::string& path);

  // Destroys the handle if it is still alive, as Destroy does.
  ~IPlix();
  IPlix(const IPlix&) = delete;
  IPlix& operator=(const IPlix&) = delete;

  void Destroy();
  std::string Version() const;

  Services::Error SetSettings(const std::string& settings);
  std::string GetSettings() const;
  void SetSingleSetting(const std::string& key, const std::string& value);
  std::string GetSingleSetting(const std::string& key) const;
  bool IsOpened() const;

  int ErrorCode() const;
  std::string ErrorDescription() const;
  void ResetError();

  // The value's kind picks the entry; a kind the driver has no entry for
  // raises the fault "Invalid parameter type %T", a value out of its range
  // "Invalid parameter value %v".
  template <class T>
  void SetParam(int id, const T& value) {
    setParam(ParamFamily::plain, id, value);
  }
  template <class T>
  void SetNonPrintableParam(int id, const T& value) {
    setParam(ParamFamily::nonPrintable, id, value);
  }
  template <class T>
  void SetUserParam(int id, const T& value) {
    setParam(ParamFamily::user, id, value);
  }

  bool GetParamBool(int id) const;
  std::uint32_t GetParamInt(int id) const;
  double GetParamDouble(int id) const;
  std::string GetParamString(int id) const;
  std::vector<std::uint8_t> GetParamByteArray(int id) const;
  ZonedTime GetParamDateTime(int id) const;

  Services::Error LogWrite(const std::string& tag, int level, const std::string& message);
  Services::Error ShowProperties(int parentKind, void* parent);

  // The operations that take nothing but the handle: an Error record of
  // the handle's code and description when the driver fails, error 14 when
  // the library lacks the entry.
#define PLIX_DECLARE_OPERATION(method, entry) Services::Error method();
  PLIX_OPERATIONS(PLIX_DECLARE_OPERATION)
#undef PLIX_DECLARE_OPERATION

  libplix_handle nativePointer() const { return nativePointer_; }
  const FunctionTable& functions() const { return functions_; }

 private:
  explicit IPlix(const FunctionTable& functions) : functions_(functions) {}

  template <class T>
  void setParam(ParamFamily family, int id, const T& value);
  void setBool(ParamFamily family, int id, bool value);
  void setInt(ParamFamily family, int id, std::uint32_t value);
  void setDouble(ParamFamily family, int id, double value);
  void setString(ParamFamily family, int id, std::string_view value);
  void setBytes(ParamFamily family, int id, const std::uint8_t* bytes, std::size_t size);
  void setDateTime(ParamFamily family, int id, const ZonedTime& value);

  // The simple operation's body, for the entry in that slot.
  Services::Error runOperation(int (*entry)(libplix_handle), const char* entryName);
  // A failed call's record: the handle's code, then its description.
  Services::Error lastError() const;

  libplix_handle nativePointer_ = nullptr;
  FunctionTable functions_;
};

template <class T>
void IPlix::setParam(ParamFamily family, int id, const T& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, bool>) {
    setBool(family, id, value);
  } else if constexpr (std::is_integral_v<V> && !isCharacter<V>) {
    if (!fitsDriverInt(value)) invalidParameterValue(std::to_string(value));
    setInt(family, id, static_cast<std::uint32_t>(value));
  } else if constexpr (std::is_same_v<V, float> || std::is_same_v<V, double>) {
    setDouble(family, id, static_cast<double>(value));
  } else if constexpr (std::is_same_v<V, std::nullptr_t>) {
    invalidParameterType(parameterTypeName<V>());
  } else if constexpr (std::is_pointer_v<V> && std::is_convertible_v<const T&, std::string_view>) {
    // A C string: an absent one is no text.
    if (!value) invalidParameterType(parameterTypeName<std::nullptr_t>());
    setString(family, id, std::string_view(value));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    setString(family, id, std::string_view(value));
  } else if constexpr (std::is_same_v<V, std::vector<std::uint8_t>>) {
    setBytes(family, id, value.data(), value.size());
  } else if constexpr (std::is_same_v<V, ByteBuffer>) {
    auto unread = value.unread();
    setBytes(family, id, unread.data(), unread.size());
  } else if constexpr (std::is_same_v<V, ZonedTime>) {
    setDateTime(family, id, value);
  } else {
    invalidParameterType(parameterTypeName<V>());
  }
}

}  // namespace Plix10::Services::Plix
