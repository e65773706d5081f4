// libplix_query_data, the model flags and the universal counters through
// the shared library's C interface against the register model on 127.0.0.1:
// one row per data type and selector, each read back with the getter of its
// kind from what the register answered.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/p5/model_register_fixture.h"

namespace {

class DeviceQueriesThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    model.with([](P5Sim::RegisterState& s) {
      s.info.registers[0x8000] = "1500.75";
      s.info.registers[0x0130] = "77.7";
      s.info.shiftCounters["1"] = {"5", "10.50", "0.25", "0", "0", "1"};
      s.info.shiftCounters["8"] = {"2", "30.5"};
      s.status.shiftOpen = true;
      s.fiscalStorage.shift.number = 7;
    });
    configure(57);
    if (HasFatalFailure()) return;
    ASSERT_EQ(libplix_open(handle), 0) << errorText();
  }
  int query(int dataType, const std::vector<std::pair<int, int>>& selectors = {}) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_DATA_TYPE, static_cast<unsigned>(dataType));
    for (const auto& [id, value] : selectors) libplix_set_param_int(handle, id, static_cast<unsigned>(value));
    return libplix_query_data(handle);
  }
  std::wstring text(int id) {
    std::vector<wchar_t> value(256);
    libplix_get_param_str(handle, id, value.data(), static_cast<int>(value.size()));
    return value.data();
  }
  std::string dateTime(int id) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    libplix_get_param_datetime(handle, id, &y, &mo, &d, &h, &mi, &s);
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return out;
  }
  std::vector<unsigned char> bytes(int id) {
    std::vector<unsigned char> value(64);
    const int size = libplix_get_param_bytearray(handle, id, value.data(), static_cast<int>(value.size()));
    value.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return value;
  }
};

struct Row {
  const char* name;
  int dataType;
  std::vector<std::pair<int, int>> selectors;
  std::function<void()> check;
};

TEST_F(DeviceQueriesThroughCInterface, DataTypesReadBackWithTheirKinds) {
  const Row rows[] = {
      {"date-time", LIBPLIX_DT_DATE_TIME, {},
       [this] { EXPECT_EQ(dateTime(LIBPLIX_PARAM_DATE_TIME), "2026-01-15 10:30:00"); }},
      {"shift state", LIBPLIX_DT_SHIFT_STATE, {},
       [this] {
         EXPECT_EQ(dateTime(LIBPLIX_PARAM_DATE_TIME), "2026-01-16 08:30:00");
         EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_SHIFT_STATE), 1u);
         EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_SHIFT_NUMBER), 7u);
       }},
      {"model", LIBPLIX_DT_MODEL_INFO, {},
       [this] {
         EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_MODEL), 69u);
         EXPECT_EQ(text(LIBPLIX_PARAM_MODEL_NAME), L"QUEN-50F");
         EXPECT_EQ(text(LIBPLIX_PARAM_UNIT_VERSION), L"5.8.100");
       }},
      {"battery", LIBPLIX_DT_POWER_SOURCE_STATE, {{LIBPLIX_PARAM_POWER_SOURCE_TYPE, LIBPLIX_PST_BATTERY}},
       [this] {
         EXPECT_EQ(libplix_get_param_bool(handle, LIBPLIX_PARAM_USE_BATTERY), 1);
         EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, LIBPLIX_PARAM_VOLTAGE), 7.4);
         EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_BATTERY_CHARGE), 87u);
       }},
      {"mac", LIBPLIX_DT_MAC_ADDRESS, {},
       [this] {
         EXPECT_EQ(bytes(LIBPLIX_PARAM_MAC_ADDRESS), (std::vector<unsigned char>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
       }},
      {"mcu", LIBPLIX_DT_MCU_INFO, {},
       [this] {
         EXPECT_EQ(bytes(LIBPLIX_PARAM_MCU_SN), (std::vector<unsigned char>{0x32, 0x30, 0x31, 0x30}));
         EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_FRAM_EEPROM_SIZE), 32768u);
       }},
      {"requisites", LIBPLIX_DT_CACHE_REQUISITES, {},
       [this] {
         EXPECT_EQ(text(LIBPLIX_PARAM_FN_SERIAL_NUMBER), L"9999078900012345");
         EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_FFD_VERSION), 120u);
       }},
      {"cash", LIBPLIX_DT_CASH_SUM, {},
       [this] { EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, LIBPLIX_PARAM_SUM), 1500.75); }},
      {"payment by register", LIBPLIX_DT_PAYMENT_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_BUY_RETURN}, {LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_6}},
       [this] { EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, LIBPLIX_PARAM_SUM), 77.7); }},
      {"shift totals", LIBPLIX_DT_SHIFT_TOTALS, {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL}},
       [this] { EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, LIBPLIX_PARAM_SUM), 11.75); }},
      {"cancellations", LIBPLIX_DT_CANCELLATION_COUNT_ALL, {},
       [this] { EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_DOCUMENTS_COUNT), 2u); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(query(row.dataType, row.selectors), 0) << errorText();
    row.check();
  }
}

TEST_F(DeviceQueriesThroughCInterface, RefusalsArriveAsTheHandlesError) {
  libplix_set_param_int(handle, LIBPLIX_PARAM_UNIT_TYPE, 0);
  EXPECT_EQ(libplix_query_data(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  EXPECT_EQ(query(LIBPLIX_DT_PAYMENT_SUM, {{LIBPLIX_PARAM_RECEIPT_TYPE, 3}, {LIBPLIX_PARAM_PAYMENT_TYPE, 10}}), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_PAYMENT_TYPE);
  EXPECT_EQ(query(LIBPLIX_DT_REVENUE), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NOT_SUPPORTED);
}

TEST_F(DeviceQueriesThroughCInterface, ModelFlagsSendNothing) {
  layer.clearCommands();
  ASSERT_EQ(libplix_read_model_flags(handle), 0) << errorText();
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_CAP_PAYMENTS_COUNT), 10u);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_DEVICE_PLATFORM_VERSION), 50u);
  EXPECT_EQ(libplix_get_param_bool(handle, LIBPLIX_PARAM_CAP_54FZ), 1);
  EXPECT_TRUE(layer.codes(P5Sim::kFiscalChannel).empty());
}

TEST_F(DeviceQueriesThroughCInterface, UniversalCountersFromSettingsToTheCache) {
  // Sale receipts by VAT rate, sums only; the register held another layout.
  libplix_set_param_int(handle, LIBPLIX_PARAM_UC_LAYER_1, LIBPLIX_UCL_TAX_TYPE);
  libplix_set_param_int(handle, LIBPLIX_PARAM_UC_FLAGS_1, LIBPLIX_UCF_CALC_SUMS);
  libplix_set_param_int(handle, LIBPLIX_PARAM_UC_MASK_1, 0x03);
  for (int id : {LIBPLIX_PARAM_UC_LAYER_2, LIBPLIX_PARAM_UC_LAYER_3, LIBPLIX_PARAM_UC_LAYER_4}) {
    libplix_set_param_int(handle, id, 0);
  }
  ASSERT_EQ(libplix_write_universal_counters_settings(handle), 0) << errorText();
  EXPECT_EQ(model.state().universalCounters.writes, 1);

  ASSERT_EQ(libplix_read_universal_counters_settings(handle), 0) << errorText();
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_UC_LAYER_1), static_cast<unsigned>(LIBPLIX_UCL_TAX_TYPE));
  std::vector<unsigned char> mask(8);
  EXPECT_EQ(libplix_get_param_bytearray(handle, LIBPLIX_PARAM_UC_MASK_1, mask.data(), 8), 4);
  EXPECT_EQ(mask[0], 0x03);

  ASSERT_EQ(libplix_query_universal_counters_state(handle), 0) << errorText();
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_UC_USED_MEMORY_BY_SUMS), 96u);

  model.with([](P5Sim::RegisterState& s) { s.universalCounters.setSum(1, 2500000); });
  ASSERT_EQ(libplix_cache_universal_counters(handle), 0) << errorText();
  ASSERT_EQ(libplix_reset_universal_counters(handle), 0) << errorText();
  libplix_set_param_int(handle, LIBPLIX_PARAM_UC_LAYER_VALUE_1, LIBPLIX_TAX_VAT10);
  ASSERT_EQ(libplix_read_universal_counter_sum(handle), 0) << errorText();
  EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, LIBPLIX_PARAM_SUM), 2.5);  // the cache outlives the reset

  ASSERT_EQ(libplix_clear_universal_counters_cache(handle), 0) << errorText();
  libplix_set_param_int(handle, LIBPLIX_PARAM_UC_LAYER_VALUE_1, LIBPLIX_TAX_VAT10);
  ASSERT_EQ(libplix_read_universal_counter_sum(handle), 0) << errorText();
  EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, LIBPLIX_PARAM_SUM), 0.0);

  libplix_set_param_int(handle, LIBPLIX_PARAM_UC_LAYER_VALUE_1, LIBPLIX_UC_OTHERS);
  EXPECT_EQ(libplix_read_universal_counter_quantity(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_UC_COUNTER);
}

}  // namespace
