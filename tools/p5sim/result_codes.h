// Result codes of the simulated register. A code travels as two bytes, the
// low byte first (0x3030, the characters "00", is success), so tests that
// think in wire bytes and tests that think in codes name the same value.
#pragma once

#include <cstdint>

namespace P5Sim {

struct WireCode {
  uint8_t first = 0x30;
  uint8_t second = 0x30;

  constexpr uint16_t value() const { return static_cast<uint16_t>(first | (second << 8)); }
  static constexpr WireCode of(uint16_t code) {
    return {static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8)};
  }
};

namespace ResultCode {
constexpr uint16_t kSuccess = 0x3030;
// The command buffer's own refusals: a command shorter than its code, a
// field the register cannot read, and a command it does not know (the
// code a register of this family answers for an unknown command).
constexpr uint16_t kClockFault = 0x3136;
constexpr uint16_t kInvalidLength = 0x4231;
constexpr uint16_t kInvalidFormat = 0x4232;
constexpr uint16_t kNotSupported = 0x4233;
// The fiscal storage has no (more) data for the request.
constexpr uint16_t kFnNoMoreData = 0x3438;
// The fiscal storage cannot read the data of the command.
constexpr uint16_t kFnInvalidFormat = 0x3431;
// The fiscal storage does not know the command.
constexpr uint16_t kFnInvalidCommand = 0x343F;
// The script engine has no script with the asked identifier.
constexpr uint16_t kNoSuchScript = 0x3380;
}  // namespace ResultCode

}  // namespace P5Sim
