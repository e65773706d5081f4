// Blocking packet reads and writes of the remote-connection protocol on a
// socket, for the serving mode.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace RemoteSim {

struct Packet {
  uint16_t id = 0;
  int type = 0;
  std::string body;
};

// One whole packet; false when the peer went away, sent what is not this
// protocol's (another sign, a body above 64 MiB) or, given a deadline, had
// not sent the whole packet by then.
bool readPacket(int socket, Packet& packet,
                std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
void writePacket(int socket, int type, uint16_t id, const std::string& body,
                 const std::array<uint8_t, 20>& deviceID = {});
std::string bytesOfEmptyDocument();
std::string bytesOfPong(uint16_t id);

}  // namespace RemoteSim
