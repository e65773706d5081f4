/*
 * Compiles a conversion pattern into a list of components once, then formats an event by letting
 * each component append its piece to one string. setConversionPattern reads the pattern through
 * PatternReader, gathers plain text into literals and wraps a component that has a width in a
 * FormatModifierComponent. Errors in the pattern surface there as ConfigureFailure, so format only
 * walks the list. The list itself has no lock: a pattern must not be changed while another thread
 * formats with it. Only the time component changes while formatting, under its own mutex.
 */
#include "driver/logging/backend/pattern_layout.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "driver/logging/backend/configure_failure.h"
#include "driver/logging/backend/priority.h"

namespace Plix10::LogBackend {

const char* const PatternLayout::DEFAULT_CONVERSION_PATTERN = "%m%n";
const char* const PatternLayout::SIMPLE_CONVERSION_PATTERN = "%p - %m%n";
const char* const PatternLayout::BASIC_CONVERSION_PATTERN = "%R %p %c %x: %m%n";
const char* const PatternLayout::TTCC_CONVERSION_PATTERN = "%r [%t] %p %c %x - %m%n";

namespace {

using Component = PatternLayout::PatternComponent;

struct StringLiteralComponent : Component {
  explicit StringLiteralComponent(std::string text) : text(std::move(text)) {}
  void append(std::string& out, const LoggingEvent&) override { out += text; }
  std::string text;
};

// A labelled copy ("FiscalPrinter#7") prints as the category it copies.
struct CategoryNameComponent : Component {
  explicit CategoryNameComponent(int precision) : precision(precision) {}
  void append(std::string& out, const LoggingEvent& event) override {
    if (precision <= 0) {
      // Without a '#' rfind gives npos, and the append then takes the whole name.
      out.append(event.categoryName, 0, event.categoryName.rfind('#'));
      return;
    }
    std::string name = event.categoryName.substr(0, event.categoryName.rfind('#'));
    {
      size_t begin = name.size();
      // Steps back one dot per wanted part. "a.b.c" with precision 2 finds the dots at 3 and 1 and
      // keeps "b.c"; with precision 3 no third dot is found and the whole name stays.
      for (int i = 0; i < precision; ++i) {
        // At 0 the subtraction would wrap round and the search would start again from the end of
        // the name.
        size_t dot = begin == 0 ? std::string::npos : name.rfind('.', begin - 1);
        if (dot == std::string::npos) {
          begin = 0;
          break;
        }
        begin = dot;
      }
      // begin is the index of a dot, so one more character is erased to drop the dot too.
      if (begin > 0) name.erase(0, begin + 1);
    }
    out += name;
  }
  int precision;
};

struct TimeStampComponent : Component {
  explicit TimeStampComponent(std::string format) {
    if (format.empty() || format == "ISO8601")
      format = "%Y-%m-%d %H:%M:%S,%l";
    else if (format == "ABSOLUTE")
      format = "%H:%M:%S,%l";
    else if (format == "DATE")
      format = "%d %b %Y %H:%M:%S,%l";
    // strftime knows no milliseconds, so the format is split at the first %l and the digits are
    // put between the halves. "%H:%M:%S,%l" gives "%H:%M:%S," before and nothing after.
    size_t millis = format.find("%l");
    printMillis = millis != std::string::npos;
    before = printMillis ? format.substr(0, millis) : format;
    if (printMillis) after = format.substr(millis + 2);
  }
  void append(std::string& out, const LoggingEvent& event) override {
    // The text around the milliseconds changes once a second; every line
    // would otherwise pay for the calendar and strftime.
    std::lock_guard<std::mutex> guard(cacheMutex);
    if (event.timeStamp.seconds != cachedSeconds) {
      std::time_t seconds = event.timeStamp.seconds;
      std::tm local{};
      localtime_r(&seconds, &local);
      // The milliseconds are three characters whatever their value, so
      // whether the whole time fits is known from the second alone.
      cachedFits = !printMillis || !formatted(before + "000" + after, local).empty();
      // Both halves are built from the same second and the same calendar time, and stay empty when
      // the whole does not fit.
      cachedBefore = cachedFits ? formatted(before, local) : std::string();
      cachedAfter = cachedFits && printMillis ? formatted(after, local) : std::string();
      cachedSeconds = event.timeStamp.seconds;
    }
    // A time that is too long is left out entirely rather than printed in part.
    if (!cachedFits) return;
    out += cachedBefore;
    if (printMillis) {
      const long milliSeconds = event.timeStamp.milliSeconds();
      if (milliSeconds >= 0 && milliSeconds < 1000) {
        // The usual range is written digit by digit without snprintf: 45 becomes "045".
        const char digits[3] = {static_cast<char>('0' + milliSeconds / 100),
                                static_cast<char>('0' + milliSeconds / 10 % 10),
                                static_cast<char>('0' + milliSeconds % 10)};
        out.append(digits, 3);
      } else {
        char millis[24];
        std::snprintf(millis, sizeof(millis), "%03ld", milliSeconds);
        out += millis;
      }
      out += cachedAfter;
    }
  }
  // strftime returns 0 when the text and its terminator exceed the buffer, so a result of more
  // than 99 characters comes back as an empty string, not as a cut one.
  static std::string formatted(const std::string& format, const std::tm& local) {
    char text[100];
    const size_t length = std::strftime(text, sizeof(text), format.c_str(), &local);
    return std::string(text, length);
  }
  std::string before, after;
  bool printMillis = false;
  std::mutex cacheMutex;
  // -1 stands for no second cached yet, so the first event fills the cache.
  long cachedSeconds = -1;
  bool cachedFits = true;  // the whole time, milliseconds put in, fits the buffer
  std::string cachedBefore, cachedAfter;
};

struct MessageComponent : Component {
  void append(std::string& out, const LoggingEvent& event) override { out += event.message; }
};

// The quoting of a JSON string value.
struct JsonMessageComponent : Component {
  void append(std::string& out, const LoggingEvent& event) override {
    out += '"';
    for (char c : event.message) {
      // The message is treated as a C string: a zero byte ends the value, and the closing quote is
      // still written.
      if (c == '\0') break;
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04X", static_cast<unsigned>(c));
            out += escaped;
          } else {
            out += c;
          }
      }
    }
    out += '"';
  }
};

struct LabelComponent : Component {
  void append(std::string& out, const LoggingEvent& event) override { out += event.label; }
};
struct PIDComponent : Component {
  void append(std::string& out, const LoggingEvent& event) override { out += event.pid; }
};
struct PriorityComponent : Component {
  void append(std::string& out, const LoggingEvent& event) override {
    out += Priority::getPriorityName(event.priority);
  }
};
struct ThreadNameComponent : Component {
  void append(std::string& out, const LoggingEvent& event) override { out += event.threadName; }
};
struct NDCComponent : Component {
  void append(std::string& out, const LoggingEvent& event) override { out += event.ndc; }
};
// Counts from the start stamp, not from the epoch. From 10 s 900 ms to 12 s 100 ms it is 2 * 1000
// + (100 - 900) = 1200; the negative part is made good by the seconds. The widening comes first so
// that the product also fits where long has 32 bits.
struct MillisSinceEpochComponent : Component {
  void append(std::string& out, const LoggingEvent& event) override {
    const TimeStamp& start = TimeStamp::startStamp();
    long long millis = (static_cast<long long>(event.timeStamp.seconds) - start.seconds) * 1000 +
                       (event.timeStamp.milliSeconds() - start.milliSeconds());
    out += std::to_string(millis);
  }
};
struct SecondsSinceEpochComponent : Component {
  void append(std::string& out, const LoggingEvent& event) override { out += std::to_string(event.timeStamp.seconds); }
};
// Processor time used by the process, in std::clock ticks; it does not follow the wall clock.
struct ProcessorTimeComponent : Component {
  void append(std::string& out, const LoggingEvent&) override {
    out += std::to_string(static_cast<long long>(std::clock()));
  }
};

// Widths count bytes: cut to the maximum, then pad to the minimum.
struct FormatModifierComponent : Component {
  FormatModifierComponent(std::unique_ptr<Component> inner, size_t minWidth, size_t maxWidth, bool alignLeft)
      : inner(std::move(inner)), minWidth(minWidth), maxWidth(maxWidth), alignLeft(alignLeft) {}
  // With minimum 5 and maximum 3, "WARNING" is cut to "WAR" and then padded to "  WAR", or to "WAR
  // " when aligned left. A maximum of 0 means no limit.
  void append(std::string& out, const LoggingEvent& event) override {
    // Written in place at the end of the line, then cut and padded there.
    const size_t start = out.size();
    inner->append(out, event);
    size_t length = out.size() - start;
    if (maxWidth > 0 && maxWidth < length) {
      // Sizes are counted from start, so the text of earlier components is never cut.
      out.resize(start + maxWidth);
      length = maxWidth;
    }
    if (minWidth > length) {
      if (alignLeft)
        out.append(minWidth - length, ' ');
      else
        out.insert(start, minWidth - length, ' ');
    }
  }
  std::unique_ptr<Component> inner;
  size_t minWidth, maxWidth;
  bool alignLeft;
};

// Reads a pattern the way a C++ input stream does, so that the positions in
// the error texts are the stream's: once a read runs past the end, every later
// read fails and the position is -1.
class PatternReader {
 public:
  explicit PatternReader(const std::string& text) : text_(text) {}

  bool get(char& c) {
    if (failed_ || pos_ >= text_.size()) return fail();
    c = text_[pos_++];
    return true;
  }
  // Does nothing after a failure, so a reader that ran past the end stays failed.
  void putback() {
    if (!failed_ && pos_ > 0) --pos_;
  }
  // Optional sign and decimal digits; on no digits or overflow the stream fails.
  bool readInteger(long long& value, long long limit) {
    value = 0;
    if (failed_) return false;
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    bool negative = false;
    if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) negative = text_[pos_++] == '-';
    size_t digits = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      value = value * 10 + (text_[pos_++] - '0');
      if (value > limit) return fail();
      ++digits;
    }
    if (digits == 0) return fail();
    if (negative) value = -value;
    return true;
  }
  long long position() const { return failed_ ? -1 : static_cast<long long>(pos_); }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }
  // Held by reference: the pattern must outlive the reader, as it does within
  // setConversionPattern.
  const std::string& text_;
  size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace

PatternLayout::PatternLayout() {
  // A constructor that let ConfigureFailure out would force every creator of a layout to handle
  // it, though the default pattern is a valid one.
  try {
    setConversionPattern(DEFAULT_CONVERSION_PATTERN);
  } catch (const ConfigureFailure&) {
  }
}

PatternLayout::~PatternLayout() = default;

// The copy parses the pattern again instead of sharing components, so each layout has its own time
// cache and mutex.
std::unique_ptr<Layout> PatternLayout::clone() const {
  auto copy = std::make_unique<PatternLayout>();
  copy->setConversionPattern(conversionPattern_);
  return copy;
}

// The components and the text they were built from are dropped together, so neither describes a
// pattern the other has lost.
void PatternLayout::clearConversionPattern() {
  components_.clear();
  conversionPattern_.clear();
}

std::string PatternLayout::format(const LoggingEvent& event) {
  std::string line;
  // One allocation for the usual line: the message and the stamp, level,
  // thread and category around it.
  line.reserve(event.message.size() + 96);
  // The order of the list is the order of the line, and a width modifier relies on its component
  // writing only at the end.
  for (auto& component : components_) component->append(line, event);
  return line;
}

void PatternLayout::setConversionPattern(const std::string& pattern) {
  clearConversionPattern();
  PatternReader reader(pattern);
  std::string literal;
  long long minWidth = 0;
  long long maxWidth = 0;
  char ch;
  while (reader.get(ch)) {
    if (ch != '%') {
      literal += ch;
      continue;
    }
    // Widths come before the specifier: "%-5.10c" reads minimum -5, meaning 5 aligned left, then
    // maximum 10, then 'c'.
    char next = 0;
    bool gotNext = reader.get(next);
    if (gotNext && (next == '-' || (next >= '0' && next <= '9'))) {
      // The sign or first digit is part of the number, so it goes back before the number is read.
      reader.putback();
      // A number that cannot be read fails the reader for good. "%-m" therefore ends in the
      // unterminated specifier error below, with index -1.
      reader.readInteger(minWidth, INT_MAX);
      gotNext = reader.get(next);
    }
    if (gotNext && next == '.') {
      reader.readInteger(maxWidth, LLONG_MAX / 10);
    } else if (gotNext) {
      // This character is the specifier itself and is read again into ch.
      reader.putback();
    }
    if (!reader.get(ch)) {
      throw ConfigureFailure("unterminated conversion specifier in '" + pattern + "' at index " +
                             std::to_string(reader.position()));
    }
    std::string option;
    char brace;
    // An option in braces is taken after any specifier, even one that ignores it: "%m{x}" prints
    // just the message. Without a closing brace the option runs to the end of the pattern.
    if (reader.get(brace)) {
      if (brace == '{') {
        char c;
        while (reader.get(c) && c != '}') option += c;
      } else {
        reader.putback();
      }
    }
    std::unique_ptr<Component> component;
    switch (ch) {
      case '%':
        literal += '%';
        break;
      case 'n':
        literal += '\n';
        break;
      case 'c': {
        // -1 keeps the whole category name; "%c{2}" keeps its last two parts.
        int precision = -1;
        if (!option.empty()) precision = std::atoi(option.c_str());
        component = std::make_unique<CategoryNameComponent>(precision);
        break;
      }
      case 'd':
        component = std::make_unique<TimeStampComponent>(option);
        break;
      case 'j':
        component = std::make_unique<JsonMessageComponent>();
        break;
      case 'L':
        component = std::make_unique<LabelComponent>();
        break;
      case 'm':
        component = std::make_unique<MessageComponent>();
        break;
      case 'p':
        component = std::make_unique<PriorityComponent>();
        break;
      case 'P':
        component = std::make_unique<PIDComponent>();
        break;
      case 'r':
        component = std::make_unique<MillisSinceEpochComponent>();
        break;
      case 'R':
        component = std::make_unique<SecondsSinceEpochComponent>();
        break;
      case 't':
        component = std::make_unique<ThreadNameComponent>();
        break;
      case 'u':
        component = std::make_unique<ProcessorTimeComponent>();
        break;
      case 'x':
        component = std::make_unique<NDCComponent>();
        break;
      default:
        // The index depends on the look for a brace: "%z" ran past the end and reports -1, while
        // "%z " put the space back and reports 2.
        throw ConfigureFailure(std::string("unknown conversion specifier '") + ch + "' in '" + pattern + "' at index " +
                               std::to_string(reader.position()));
    }
    // %% and %n only extend the literal, which lets them merge with the text around them.
    if (!component) continue;
    // Text gathered so far stands in front of this component, so it has to enter the list first.
    // "%p - %m%n" becomes priority, " - ", message and a line feed.
    if (!literal.empty()) {
      components_.push_back(std::make_unique<StringLiteralComponent>(literal));
      literal.clear();
    }
    // The sign of the minimum carries only the alignment; the modifier gets the absolute width.
    if (minWidth != 0 || maxWidth != 0) {
      component = std::make_unique<FormatModifierComponent>(std::move(component),
                                                            static_cast<size_t>(minWidth < 0 ? -minWidth : minWidth),
                                                            static_cast<size_t>(maxWidth), minWidth < 0);
      // Cleared so that the next component does not inherit these widths.
      minWidth = maxWidth = 0;
    }
    components_.push_back(std::move(component));
  }
  // Text after the last component, often just the line feed of %n, has not been stored yet.
  if (!literal.empty()) components_.push_back(std::make_unique<StringLiteralComponent>(literal));
  // Set last, so the stored pattern stays empty when parsing throws.
  conversionPattern_ = pattern;
}

}  // namespace Plix10::LogBackend
