#include "driver/params/json_reader.h"

#include <memory>
#include <string>

#include <json/reader.h>

namespace Plix10::Utils::JsonUtils {
namespace {

// One past the closing quote of the string opening at `at`, or the end.
size_t stringEnd(std::string_view text, size_t at) {
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

// One past the comment opening at `at` ("/*" or "//"), or `at` when none
// opens there.
size_t commentEnd(std::string_view text, size_t at) {
  if (at + 1 >= text.size() || text[at] != '/') return at;
  if (text[at + 1] == '*') {
    const size_t close = text.find("*/", at + 2);
    return close == std::string_view::npos ? text.size() : close + 2;
  }
  if (text[at + 1] == '/') {
    const size_t lineEnd = text.find_first_of("\r\n", at + 2);
    return lineEnd == std::string_view::npos ? text.size() : lineEnd;
  }
  return at;
}

// A message that cannot even be copied is left out: reading never throws.
void tellError(std::string* errors, const char* message) noexcept {
  try {
    if (errors) *errors = message;
  } catch (...) {
  }
}

// `whole` refuses, rather than passes over, what the tolerant rules drop.
std::unique_ptr<Json::CharReader> newReader(bool whole = false) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  // A second bound behind nestsDeeperThan: should the two ever disagree, the
  // library stops a little deeper and throws, which readJson catches.
  builder["stackLimit"] = kMaxJsonDepth + 2;
  if (whole) {
    builder["allowComments"] = false;
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = true;
    builder["skipBom"] = false;
  }
  return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

// Whether arrays and objects nest deeper than `limit`, counted as the library
// reads them: brackets inside strings and comments do not count. Text after
// the root value is counted too, although the library ignores it.
bool nestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  size_t i = 0;
  while (i < text.size()) {
    switch (text[i]) {
      case '"':
        i = stringEnd(text, i);
        continue;
      case '/': {
        const size_t end = commentEnd(text, i);
        i = end > i ? end : i + 1;
        continue;
      }
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
    ++i;
  }
  return false;
}

// Whether a comment opens anywhere outside a string.
bool holdsComment(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      i = stringEnd(text, i) - 1;
    } else if (commentEnd(text, i) != i) {
      return true;
    }
  }
  return false;
}

}  // namespace

JsonReadStatus readJson(std::string_view text, Json::Value& root, std::string* errors) {
  root = Json::Value();
  if (errors) errors->clear();
  try {
    if (nestsDeeperThan(text, kMaxJsonDepth)) {
      if (errors) *errors = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      return JsonReadStatus::TooDeep;
    }
    const std::unique_ptr<Json::CharReader> reader = newReader();
    const bool parsed = reader->parse(text.data(), text.data() + text.size(), &root, errors);
    return parsed ? JsonReadStatus::Parsed : JsonReadStatus::Malformed;
  } catch (const Json::RuntimeError& error) {
    // The library's only run-time error while reading is its stack limit.
    root = Json::Value();
    tellError(errors, error.what());
    return JsonReadStatus::TooDeep;
  } catch (...) {
    // Out of memory, or anything else the library may throw: not read.
    root = Json::Value();
    return JsonReadStatus::Malformed;
  }
}

bool parseJson(std::string_view text, Json::Value& root, std::string* errors) {
  return readJson(text, root, errors) == JsonReadStatus::Parsed;
}

bool readsWhole(std::string_view text) {
  try {
    // The library passes over comments between members whatever it is told,
    // so they are looked for here.
    if (nestsDeeperThan(text, kMaxJsonDepth) || holdsComment(text)) return false;
    Json::Value root;
    return newReader(true)->parse(text.data(), text.data() + text.size(), &root, nullptr);
  } catch (...) {
    return false;
  }
}

}  // namespace Plix10::Utils::JsonUtils
