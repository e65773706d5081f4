/*
 * Builds JSON by appending to one string in call order, with no tree in between. A stack with one
 * flag per open container decides where commas go, and afterKey_ keeps a member's value from
 * getting one after its name. The calls are not checked against JSON's grammar: the caller pairs
 * each begin with its end and gives one value after each key. Strings and numbers go through the
 * two free functions, which also work without a writer.
 */
#include "services/platform/json_writer.h"

#include <charconv>
#include <cmath>

#include "services/platform/base64.h"
#include "services/platform/short_escape.h"

namespace Plix10::Services {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes four hex digits from the highest down, so 0x2028 gives 2, 0, 2, 8. Only codes up to
// 0xFFFF fit; the callers here stay below that.
void appendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

// Length of the valid UTF-8 sequence at text[at], or 0 when it is invalid
// (overlong forms, surrogates and values past U+10FFFF included).
size_t validSequenceLength(std::string_view text, size_t at, unsigned& code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(at);
  size_t length;
  unsigned minimum;
  // C0 and C1 could begin only overlong forms, and F5 and above only values past U+10FFFF, so the
  // lead ranges leave them out.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; the check also keeps the loop inside the
  // view.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned next = byte(at + i);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  // The lead byte alone does not rule out every overlong form: E0 80 AF decodes to 0x2F, below the
  // minimum 0x800. ED A0 80 decodes to 0xD800, a surrogate.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text, JsonEscaping escaping) {
  out += '"';
  size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      if (const std::string_view escape = shortEscape(static_cast<char>(c)); !escape.empty())
        out += escape;
      else if (c == '\b')
        out += "\\b";
      else if (c == '\f')
        out += "\\f";
      else if (c < 0x20 || (escaping.html && (c == '<' || c == '>' || c == '&')))
        appendUnicodeEscape(out, c);
      else
        out += static_cast<char>(c);
      ++at;
      continue;
    }
    unsigned code = 0;
    const size_t length = validSequenceLength(text, at, code);
    if (length == 0) {
      out += "\\ufffd";
      ++at;
    } else if (code == 0x2028 || code == 0x2029) {
      // Valid JSON, but they end lines in JavaScript.
      appendUnicodeEscape(out, code);
      at += length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  out += '"';
}

void appendJsonNumber(std::string& out, double value) {
  if (std::isnan(value) || std::isinf(value)) {
    out += "null";
    return;
  }
  // The longest output here is about 25 characters (a sign, "0.00000" and 17 digits), so the
  // buffer suffices and result.ec needs no check.
  char buffer[64];
  const double magnitude = std::fabs(value);
  // Zero is excluded because it is below 1e-6 and would otherwise come out as "0e+00".
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  if (exponent) {
    // Go writes "1e-07" as "1e-7".
    const size_t n = text.size();
    // Only negative exponents can have the padding zero, since positive ones start at 21. In
    // "1e-07" the zero at index 3 is erased; "1.5e-10" has a 1 there and stays.
    if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') text.erase(n - 2, 1);
  }
  out += text;
}

// Runs before each name, value and opening bracket. For {"a":1,"b":2} the name "a" marks the
// object as having a member, the value 1 only clears afterKey_, and the name "b" then gets the
// comma. At the top level, with no container open, nothing is written.
void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasMember_.empty()) {
    if (hasMember_.back()) out_ += ',';
    hasMember_.back() = true;
  }
}

JsonWriter& JsonWriter::beginObject() {
  beforeValue();
  out_ += '{';
  // Pushed after beforeValue, which has to settle the comma in the enclosing container first.
  hasMember_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  out_ += '}';
  // pop_back on an empty vector is undefined, hence the test. The parent was already marked when
  // this object began.
  if (!hasMember_.empty()) hasMember_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  beforeValue();
  out_ += '[';
  hasMember_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  out_ += ']';
  if (!hasMember_.empty()) hasMember_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  beforeValue();
  appendJsonString(out_, name, escaping_);
  out_ += ':';
  // Set only after beforeValue, which would otherwise take the name for a value and leave out its
  // comma.
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  beforeValue();
  appendJsonString(out_, text, escaping_);
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  beforeValue();
  out_ += flag ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::value(long long number) {
  beforeValue();
  out_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::value(unsigned long long number) {
  beforeValue();
  out_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::value(double number) {
  beforeValue();
  appendJsonNumber(out_, number);
  return *this;
}

JsonWriter& JsonWriter::null() {
  beforeValue();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::bytes(const std::vector<uint8_t>& data) {
  beforeValue();
  out_ += '"';
  // The base64 alphabet has no character that JSON escapes, so the text goes between the quotes
  // directly.
  out_ += base64Encode(data.data(), data.size());
  out_ += '"';
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  beforeValue();
  // Neither checked nor escaped; the caller answers for its being one complete value.
  out_ += json;
  return *this;
}

}  // namespace Plix10::Services
