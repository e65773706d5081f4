#include "driver/capi/capi_frame.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

#include "driver/capi/reflect_call.h"
#include "driver/frame/fiscal_printer.h"
#include "driver/frame/reflection_hook.h"
#include "driver/logging/logger.h"
#include "driver/utils/encodings.h"
#include "driver/utils/string_utils.h"

namespace Plix10::CApi {

namespace {

const char* const kTag = "FiscalPrinter";

FiscalPrinterHandle* liveHandle(const void* handle) {
  if (handle == nullptr) return nullptr;
  return handles().findHandle(handle).handle();
}

void logAssignment(const void* handle, int code, const std::wstring& description) {
  Logger::instance().error(kTag, L"Объекту 0x%08X присвоен код ошибки %d [%ls]", handleText(handle), code,
                           description.c_str());
}

void storeInternalError(const void* handle) {
  if (FiscalPrinterHandle* live = liveHandle(handle)) live->initError(Utils::Exception(6, L""));
}

}  // namespace

LabelScope::LabelScope(const void* handle)
    : entry_(handle == nullptr ? Handle() : handles().findHandle(handle)), linker_(entry_.id()) {}

FiscalPrinterHandle* checkHandle(const void* handle) {
  FiscalPrinterHandle* live = liveHandle(handle);
  if (live == nullptr) throw Utils::Exception(6, kBadHandleText);
  return live;
}

FiscalPrinterHandle* checkHandle(const LabelScope& scope) {
  if (scope.handle() == nullptr) throw Utils::Exception(6, kBadHandleText);
  return scope.handle();
}

namespace {

// "0x%08X" of the handle, written by hand: it comes on every call.
std::wstring apiHandleLabel(const void* handle) {
  static_assert(sizeof(unsigned) == 4, "eight digits are all of the value");
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  const unsigned value = handleText(handle);
  std::wstring label = L"0x";
  for (int shift = 28; shift >= 0; shift -= 4) label.push_back(kDigits[(value >> shift) & 0x0F]);
  return label;
}

// The C names are ASCII; anything else takes the full decoding.
std::wstring apiFunctionName(const char* functionName) {
  std::wstring name;
  for (const char* c = functionName; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) >= 0x80) return Utils::Encodings::to_wchar(functionName, Utils::Encodings::Utf8);
    name.push_back(static_cast<wchar_t>(*c));
  }
  return name;
}

}  // namespace

void __log_api(const void* handle, const char* functionName, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  try {
    // Three texts go into the line; none is built when it is not written.
    Logger::instance().lazy(Logger::Info, kTag, [&] {
      std::wstring text;
      // Most calls log no arguments: an empty format needs no formatting.
      if (format[0] != L'\0') text = Utils::StringUtils::_format(format, args);
      const bool creating =
          std::strcmp(functionName, "libplix_create") == 0 || std::strcmp(functionName, "libplix_create_with_id") == 0;
      // "%ls() %ls [%ls]": each text ends at its first zero, as "%ls" reads it.
      std::wstring line = apiFunctionName(functionName).c_str();
      line += L"() ";
      line += text.c_str();
      line += L" [";
      line += creating ? L" - " : apiHandleLabel(handle).c_str();
      line += L']';
      return line;
    });
  } catch (...) {
    // The call line is a record only: losing it must not fail the call.
  }
  va_end(args);
}

void onDriverError(const void* handle, const Utils::Exception& error) {
  try {
    FiscalPrinterHandle* live = liveHandle(handle);
    if (live == nullptr) {
      logAssignment(handle, error.code(), error.description());
      return;
    }
    if (error.code() == 0) return;
    try {
      live->initError(error);
      logAssignment(handle, live->errorCode(), live->errorDescription());
    } catch (...) {
      logAssignment(handle, error.code(), error.description());
    }
  } catch (...) {
  }
}

void onStandardError(const void* handle, const std::exception& error) {
  try {
    storeInternalError(handle);
    const std::wstring text = Utils::Encodings::to_wchar(error.what(), Utils::Encodings::Utf8);
    Logger::instance().error(kTag, L"Необрабатываемое исключение (%ls)", text.c_str());
  } catch (...) {
  }
}

void onUnknownError(const void* handle) {
  try {
    storeInternalError(handle);
    Logger::instance().error(kTag, L"Неизвестное исключение");
  } catch (...) {
  }
}

void doClose(FiscalPrinterHandle* handle) { handle->close(); }

void doOpen(FiscalPrinterHandle* handle) {
  try {
    handle->open();
  } catch (const Utils::Exception& error) {
    // Release a half-opened port or device; the first error is the one told.
    try {
      doClose(handle);
    } catch (...) {
    }
    throw Utils::Exception(error);
  }
}

void bindServices() {
  static std::once_flag once;
  std::call_once(once, [] { FiscalPrinter::setReflectionCallHandler(&Utils::Reflect::callMethod); });
}

}  // namespace Plix10::CApi
