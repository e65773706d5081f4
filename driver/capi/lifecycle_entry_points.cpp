// Library and handle lifecycle: the application context, the version, the
// making, relabelling and destroying of handles, and caller log lines.
#include <string>

#include <jni.h>

#include "driver/capi/capi_frame.h"
#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/platform/android_context.h"
#include "driver/utils/encodings.h"
#include "driver/version.h"

namespace Plix10::CApi {
namespace {

const char* const kLifecycleLogTag = "FiscalPrinter";
// The tag of the creation line of the local assistant agent's own handle.
const wchar_t* const kAssistantTag = L"[локальный агент ассистента]";

bool isIdCharacter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_';
}

void logCreated(const void* handle) {
  Logger::instance().info(kLifecycleLogTag, L"Создан объект драйвера [0x%08X]", handleText(handle));
}

}  // namespace
}  // namespace Plix10::CApi

using namespace Plix10::CApi;  // NOLINT: this unit defines the C functions only

// The application context is a Java object: it can be held only while the
// library runs in a Java virtual machine, and the first one stays. Once it is
// stored the folders are known, so the logger reads the application's
// configuration file.
void libplix_init_library(void* application_context) {
  try {
    if (!Plix10::Utils::Android::setAndroidContextIfNone(static_cast<jobject>(application_context))) return;
    Plix10::Logger::instance().reconfigure();
  } catch (...) {
  }
}

const char* libplix_get_version_string(void) { return PLIX10_VERSION_STRING; }

int libplix_create(libplix_handle* handle) {
  if (handle == nullptr) return -1;
  return guarded(nullptr, -1, [&] {
    bindServices();
    __log_api(nullptr, "libplix_create", L"");
    FiscalPrinterHandle* made = Plix10::handles().create(nullptr, false);
    *handle = made;
    logCreated(made);
    return 0;
  });
}

int libplix_create_with_id(libplix_handle* handle, const wchar_t* id) {
  try {
    Plix10::Logger::instance();
  } catch (...) {
  }
  if (handle == nullptr) return -1;
  if (id == nullptr) return -2;
  const bool assistant = id[0] == L'*';
  const std::wstring proper(assistant ? id + 1 : id);
  for (wchar_t c : proper) {
    if (!isIdCharacter(c)) return -2;
  }
  return guarded(nullptr, -1, [&] {
    bindServices();
    Plix10::Logger::instance().initNamedObjectLogger(proper);
    Plix10::Utils::Log::ScoppedThreadLinker linker(proper);
    FiscalPrinterHandle* made = Plix10::handles().create(proper.c_str(), assistant);
    *handle = made;
    std::wstring text;
    if (!proper.empty()) text = L"\"" + proper + L"\"";
    if (assistant) text += text.empty() ? std::wstring(kAssistantTag) : L" " + std::wstring(kAssistantTag);
    __log_api(made, "libplix_create_with_id", L"%ls", text.c_str());
    logCreated(made);
    return 0;
  });
}

void libplix_destroy(libplix_handle* handle) {
  // The registry stops the log poll itself when its last handle goes.
  if (handle == nullptr || *handle == nullptr) return;
  guardedVoid(nullptr, [&] {
    {
      LabelScope scope(*handle);
      __log_api(*handle, "libplix_destroy", L"");
      Plix10::handles().destroy(*handle);
    }
    *handle = nullptr;
  });
  *handle = nullptr;
}

int libplix_change_label(libplix_handle handle, const wchar_t* label) {
  __log_api(handle, "libplix_change_label", L"");
  try {
    LabelScope scope(handle);
    Plix10::Logger::instance().setCurrentLabel(label);
  } catch (...) {
  }
  return 0;
}

int libplix_log_write(const wchar_t* tag, int level, const wchar_t* message) {
  if (tag == nullptr || message == nullptr) return -1;
  try {
    const std::string category = Plix10::Utils::Encodings::to_char(tag, Plix10::Utils::Encodings::Utf8);
    if (category.empty()) return -1;
    Plix10::Logger& log = Plix10::Logger::instance();
    switch (level) {
      case 0:
        log.error(category.c_str(), L"%ls", message);
        break;
      case 1:
        log.warn(category.c_str(), L"%ls", message);
        break;
      case 3:
        log.debug(category.c_str(), L"%ls", message);
        break;
      default:
        log.info(category.c_str(), L"%ls", message);
        break;
    }
  } catch (...) {
    return -1;
  }
  return 0;
}

int libplix_log_write_ex(libplix_handle handle, const wchar_t* tag, int level, const wchar_t* message) {
  try {
    LabelScope scope(handle);
    return libplix_log_write(tag, level, message);
  } catch (...) {
    return -1;
  }
}

int libplix_show_properties(libplix_handle handle, int parent_type, void* parent) {
  try {
    LabelScope scope(handle);
    return guarded(handle, -1, [&]() -> int {
      __log_api(handle, "libplix_show_properties", L"%d %p", parent_type, parent);
      checkHandle(scope)->resetError();
      throw Plix10::Utils::Exception(11, L"");
    });
  } catch (...) {
    return -1;
  }
}

// Kept for callers written against other platforms; nothing to do here.
#define PLIX_EXTERNAL_DEVICE(name)  \
  int name(libplix_handle handle) { \
    try {                           \
      LabelScope scope(handle);     \
    } catch (...) {                 \
    }                               \
    return 0;                       \
  }
PLIX_EXTERNAL_DEVICE(libplix_external_device_power_on)
PLIX_EXTERNAL_DEVICE(libplix_external_device_power_off)
PLIX_EXTERNAL_DEVICE(libplix_external_device_write_data)
PLIX_EXTERNAL_DEVICE(libplix_external_device_read_data)
#undef PLIX_EXTERNAL_DEVICE
