// Blocking packet reads and writes of the remote-connection protocol on a
// socket, for the serving mode.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace RemoteSim {

struct Packet {
  uint16_t id = 0;
  int type = 0;
  std::string body;
};

// One whole packet; false when the peer went away or sent what is not this
// protocol's (another sign, a body above 64 MiB).
bool readPacket(int socket, Packet& packet);
void writePacket(int socket, int type, uint16_t id, const std::string& body,
                 const std::array<uint8_t, 20>& deviceID = {});
std::string bytesOfEmptyDocument();
std::string bytesOfPong(uint16_t id);

}  // namespace RemoteSim
