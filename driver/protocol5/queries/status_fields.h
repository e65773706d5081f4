// The bits of the status word and of the printer status that several
// queries read, and the small conversions they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/params/properties.h"
#include "driver/protocol5/link/quen50_command_codec.h"

namespace Plix10::FiscalPrinter::Quen {

namespace StatusBits {
inline constexpr uint32_t kOperatorRegisteredFlag = 1u << 0;
inline constexpr uint32_t kFiscalFlag = 1u << 1;
inline constexpr uint32_t kShiftOpenFlag = 1u << 2;
inline constexpr uint32_t kShiftExpiredFlag = 1u << 3;
inline constexpr uint32_t kFnNotFiscalFlag = 1u << 5;
inline constexpr uint32_t kNoFnFlag = 1u << 6;
inline constexpr uint32_t kInvalidFnFatal = 1u << 8;
inline constexpr uint32_t kPositionAddingAvailable = 1u << 2;

inline constexpr uint64_t kCoverOpen = 1ull << 1;
inline constexpr uint64_t kNoPaper = 1ull << 2;
inline constexpr uint64_t kOverheated = 1ull << 3;
inline constexpr uint64_t kCutterError = 1ull << 4;
inline constexpr uint64_t kPaperNearEnd = 1ull << 32;
}  // namespace StatusBits

// LIBPLIX_SS_CLOSED, _OPENED or _EXPIRED from the status word's flags.
int shiftStateOf(uint32_t flags);
// The open receipt's sum from "13": the second number while positions can
// be added, else the first.
double openReceiptSum(const Fields& answer, uint32_t availableOperations);
// Paper present, cover open and paper near its end, in that order.
void appendPrinterState(Utils::Properties& out, uint64_t printerStatus);
// The register's own model code and the firmware version from the "22"
// texts; error 5 when the answer lacks them.
int modelCodeOf(const std::vector<std::wstring>& versions);
std::wstring firmwareVersionOf(const std::vector<std::wstring>& versions);

}  // namespace Plix10::FiscalPrinter::Quen
