// JSON written in the order the caller gives, escaped as Go's encoder does.
// The programs' peers and log readers rely on fixed member orders, which a
// writer that sorts members (jsoncpp's) would break.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Plix10::Services {

struct JsonEscaping {
  // "<", ">" and "&" as \u003c, \u003e and \u0026, as Go's encoder does by
  // default; log lines keep them plain.
  bool html = true;
};

// Appends text as a JSON string in quotes: control characters escaped,
// U+2028 and U+2029 escaped, each invalid UTF-8 byte as \ufffd.
void appendJsonString(std::string& out, std::string_view text, JsonEscaping escaping = {});
// Appends a number in Go's shortest form ("1e-7", "0.1", "1e+21"); NaN and
// infinities, which JSON cannot carry, as null.
void appendJsonNumber(std::string& out, double value);

class JsonWriter {
 public:
  explicit JsonWriter(JsonEscaping escaping = {}) : escaping_(escaping) {}

  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  // The next member's name; a value call follows.
  JsonWriter& key(std::string_view name);

  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
  JsonWriter& value(bool flag);
  JsonWriter& value(int number) { return value(static_cast<long long>(number)); }
  JsonWriter& value(long number) { return value(static_cast<long long>(number)); }
  JsonWriter& value(long long number);
  JsonWriter& value(unsigned number) { return value(static_cast<unsigned long long>(number)); }
  JsonWriter& value(unsigned long number) { return value(static_cast<unsigned long long>(number)); }
  JsonWriter& value(unsigned long long number);
  JsonWriter& value(double number);
  JsonWriter& null();
  // Bytes as standard base64 in a string, as Go writes a []byte.
  JsonWriter& bytes(const std::vector<uint8_t>& data);
  // A complete JSON text made elsewhere, inserted as it is.
  JsonWriter& raw(std::string_view json);

  // The text so far; with a closing line feed as Go's Encoder writes one.
  std::string text(bool lineFeed = false) const { return lineFeed ? out_ + "\n" : out_; }

 private:
  void beforeValue();

  JsonEscaping escaping_;
  std::string out_;
  // One entry per open container: whether it has a member yet.
  std::vector<bool> hasMember_;
  bool afterKey_ = false;
};

}  // namespace Plix10::Services
