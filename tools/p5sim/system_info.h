// The register's hardware as the system channel reports it: the questions
// of 0x22 0x31 by their number field (power, temperatures, MAC address,
// module address, microcontroller), the network settings of 0x22 0x33
// ("2" Ethernet, "3" Wi-Fi), the uptime (0x22 0x40) and the memory chips
// ("+J" data flash, "+K" FRAM/EEPROM).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct SystemInfo {
  std::map<std::string, std::vector<Bytes>> hardware;
  std::map<std::string, std::vector<Bytes>> network;
  std::vector<Bytes> uptime{bytesOf("3600")};
  std::vector<Bytes> dataFlash{bytesOf("15745048"), bytesOf("W25Q64"), bytesOf("8388608")};
  std::vector<Bytes> fram{bytesOf("FM25V02"), bytesOf("32768")};

  SystemInfo();
};

std::optional<Reply> answerSystemInfo(SystemInfo& info, const Command& command);

}  // namespace P5Sim
