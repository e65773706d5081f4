/*
 * Translates cliché lines between the callers' markup and the register's escape text. Writing goes
 * through a LineWriter, which walks one line, gathers equal characters into runs and flushes the
 * pending run before it writes any escape, so the output keeps the input's order. Reading goes
 * through a TextReader, which follows the escapes and collects lines, remembering double width and
 * the last alignment word. Both keep their state in members, so each call makes a new object. Only
 * the writing side throws.
 */
#include "driver/protocol5/settings/cliche_markup.h"

#include <cwctype>

#include "driver/capi/libplix10.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr wchar_t kDoubleWidth = L'\u00BB';
constexpr wchar_t kAlignLeft = L'\u21C7';
constexpr wchar_t kAlignCenter = L'\u21CC';
constexpr wchar_t kAlignRight = L'\u21C9';
constexpr wchar_t kPicture = L'\u00B6';
constexpr wchar_t kFeed = L'\u2193';
constexpr wchar_t kFont = L'\u290A';
// Runs shorter than this travel as they are; longer ones as "\s".
constexpr int kLongestPlainRun = 4;
// The count after "\s" has two digits, so a longer run is split.
constexpr int kLongestRunPiece = 99;

bool isMarkup(wchar_t c) {
  return c == kDoubleWidth || c == kAlignLeft || c == kAlignCenter || c == kAlignRight || c == kPicture || c == kFeed ||
         c == kFont;
}

[[noreturn]] void formatError(const std::wstring& text = L"") {
  throw Utils::Exception(LIBPLIX_ERROR_INVALID_CLICHE_FORMAT, text);
}

// Nine digits at most, so that the value always fits an int and std::stoi cannot throw: the
// largest is 999999999.
bool isDecimal(const std::wstring& text) {
  if (text.empty() || text.size() > 9) return false;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

// Keeps the last two decimal digits, with a leading zero: 5 gives "05".
std::wstring twoDigits(int value) {
  return std::wstring{static_cast<wchar_t>(L'0' + value / 10 % 10), static_cast<wchar_t>(L'0' + value % 10)};
}

// Serves one line only: the output, the run and the alignment are not reset between calls of
// translate.
class LineWriter {
 public:
  explicit LineWriter(int lineWidth) : lineWidth_(lineWidth) {}

  std::wstring translate(const std::wstring& line) {
    for (size_t i = 0; i < line.size(); ++i) {
      const wchar_t c = line[i];
      const bool afterDoubleWidth = i > 0 && line[i - 1] == kDoubleWidth;
      if (c == kDoubleWidth) {
        // The mark applies to the next character alone, but "\w2" is written once for a whole
        // stretch: "»A»B" gives "\w2AB", since the second mark finds double width already on.
        if (!doubleWidth_) {
          flushRun();
          out_ += L"\\w2";
          doubleWidth_ = true;
        }
        continue;
      }
      // The first character without a mark right before it ends the stretch: "»AB" gives
      // "\w2A\w1B". The run is flushed first, or "A" would land after "\w1".
      if (doubleWidth_ && !afterDoubleWidth) {
        flushRun();
        out_ += L"\\w1";
        doubleWidth_ = false;
      }
      if (!isMarkup(c)) {
        addToRun(c);
        continue;
      }
      flushRun();
      // The answer is the last index consumed, and the loop's own ++i steps past it.
      i = markup(line, i);
    }
    flushRun();
    return out_ + L"\\z";
  }

 private:
  void addToRun(wchar_t c) {
    if (runLength_ > 0 && runChar_ != c) flushRun();
    runChar_ = c;
    ++runLength_;
  }

  // A backslash is counted once and written doubled, so a long run of them
  // reads back as exactly as many backslashes.
  void flushRun() {
    // Four equal characters stay plain, five become "\sa05". A run of 150 is written in pieces of
    // 99 and 51.
    if (runLength_ <= kLongestPlainRun) {
      for (int k = 0; k < runLength_; ++k) out_ += runChar_ == L'\\' ? L"\\\\" : std::wstring(1, runChar_);
    } else {
      for (int left = runLength_; left > 0; left -= kLongestRunPiece) {
        const int piece = left < kLongestRunPiece ? left : kLongestRunPiece;
        out_ += L"\\s";
        out_ += runChar_;
        out_ += twoDigits(piece);
      }
    }
    runLength_ = 0;
  }

  // Handles the markup character at `at`; answers the index of the last
  // character it consumed.
  size_t markup(const std::wstring& line, size_t at) {
    const wchar_t c = line[at];
    if (c == kAlignLeft || c == kAlignCenter || c == kAlignRight) {
      // Remembered as well as written, because a picture changes the alignment and has to put it
      // back.
      alignment_ = c == kAlignLeft ? L"\\al" : c == kAlignCenter ? L"\\ac" : L"\\ar";
      out_ += alignment_;
      return at;
    }
    // Pictures, feeds and fonts are closed by the same character that opens them; without the
    // second one the line is refused.
    const size_t close = line.find(c, at + 1);
    if (close == std::wstring::npos) formatError();
    const std::wstring inside = line.substr(at + 1, close - at - 1);
    if (c == kPicture) {
      picture(inside);
    } else if (c == kFeed) {
      out_ += L"\\l" + smallNumber(inside, L"Значение промотки ЧЛ должно быть числом",
                                   L"Допустимые значения количества пикселей для промотки - 0-99");
    } else {
      out_ +=
          L"\\f" + smallNumber(inside, L"Номер шрифта должен быть числом", L"Допустимые значения номера шрифта - 0-99");
    }
    return close;
  }

  // Takes "number,place", where the place is a word or a dot position. Empty parts are skipped, so
  // "7,,right" still counts as two.
  void picture(const std::wstring& inside) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= inside.size()) {
      size_t comma = inside.find(L',', start);
      if (comma == std::wstring::npos) comma = inside.size();
      if (comma > start) parts.push_back(inside.substr(start, comma - start));
      start = comma + 1;
    }
    if (parts.size() != 2 || !isDecimal(parts[0])) formatError();
    const int number = std::stoi(parts[0]);
    std::wstring placed;
    if (isDecimal(parts[1])) {
      const long position = std::stol(parts[1]);
      // The line is cut in thirds: with 384 dots, 127 is left, 128 to 256 centre and 257 right.
      placed = position < lineWidth_ / 3 ? L"\\al" : position <= lineWidth_ * 2 / 3 ? L"\\ac" : L"\\ar";
    } else if (parts[1] == L"left") {
      placed = L"\\al";
    } else if (parts[1] == L"center") {
      placed = L"\\ac";
    } else if (parts[1] == L"right") {
      placed = L"\\ar";
    } else {
      formatError();
    }
    // The escape has room for two digits, so picture 103 is written as 03. The line's own
    // alignment follows, so that the text after the picture is not moved.
    out_ += placed + L"\\p" + twoDigits(number % 100) + alignment_;
  }

  static std::wstring smallNumber(const std::wstring& inside, const wchar_t* notNumber, const wchar_t* outOfRange) {
    if (!isDecimal(inside)) formatError(notNumber);
    const int value = std::stoi(inside);
    if (value > 99) formatError(outOfRange);
    return twoDigits(value);
  }

  int lineWidth_;
  std::wstring out_;
  std::wstring alignment_ = L"\\al";
  bool doubleWidth_ = false;
  wchar_t runChar_ = 0;
  // Zero means that no run is pending, and runChar_ is then not looked at.
  int runLength_ = 0;
};

// Checks the length before it reads, and leaves `value` alone when it answers false.
bool twoDigitsAt(const std::wstring& text, size_t at, int& value) {
  if (at + 2 > text.size() || !std::iswdigit(text[at]) || !std::iswdigit(text[at + 1])) return false;
  value = (text[at] - L'0') * 10 + (text[at + 1] - L'0');
  return true;
}

class TextReader {
 public:
  std::vector<std::wstring> read(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size()) {
      // A backslash at the very end starts no escape and is kept as a character.
      if (text[i] != L'\\' || i + 1 >= text.size()) {
        plain(text[i++]);
        continue;
      }
      i = escape(text, i + 1);
    }
    lines_.push_back(line_);
    return lines_;
  }

 private:
  void plain(wchar_t c) {
    // The markup has no "off" mark, so each wide character gets its own: "\w2AB" reads as "»A»B".
    if (doubleWidth_) line_ += kDoubleWidth;
    line_ += c;
  }

  // Reads the escape whose letter is at `at`; answers where reading goes on.
  size_t escape(const std::wstring& text, size_t at) {
    const wchar_t letter = text[at];
    int number = 0;
    switch (letter) {
      case L'\\':
        plain(L'\\');
        return at + 1;
      case L'a':
        return alignment(text, at + 1, true);
      case L'p':
        // A break here or below leaves the switch for the plain() at the end: the backslash is
        // dropped and the letter kept, so "\s" alone reads as "s".
        if (!twoDigitsAt(text, at + 1, number)) break;
        {
          // The escape holds no position, so the picture gets the word of the last alignment:
          // "\ac\p03" reads as "¶3,center¶".
          line_ += kPicture + std::to_wstring(number) + L"," + word_ + kPicture;
          // An alignment right after a picture only names where later
          // pictures go.
          const size_t next = at + 3;
          if (next + 1 < text.size() && text[next] == L'\\' && text[next + 1] == L'a') {
            return alignment(text, next + 2, false);
          }
          return next;
        }
      case L'l':
      case L'f':
        if (!twoDigitsAt(text, at + 1, number)) break;
        {
          const wchar_t mark = letter == L'l' ? kFeed : kFont;
          line_ += mark + text.substr(at + 1, 2) + mark;
          return at + 3;
        }
      case L's':
        // The repeated character stands between the letter and the count, so the digits start at
        // `at` + 2; once they are found, `at` + 1 is inside the text too.
        if (!twoDigitsAt(text, at + 2, number)) break;
        for (int k = 0; k < number; ++k) plain(text[at + 1]);
        return at + 4;
      case L'w':
        if (at + 1 >= text.size()) break;
        doubleWidth_ = text[at + 1] == L'2';
        return at + 2;
      case L'z':
        doubleWidth_ = false;
        return at + 1;
      case L'n':
        lines_.push_back(line_);
        line_.clear();
        return at + 1;
      default:
        break;
    }
    plain(letter);
    return at + 1;
  }

  // "\a" with its letter at `at`; `mark` adds the alignment character.
  size_t alignment(const std::wstring& text, size_t at, bool mark) {
    if (at >= text.size()) return at;
    const wchar_t which = text[at];
    const wchar_t* word = which == L'l' ? L"left" : which == L'c' ? L"center" : which == L'r' ? L"right" : nullptr;
    if (word == nullptr) return at + 1;
    word_ = word;
    // An alignment right before a picture is told by the picture's own word. In "\ac\ac\p03\ac"
    // only the first gives a mark, and the result is "⇌¶3,center¶".
    const bool pictureFollows = at + 2 < text.size() && text[at + 1] == L'\\' && text[at + 2] == L'p';
    if (mark && !pictureFollows) line_ += which == L'l' ? kAlignLeft : which == L'c' ? kAlignCenter : kAlignRight;
    return at + 1;
  }

  std::vector<std::wstring> lines_;
  std::wstring line_;
  std::wstring word_ = L"left";
  bool doubleWidth_ = false;
};

}  // namespace

std::wstring prepareClicheLine(const std::wstring& line, int lineWidth) {
  // An empty line is written as one space before the closing "\z".
  if (line.empty()) return L" \\z";
  return LineWriter(lineWidth).translate(line);
}

std::vector<std::wstring> parseClicheText(const std::wstring& text) { return TextReader().read(text); }

}  // namespace Plix10::FiscalPrinter::Quen
