/*
 * Supplies script texts from two places: files in a scripts folder, and library modules uploaded
 * into one store that the whole process shares under a mutex. readScriptBody() joins folder and
 * name, reads the file, and logs its path or throws 234. It does not check the name, so a key that
 * comes from outside must pass isSafeScriptKey() first.
 */
#include "driver/scripts/script_sources.h"

#include <fstream>
#include <mutex>

#include "driver/frame/log_categories.h"
#include "driver/logging/logger.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::Scripts {

namespace {

struct LibraryStore {
  std::mutex mutex;
  std::map<std::wstring, std::string> modules;
};

LibraryStore& libraryStore() {
  static LibraryStore* store = new LibraryStore;  // used until the process ends
  return *store;
}

}  // namespace

std::optional<std::string> readScriptFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return std::nullopt;
  std::string text;
  std::string line;
  // Each line gets its line feed back, including a last one that had none: "a\nb" becomes
  // "a\nb\n". An empty file stays empty.
  while (std::getline(file, line)) {
    text += line;
    text += '\n';
  }
  return text;
}

std::string joinScriptPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool isSafeScriptKey(const std::wstring& key) {
  // Refused anywhere in the key, so "a..b" fails too.
  if (key.find(L"..") != std::wstring::npos) return false;
  for (wchar_t c : key) {
    if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string readScriptBody(const std::string& folder, const std::string& name) {
  const std::string path = joinScriptPath(folder, name);
  auto text = readScriptFile(path);
  if (!text) throw Utils::Exception(234, L"Скрипт не найден");
  Logger::instance().info(FiscalPrinter::LogCategories::FiscalPrinter, L"Используется пользовательский скрипт: \"%ls\"",
                          Utils::Encodings::to_wchar(path, Utils::Encodings::Utf8).c_str());
  return *text;
}

void uploadLibraryModule(const std::wstring& name, const std::string& text) {
  auto& store = libraryStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  store.modules[name] = text;
}

std::optional<std::string> uploadedLibraryModule(const std::wstring& name) {
  auto& store = libraryStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  auto found = store.modules.find(name);
  if (found == store.modules.end() || found->second.empty()) return std::nullopt;
  // Returns a copy, which stays valid after the lock is released and another upload replaces the
  // text.
  return found->second;
}

}  // namespace Plix10::Scripts
