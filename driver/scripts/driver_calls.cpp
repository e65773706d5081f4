/*
 * Wraps the C functions, which fill a caller's buffer, into calls that return strings, vectors and
 * plain values. Texts and byte arrays are read into a small buffer first and again into one of the
 * answered size when that was too small. Nothing is kept between calls; all state lives in the
 * handle.
 */
#include "driver/scripts/driver_calls.h"

#include <cwchar>

#include "driver/capi/libplix10.h"

namespace Plix10::Utils {
namespace {

constexpr int kFirstBufferSize = 128;

// The C functions answer the size they need (the terminator included): most
// texts fit the first buffer, a longer one is read once more in full.
template <typename Read>
std::wstring readText(Read read) {
  // Zero-filled, so a call that writes nothing leaves an empty text.
  std::wstring buffer(kFirstBufferSize, L'\0');
  const int needed = read(buffer.data(), kFirstBufferSize);
  // A text of 127 characters needs 128 with its terminator and fits; one of 128 needs 129 and is
  // read again.
  if (needed > kFirstBufferSize) {
    buffer.assign(static_cast<size_t>(needed), L'\0');
    read(buffer.data(), needed);
  }
  // Cuts the unused tail; the text ends at its first zero character.
  buffer.resize(std::wcslen(buffer.c_str()));
  return buffer;
}

}  // namespace

int getErrorCode(void* handle) { return libplix_error_code(handle); }

std::wstring getErrorDescription(void* handle) {
  return readText([&](wchar_t* buffer, int size) { return libplix_error_description(handle, buffer, size); });
}

std::wstring getErrorRecommendation(void* handle) {
  return readText([&](wchar_t* buffer, int size) { return libplix_error_recommendation(handle, buffer, size); });
}

std::wstring getSettings(void* handle) {
  return readText([&](wchar_t* buffer, int size) { return libplix_get_settings(handle, buffer, size); });
}

std::wstring getSingleSetting(void* handle, const std::wstring& name) {
  return readText(
      [&](wchar_t* buffer, int size) { return libplix_get_single_setting(handle, name.c_str(), buffer, size); });
}

std::wstring getString(void* handle, int id) {
  return readText([&](wchar_t* buffer, int size) { return libplix_get_param_str(handle, id, buffer, size); });
}

std::vector<uint8_t> getByteArray(void* handle, int id) {
  std::vector<uint8_t> bytes(kFirstBufferSize);
  const int count = libplix_get_param_bytearray(handle, id, bytes.data(), kFirstBufferSize);
  // A negative answer gives an empty array, just like no bytes.
  if (count <= 0) return {};
  // Bytes have no terminator, so 128 of them still fit the first buffer.
  if (count > kFirstBufferSize) {
    bytes.assign(static_cast<size_t>(count), 0);
    libplix_get_param_bytearray(handle, id, bytes.data(), count);
  }
  bytes.resize(static_cast<size_t>(count));
  return bytes;
}

unsigned int getInt(void* handle, int id) { return libplix_get_param_int(handle, id); }

double getDouble(void* handle, int id) { return libplix_get_param_double(handle, id); }

bool getBool(void* handle, int id) { return libplix_get_param_bool(handle, id) != 0; }

// A negative answer counts as not available.
bool isParamAvailable(void* handle, int id) { return libplix_is_param_available(handle, id) > 0; }

void setStringAttribute(void* handle, int id, const std::wstring& text) {
  if (!text.empty()) libplix_set_param_str(handle, id, text.c_str());
}

void setByteArrayAttribute(void* handle, int id, const uint8_t* bytes, int length) {
  if (bytes != nullptr && length > 0) libplix_set_param_bytearray(handle, id, bytes, length);
}

void setByteArrayAttribute(void* handle, int id, const std::vector<uint8_t>& bytes) {
  // An empty vector may have a null data pointer; the overload above sets nothing for it.
  setByteArrayAttribute(handle, id, bytes.data(), static_cast<int>(bytes.size()));
}

std::wstring validateMergePositionsSupport(void* handle) {
  constexpr int kReasonSize = 256;
  // One character more than the function is told of, so a zero remains for wcslen even if all 256
  // are filled.
  std::wstring reason(kReasonSize + 1, L'\0');
  if (libplix_validate_merge_position_support(handle, reason.data(), kReasonSize) != 0) return {};
  reason.resize(std::wcslen(reason.c_str()));
  return reason;
}

}  // namespace Plix10::Utils
