// Test helper: the host's side of one application exchange with the
// simulated register, in process or over any byte stream. It frames a
// command, unstuffs the answer frame and splits the answer.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tools/p5sim/command_codec.h"
#include "tools/p5sim/register.h"

namespace P5Sim::Testing {

struct Exchanged {
  uint16_t code = 0;
  Bytes data;                 // the answer after its result code, as sent
  std::vector<Bytes> fields;  // the same, split
  bool answered = false;
};

// The application data of the first complete frame in `wire`.
inline bool frameData(const Bytes& wire, Bytes& data) {
  Bytes body;
  bool started = false;
  bool escaped = false;
  for (uint8_t b : wire) {
    if (!started) {
      started = b == 0x24;
      continue;
    }
    if (!escaped && b == 0x26) {
      escaped = true;
      continue;
    }
    escaped = false;
    body.push_back(b);
    if (body.size() >= 3) {
      const size_t length = body[1] | (body[2] << 8);
      if (body.size() == length - 1) {
        data.assign(body.begin() + 7, body.end() - 1);
        return true;
      }
    }
  }
  return false;
}

// Sends `command` on `channel` as application id 0 and reads the answer
// through `read` (which returns what the register sent so far).
inline Exchanged exchangeWith(const std::function<void(const Bytes&)>& write, const std::function<Bytes()>& read,
                              int channel, const Bytes& command, int frameId = 0x20) {
  Bytes packet(command.size() + 2);
  packet[1] = 0x40;
  std::copy(command.begin(), command.end(), packet.begin() + 2);
  write(Register::encodeFrame(frameId, 1, channel, 0x40, packet));
  Exchanged out;
  Bytes data;
  if (!frameData(read(), data) || data.size() < 3) return out;
  out.answered = true;
  out.code = static_cast<uint16_t>(data[1] | (data[2] << 8));
  out.data.assign(data.begin() + 3, data.end());
  out.fields = splitFields(out.data);
  return out;
}

inline Exchanged exchange(Register& reg, int channel, const Bytes& command) {
  return exchangeWith([&](const Bytes& frame) { reg.feed(frame.data(), frame.size()); },
                      [&] {
                        Bytes out(8192);
                        const int n = reg.take(out.data(), static_cast<int>(out.size()), 2000, false);
                        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
                        return out;
                      },
                      channel, command);
}

inline Exchanged exchange(Register& reg, int channel, const std::string& code, const std::vector<Bytes>& fields = {}) {
  return exchange(reg, channel, encodeCommand(code, fields));
}

inline std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace P5Sim::Testing
