// Reading and clearing the handle's last error. None of these clears the
// error before reading it, so code and texts may be read in any order.
#include "driver/capi/capi_frame.h"
#include "driver/capi/libplix10.h"
#include "driver/utils/string_utils.h"

using namespace Plix10::CApi;  // NOLINT: this unit defines the C functions only
using Plix10::Utils::StringUtils::wstringToBuff;

int libplix_error_code(libplix_handle handle) {
  try {
    LabelScope scope(handle);
    return guarded(handle, 0, [&] { return static_cast<int>(checkHandle(scope)->errorCode()); });
  } catch (...) {
    return 0;
  }
}

int libplix_error_description(libplix_handle handle, wchar_t* value, int size) {
  try {
    LabelScope scope(handle);
    return guarded(handle, 0, [&] {
      return wstringToBuff(checkHandle(scope)->errorDescription(), value, value == nullptr ? 0 : size);
    });
  } catch (...) {
    return 0;
  }
}

int libplix_error_recommendation(libplix_handle handle, wchar_t* value, int size) {
  try {
    LabelScope scope(handle);
    return guarded(handle, 0, [&] {
      return wstringToBuff(checkHandle(scope)->errorRecommendation(), value, value == nullptr ? 0 : size);
    });
  } catch (...) {
    return 0;
  }
}

void libplix_reset_error(libplix_handle handle) {
  try {
    LabelScope scope(handle);
    guardedVoid(handle, [&] { checkHandle(scope)->resetError(); });
  } catch (...) {
  }
}
