/*
 * Turns a command's fields into one escaped byte string and cuts answer bytes back into fields.
 * Both directions share the separator and escape constants, so fields written by the encoder read
 * back unchanged once the two code bytes are cut off. Neither direction keeps state between calls.
 */
#include "driver/protocol5/link/quen50_command_codec.h"

#include <vector>

namespace Plix10::FiscalPrinter::Quen {

namespace {
constexpr uint8_t kSeparator = ';';
constexpr uint8_t kEscape = '~';
}  // namespace

Utils::CmdBuf encodeCommand(uint8_t code1, uint8_t code2, const Fields& fields) {
  // Sized once for the worst case, every byte escaped: commands are built
  // for every exchange.
  size_t worst = 2;
  // Fields of 3 and 0 bytes reserve 2 + 7 + 1 = 10 bytes.
  for (const auto& field : fields) worst += 2 * field.size() + 1;
  std::vector<uint8_t> command;
  command.reserve(worst);
  command.push_back(code1);
  command.push_back(code2);
  for (const auto& field : fields) {
    for (const uint8_t byte : field) {
      if (byte == kSeparator || byte == kEscape) command.push_back(kEscape);
      command.push_back(byte);
    }
    command.push_back(kSeparator);
  }
  return Utils::CmdBuf(command.data(), command.size());
}

Fields parseBuff(const uint8_t* data, size_t size) {
  Fields fields;
  std::vector<uint8_t> current;
  current.reserve(size);
  const auto takeField = [&] {
    fields.push_back(Utils::CmdBuf(current.data(), current.size()));
    current.clear();
  };
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = data[i];
    if (byte == kSeparator) {
      takeField();
      continue;
    }
    if (byte == kEscape) {
      // Keeps the look-ahead at data[i + 1] inside the buffer.
      if (i + 1 == size) break;
      const uint8_t next = data[i + 1];
      if (next == kSeparator || next == kEscape) {
        current.push_back(next);
        ++i;
        continue;
      }
    }
    current.push_back(byte);
  }
  // After a closing separator nothing is pending, so 61 3B gives one field, not a second empty
  // one.
  if (!current.empty()) takeField();
  return fields;
}

Fields parseBuff(const Utils::CmdBuf& data) { return parseBuff(data.constData(), data.size()); }

}  // namespace Plix10::FiscalPrinter::Quen
