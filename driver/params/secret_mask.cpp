#include "driver/params/secret_mask.h"

#include <cwctype>

namespace Plix10::Params {
namespace {

const wchar_t* const kSecretKeys[] = {L"\"AccessPassword\"", L"\"UserPassword\""};

size_t skipBlanks(const std::wstring& text, size_t at) {
  while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) ++at;
  return at;
}

// The end (one past) of the value that starts at `at`: a string with its
// escapes, or a bare token up to the next separator.
size_t valueEnd(const std::wstring& text, size_t at) {
  if (at < text.size() && text[at] == L'"') {
    for (size_t i = at + 1; i < text.size(); ++i) {
      if (text[i] == L'\\') {
        ++i;
      } else if (text[i] == L'"') {
        return i + 1;
      }
    }
    return text.size();  // an unterminated string: all of it goes
  }
  size_t i = at;
  while (i < text.size() && text[i] != L',' && text[i] != L'}' && text[i] != L']' &&
         !std::iswspace(static_cast<wint_t>(text[i])))
    ++i;
  return i;
}

}  // namespace

std::wstring maskJsonSecrets(const std::wstring& text) {
  std::wstring result = text;
  for (const wchar_t* key : kSecretKeys) {
    const std::wstring quoted(key);
    size_t from = 0;
    while ((from = result.find(quoted, from)) != std::wstring::npos) {
      size_t at = skipBlanks(result, from + quoted.size());
      if (at >= result.size() || result[at] != L':') {
        from += quoted.size();
        continue;
      }
      at = skipBlanks(result, at + 1);
      const size_t end = valueEnd(result, at);
      result.replace(at, end - at, L"\"\"");
      from = at + 2;
    }
  }
  return result;
}

bool isSecretSettingKey(const std::wstring& key) { return key == L"AccessPassword" || key == L"UserPassword"; }

}  // namespace Plix10::Params
