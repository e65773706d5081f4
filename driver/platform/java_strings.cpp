/*
 * Converts between wide strings and Java's UTF-16. ws2js and js2ws handle the JNI side, while
 * wideToUtf16 and utf16ToWide do the conversion without a Java machine. Both directions depend on
 * the size of wchar_t: two bytes are copied as UTF-16 units, four bytes need surrogate pairs split
 * or joined.
 */
#include "driver/platform/java_strings.h"

#include "driver/platform/java_vm.h"

namespace Plix10::Utils::Java {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::vector<jchar> wideToUtf16(const std::wstring& text) {
  std::vector<jchar> units;
  units.reserve(text.size());
  for (wchar_t c : text) {
    auto code = static_cast<char32_t>(c);
    if constexpr (sizeof(wchar_t) == 2) {
      units.push_back(static_cast<jchar>(code));  // already UTF-16
    } else if (code > 0x10FFFF) {
      units.push_back(static_cast<jchar>(kReplacement));
    } else if (code > 0xFFFF) {
      // U+1F600 leaves 0xF600: the upper bits 0x3D give 0xD83D and the lower ten bits 0x200 give
      // 0xDE00.
      code -= 0x10000;
      units.push_back(static_cast<jchar>(0xD800 + (code >> 10)));
      units.push_back(static_cast<jchar>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<jchar>(code));
    }
  }
  return units;
}

std::wstring utf16ToWide(const jchar* units, size_t count) {
  std::wstring text;
  text.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const char32_t unit = units[i];
    // A valid pair becomes one character where wchar_t holds it; a lone
    // half stays as it is.
    if (sizeof(wchar_t) == 4 && isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(units[i + 1])) {
      // The increment consumes the low half, so the loop does not emit it again.
      const char32_t low = units[++i];
      // Reverses the split: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200, which is 0x1F600.
      text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
    } else {
      text.push_back(static_cast<wchar_t>(unit));
    }
  }
  return text;
}

jstring ws2js(const std::wstring& text) {
  JNIEnv* env = jniEnv();
  if (!env) return nullptr;
  const std::vector<jchar> units = wideToUtf16(text);
  jstring result = env->NewString(units.data(), static_cast<jsize>(units.size()));
  // Out of memory leaves an exception; the caller sees a null string.
  if (env->ExceptionCheck()) env->ExceptionClear();
  return result;
}

std::wstring js2ws(jstring text, bool deleteReference) {
  if (!text) return {};
  JNIEnv* env = jniEnv();
  if (!env) return {};
  const jsize length = env->GetStringLength(text);
  // A negative length would turn into a huge size in the cast, so it counts as empty.
  std::vector<jchar> units(static_cast<size_t>(length > 0 ? length : 0));
  if (!units.empty()) env->GetStringRegion(text, 0, length, units.data());
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    // After a failed copy the buffer holds no text from the string, so the result is empty.
    units.clear();
  }
  if (deleteReference) env->DeleteLocalRef(text);
  return utf16ToWide(units.data(), units.size());
}

}  // namespace Plix10::Utils::Java
