// Application commands as the register reads them: two code bytes, then
// fields, each closed by ';' with ';' and '~' inside a field escaped by '~'.
// Answers are built the same way, so the driver splits them as it splits
// any register's answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/p5sim/register.h"

namespace P5Sim {

struct Command {
  std::string code;  // the two code bytes as they came ("01", "aA", "4" + 0x30)
  std::vector<Bytes> fields;

  // A field, or an empty one when the command has fewer.
  Bytes field(size_t index) const { return index < fields.size() ? fields[index] : Bytes{}; }
  std::string text(size_t index) const {
    const Bytes bytes = field(index);
    return std::string(bytes.begin(), bytes.end());
  }
  // A numeric field as the register's parser takes it: decimal digits only,
  // at most nine of them. A sign, a space, a line feed, an empty or missing
  // field give nullopt, and the command is refused as badly formed.
  std::optional<int> number(size_t index) const;
};

// Splits the bytes after the code into fields: ';' ends a field (an empty
// one too), '~' before ';' or '~' escapes it, '~' before another byte stays,
// a '~' at the very end is dropped, and an unterminated last field counts
// only when it is not empty. False for a command shorter than its code.
bool decodeCommand(const Bytes& command, Command& out);
std::vector<Bytes> splitFields(const Bytes& data, size_t from = 0);

// Each field escaped and closed by ';'.
Bytes encodeFields(const std::vector<Bytes>& fields);
Bytes encodeCommand(const std::string& code, const std::vector<Bytes>& fields);

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace P5Sim
