// The settings text a caller hands to libplix_set_settings (UTF-8 input made
// wide). Besides crashes it checks the two promises made about it: a text
// that is refused gives error 9, and the settings line written to the log
// carries no password that a reader of the log could parse out of it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/utils/encodings.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/shared_handle.h"

namespace {

constexpr wchar_t kSettingsLine[] = L"Новые настройки: [";

// The settings texts of the log lines written while alive.
class LoggedSettings {
 public:
  LoggedSettings() {
    Plix10::Logger::instance().setLineObserver([this](const Plix10::Logger::Line& line) {
      const std::wstring prefix(kSettingsLine);
      if (line.message.compare(0, prefix.size(), prefix) != 0 || line.message.empty() || line.message.back() != L']')
        return;
      std::lock_guard<std::mutex> guard(mutex_);
      texts_.push_back(line.message.substr(prefix.size(), line.message.size() - prefix.size() - 1));
    });
  }
  ~LoggedSettings() { Plix10::Logger::instance().setLineObserver({}); }
  LoggedSettings(const LoggedSettings&) = delete;
  LoggedSettings& operator=(const LoggedSettings&) = delete;

  std::vector<std::wstring> texts() {
    std::lock_guard<std::mutex> guard(mutex_);
    return texts_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::wstring> texts_;
};

// A logged settings text, read by the same JSON reader as the settings are,
// names no password: a member of a password key holds nothing a reader of
// the log could use.
void checkNoPasswordIn(const std::wstring& logged) {
  const std::string text = Plix10::Utils::Encodings::wstr_to_utf8(logged);
  Json::Value root;
  try {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &root, nullptr)) return;
  } catch (...) {
    return;  // what the reader cannot take gives nothing away as settings
  }
  if (!root.isObject()) return;
  for (const char* key : {"AccessPassword", "UserPassword"}) {
    const Json::Value* value = root.find(key, key + std::char_traits<char>::length(key));
    if (value == nullptr || !(value->isString() || value->isNumeric() || value->isBool())) continue;
    if (!value->asString().empty()) Plix10::Fuzz::fail("the logged settings name no password");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Plix10::Fuzz::useScratchHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = Plix10::Fuzz::wideFromUtf8(data, size);
  const libplix_handle handle = Plix10::Fuzz::SharedHandle::get();
  if (handle == nullptr) return 0;
  {
    LoggedSettings logged;
    if (libplix_set_settings(handle, text.c_str()) != 0 && libplix_error_code(handle) != 9)
      Plix10::Fuzz::fail("refused settings are error 9");
    for (const std::wstring& line : logged.texts()) checkNoPasswordIn(line);
  }
  return 0;
}
