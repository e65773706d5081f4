/*
 * Finds one counter in the register's counters memory from up to four layer values. The parsed
 * configuration goes to universalCounterCell, which gets a slot per layer from checkTagValue and
 * folds the slots into a cell number; readUniversalCounterCell turns that into a byte offset. A
 * slot is the value's rank among the set bits of the layer's mask, not its index. Configuration,
 * state and memory must belong together, or the cell lands on another counter.
 */
#include "driver/protocol5/queries/universal_counters.h"

#include <bit>
#include <map>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/utils/conversions.h"
#include "driver/utils/exception.h"
#include "driver/utils/string_utils.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr size_t kConfigFields = 12;

// Device tags by layer kind, the kind being the index.
constexpr int kTags[] = {0, 1054, 1055, 1199, 1212, 1214, 3, 4, 5, 6};
// Taken from the table, so a tag appended there extends both conversions. Inserting one in the
// middle would renumber the kinds after it.
constexpr int kKinds = static_cast<int>(sizeof(kTags) / sizeof(kTags[0]));

// Being noreturn, it lets convertUCTagValueToIdx end in a call to it without returning a value.
[[noreturn]] void counterFault(const std::wstring& text) {
  throw Utils::Exception(LIBPLIX_ERROR_INVALID_UC_COUNTER, text);
}

// The numbers are bit positions in a layer's mask, here and in the next two tables.
const std::map<uint32_t, uint32_t>& receiptTypeIndices() {
  static const std::map<uint32_t, uint32_t> table{
      {LIBPLIX_RT_SELL, 0},           {LIBPLIX_RT_SELL_RETURN, 1},          {LIBPLIX_RT_BUY, 2},
      {LIBPLIX_RT_BUY_RETURN, 3},     {LIBPLIX_RT_SELL_CORRECTION, 4},      {LIBPLIX_RT_SELL_RETURN_CORRECTION, 5},
      {LIBPLIX_RT_BUY_CORRECTION, 6}, {LIBPLIX_RT_BUY_RETURN_CORRECTION, 7}};
  return table;
}

const std::map<uint32_t, uint32_t>& taxationTypeIndices() {
  static const std::map<uint32_t, uint32_t> table{
      {LIBPLIX_TT_OSN, 0},  {LIBPLIX_TT_USN_INCOME, 1}, {LIBPLIX_TT_USN_INCOME_OUTCOME, 2},
      {LIBPLIX_TT_ENVD, 3}, {LIBPLIX_TT_ESN, 4},        {LIBPLIX_TT_PATENT, 5}};
  return table;
}

// The 18% and 20% rates (and their calculated forms) share one slot: the
// register counts the current general rate there whatever its figure.
const std::map<uint32_t, uint32_t>& vatRateIndices() {
  static const std::map<uint32_t, uint32_t> table{
      {LIBPLIX_TAX_VAT18, 0},  {LIBPLIX_TAX_VAT20, 0},  {LIBPLIX_TAX_VAT10, 1}, {LIBPLIX_TAX_VAT118, 2},
      {LIBPLIX_TAX_VAT120, 2}, {LIBPLIX_TAX_VAT110, 3}, {LIBPLIX_TAX_VAT0, 4},  {LIBPLIX_TAX_NO, 5}};
  return table;
}

uint32_t lookUp(const std::map<uint32_t, uint32_t>& table, uint32_t value, const wchar_t* layerName) {
  const auto found = table.find(value);
  if (found == table.end()) {
    counterFault(Utils::StringUtils::format(L"Счетчики для разреза \"%ls\" со значением <%u> не поддерживается",
                                            layerName, value));
  }
  return found->second;
}

// Values 1 to 32 map to bits 0 to 31, the whole width of the mask.
uint32_t oneToThirtyTwo(uint32_t value, const std::wstring& failure) {
  if (value < 1 || value > 32) counterFault(failure);
  return value - 1;
}

uint32_t setBits(uint32_t mask) { return static_cast<uint32_t>(std::popcount(mask)); }

uint32_t countingFlag(UCType type) { return type == UCSum ? LIBPLIX_UCF_CALC_SUMS : LIBPLIX_UCF_CALC_QUANTITIES; }
uint32_t othersFlag(UCType type) {
  return type == UCSum ? LIBPLIX_UCF_CALC_SUMS_OTHERS : LIBPLIX_UCF_CALC_QUANTITIES_OTHERS;
}

}  // namespace

int convertUCTagToLayer(int tag) {
  for (int kind = 0; kind < kKinds; ++kind) {
    if (kTags[kind] == tag) return kind;
  }
  return -1;
}

int convertUCLayerToTag(int kind) {
  // Also catches kUnknownUCLayer, which would otherwise index far beyond the table.
  if (kind < 0 || kind >= kKinds) throw Utils::Exception(LIBPLIX_ERROR_INVALID_UC_TAG, L"");
  return kTags[kind];
}

uint32_t convertUCTagValueToIdx(int kind, uint32_t value) {
  using Utils::StringUtils::format;
  switch (kind) {
    case LIBPLIX_UCL_RECEIPT_TYPE:
      return lookUp(receiptTypeIndices(), value, L"Тип чека");
    case LIBPLIX_UCL_TAXATION_TYPE:
      return lookUp(taxationTypeIndices(), value, L"Система налогообложения");
    case LIBPLIX_UCL_TAX_TYPE:
      return lookUp(vatRateIndices(), value, L"Ставка НДС");
    case LIBPLIX_UCL_PRODUCT_TYPE:
      return oneToThirtyTwo(
          value,
          format(L"Счетчики для разреза \"Признак предмета расчета\" со значением <%u> не поддерживается", value));
    case LIBPLIX_UCL_PAYMENT_METHOD:
      return oneToThirtyTwo(
          value,
          format(L"Счетчики для разреза \"Признак способа расчета\" со значением <%u> не поддерживается", value));
    case LIBPLIX_UCL_USER_3:
    case LIBPLIX_UCL_USER_4:
    case LIBPLIX_UCL_USER_5:
    case LIBPLIX_UCL_USER_6:
      // Tags 3 to 6 sit at kinds 6 to 9, so kind - 3 is the parameter's number for the message:
      // kind 9 gives 6.
      return oneToThirtyTwo(
          value,
          format(L"Счетчики для пользовательского параметра №%d со значением <%u> не поддерживается", kind - 3, value));
    default:
      counterFault(L"Неизвестный разрез");
  }
}

uint32_t idxValue(int layer, uint32_t count, const UCConfigs& configs) {
  if (count == 0) return 0;
  const uint32_t mask = configs[layer].mask;
  // Shifting a 32-bit one by 32 is undefined, so a full-width count skips the shift. Below that,
  // mask 0x33 with count 4 keeps 0x03 and gives 2.
  if (count >= 32) return setBits(mask);
  return setBits(mask & ((1u << count) - 1u));
}

uint32_t checkTagValue(const UCConfigs& configs, int layer, uint32_t value, UCType type) {
  using Utils::StringUtils::format;
  const UCConfig& config = configs[layer];
  const int number = layer + 1;
  const bool counted = (config.flags & countingFlag(type)) != 0;
  const wchar_t* notKept = type == UCSum ? L"Суммовой счетчик для разреза №%d не ведется"
                                         : L"Количественный счетчик для разреза №%d не ведется";
  // Has to precede the flag checks, so that a value for a switched-off layer gets its own message.
  if (value != 0 && config.kind == 0) counterFault(format(L"Счетчики для разреза №%d не ведутся", number));
  if (value == LIBPLIX_UC_OTHERS) {
    if (!counted) counterFault(format(notKept, number));
    if ((config.flags & othersFlag(type)) == 0) {
      counterFault(format(type == UCSum ? L"Суммовой счетчик для разреза №%d со значением \"прочие\" не ведется"
                                        : L"Количественный счетчик для разреза №%d со значением \"прочие\" не ведется",
                          number));
    }
    // "Others" follows the slots of the mask's bits: mask 0x03 uses slots 0 and 1, so it gets slot
    // 2.
    return setBits(config.mask);
  }
  // A missing value is accepted only when the layer does not count this type; it then adds nothing
  // to the cell.
  if (value == 0) {
    if (counted) counterFault(format(L"Значение разреза №%d не передано", number));
    return 0;
  }
  if (!counted) counterFault(format(notKept, number));
  const uint32_t index = convertUCTagValueToIdx(config.kind, value);
  // The range test stands first because the shift is undefined from 32 on.
  if (index >= 32 || (config.mask & (1u << index)) == 0) {
    counterFault(format(L"Счетчик для разреза №%d со значением <%u> не ведется", number, value));
  }
  return idxValue(layer, index, configs);
}

void parseUniversalCountersConfig(const Fields& answer, UCConfigs& configs) {
  // A register always sends all four layers; fewer is a broken answer, not
  // a configuration with layers missing.
  if (answer.size() < kConfigFields) throw Utils::Exception(LIBPLIX_ERROR_UNIVERSAL_COUNTERS_FAULT, L"");
  for (size_t layer = 0; layer < 4; ++layer) {
    UCConfig& config = configs[layer];
    const auto tag = Utils::StringUtils::fromWString<uint16_t>(answer[3 * layer].asString(Utils::Encodings::Utf8));
    // An unknown tag's -1 becomes 0xFFFF, which is kUnknownUCLayer. Such a layer is not 0, so its
    // flags and mask are still read.
    config.kind = static_cast<uint16_t>(convertUCTagToLayer(tag));
    if (config.kind == 0) {
      config.flags = 0;
      config.mask = 0;
      continue;
    }
    config.flags = Utils::StringUtils::fromWString<uint32_t>(answer[3 * layer + 1].asString(Utils::Encodings::Utf8));
    const Utils::CmdBuf& mask = answer[3 * layer + 2];
    config.mask = 0;
    // A mask shorter than four bytes leaves the upper bits clear, and bytes after the fourth are
    // ignored: 01 02 gives 0x0201.
    for (uint32_t i = 0; i < 4 && i < mask.size(); ++i) {
      config.mask |= static_cast<uint32_t>(mask[static_cast<int>(i)]) << (8 * i);
    }
  }
}

uint32_t universalCounterCell(const UCConfigs& configs, const std::array<uint32_t, 4>& values, UCType type) {
  uint32_t cell = 0;
  for (int layer = 0; layer < 4; ++layer) {
    const UCConfig& config = configs[layer];
    // Either others flag adds the slot for both counter types: the register
    // lays both regions out with the same layer sizes.
    const bool hasOthers = (config.flags & (LIBPLIX_UCF_CALC_SUMS_OTHERS | LIBPLIX_UCF_CALC_QUANTITIES_OTHERS)) != 0;
    const uint32_t count = setBits(config.mask) + (hasOthers ? 1 : 0);
    const uint32_t slot = checkTagValue(configs, layer, values[layer], type);
    // Layer 1 is the outermost index, so its own size plays no part.
    const uint32_t factor = layer > 0 && (config.flags & countingFlag(type)) != 0 ? count : 1;
    // With slot 2 in layer 1 and slot 3 of 4 in layer 2, the cell is 2 * 4 + 3 = 11.
    cell = cell * factor + slot;
  }
  return cell;
}

uint64_t readUniversalCounterCell(const UniversalCountersData& data, uint32_t cell, UCType type) {
  const uint64_t width = type == UCSum ? 8 : 4;
  // Quantities lie behind all the sums: with 96 bytes of sums, quantity cell 2 starts at 96 + 8 =
  // 104. The 64-bit arithmetic keeps a large cell from wrapping round past the bounds check.
  const uint64_t offset =
      type == UCSum ? 8ull * cell : static_cast<uint64_t>(data.state.usedMemoryBySums) + 4ull * cell;
  if (offset + width > data.counters.size()) throw Utils::Exception(LIBPLIX_ERROR_INTERNAL, L"");
  uint64_t value = 0;
  // The lowest byte is stored first, so the loop runs from the last byte down.
  for (uint64_t i = width; i > 0; --i) value = (value << 8) | data.counters[static_cast<int>(offset + i - 1)];
  return value;
}

}  // namespace Plix10::FiscalPrinter::Quen
