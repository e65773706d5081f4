// Android terminals with a built-in cash register. On them a new settings
// record points at that register instead of the general defaults. A
// terminal is recognised by its product-device system property.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace Plix10::FiscalPrinter {

enum class HostTerminal { KavroA = 0, KavroB, KavroC, KavroD, HostE, HostF };
inline constexpr size_t kHostTerminalCount = 6;

// The product-device names of each terminal, indexed by HostTerminal.
using HostTerminalNames = std::array<std::vector<std::string>, kHostTerminalCount>;

// The names the tests compare against. They identify particular terminal
// products, so they are configuration: the built-in lists are replaced with
// setHostTerminalNames by whoever ships for those terminals.
HostTerminalNames hostTerminalNames();
void setHostTerminalNames(const HostTerminalNames& names);
void resetHostTerminalNames();

// Reads the product-device name afresh and compares it, exactly and
// case-sensitively, with each of the terminal's names.
bool isHostTerminal(HostTerminal terminal);

}  // namespace Plix10::FiscalPrinter
