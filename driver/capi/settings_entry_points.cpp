// The handle's driver settings: the whole record as JSON text, and single
// keys through the handle's table. Applying on an open connection reconnects
// and, when that fails, goes back to the settings that worked before.
#include <string>

#include "driver/capi/capi_frame.h"
#include "driver/capi/libplix10.h"
#include "driver/frame/fiscal_printer.h"
#include "driver/frame/settings.h"
#include "driver/logging/logger.h"
#include "driver/params/secret_mask.h"
#include "driver/utils/string_utils.h"

namespace Plix10::CApi {
namespace {

using FiscalPrinter::Settings;

const char* const kSettingsLogTag = "FiscalPrinter";
const wchar_t* const kMergeOff = L" Опция (LIBPLIX_SETTING_MERGE_RECEIPT_ITEMS) будет отключена.";

// The device's merge check; false after the warning is logged.
bool mergeSupported(FiscalPrinterHandle* live) {
  std::wstring message;
  if (live->impl()->validateMergePositionsSupport(message, false)) return true;
  message += kMergeOff;
  Logger::instance().warn(kSettingsLogTag, L"%ls", message.c_str());
  return false;
}

// Back to the settings that were in force, connection open again. A failure
// here is reported only when the first one left no error on the handle.
void restore(const void* handle, FiscalPrinterHandle* live, const Settings& old) {
  const bool hadError = live->errorCode() != 0;
  guardedVoid(handle, [&] {
    try {
      const std::wstring text = old.serializeForLog();
      Logger::instance().info(kSettingsLogTag, L"Откатываем настройки: [%ls]", text.c_str());
      live->reset(old);
      doOpen(live);
    } catch (...) {
      if (!hadError) throw;
    }
  });
}

// Runs `apply` on the handle: close first when open, reopen after, restore
// the old settings when anything fails once the connection was known open.
template <typename Apply>
int applySettings(libplix_handle handle, const LabelScope& scope, Apply&& apply) {
  FiscalPrinterHandle* live = nullptr;
  Settings old;
  bool wasOpen = false;
  const int result = guarded(handle, -1, [&] {
    live = checkHandle(scope);
    live->resetError();
    old = live->impl()->settings();
    wasOpen = live->impl()->isOpened();
    apply(live, wasOpen);
    if (wasOpen) doOpen(live);
    return 0;
  });
  if (result != 0 && wasOpen) restore(handle, live, old);
  return result;
}

}  // namespace
}  // namespace Plix10::CApi

using namespace Plix10::CApi;  // NOLINT: this unit defines the C functions only
using Plix10::FiscalPrinter::Settings;
using Plix10::Params::isSecretSettingKey;
using Plix10::Params::maskJsonSecrets;

int libplix_set_settings(libplix_handle handle, const wchar_t* settings) {
  try {
    LabelScope scope(handle);
    __log_api(handle, "libplix_set_settings", L"");
    return applySettings(handle, scope, [&](FiscalPrinterHandle* live, bool wasOpen) {
      const std::wstring masked = maskJsonSecrets(settings == nullptr ? std::wstring() : std::wstring(settings));
      Plix10::Logger::instance().info("FiscalPrinter", L"Новые настройки: [%ls]", masked.c_str());
      if (settings == nullptr) throw Plix10::Utils::Exception(6, L"");
      Settings next;
      next.parse(settings);
      if (wasOpen) {
        if (next.MergeReceiptItems != 0 && !mergeSupported(live)) next.MergeReceiptItems = 0;
        doClose(live);
      }
      live->reset(next);
    });
  } catch (...) {
    return -1;
  }
}

int libplix_get_settings(libplix_handle handle, wchar_t* settings, int size) {
  try {
    LabelScope scope(handle);
    __log_api(handle, "libplix_get_settings", L"");
    return guarded(handle, -1, [&] {
      const Settings current = checkHandle(scope)->impl()->settings();
      const std::wstring masked = current.serializeForLog();
      Plix10::Logger::instance().info("FiscalPrinter", L"Текущие настройки: [%ls]", masked.c_str());
      return Plix10::Utils::StringUtils::wstringToBuff(current.serialize(), settings, settings == nullptr ? 0 : size);
    });
  } catch (...) {
    return -1;
  }
}

int libplix_get_single_setting(libplix_handle handle, const wchar_t* key, wchar_t* value, int size) {
  try {
    LabelScope scope(handle);
    __log_api(handle, "libplix_get_single_setting", L"");
    FiscalPrinterHandle* live = scope.handle();
    if (live == nullptr) return 0;
    if (key == nullptr || size == 0 || value == nullptr) return -1;
    return guarded(handle, -1, [&] {
      const std::wstring text = live->singleSetting(key);
      const std::wstring shown = isSecretSettingKey(key) ? std::wstring() : text;
      Plix10::Logger::instance().info("FiscalPrinter", L"%ls = \"%ls\"", key, shown.c_str());
      return Plix10::Utils::StringUtils::wstringToBuff(text, value, size);
    });
  } catch (...) {
    return -1;
  }
}

void libplix_set_single_setting(libplix_handle handle, const wchar_t* key, const wchar_t* value) {
  try {
    LabelScope scope(handle);
    __log_api(handle, "libplix_set_single_setting", L"");
    FiscalPrinterHandle* live = scope.handle();
    if (live == nullptr || key == nullptr || value == nullptr) return;
    guardedVoid(handle, [&] {
      const std::wstring shown = isSecretSettingKey(key) ? std::wstring() : std::wstring(value);
      Plix10::Logger::instance().info("FiscalPrinter", L"%ls = \"%ls\"", key, shown.c_str());
      live->setSingleSetting(key, value);
    });
  } catch (...) {
  }
}

int libplix_apply_single_settings(libplix_handle handle) {
  try {
    LabelScope scope(handle);
    __log_api(handle, "libplix_apply_single_settings", L"");
    return applySettings(handle, scope, [&](FiscalPrinterHandle* live, bool wasOpen) {
      if (wasOpen) {
        if (!mergeSupported(live)) live->setSingleSetting(Plix10::FiscalPrinter::SettingsKeys::MergeReceiptItems, L"0");
        doClose(live);
      }
      live->applySingleSettings();
    });
  } catch (...) {
    return -1;
  }
}
