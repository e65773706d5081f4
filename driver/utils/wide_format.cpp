#include "driver/utils/wide_format.h"

#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

#include "driver/platform/utf8.h"

using namespace Plix10::Utils::WideFormat;

namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr wchar_t kNullText[] = L"<NULL>";

// Widths and precisions beyond this are clamped; no field of the driver is
// anywhere near it, and it keeps the arithmetic free of overflow.
constexpr int kMaxFieldWidth = 1 << 24;

// The caller's buffer with its position. A character is stored only while the
// position is below the size, so nothing is ever written outside the buffer.
// With `grown` set the characters go to that string instead, which takes the
// whole text in one pass however long it is; with `utf8` set they go to that
// string as UTF-8, up to the first zero or the first character that is no
// Unicode scalar value, which ends the text as the conversion would end it.
struct Output {
  wchar_t* buffer;
  uint32_t size;
  uint32_t position;
  std::wstring* grown = nullptr;
  std::string* utf8 = nullptr;
  bool utf8Ended = false;

  bool unbounded() const { return grown || utf8; }
  bool hasRoom() const { return unbounded() || position < size; }
  void put(wchar_t character) {
    if (grown) {
      grown->push_back(character);
      ++position;
    } else if (utf8) {
      if (!utf8Ended) appendUtf8(&character, 1);
      ++position;
    } else if (position < size) {
      buffer[position++] = character;
    }
  }
  void repeat(wchar_t character, long long count) {
    if (count <= 0) return;
    if (grown) {
      grown->append(static_cast<size_t>(count), character);
      position += static_cast<uint32_t>(count);
    } else if (utf8) {
      // Only spaces and zeros are repeated: one byte each.
      if (!utf8Ended) utf8->append(static_cast<size_t>(count), static_cast<char>(character));
      position += static_cast<uint32_t>(count);
    } else {
      for (; count > 0 && hasRoom(); --count) put(character);
    }
  }
  void text(const wchar_t* characters, size_t count) {
    if (grown) {
      grown->append(characters, count);
      position += static_cast<uint32_t>(count);
    } else if (utf8) {
      if (!utf8Ended) appendUtf8(characters, count);
      position += static_cast<uint32_t>(count);
    } else {
      for (size_t i = 0; i < count && hasRoom(); ++i) put(characters[i]);
    }
  }

 private:
  void appendUtf8(const wchar_t* characters, size_t count) {
    size_t length = 0;
    while (length < count && characters[length] != 0) ++length;
    if (!Plix10::Utils::Utf8::appendFromWide(*utf8, characters, length) || length < count) utf8Ended = true;
  }
};

// Wraps the argument list so the helpers below can consume it in order.
struct Arguments {
  va_list list;
};

enum class Length { None, Char, Short, Long, LongLong, IntMax, Size, PtrDiff, LongDouble };

int64_t takeSigned(Arguments& args, Length length) {
  switch (length) {
    case Length::Char:
      return static_cast<signed char>(va_arg(args.list, int));
    case Length::Short:
      return static_cast<short>(va_arg(args.list, int));
    case Length::Long:
      return va_arg(args.list, long);
    case Length::LongLong:
      return va_arg(args.list, long long);
    case Length::IntMax:
      return va_arg(args.list, intmax_t);
    case Length::Size:
      return va_arg(args.list, ssize_t);
    case Length::PtrDiff:
      return va_arg(args.list, ptrdiff_t);
    default:
      return va_arg(args.list, int);
  }
}

uint64_t takeUnsigned(Arguments& args, Length length) {
  switch (length) {
    case Length::Char:
      return static_cast<unsigned char>(va_arg(args.list, unsigned));
    case Length::Short:
      return static_cast<unsigned short>(va_arg(args.list, unsigned));
    case Length::Long:
      return va_arg(args.list, unsigned long);
    case Length::LongLong:
      return va_arg(args.list, unsigned long long);
    case Length::IntMax:
      return va_arg(args.list, uintmax_t);
    case Length::Size:
      return va_arg(args.list, size_t);
    case Length::PtrDiff:
      return static_cast<uint64_t>(va_arg(args.list, ptrdiff_t));
    default:
      return va_arg(args.list, unsigned);
  }
}

double takeDouble(Arguments& args, Length length) {
  if (length == Length::LongDouble) return static_cast<double>(va_arg(args.list, long double));
  return va_arg(args.list, double);
}

void storeCount(Arguments& args, Length length, uint32_t count) {
  switch (length) {
    case Length::Char:
      if (auto* target = va_arg(args.list, signed char*)) *target = static_cast<signed char>(count);
      break;
    case Length::Short:
      if (auto* target = va_arg(args.list, short*)) *target = static_cast<short>(count);
      break;
    case Length::Long:
      if (auto* target = va_arg(args.list, long*)) *target = static_cast<long>(count);
      break;
    case Length::LongLong:
      if (auto* target = va_arg(args.list, long long*)) *target = count;
      break;
    case Length::IntMax:
      if (auto* target = va_arg(args.list, intmax_t*)) *target = count;
      break;
    case Length::Size:
      if (auto* target = va_arg(args.list, ssize_t*)) *target = count;
      break;
    case Length::PtrDiff:
      if (auto* target = va_arg(args.list, ptrdiff_t*)) *target = count;
      break;
    default:
      if (auto* target = va_arg(args.list, int*)) *target = static_cast<int>(count);
      break;
  }
}

wchar_t signOf(bool negative, unsigned flags) {
  if (negative) return L'-';
  if (flags & PlusSign) return L'+';
  if (flags & SpaceSign) return L' ';
  return 0;
}

void appendInteger(Output& out, uint64_t value, unsigned base, int width, int precision, unsigned flags) {
  if (base != 8 && base != 16) base = 10;
  uint64_t magnitude = value;
  bool negative = false;
  if (!(flags & Unsigned)) {
    negative = static_cast<int64_t>(value) < 0;
    if (negative) magnitude = 0 - value;  // also right for the smallest value
  }
  const wchar_t sign = (flags & Unsigned) ? 0 : signOf(negative, flags);

  const char* table = (flags & UpperCase) ? kUpperDigits : kLowerDigits;
  wchar_t digits[24];  // 64 bits in octal need 22
  int count = 0;
  do {
    digits[count++] = static_cast<wchar_t>(table[magnitude % base]);
    magnitude /= base;
  } while (magnitude != 0);

  long long zeros = precision > count ? precision - count : 0;
  long long padding = static_cast<long long>(width) - std::max(count, precision) - (sign ? 1 : 0);
  // The '0' flag turns the padding into zeros, before the '-' flag is looked
  // at: "%-05d" is zero-filled as well.
  if ((flags & ZeroFill) && padding >= 0) {
    zeros = std::max(zeros, padding);
    padding = 0;
  }

  if (!(flags & LeftAdjust)) out.repeat(L' ', padding);
  if (sign) out.put(sign);
  out.repeat(L'0', zeros);
  while (count > 0) out.put(digits[--count]);
  if (flags & LeftAdjust) out.repeat(L' ', padding);
}

void appendText(Output& out, const wchar_t* text, int width, int precision, unsigned flags) {
  if (!text) text = kNullText;
  // A precision limits the characters taken from the text, as in C; the text
  // is never read past that limit.
  size_t length = 0;
  while (text[length] != 0 && (precision < 0 || length < static_cast<size_t>(precision))) ++length;
  long long padding = static_cast<long long>(width) - static_cast<long long>(length);
  if (!(flags & LeftAdjust)) out.repeat(L' ', padding);
  out.text(text, length);
  if (flags & LeftAdjust) out.repeat(L' ', padding);
}

// Writes the digits of x (not negative, finite) with p fraction digits into
// `number`; returns their count. Rounding is half up on the binary value.
size_t fixedPointDigits(double x, int p, wchar_t* number, size_t capacity) {
  static constexpr uint32_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};
  size_t count = 0;
  uint32_t fraction = 0;
  if (x < 18446744073709551616.0) {  // 2^64: the integer part fits 64 bits
    auto integer = static_cast<uint64_t>(x);
    double rest = x - static_cast<double>(integer);
    if (p == 0) {
      if (rest >= 0.5) ++integer;
    } else {
      double scaled = rest * kPowersOfTen[p];
      fraction = static_cast<uint32_t>(scaled);
      if (scaled - fraction >= 0.5) ++fraction;
      if (fraction >= kPowersOfTen[p]) {
        ++integer;
        fraction -= kPowersOfTen[p];
      }
    }
    wchar_t reversed[20];
    size_t digits = 0;
    do {
      reversed[digits++] = static_cast<wchar_t>(L'0' + integer % 10);
      integer /= 10;
    } while (integer != 0);
    while (digits > 0) number[count++] = reversed[--digits];
  } else {
    // Such a double has no fraction; its exact integer digits come from the
    // C formatter into a stack buffer.
    char digits[400];
    int written = std::snprintf(digits, sizeof digits, "%.0f", x);
    for (int i = 0; i < written && count < capacity; ++i) number[count++] = static_cast<wchar_t>(digits[i]);
  }
  if (p > 0) {
    number[count++] = L'.';
    for (int i = p - 1; i >= 0; --i) {
      number[count + static_cast<size_t>(i)] = static_cast<wchar_t>(L'0' + fraction % 10);
      fraction /= 10;
    }
    count += static_cast<size_t>(p);
  }
  return count;
}

void appendFloat(Output& out, double x, int width, int precision, unsigned flags) {
  const int p = precision < 0 ? 6 : std::min(precision, 9);
  // A negative zero is not below zero, so it gets no '-'.
  const bool negative = x < 0;
  if (negative) x = -x;
  const wchar_t sign = std::isnan(x) ? 0 : signOf(negative, flags);

  wchar_t number[420];
  size_t length;
  bool special = false;
  if (std::isnan(x) || std::isinf(x)) {
    const wchar_t* word = std::isnan(x) ? L"nan" : L"inf";
    std::copy(word, word + 3, number);
    length = 3;
    special = true;
  } else {
    length = fixedPointDigits(x, p, number, sizeof number / sizeof number[0] - 12);
  }

  long long padding = static_cast<long long>(width) - static_cast<long long>(length) - (sign ? 1 : 0);
  if (flags & LeftAdjust) {
    if (sign) out.put(sign);
    out.text(number, length);
    out.repeat(L' ', padding);
  } else if ((flags & ZeroFill) && !special) {
    if (sign) out.put(sign);
    out.repeat(L'0', padding);
    out.text(number, length);
  } else {
    out.repeat(L' ', padding);
    if (sign) out.put(sign);
    out.text(number, length);
  }
}

bool isDigit(wchar_t character) { return character >= L'0' && character <= L'9'; }

int readNumber(const wchar_t*& format) {
  int value = 0;
  while (isDigit(*format)) {
    value = std::min(value * 10 + (*format - L'0'), kMaxFieldWidth);
    ++format;
  }
  return value;
}

// Carries out one conversion directive; `format` points just after the
// '%'. Returns false when the format ended inside the directive.
bool convert(const wchar_t*& format, Output& out, Arguments& args) {
  unsigned flags = 0;
  for (;; ++format) {
    if (*format == L'-')
      flags |= LeftAdjust;
    else if (*format == L'+')
      flags |= PlusSign;
    else if (*format == L' ')
      flags |= SpaceSign;
    else if (*format == L'#')
      flags |= Alternate;
    else if (*format == L'0')
      flags |= ZeroFill;
    else
      break;
  }
  if (*format == 0) return false;

  int width = 0;
  if (*format == L'*') {
    ++format;
    // A negative width from the list gives no padding (it is no left flag here).
    width = std::clamp(va_arg(args.list, int), 0, kMaxFieldWidth);
  } else {
    width = readNumber(format);
  }
  if (*format == 0) return false;

  int precision = -1;
  if (*format == L'.') {
    ++format;
    if (*format == L'*') {
      ++format;
      precision = std::min(va_arg(args.list, int), kMaxFieldWidth);
      if (precision < 0) precision = -1;
    } else if (isDigit(*format)) {
      precision = readNumber(format);
    }
    if (*format == 0) return false;
  }

  Length length = Length::None;
  switch (*format) {
    case L'h':
      ++format;
      if (*format == L'h') {
        ++format;
        length = Length::Char;
      } else {
        length = Length::Short;
      }
      break;
    case L'l':
      ++format;
      if (*format == L'l') {
        ++format;
        length = Length::LongLong;
      } else {
        length = Length::Long;
      }
      break;
    case L'L':
      ++format;
      length = Length::LongDouble;
      break;
    case L'j':
      ++format;
      length = Length::IntMax;
      break;
    case L'z':
      ++format;
      length = Length::Size;
      break;
    case L't':
      ++format;
      length = Length::PtrDiff;
      break;
    default:
      break;
  }
  if (*format == 0) return false;

  const wchar_t conversion = *format++;
  switch (conversion) {
    case L'd':
    case L'i':
      appendInteger(out, static_cast<uint64_t>(takeSigned(args, length)), 10, width, precision, flags);
      break;
    case L'u':
      appendInteger(out, takeUnsigned(args, length), 10, width, precision, flags | Unsigned);
      break;
    case L'o':
      appendInteger(out, takeUnsigned(args, length), 8, width, precision, flags | Unsigned);
      break;
    case L'x':
      appendInteger(out, takeUnsigned(args, length), 16, width, precision, flags | Unsigned);
      break;
    case L'X':
      appendInteger(out, takeUnsigned(args, length), 16, width, precision, flags | Unsigned | UpperCase);
      break;
    case L'p': {
      const auto address = reinterpret_cast<uintptr_t>(va_arg(args.list, const void*));
      appendInteger(out, address, 16, width, precision, flags | Unsigned);
      break;
    }
    case L'c':
      out.put(static_cast<wchar_t>(va_arg(args.list, int)));
      break;
    case L's':
      appendText(out, va_arg(args.list, const wchar_t*), width, precision, flags);
      break;
    case L'f':
      appendFloat(out, takeDouble(args, length), width, precision, flags);
      break;
    case L'e':
    case L'E':
    case L'g':
    case L'G':
      // Not supported: the value is taken so the following conversions stay in step.
      takeDouble(args, length);
      break;
    case L'n':
      storeCount(args, length, out.position);
      break;
    case L'%':
      out.put(L'%');
      break;
    case L'w':
      if (*format != 0) ++format;
      break;
    default:
      break;  // an unknown conversion is dropped and takes no value
  }
  return true;
}

// Runs through the whole format; false when the buffer filled up while
// format characters were left.
bool formatThrough(const wchar_t* format, Output& out, Arguments& args) {
  if (!format) return true;
  while (*format != 0) {
    if (*format == L'%') {
      ++format;
      if (!convert(format, out, args)) break;
    } else if (out.unbounded()) {
      // Without a limit the plain text up to the next directive goes at once.
      const wchar_t* run = format;
      while (*format != 0 && *format != L'%') ++format;
      out.text(run, static_cast<size_t>(format - run));
    } else {
      out.put(*format++);
    }
    if (*format != 0 && !out.hasRoom()) return false;
  }
  return true;
}

int32_t formatAll(wchar_t* buffer, uint32_t size, const wchar_t* format, Arguments& args) {
  buffer[0] = 0;
  Output out{buffer, size, 0};
  if (!formatThrough(format, out, args)) return -1;
  buffer[std::min(out.position, size - 1)] = 0;
  return static_cast<int32_t>(out.position);
}

}  // namespace

namespace Plix10::Utils::WideFormat {

void append_integer(wchar_t* buffer, uint32_t& position, uint32_t size, uint64_t value, unsigned base, int width,
                    int precision, unsigned flags) {
  Output out{buffer, size, position};
  appendInteger(out, value, base, width, precision, flags);
  position = out.position;
}

std::wstring format_text(const wchar_t* format, va_list args) {
  std::wstring text;
  // Most lines fit; the rest grow as they must.
  text.reserve(128);
  Output out{nullptr, 0, 0, &text};
  Arguments arguments;
  va_copy(arguments.list, args);
  formatThrough(format, out, arguments);
  va_end(arguments.list);
  // A zero character ends the text, as it ends a C buffer.
  const size_t zero = text.find(L'\0');
  if (zero != std::wstring::npos) text.resize(zero);
  return text;
}

std::string format_utf8(const wchar_t* format, va_list args) {
  std::string text;
  text.reserve(128);
  Output out{nullptr, 0, 0, nullptr, &text};
  Arguments arguments;
  va_copy(arguments.list, args);
  formatThrough(format, out, arguments);
  va_end(arguments.list);
  return text;
}

}  // namespace Plix10::Utils::WideFormat

int32_t vkd10_vsnwprintf(wchar_t* buffer, uint32_t size, const wchar_t* format, va_list args) {
  if (!buffer || size == 0) return -1;  // no room even for the terminating zero
  Arguments arguments;
  va_copy(arguments.list, args);
  int32_t result = formatAll(buffer, size, format, arguments);
  va_end(arguments.list);
  return result;
}

int32_t vkd10_snwprintf(wchar_t* buffer, uint32_t size, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t result = vkd10_vsnwprintf(buffer, size, format, args);
  va_end(args);
  return result;
}
