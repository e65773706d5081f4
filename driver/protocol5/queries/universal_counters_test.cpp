// The arithmetic that finds one universal counter in the counters memory,
// and the texts of every value it refuses.
#include "driver/protocol5/queries/universal_counters.h"

#include <string>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

// Layer 1: sale and sale return with an others slot; layer 2: VAT rates
// 18/20, 10, 0 and none; both split the sums.
UCConfigs workedExample() {
  // The empty braces zero layers 3 and 4, which leaves them unused; calls that use this set as it
  // stands pass 0 for both.
  UCConfigs configs{};
  // Two mask bits and the others slot make three slots here, and the four bits of 0x33 make four
  // in the next layer, so the sums take 3 * 4 = 12 cells, numbered 0 to 11.
  configs[0] = {LIBPLIX_UCL_RECEIPT_TYPE, LIBPLIX_UCF_CALC_SUMS | LIBPLIX_UCF_CALC_SUMS_OTHERS, 0x03};
  configs[1] = {LIBPLIX_UCL_TAX_TYPE, LIBPLIX_UCF_CALC_SUMS, 0x33};
  return configs;
}

// Answers code 0 and an empty text when the call goes through, so a value that is wrongly accepted
// fails the comparison of codes instead of passing unseen.
std::pair<int, std::wstring> failureOf(const UCConfigs& configs, std::array<uint32_t, 4> values, UCType type) {
  try {
    universalCounterCell(configs, values, type);
  } catch (const Utils::Exception& error) {
    return {error.code(), error.description()};
  }
  return {0, L""};
}

TEST(UniversalCounterCells, TheWorkedExample) {
  const UCConfigs configs = workedExample();
  // The outer slot is multiplied by the size of the inner layer and the inner slot is added: sale
  // return is slot 1 and the 0 rate slot 2, so 1 * 4 + 2 = 6.
  EXPECT_EQ(universalCounterCell(configs, {LIBPLIX_RT_SELL_RETURN, LIBPLIX_TAX_VAT0, 0, 0}, UCSum), 6u);
  // The others slot of the receipt types follows sale and sale return.
  EXPECT_EQ(universalCounterCell(configs, {LIBPLIX_UC_OTHERS, LIBPLIX_TAX_VAT18, 0, 0}, UCSum), 8u);
  // The last of the twelve cells: others is slot 2 and no VAT is slot 3, so 2 * 4 + 3 = 11.
  EXPECT_EQ(universalCounterCell(configs, {LIBPLIX_UC_OTHERS, LIBPLIX_TAX_NO, 0, 0}, UCSum), 11u);
  // 18% and 20% share a slot, as do their calculated forms.
  EXPECT_EQ(universalCounterCell(configs, {LIBPLIX_RT_SELL, LIBPLIX_TAX_VAT20, 0, 0}, UCSum),
            universalCounterCell(configs, {LIBPLIX_RT_SELL, LIBPLIX_TAX_VAT18, 0, 0}, UCSum));
  UCConfigs calculated = configs;
  // The calculated forms lie outside 0x33, so the layer needs another mask before a cell can be
  // found for them.
  calculated[1].mask = 0x0C;
  EXPECT_EQ(universalCounterCell(calculated, {LIBPLIX_RT_SELL, LIBPLIX_TAX_VAT118, 0, 0}, UCSum),
            universalCounterCell(calculated, {LIBPLIX_RT_SELL, LIBPLIX_TAX_VAT120, 0, 0}, UCSum));
}

TEST(UniversalCounterCells, AnInnerLayersOthersSlotCountsInItsSize) {
  // The VAT layer keeps four rates and an others slot: five cells for each
  // receipt type, whichever counter type asked for the others slot.
  for (uint32_t others : {LIBPLIX_UCF_CALC_SUMS_OTHERS, LIBPLIX_UCF_CALC_QUANTITIES_OTHERS}) {
    // A fresh copy for each flag, so that the first others flag is not still set while the second
    // is tried.
    UCConfigs configs = workedExample();
    configs[1].flags |= others;
    // Slot 1 of five cells plus slot 2 gives 1 * 5 + 2 = 7, where a layer of four cells gave 6.
    // The sum cell moves even when only the quantities asked for the others slot.
    EXPECT_EQ(universalCounterCell(configs, {LIBPLIX_RT_SELL_RETURN, LIBPLIX_TAX_VAT0, 0, 0}, UCSum), 7u) << others;
    EXPECT_EQ(universalCounterCell(configs, {LIBPLIX_UC_OTHERS, LIBPLIX_TAX_VAT18, 0, 0}, UCSum), 10u) << others;
  }
  UCConfigs configs = workedExample();
  configs[1].flags |= LIBPLIX_UCF_CALC_SUMS_OTHERS;
  // The others slot comes after the four rates, as slot 4: 1 * 5 + 4 = 9.
  EXPECT_EQ(universalCounterCell(configs, {LIBPLIX_RT_SELL_RETURN, LIBPLIX_UC_OTHERS, 0, 0}, UCSum), 9u);
  // A third layer of two user values with its others slot is three cells
  // deep inside each of those.
  configs[2] = {LIBPLIX_UCL_USER_3, LIBPLIX_UCF_CALC_SUMS | LIBPLIX_UCF_CALC_SUMS_OTHERS, 0x03};
  // The first two layers give 7 as above, and user value 2 is slot 1 of its three, so the cell is
  // 7 * 3 + 1 = 22.
  EXPECT_EQ(universalCounterCell(configs, {LIBPLIX_RT_SELL_RETURN, LIBPLIX_TAX_VAT0, 2, 0}, UCSum),
            (1u * 5 + 2) * 3 + 1);
}

TEST(UniversalCounterCells, EveryRefusalHasItsText) {
  UCConfigs configs = workedExample();
  // Layers 1 and 2 keep only sums and layer 3 only quantities, so this one set can refuse either
  // counter type. With all 32 mask bits set, a product type is refused for the value itself and
  // not for the mask.
  configs[2] = {LIBPLIX_UCL_PRODUCT_TYPE, LIBPLIX_UCF_CALC_QUANTITIES, 0xFFFFFFFF};
  UCConfigs user = workedExample();
  user[1] = {LIBPLIX_UCL_USER_5, LIBPLIX_UCF_CALC_SUMS, 0x1};
  UCConfigs unknown = workedExample();
  // Only the kind changes; the flags and the mask stay usable, so the refusal can come from
  // nothing but the kind.
  unknown[1].kind = kUnknownUCLayer;
  UCConfigs taxation = workedExample();
  taxation[1] = {LIBPLIX_UCL_TAXATION_TYPE, LIBPLIX_UCF_CALC_SUMS, 0x3F};
  UCConfigs method = workedExample();
  method[1] = {LIBPLIX_UCL_PAYMENT_METHOD, LIBPLIX_UCF_CALC_SUMS, 0x3F};
  struct Case {
    const char* name;
    // A reference, so the sets above must outlive the array of cases.
    const UCConfigs& configs;
    std::array<uint32_t, 4> values;
    UCType type;
    std::wstring text;
  };
  // A value of 0 means that none was given. The order of the checks shows where two layers are at
  // fault: {1, 0, 0, 0} for quantities has a value in layer 1, which keeps none, and lacks one in
  // layer 3, which splits them, and the text must name layer 1.
  const Case cases[] = {
      {"value for an unused layer", configs, {1, 2, 0, 5}, UCSum, L"Счетчики для разреза №4 не ведутся"},
      {"value missing where sums are split", configs, {1, 0, 0, 0}, UCSum, L"Значение разреза №2 не передано"},
      {"sums not kept", configs, {1, 2, 3, 0}, UCSum, L"Суммовой счетчик для разреза №3 не ведется"},
      {"quantities not kept", configs, {1, 0, 0, 0}, UCQuantity, L"Количественный счетчик для разреза №1 не ведется"},
      {"others of sums not kept",
       configs,
       {1, LIBPLIX_UC_OTHERS, 0, 0},
       UCSum,
       L"Суммовой счетчик для разреза №2 со значением \"прочие\" не ведется"},
      {"others of quantities not kept",
       configs,
       {0, 0, LIBPLIX_UC_OTHERS, 0},
       UCQuantity,
       L"Количественный счетчик для разреза №3 со значением \"прочие\" не ведется"},
      {"value outside the mask",
       configs,
       {LIBPLIX_RT_BUY, 2, 0, 0},
       UCSum,
       L"Счетчик для разреза №1 со значением <4> не ведется"},
      {"unknown receipt type",
       configs,
       {3, 2, 0, 0},
       UCSum,
       L"Счетчики для разреза \"Тип чека\" со значением <3> не поддерживается"},
      {"unknown VAT rate",
       configs,
       {1, 15, 0, 0},
       UCSum,
       L"Счетчики для разреза \"Ставка НДС\" со значением <15> не поддерживается"},
      {"unknown taxation",
       taxation,
       {1, 3, 0, 0},
       UCSum,
       L"Счетчики для разреза \"Система налогообложения\" со значением <3> не поддерживается"},
      {"product type 33",
       configs,
       {0, 0, 33, 0},
       UCQuantity,
       L"Счетчики для разреза \"Признак предмета расчета\" со значением <33> не поддерживается"},
      {"payment method 0x21",
       method,
       {1, 33, 0, 0},
       UCSum,
       L"Счетчики для разреза \"Признак способа расчета\" со значением <33> не поддерживается"},
      {"user parameter",
       user,
       {1, 40, 0, 0},
       UCSum,
       L"Счетчики для пользовательского параметра №5 со значением <40> не поддерживается"},
      {"tag the driver does not know", unknown, {1, 2, 0, 0}, UCSum, L"Неизвестный разрез"},
  };
  for (const Case& c : cases) {
    const auto [code, text] = failureOf(c.configs, c.values, c.type);
    EXPECT_EQ(code, 236) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST(UniversalCounterCells, TagsAndKinds) {
  const std::pair<int, int> rows[] = {{0, 0},    {1, 1054}, {2, 1055}, {3, 1199}, {4, 1212},
                                      {5, 1214}, {6, 3},    {7, 4},    {8, 5},    {9, 6}};
  // Both directions are checked for each row, so the two conversions stay inverse for kinds 0 to
  // 9.
  for (const auto& [kind, tag] : rows) {
    EXPECT_EQ(convertUCLayerToTag(kind), tag);
    EXPECT_EQ(convertUCTagToLayer(tag), kind);
  }
  // An unknown tag is answered with -1, while an unknown kind throws, so a caller has to check the
  // first result itself.
  EXPECT_EQ(convertUCTagToLayer(1000), -1);
  try {
    convertUCLayerToTag(10);
    ADD_FAILURE() << "kind 10 has a tag";
  } catch (const Utils::Exception& error) {
    EXPECT_EQ(error.code(), 237);
    EXPECT_EQ(error.description(), L"");
  }
  UCConfigs configs{};
  // Bits 0, 2 and 31 are set, and the index is the number of set bits below the one asked for:
  // bits 0 and 2 lie below 3 and below 31, which gives 2, and all three lie below 40.
  configs[0].mask = 0x80000005;
  EXPECT_EQ(idxValue(0, 0, configs), 0u);
  EXPECT_EQ(idxValue(0, 3, configs), 2u);
  EXPECT_EQ(idxValue(0, 31, configs), 2u);
  EXPECT_EQ(idxValue(0, 40, configs), 3u);
}

TEST(UniversalCounterCells, CellsAreReadLittleEndianAndOnlyInsideTheData) {
  UniversalCountersData data;
  // The first 16 bytes are two sums of eight bytes each; quantities follow in cells of four, so
  // quantity 0 starts at byte 16 and reads 7 + 1 * 256 = 263.
  data.state.usedMemoryBySums = 16;
  data.counters = Utils::CmdBuf(std::vector<uint8_t>{0x60, 0xE3, 0x16, 0, 0, 0, 0, 0,  // 1 500 000
                                                     1,    0,    0,    0, 0, 0, 0, 0,  // 1
                                                     7,    1,    0,    0});            // quantity 263
  EXPECT_EQ(readUniversalCounterCell(data, 0, UCSum), 1500000u);
  EXPECT_EQ(readUniversalCounterCell(data, 1, UCSum), 1u);
  EXPECT_EQ(readUniversalCounterCell(data, 0, UCQuantity), 263u);
  // Each is the first cell past its own part: sum 2 would start at byte 16, where the quantities
  // begin, and quantity 1 at byte 20, the end of the data.
  for (auto [cell, type] : {std::pair{2u, UCSum}, std::pair{1u, UCQuantity}}) {
    try {
      readUniversalCounterCell(data, cell, type);
      ADD_FAILURE() << "read past the data";
    } catch (const Utils::Exception& error) {
      EXPECT_EQ(error.code(), 6);
    }
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
