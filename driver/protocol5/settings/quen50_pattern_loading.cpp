// Fetching the register's settings pattern at every start: a development
// register may take it from a file of the driver's home folder; otherwise
// the pattern named by the register's identifier comes from the cache, and
// only when the cache has no good copy is it downloaded in parts ("Q3")
// and cached under that identifier.
#include <filesystem>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/platform/file_replace.h"
#include "driver/platform/os_files.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/answer_fields.h"
#include "driver/utils/encodings.h"
#include "driver/utils/hex_text.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr uint32_t kPartSize = 1024;

bool fileExists(const std::wstring& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(Utils::Encodings::wstr_to_utf8(path), error);
}

Fields textFields(std::initializer_list<std::string> texts) {
  Fields fields;
  for (const auto& text : texts) fields.push_back(Utils::CmdBuf(std::vector<uint8_t>(text.begin(), text.end())));
  return fields;
}

// The pattern identifier as the cache names it: upper-case hexadecimal, no
// separators, so a register cannot steer the name out of the folder.
struct CacheEntry {
  std::wstring id;
  std::wstring path;
};

}  // namespace

void Quen50FiscalPrinter::doGetPatternParameters() {
  Logger& log = Logger::instance();
  // Release firmware may answer without the flag: then it is no development one.
  const Fields firmware = queryFiscal('2', '4', textFields({"1"}));
  if (firmware.size() >= 2 && numberField(firmware, 1) != 0) {
    const Utils::Path home = Utils::OSUtils::homeDirectory();
    const std::wstring path = home.empty() ? std::wstring() : (home / Utils::Path(L"default_pattern.json")).wtext();
    if (fileExists(path)) {
      log.info(TAG, L"В devel версии загрузку шаблонов выполняем из файла %ls", path.c_str());
      patternParameters_.loadFromFile(path);
      return;
    }
  }

  CacheEntry cache;
  try {
    const Fields identity = queryFiscal('Q', '1');
    if (identity.size() >= 2 && identity[1].size() > 0) {
      cache.id = Utils::StringUtils::arrayToString(identity[1].data(), identity[1].size(), L"");
      const Utils::Path folder = Utils::OSUtils::scriptsParamsDirectory();
      // Without a cache folder a relative name would land in the working folder.
      if (folder.isAbsolute()) cache.path = (folder / Utils::Path(cache.id)).wtext();
    }
  } catch (const Utils::Exception&) {
    // No identifier: the pattern is downloaded and not cached.
  }
  if (fileExists(cache.path)) {
    if (patternParameters_.loadFromFile(cache.path)) {
      log.info(TAG, L"JSON шаблона загружен из кеша: %ls", cache.id.c_str());
      return;
    }
    // A damaged copy would otherwise hide the pattern for good: fetch it
    // again and replace the copy.
    patternParameters_.clear();
    log.warn(TAG, L"Кеш шаблона %ls не читается, загружаем шаблон из ККТ", cache.id.c_str());
  }

  std::string text;
  try {
    for (uint32_t offset = 0;; offset += kPartSize) {
      const Fields part = queryFiscal('Q', '3', textFields({std::to_string(offset), std::to_string(kPartSize)}));
      // A part without any field ends the text like an empty one.
      if (part.size() == 0 || part[0].size() == 0) break;
      if (offset >= kMaxPatternBytes || text.size() + part[0].size() > kMaxPatternBytes) {
        log.warn(TAG, L"Шаблон длиннее %u байт, загрузка прервана", static_cast<unsigned>(kMaxPatternBytes));
        throw Utils::Exception(LIBPLIX_ERROR_SCRIPTS_FAULT, L"");
      }
      text.append(reinterpret_cast<const char*>(part[0].data()), part[0].size());
    }
  } catch (const Utils::Exception& error) {
    log.info(TAG, error.code() == LIBPLIX_ERROR_SCRIPTS_FAULT ? L"Загруженные шаблоны повреждены или отсутствуют"
                                                              : L"Не поддерживается в данной версии");
    return;
  }

  const std::wstring wideText = Utils::Encodings::utf8_to_wstr(text);
  if (log.isEnabled(TAG, Logger::Info)) log.info(TAG, L"%ls", wideText.c_str());
  patternParameters_.loadFromString(wideText);

  if (cache.id.empty()) return;
  if (!cache.path.empty()) {
    const std::string path = Utils::Encodings::wstr_to_utf8(cache.path);
    const auto written = Utils::replaceFileContent(
        path, text, path + "." + Utils::Encodings::wstr_to_utf8(Utils::OSUtils::generateUniqueString(this)));
    if (!written.written && log.isEnabled(TAG, Logger::Warn)) {
      log.warn(TAG, L"Кеш шаблона не записан: %ls", Utils::Encodings::utf8_to_wstr(written.reason).c_str());
    }
  }
  log.info(TAG, L"JSON шаблона сохранен в кеш: %ls", cache.id.c_str());
}

}  // namespace Plix10::FiscalPrinter::Quen
