// What the register tells about itself in answer to the information
// commands: the printer mechanism ("02"), document counters ("11"), the
// open receipt's sums ("13"), shift counters ("14"), tax sums ("15",
// "16"), the shift's opening ("17"), versions ("22"), resources ("r1"),
// the last exchanges ("05", "07"), the picture memory ("C3"), scripts
// ("Q1", "Q4"), the cached requisites ("35") and the register memory that
// script "1002" reads. The receipt records hold defaults until the
// documents the model closes feed them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct RegisterState;

struct InfoCommands {
  uint32_t printerStatus = 0;
  std::optional<uint32_t> printerStatusHigh = 0u;  // absent on older firmware
  // "13": receipt total, the sum still to pay, the change.
  std::vector<std::string> receiptSums{"0", "0", "0"};
  // "14" by counter group: the document count, then the sums by payment
  // kind; group "8" (cancelled receipts) holds the count and the sum.
  std::map<std::string, std::vector<std::string>> shiftCounters;
  // "15" by receipt group and "16": the sum of each device tax 1 to 12.
  std::map<std::string, std::vector<std::string>> shiftTaxSums;
  std::vector<std::string> receiptTaxSums = std::vector<std::string>(12, "0");
  std::string shiftOpenedAt = "150126083000";  // "17"
  std::vector<std::string> versions{"69", "1300", "5.8.100", "5.8.1", "5.8.2", "5.8.0"};
  std::vector<std::string> resources{"101", "2002", "33", "404", "505", "606", "707"};
  uint32_t picturesArray = 65535;  // no picture memory
  // "Q4" by index: the stored scripts' name, hash and flags.
  std::map<uint32_t, std::vector<Bytes>> scripts;
  std::vector<std::string> requisites{
      "9999078900012345 ", " 0000000001012345", "7704211201", "www.nalog.gov.ru", "4", "MN-1"};
  // Values script "1002" reads by register number (decimal text); the
  // drawer's registers 0x8000 to 0x8004 are the receipt model's.
  std::map<uint16_t, std::string> registers;

  InfoCommands();
};

std::optional<Reply> answerInfo(RegisterState& state, const Command& command);

}  // namespace P5Sim
