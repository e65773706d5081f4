/*
 * Pads, cuts and wraps texts to a width in characters. Wrapping first separates the source lines,
 * then breaks each into pieces, then aligns every piece and strips its trailing spaces. The public
 * narrow and wide functions forward to shared templates; the wrap mode decides both whether lines
 * are cut and which characters allow a break.
 */
#include "driver/utils/text_align.h"

namespace Plix10::Utils::StringUtils {

namespace {

// Closing brackets are listed but opening ones are not, so a line is not broken right behind an
// opening bracket.
constexpr char kWordBreaks[] = " .,;-?!)}]";

// Pads first and cuts last, so the result has exactly `width` characters. Alignments other than
// right and centre are treated as left.
template <typename Char>
std::basic_string<Char> alignT(std::basic_string<Char> text, int width, libplix_alignment alignment, Char fill) {
  // No caller passes a negative width; it is read as 0 so the cut stays valid.
  if (width < 0) width = 0;
  // Signed, so that `width - length` goes negative for a long text instead of wrapping.
  const auto length = static_cast<long long>(text.size());
  if (alignment == LIBPLIX_ALIGNMENT_RIGHT) {
    if (width - length > 0) text.insert(0, static_cast<size_t>(width - length), fill);
  } else if (alignment == LIBPLIX_ALIGNMENT_CENTER) {
    // For length 3 and width 8, left is 11 / 2 - 3 = 2 and right becomes 8 - 5 = 3: an odd
    // remainder goes to the right.
    const long long left = (length + width) / 2 - length;
    if (left > 0) text.insert(0, static_cast<size_t>(left), fill);
    const long long right = width - static_cast<long long>(text.size());
    if (right > 0) text.append(static_cast<size_t>(right), fill);
  } else {
    if (width - length > 0) text.append(static_cast<size_t>(width - length), fill);
  }
  // A text that is too long loses its end under every alignment.
  if (text.size() > static_cast<size_t>(width)) text.resize(static_cast<size_t>(width));
  return text;
}

// The pieces of one source line no longer than `width` (at least 1): a full
// piece is broken after its last break character, whose following characters
// are read again into the next piece.
template <typename Char>
std::vector<std::basic_string<Char>> pieces(const std::basic_string<Char>& line, size_t width,
                                            const SymbolSet<Char>& breaks) {
  std::vector<std::basic_string<Char>> result;
  // Also covers an empty line, which gives one empty piece and so keeps its place in the output.
  if (width >= line.size()) {
    result.push_back(line);
    return result;
  }
  std::basic_string<Char> piece;
  size_t p = 0;
  bool hasBreak = false;
  size_t breakPosition = 0;
  size_t breakColumn = 0;
  // "ab cd ef" with width 4 fills "ab c", breaks after the space and goes back to "c"; then "cd e"
  // gives "cd " and the rest is "ef".
  while (p < line.size()) {
    if (piece.size() >= width) {
      if (hasBreak) {
        result.push_back(piece.substr(0, breakColumn + 1));
        // The break lies within the current piece, so reading resumes behind that piece's start
        // and the loop always advances.
        p = breakPosition + 1;
      } else {
        result.push_back(piece);
      }
      piece.clear();
      hasBreak = false;
      // line[p] has not been taken yet; it is looked at again for the new piece.
      continue;
    }
    if (breaks.contains(line[p])) {
      hasBreak = true;
      breakPosition = p;
      breakColumn = piece.size();
    }
    piece += line[p];
    ++p;
  }
  // Holds at least one character, since the loop ends only after appending one.
  result.push_back(piece);
  return result;
}

template <typename Char>
std::vector<std::basic_string<Char>> splitByLengthImpl(const std::basic_string<Char>& text, int width,
                                                       libplix_alignment alignment, libplix_text_wrap wrap,
                                                       const SymbolSet<Char>& breaks) {
  using String = std::basic_string<Char>;
  const Char cr = Char('\r');
  const Char lf = Char('\n');
  const String space(1, Char(' '));

  // Source lines. In no-wrap mode a line is cut to the width right away.
  std::vector<String> lines;
  String current;
  // Closes the current source line. A negative width skips the cut, because its conversion to
  // size_t would be huge.
  auto endLine = [&] {
    if (wrap == LIBPLIX_TW_NONE && width >= 0 && current.size() > static_cast<size_t>(width)) {
      current.resize(static_cast<size_t>(width));
    }
    lines.push_back(current);
    current.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == cr) {
      // CR followed by LF counts as one line end; either of them alone counts as well.
      if (i + 1 < text.size() && text[i + 1] == lf) ++i;
      endLine();
    } else if (text[i] == lf) {
      endLine();
    } else {
      current += text[i];
    }
  }
  // Closes the last line even without a line end, so "a\n" gives "a" and an empty line, and an
  // empty text gives one empty line.
  endLine();

  std::vector<String> result;
  for (const String& line : lines) {
    // A width below 1 cannot hold a character: the line becomes one empty
    // line instead of an endless run of empty pieces.
    std::vector<String> linePieces =
        width < 1 ? std::vector<String>{String()} : pieces(line, static_cast<size_t>(width), breaks);
    if (wrap == LIBPLIX_TW_NONE) linePieces.resize(1);
    for (const String& piece : linePieces) {
      // Trimming only the end removes right-hand padding but keeps the indent: "ab" centred in 6
      // becomes two spaces, "ab", two spaces, and finally two spaces and "ab".
      result.push_back(trim(alignT(piece, width, alignment, Char(' ')), false, true, space));
    }
  }
  return result;
}

// Outside word wrapping the set is empty, so `pieces` finds no break and cuts exactly at the
// width.
template <typename Char>
SymbolSet<Char> breakSet(libplix_text_wrap wrap) {
  std::basic_string<Char> symbols;
  if (wrap == LIBPLIX_TW_WORDS) {
    for (const char* c = kWordBreaks; *c; ++c) symbols += static_cast<Char>(*c);
  }
  return SymbolSet<Char>(symbols);
}

}  // namespace

std::string align(std::string text, int width, libplix_alignment alignment, char fill) {
  return alignT(std::move(text), width, alignment, fill);
}
std::wstring align(std::wstring text, int width, libplix_alignment alignment, wchar_t fill) {
  return alignT(std::move(text), width, alignment, fill);
}

// Takes the break characters from the caller; splitByLength passes the set chosen by the wrap
// mode.
std::vector<std::string> splitByLengthT(const std::string& text, int width, libplix_alignment alignment,
                                        libplix_text_wrap wrap, const SymbolSet<char>& breaks) {
  return splitByLengthImpl(text, width, alignment, wrap, breaks);
}
std::vector<std::wstring> splitByLengthT(const std::wstring& text, int width, libplix_alignment alignment,
                                         libplix_text_wrap wrap, const SymbolSet<wchar_t>& breaks) {
  return splitByLengthImpl(text, width, alignment, wrap, breaks);
}

std::vector<std::string> splitByLength(const std::string& text, int width, libplix_alignment alignment,
                                       libplix_text_wrap wrap) {
  return splitByLengthT(text, width, alignment, wrap, breakSet<char>(wrap));
}
std::vector<std::wstring> splitByLength(const std::wstring& text, int width, libplix_alignment alignment,
                                        libplix_text_wrap wrap) {
  return splitByLengthT(text, width, alignment, wrap, breakSet<wchar_t>(wrap));
}

}  // namespace Plix10::Utils::StringUtils
