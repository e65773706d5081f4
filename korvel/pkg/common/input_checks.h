// The web server's named input checks, applied to records bound from a
// client's JSON. The lists of models, port kinds, baud rates and OFD
// channels are the web server's; the checks take them from the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Korvel::Common {

struct InputLists {
  std::vector<uint32_t> models;
  std::vector<std::string> ports{"com", "usb", "tcp", "bluetooth"};
  std::vector<uint32_t> baudRates;
  std::vector<std::string> ofdChannels{"none", "auto"};
};

// 1 to 16 characters, each a Latin letter, a digit, "_" or "-".
bool isDeviceID(std::string_view text);
// Empty, or six pairs of hexadecimal digits joined by colons.
bool isMac(std::string_view text);
// A URL whose scheme is http or https in any letter case.
bool isUrl(std::string_view text);
bool isValidModel(uint32_t model, const InputLists& lists);
bool isValidPort(std::string_view port, const InputLists& lists);
bool isValidBaudRate(uint32_t rate, const InputLists& lists);
bool isValidOfdChannel(std::string_view channel, const InputLists& lists);
// Counted in characters (code points), not bytes.
bool isAtMostCharacters(std::string_view text, size_t limit);

}  // namespace Korvel::Common
