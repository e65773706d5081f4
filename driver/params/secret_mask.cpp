#include "driver/params/secret_mask.h"

#include <algorithm>
#include <cwctype>
#include <string_view>
#include <utility>
#include <vector>

namespace Plix10::Params {
namespace {

constexpr std::wstring_view kSecretKeys[] = {L"AccessPassword", L"UserPassword"};

// How many characters of comments the loose reading may pass between keys
// and values, per character of the text, before it gives up and blanks the
// rest of the text. Any real text passes each comment once; the bound keeps
// a text of comments nested in comments from costing quadratic time.
constexpr size_t kCommentPassesPerCharacter = 2;

constexpr size_t kNone = std::wstring_view::npos;

wchar_t asciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool sameLetters(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

// Whether `decoded` is the start of a secret key, or (`whole`) all of one.
bool matchesSecretKey(std::wstring_view decoded, bool whole) {
  for (std::wstring_view key : kSecretKeys) {
    if (whole ? sameLetters(decoded, key)
              : decoded.size() <= key.size() && sameLetters(decoded, key.substr(0, decoded.size())))
      return true;
  }
  return false;
}

int hexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

bool isQuote(wchar_t c) { return c == L'"' || c == L'\''; }
bool isBlank(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
bool isStructural(wchar_t c) { return c == L'{' || c == L'}' || c == L'[' || c == L']' || c == L',' || c == L':'; }

// The text with the spans to blank; every reading method works on the text
// as given and only records spans.
class SecretText {
 public:
  explicit SecretText(std::wstring_view text)
      : text_(text), commentAllowance_(kCommentPassesPerCharacter * text.size()) {}

  // Reads the text token by token the way a JSON parser does (comments
  // included), so for any text a parser accepts every member it would see is
  // found, and nothing hides behind a comment or a string.
  void maskMembersInOrder() {
    size_t i = 0;
    while ((i = skipGap(i)) < text_.size()) {
      const wchar_t c = text_[i];
      if (c == L'"') {
        const size_t end = stringEnd(i);
        size_t keyEnd = 0;
        if (secretKeyAt(i, keyEnd)) {
          const size_t colon = skipGap(keyEnd);
          if (colon < text_.size() && text_[colon] == L':') {
            i = blankValue(skipGap(colon + 1));
            continue;
          }
        }
        i = end;
      } else if (isStructural(c)) {
        ++i;
      } else {
        i = std::max(bareEnd(i), i + 1);
      }
    }
  }

  // Tries every quote as the start of a key, single quotes too, so text that
  // no parser accepts still loses what looks like a password. After a value
  // its closing quote is tried again: a misread value must not swallow the
  // opening quote of a real key.
  void maskLooseMembers() {
    size_t i = 0;
    while (i < text_.size()) {
      size_t keyEnd = 0;
      if (!isQuote(text_[i]) || !secretKeyAt(i, keyEnd)) {
        ++i;
        continue;
      }
      const size_t colon = skipGapWithinAllowance(keyEnd);
      if (colon == kNone) {
        blankRest(keyEnd);
        return;
      }
      if (colon >= text_.size() || text_[colon] != L':') {
        ++i;
        continue;
      }
      const size_t start = skipGapWithinAllowance(colon + 1);
      if (start == kNone) {
        blankRest(colon + 1);
        return;
      }
      const size_t end = blankValue(start);
      i = end > start + 1 && isQuote(text_[end - 1]) ? end - 1 : std::max(end, i + 1);
    }
  }

  // The text with every recorded span replaced by an empty string.
  std::wstring masked() const {
    if (spans_.empty()) return std::wstring(text_);
    std::wstring out;
    out.reserve(text_.size());
    size_t copied = 0;
    for (const auto& [from, to] : spans_) {
      if (from < copied) {  // overlaps the span before: one blank for both
        copied = std::max(copied, to);
        continue;
      }
      out.append(text_.substr(copied, from - copied));
      out += L"\"\"";
      copied = to;
    }
    out.append(text_.substr(copied));
    return out;
  }

 private:
  // Whether the quoted text opening at `at` decodes to a secret key; `end`
  // is then one past its closing quote. Gives up at the first character that
  // no key continues with, so a long string costs nothing.
  bool secretKeyAt(size_t at, size_t& end) const {
    const wchar_t quote = text_[at];
    std::wstring decoded;
    size_t i = at + 1;
    while (i < text_.size() && text_[i] != quote) {
      wchar_t c = text_[i];
      size_t width = 1;
      if (c == L'\\') {
        // Only a \u escape can stand for a letter.
        if (i + 5 >= text_.size() || text_[i + 1] != L'u') return false;
        int unit = 0;
        for (size_t k = i + 2; k < i + 6; ++k) {
          const int digit = hexValue(text_[k]);
          if (digit < 0) return false;
          unit = unit * 16 + digit;
        }
        c = static_cast<wchar_t>(unit);
        width = 6;
      }
      decoded += c;
      if (!matchesSecretKey(decoded, false)) return false;
      i += width;
    }
    if (i >= text_.size() || !matchesSecretKey(decoded, true)) return false;
    end = i + 1;
    return true;
  }

  // One past the closing quote of the string opening at `at`, or the end.
  size_t stringEnd(size_t at) const {
    const wchar_t quote = text_[at];
    for (size_t i = at + 1; i < text_.size(); ++i) {
      if (text_[i] == L'\\') {
        ++i;
      } else if (text_[i] == quote) {
        return i + 1;
      }
    }
    return text_.size();
  }

  // One past the comment opening at `at`, or `at` when none opens there.
  size_t commentEnd(size_t at) const {
    if (at + 1 >= text_.size() || text_[at] != L'/') return at;
    size_t close = kNone;
    if (text_[at + 1] == L'*') {
      close = text_.find(L"*/", at + 2);
      if (close != kNone) close += 2;
    } else if (text_[at + 1] == L'/') {
      close = text_.find_first_of(L"\r\n", at + 2);
    } else {
      return at;
    }
    return close == kNone ? text_.size() : close;
  }

  // Past blanks and comments.
  size_t skipGap(size_t at) const {
    for (;;) {
      while (at < text_.size() && isBlank(text_[at])) ++at;
      const size_t end = commentEnd(at);
      if (end == at) return at;
      at = end;
    }
  }

  // The same, paid from the comment allowance; kNone once it is spent.
  size_t skipGapWithinAllowance(size_t at) {
    for (;;) {
      while (at < text_.size() && isBlank(text_[at])) ++at;
      const size_t end = commentEnd(at);
      if (end == at) return at;
      if (end - at > commentAllowance_) return kNone;
      commentAllowance_ -= end - at;
      at = end;
    }
  }

  // One past the bare word (number, true, false, null or anything else
  // unquoted) starting at `at`.
  size_t bareEnd(size_t at) const {
    size_t i = at;
    while (i < text_.size() && !isBlank(text_[i]) && !isStructural(text_[i]) && !isQuote(text_[i]) &&
           commentEnd(i) == i)
      ++i;
    return i;
  }

  // One past the array or object opening at `at`, strings and comments
  // inside passed whole; the end of the text when it never closes.
  size_t containerEnd(size_t at) const {
    size_t depth = 0;
    size_t i = at;
    while (i < text_.size()) {
      const wchar_t c = text_[i];
      if (isQuote(c)) {
        i = stringEnd(i);
        continue;
      }
      const size_t comment = commentEnd(i);
      if (comment != i) {
        i = comment;
        continue;
      }
      if (c == L'{' || c == L'[') ++depth;
      if ((c == L'}' || c == L']') && --depth == 0) return i + 1;
      ++i;
    }
    return text_.size();
  }

  // Records the value starting at `at` as blanked; returns one past it.
  size_t blankValue(size_t at) {
    size_t end = at;
    if (at < text_.size()) {
      const wchar_t c = text_[at];
      if (isQuote(c)) {
        end = stringEnd(at);
      } else if (c == L'{' || c == L'[') {
        end = containerEnd(at);
      } else {
        end = bareEnd(at);
      }
    }
    record(at, end);
    return end;
  }

  void blankRest(size_t at) { record(at, text_.size()); }

  // Spans arrive in text order within one reading.
  void record(size_t from, size_t to) { spans_.emplace_back(from, to); }

  std::wstring_view text_;
  size_t commentAllowance_;
  std::vector<std::pair<size_t, size_t>> spans_;
};

std::wstring maskPass(const std::wstring& text, void (SecretText::*pass)()) {
  SecretText reading(text);
  (reading.*pass)();
  return reading.masked();
}

}  // namespace

std::wstring maskJsonSecrets(const std::wstring& text) {
  // Both readings start a key only at a quote: most logged texts (names,
  // codes) have none and are shown as they are without being read twice.
  if (std::none_of(text.begin(), text.end(), isQuote)) return text;
  // The exact reading first: it finds every member a parser would take. The
  // loose one then catches what only looks like a member, on what is left.
  return maskPass(maskPass(text, &SecretText::maskMembersInOrder), &SecretText::maskLooseMembers);
}

bool isSecretSettingKey(const std::wstring& key) { return matchesSecretKey(key, true); }

}  // namespace Plix10::Params
