/*
 * Looks up one string in a JSON file by following a dotted path through nested objects. The file
 * is opened again for each lookup and a failure gives an empty string; the shared state is the
 * path override, which a mutex guards.
 */
#include "driver/frame/global_settings.h"

#include <fstream>
#include <iterator>
#include <mutex>

#include "driver/params/json_reader.h"

namespace Plix10::GlobalSettings {

namespace {

// A settings file of a few members; anything larger is not ours.
constexpr std::streamsize kMaxFileBytes = 64 * 1024;

std::mutex& pathMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& overriddenPath() {
  static std::string path;
  return path;
}

bool readFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad() && static_cast<std::streamsize>(text.size()) <= kMaxFileBytes;
}

}  // namespace

std::string filePath() {
  std::lock_guard lock(pathMutex());
  // The copy is made under the lock, so a later change of path cannot affect it.
  return overriddenPath().empty() ? std::string(kDefaultFile) : overriddenPath();
}

void setFilePathForTesting(const std::string& path) {
  std::lock_guard lock(pathMutex());
  overriddenPath() = path;
}

std::string value(const std::string& dottedPath) {
  try {
    std::string text;
    if (!readFile(filePath(), text)) return {};
    Json::Value node;
    if (!Utils::JsonUtils::parseJson(text, node)) return {};
    size_t start = 0;
    // For "monitoring.host" the first pass takes "monitoring", finds the dot at 10 and sets start
    // to 11; the second finds no dot, takes "host" and leaves the loop.
    while (true) {
      if (!node.isObject()) return {};
      const size_t dot = dottedPath.find('.', start);
      const std::string key = dottedPath.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      node = node.get(key, Json::Value());
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    return node.isString() ? node.asString() : std::string();
  } catch (...) {
    return {};  // an unreadable file is an unset value
  }
}

}  // namespace Plix10::GlobalSettings
