/*
 * Turns command bytes into a code with unescaped fields, and back again. Both directions share one
 * separator and one escape byte, so encoded fields split into the same fields, empty ones and
 * binary bytes included.
 */
#include "tools/p5sim/command_codec.h"

namespace P5Sim {

namespace {
constexpr uint8_t kSeparator = ';';
constexpr uint8_t kCodecEscape = '~';
// Nine digits reach at most 999999999, which fits a 32-bit int, so the accumulation in number()
// cannot overflow.
constexpr size_t kMaxNumberDigits = 9;
}  // namespace

std::optional<int> Command::number(size_t index) const {
  if (index >= fields.size()) return std::nullopt;
  const Bytes& digits = fields[index];
  if (digits.empty() || digits.size() > kMaxNumberDigits) return std::nullopt;
  int value = 0;
  for (uint8_t c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::vector<Bytes> splitFields(const Bytes& data, size_t from) {
  std::vector<Bytes> fields;
  Bytes current;
  for (size_t i = from; i < data.size(); ++i) {
    const uint8_t b = data[i];
    if (b == kSeparator) {
      fields.push_back(std::move(current));
      // A moved-from vector is only guaranteed to be valid, so it is emptied before the next field
      // starts.
      current.clear();
      continue;
    }
    if (b == kCodecEscape) {
      if (i + 1 == data.size()) break;
      const uint8_t next = data[i + 1];
      if (next == kSeparator || next == kCodecEscape) {
        current.push_back(next);
        ++i;
        continue;
      }
    }
    current.push_back(b);
  }
  if (!current.empty()) fields.push_back(std::move(current));
  return fields;
}

bool decodeCommand(const Bytes& command, Command& out) {
  if (command.size() < 2) return false;
  out.code = std::string(reinterpret_cast<const char*>(command.data()), 2);
  out.fields = splitFields(command, 2);
  return true;
}

Bytes encodeFields(const std::vector<Bytes>& fields) {
  Bytes out;
  for (const Bytes& field : fields) {
    for (uint8_t b : field) {
      // The escape keeps a special byte from ending its field: a;b goes out as a~;b; with the
      // closing separator.
      if (b == kSeparator || b == kCodecEscape) out.push_back(kCodecEscape);
      out.push_back(b);
    }
    out.push_back(kSeparator);
  }
  return out;
}

Bytes encodeCommand(const std::string& code, const std::vector<Bytes>& fields) {
  Bytes out(code.begin(), code.end());
  const Bytes encoded = encodeFields(fields);
  out.insert(out.end(), encoded.begin(), encoded.end());
  return out;
}

}  // namespace P5Sim
