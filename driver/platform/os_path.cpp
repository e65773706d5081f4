/*
 * Splits text into components and prints them back, so that spellings differing in repeated or
 * trailing slashes end up as one path.
 */
#include "driver/platform/os_path.h"

#include <stdexcept>

#include "driver/platform/utf8.h"

namespace Plix10::Utils {

Path::Path(const std::string& utf8Text) : absolute_(!utf8Text.empty() && utf8Text.front() == '/') {
  std::string::size_type start = 0;
  // The bound includes the size: for "/a/" start ends at 3, find returns npos, the empty piece is
  // skipped and the loop breaks.
  while (start <= utf8Text.size()) {
    const auto slash = utf8Text.find('/', start);
    const auto end = slash == std::string::npos ? utf8Text.size() : slash;
    if (end > start) components_.push_back(utf8Text.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
}

Path::Path(const std::wstring& text) : Path(Utf8::fromWide(text)) {}

std::string Path::text() const {
  std::string result = absolute_ ? "/" : "";
  for (size_t i = 0; i < components_.size(); ++i) {
    // The root slash is already in the result, so separators go just between components.
    if (i > 0) result += '/';
    result += components_[i];
  }
  return result;
}

std::wstring Path::wtext() const { return Utf8::toWide(text()); }

Path Path::operator/(const Path& relative) const {
  if (relative.absolute_) throw std::runtime_error("path::operator/(): expected a relative path!");
  Path joined = *this;
  joined.components_.insert(joined.components_.end(), relative.components_.begin(), relative.components_.end());
  return joined;
}

}  // namespace Plix10::Utils
