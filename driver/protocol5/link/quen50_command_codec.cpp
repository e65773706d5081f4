#include "driver/protocol5/link/quen50_command_codec.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
constexpr uint8_t kSeparator = ';';
constexpr uint8_t kEscape = '~';
}  // namespace

Utils::CmdBuf encodeCommand(uint8_t code1, uint8_t code2, const Fields& fields) {
  Utils::CmdBuf command;
  command.push_back(code1);
  command.push_back(code2);
  for (const auto& field : fields) {
    for (const uint8_t byte : field) {
      if (byte == kSeparator || byte == kEscape) command.push_back(kEscape);
      command.push_back(byte);
    }
    command.push_back(kSeparator);
  }
  return command;
}

Fields parseBuff(const Utils::CmdBuf& data) {
  Fields fields;
  Utils::CmdBuf current;
  for (auto it = data.begin(); it != data.end(); ++it) {
    const uint8_t byte = *it;
    if (byte == kSeparator) {
      fields.push_back(std::move(current));
      current = Utils::CmdBuf();
      continue;
    }
    if (byte == kEscape) {
      const auto next = it + 1;
      if (next == data.end()) break;
      if (*next == kSeparator || *next == kEscape) {
        current.push_back(*next);
        it = next;
        continue;
      }
    }
    current.push_back(byte);
  }
  if (!current.empty()) fields.push_back(std::move(current));
  return fields;
}

}  // namespace Plix10::FiscalPrinter::Quen
