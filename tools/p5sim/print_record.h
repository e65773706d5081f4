// What the register prints and how it reports its paper: the printable
// line in dots ("P1"), each font's character width ("P2"), the default font
// ("P3"); every text line ("PA") and formatted text ("PF") in order; the
// cash drawer ("q1", "q2") and the beeper ("q3"). Tests refuse any of these
// through the command layer's table.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct RegisterState;

// How many printed lines and formatted texts the record keeps at most.
constexpr size_t kKeptPrintedLines = 65536;

struct PrintedLine {
  int attribute = 0;
  Bytes text;  // CP866, as sent
  bool journal = false;
};

struct PrintRecord {
  int lineWidth = 576;
  std::map<int, int> fontWidths{{0, 12}, {1, 16}, {2, 24}};
  int defaultFont = 0;
  std::vector<PrintedLine> lines;
  std::vector<Bytes> formattedTexts;
  bool drawerOpen = false;
  std::vector<int> drawerOnTimes;          // one per "q2"
  std::vector<std::pair<int, int>> beeps;  // frequency and duration per "q3"

  // Every line and formatted text as the paper shows them, in order.
  std::vector<Bytes> printout;
};

// "PA", "PF", "P1"-"P3" and "q1"-"q3".
std::optional<Reply> answerPrinting(RegisterState& state, const Command& command);
// The system-channel commands of the printing services: the firmware
// description and the cliché.
std::optional<Reply> answerPrintSystem(RegisterState& state, const Command& command);

}  // namespace P5Sim
