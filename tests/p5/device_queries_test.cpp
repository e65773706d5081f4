// libplix_query_data, the model flags and the universal counters through
// the shared library's C interface against the register model on 127.0.0.1:
// the rows of every data type, each output read back with the getter of its
// kind from what the register answered; and the registers of the settings
// pattern the register publishes.
#include <cstring>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/protocol5/queries/device_data_cases.h"
#include "tests/p5/model_register_fixture.h"

namespace {

// Runs each query through a real handle and checks what the getters give back, so conversion,
// error codes and the commands sent are tested together. In the table tests a row is put into the
// model, queried, and its outputs are rebuilt as text; the expected strings thus name both what to
// read and what must come out. The second fixture reuses these helpers but publishes a settings
// pattern before it opens the handle. Its tests rely on the command log being cleared after the
// open, so that whatever the log holds was caused by the queries.
class DeviceQueriesThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    // An ASSERT that fails inside a called function leaves only that function, so each step that
    // may fail is checked before the next one builds on it.
    if (HasFatalFailure()) return;
    configure(57);
    if (HasFatalFailure()) return;
    ASSERT_EQ(libplix_open(handle), 0) << errorText();
  }
  // Sets the data type, then the selectors in the order given, and returns the library's own
  // outcome, 0 or -1 in these tests. It does not clear parameters set earlier; a test that needs a
  // selector to be absent has to reset the handle first.
  int query(int dataType, const std::vector<std::pair<int, int>>& selectors = {}) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_DATA_TYPE, static_cast<unsigned>(dataType));
    for (const auto& [id, value] : selectors) libplix_set_param_int(handle, id, static_cast<unsigned>(value));
    return libplix_query_data(handle);
  }
  // Meant for short values: the buffer holds 256 characters. It starts zeroed, so a getter that
  // writes nothing yields an empty string.
  std::wstring text(int id) {
    std::vector<wchar_t> value(256);
    libplix_get_param_str(handle, id, value.data(), static_cast<int>(value.size()));
    return value.data();
  }
  // Writes the fixed form the rows use: 2021, 3, 4, 5, 6, 7 becomes "2021.03.04 05:06:07". Parts
  // the getter leaves alone stay 0.
  std::string dateTime(int id) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    libplix_get_param_datetime(handle, id, &y, &mo, &d, &h, &mi, &s);
    char out[32];
    std::snprintf(out, sizeof out, "%04d.%02d.%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return out;
  }
  // The vector is cut to the size the getter reports; zero or a negative size gives an empty
  // vector.
  std::vector<unsigned char> bytes(int id) {
    std::vector<unsigned char> value(64);
    const int size = libplix_get_param_bytearray(handle, id, value.data(), static_cast<int>(value.size()));
    value.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return value;
  }
  // One output of a row ("id kind text") read back with the getter of its
  // kind and written as the row writes it.
  std::string readBack(const std::string& expected) {
    // Only the id and the kind are parsed. The expected value after them is never looked at, so it
    // cannot leak into the result: "12 int 7" gives "12 int " followed by whatever the getter
    // returns for 12.
    std::istringstream fields(expected);
    int id = 0;
    std::string kind;
    fields >> id >> kind;
    std::ostringstream text;
    text << id << ' ' << kind << ' ';
    if (kind == "int") {
      text << libplix_get_param_int(handle, id);
    } else if (kind == "double") {
      // The stream's default of 6 digits would turn 1234567.89 into 1.23457e+06; 15 digits keep it
      // as written.
      text << std::setprecision(15) << libplix_get_param_double(handle, id);
    } else if (kind == "bool") {
      text << libplix_get_param_bool(handle, id);
    } else if (kind == "string") {
      // The local stream hides the method of the same name, hence this->.
      for (wchar_t c : this->text(id)) text << static_cast<char>(c);  // the rows' texts are ASCII
    } else if (kind == "datetime") {
      text << dateTime(id);
    } else {
      // Any kind not named above is read as bytes. Only "mac" is joined with colons: the bytes 0A
      // and FF become "0A:FF" there and "0A FF" otherwise.
      const std::vector<unsigned char> value = bytes(id);
      for (size_t i = 0; i < value.size(); ++i) {
        if (i > 0) text << (kind == "mac" ? ':' : ' ');
        // The width applies to one output only and has to be set for every byte. The cast to int
        // makes the stream print a number instead of a character.
        text << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(value[i]);
      }
    }
    return text.str();
  }
  // The handle stays open over all rows while the model's state beneath it is replaced, so no row
  // sees what an earlier one left in the register. The row's own setup runs last and can override
  // the common seed. A query that fails ends the whole table, whereas a wrong output is reported
  // and the rest still run.
  void expectRows(const std::vector<DeviceDataCases::Row>& rows) {
    for (const DeviceDataCases::Row& row : rows) {
      SCOPED_TRACE(row.name);
      model.with([&](P5Sim::RegisterState& s) {
        s = P5Sim::RegisterState();
        DeviceDataCases::seed(s);
        row.setup(s);
      });
      libplix_set_param_int(handle, LIBPLIX_PARAM_DATA_TYPE, row.dataType);
      for (const auto& [id, value] : row.selectors) libplix_set_param_int(handle, id, value);
      ASSERT_EQ(libplix_query_data(handle), 0) << errorText();
      for (const std::string& output : row.outputs) EXPECT_EQ(readBack(output), output);
    }
  }
};

TEST_F(DeviceQueriesThroughCInterface, StateIdentityAndHardwareTypesReadBackWithTheirKinds) {
  expectRows(DeviceDataCases::dataQueryRows());
}

TEST_F(DeviceQueriesThroughCInterface, CounterTypesReadBackWithTheirKinds) {
  expectRows(DeviceDataCases::counterRows());
}

TEST_F(DeviceQueriesThroughCInterface, RefusalsArriveAsTheHandlesError) {
  // A unit type alone is not enough: this test has set no data type yet.
  libplix_set_param_int(handle, LIBPLIX_PARAM_UNIT_TYPE, 0);
  EXPECT_EQ(libplix_query_data(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  // Payment type 10 is refused on a register whose model flags give a payments count of 10.
  EXPECT_EQ(query(LIBPLIX_DT_PAYMENT_SUM, {{LIBPLIX_PARAM_RECEIPT_TYPE, 3}, {LIBPLIX_PARAM_PAYMENT_TYPE, 10}}), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_PAYMENT_TYPE);
  // Revenue is refused here, yet the same data type is answered in the pattern tests below, where
  // the register publishes a register for it.
  EXPECT_EQ(query(LIBPLIX_DT_REVENUE), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NOT_SUPPORTED);
}

TEST_F(DeviceQueriesThroughCInterface, ModelFlagsSendNothing) {
  // The open in SetUp has already talked to the register; its commands must not count against the
  // flags.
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
  // The unused layers are set to 0 explicitly, so that the layout has the first layer alone.
  for (int id : {LIBPLIX_PARAM_UC_LAYER_2, LIBPLIX_PARAM_UC_LAYER_3, LIBPLIX_PARAM_UC_LAYER_4}) {
    libplix_set_param_int(handle, id, 0);
  }
  ASSERT_EQ(libplix_write_universal_counters_settings(handle), 0) << errorText();
  EXPECT_EQ(model.state().universalCounters.writes, 1);

  ASSERT_EQ(libplix_read_universal_counters_settings(handle), 0) << errorText();
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_UC_LAYER_1), static_cast<unsigned>(LIBPLIX_UCL_TAX_TYPE));
  std::vector<unsigned char> mask(8);
  // The mask was set as an integer but reads back as 4 bytes, although 8 are offered, with the
  // lowest byte first.
  EXPECT_EQ(libplix_get_param_bytearray(handle, LIBPLIX_PARAM_UC_MASK_1, mask.data(), 8), 4);
  EXPECT_EQ(mask[0], 0x03);

  ASSERT_EQ(libplix_query_universal_counters_state(handle), 0) << errorText();
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_UC_USED_MEMORY_BY_SUMS), 96u);

  // The model holds the sum in millionths: 2500000 reads back as 2.5. Counter 1 is the one the 10%
  // VAT layer value selects below.
  model.with([](P5Sim::RegisterState& s) { s.universalCounters.setSum(1, 2500000); });
  // The order matters: the sum has to be cached before the reset, or there would be nothing left
  // to read afterwards.
  ASSERT_EQ(libplix_cache_universal_counters(handle), 0) << errorText();
  ASSERT_EQ(libplix_reset_universal_counters(handle), 0) << errorText();
  libplix_set_param_int(handle, LIBPLIX_PARAM_UC_LAYER_VALUE_1, LIBPLIX_TAX_VAT10);
  ASSERT_EQ(libplix_read_universal_counter_sum(handle), 0) << errorText();
  EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, LIBPLIX_PARAM_SUM), 2.5);  // the cache outlives the reset

  // With the cache gone, the same selection gives 0 instead of 2.5.
  ASSERT_EQ(libplix_clear_universal_counters_cache(handle), 0) << errorText();
  libplix_set_param_int(handle, LIBPLIX_PARAM_UC_LAYER_VALUE_1, LIBPLIX_TAX_VAT10);
  ASSERT_EQ(libplix_read_universal_counter_sum(handle), 0) << errorText();
  EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, LIBPLIX_PARAM_SUM), 0.0);

  // The settings written above carry the sums flag only, and this asks for a quantity, under the
  // "others" value.
  libplix_set_param_int(handle, LIBPLIX_PARAM_UC_LAYER_VALUE_1, LIBPLIX_UC_OTHERS);
  EXPECT_EQ(libplix_read_universal_counter_quantity(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_UC_COUNTER);
}

// The register publishes a settings pattern with registers of its own;
// the handle reads it at the open.
class PatternQueriesThroughCInterface : public DeviceQueriesThroughCInterface {
 protected:
  // Calls the grandparent's SetUp on purpose: the direct base would open the handle before the
  // pattern is published, and the pattern is read at the open.
  void SetUp() override {
    P5Test::ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    model.with(DeviceDataCases::publishRegistersPattern);
    configure(57);
    if (HasFatalFailure()) return;
    ASSERT_EQ(libplix_open(handle), 0) << errorText();
    layer.clearCommands();
  }
  // The register numbers script "1002" was asked for, in order.
  std::vector<unsigned> registersRead() const {
    std::vector<unsigned> numbers;
    for (const P5Sim::Command& command : layer.commands(P5Sim::kFiscalChannel)) {
      const P5Sim::Bytes record = command.field(1);
      if (command.code == "Q2" && command.text(0) == "1002" && record.size() >= 2) {
        // The number arrives low byte first: 0x12, 0x03 gives 0x312. Repeated reads are kept, so
        // the list also shows how often a register was asked.
        numbers.push_back(record[0] | (record[1] << 8));
      }
    }
    return numbers;
  }
  // Asks for the size with no buffer first, then reads into one of exactly that size, since the
  // pattern lists can outgrow the fixed buffer of text(). At least one zeroed character is kept,
  // so an empty answer still ends properly.
  std::wstring longText(int id) {
    const int size = libplix_get_param_str(handle, id, nullptr, 0);
    std::vector<wchar_t> value(size > 0 ? static_cast<size_t>(size) : 1);
    libplix_get_param_str(handle, id, value.data(), static_cast<int>(value.size()));
    return value.data();
  }
};

TEST_F(PatternQueriesThroughCInterface, PatternParametersDescribeRegistersTagsAndSettings) {
  ASSERT_EQ(query(LIBPLIX_DT_PATTERN_PARAMETERS), 0) << errorText();
  // Register 60 is listed with an empty type, and there is no 61; the refusal cases at the end use
  // both.
  EXPECT_EQ(longText(LIBPLIX_PARAM_PATTERN_REGISTERS),
            L"[{\"description\":\"по оплатам\",\"name\":\"Выручка\",\"number\":12,\"type\":\"double\"},"
            L"{\"description\":\"\",\"name\":\"Отдел\",\"number\":58,\"type\":\"int\"},"
            L"{\"description\":\"\",\"name\":\"Имя\",\"number\":59,\"type\":\"string\"},"
            L"{\"description\":\"\",\"name\":\"Старый\",\"number\":60,\"type\":\"\"}]");
  EXPECT_EQ(longText(LIBPLIX_PARAM_PATTERN_TAGS), L"[{\"description\":\"свой\",\"name\":\"Тег\",\"number\":1008}]");
  EXPECT_EQ(longText(LIBPLIX_PARAM_PATTERN_SETTINGS),
            L"[{\"description\":\"яркость\",\"name\":\"Уровень\",\"number\":700,\"type\":\"int\"}]");
  EXPECT_TRUE(layer.codes(P5Sim::kFiscalChannel).empty()) << "the pattern was read at the open";
}

TEST_F(PatternQueriesThroughCInterface, TheRegistersTypeDecidesTheReadAndTheSelectorsItsAddress) {
  // Buy is receipt kind 2 in the first slot, cash payment slot 1 in the second.
  ASSERT_EQ(query(LIBPLIX_DT_REVENUE,
                  {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_BUY}, {LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_CASH}}),
            0)
      << errorText();
  EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, LIBPLIX_PARAM_SCRIPT_RESULT), 12.34);
  // Department 3 is slot 2 in the first place, a sale return kind 1 in the second.
  ASSERT_EQ(query(58, {{LIBPLIX_PARAM_DEPARTMENT, 3}, {LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL_RETURN}}), 0)
      << errorText();
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_SCRIPT_RESULT), 42u);
  ASSERT_EQ(query(59), 0) << errorText();
  EXPECT_EQ(text(LIBPLIX_PARAM_SCRIPT_RESULT), L"Касса 1");
  // The data type is cut to 16 bits before the pattern is asked.
  ASSERT_EQ(query(65536 + LIBPLIX_DT_REVENUE,
                  {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_BUY}, {LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_CASH}}),
            0)
      << errorText();
  // One read per query, in order. The first two queries both have 2 in the first slot and 1 in the
  // second, and both addresses end in 0x12; the high byte tells the registers apart. The last
  // entry equals the first, which shows that the cut data type reached the same register and that
  // its value was read anew.
  EXPECT_EQ(registersRead(), (std::vector<unsigned>{0x312, 0x412, 0x500, 0x312}));
}

TEST_F(PatternQueriesThroughCInterface, SelectorsAreCheckedInSlotOrderBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    int dataType;
    std::vector<std::pair<int, int>> selectors;
    int error;
    const wchar_t* text;  // null: the code's own text
  };
  // Several cases have two faults, and the error tells which check comes first. Department 6 is
  // refused although the receipt type is missing too, so a slot is checked for presence and range
  // before the next slot is looked at.
  const Case cases[] = {
      {"department of the first slot before the receipt of the second",
       58,
       {},
       LIBPLIX_ERROR_NO_REQUIRED_PARAM,
       L"Не найден обязательный параметр (LIBPLIX_PARAM_DEPARTMENT)"},
      {"receipt of the second slot",
       58,
       {{LIBPLIX_PARAM_DEPARTMENT, 1}},
       LIBPLIX_ERROR_NO_REQUIRED_PARAM,
       L"Не найден обязательный параметр (LIBPLIX_PARAM_RECEIPT_TYPE)"},
      {"department 6", 58, {{LIBPLIX_PARAM_DEPARTMENT, 6}}, LIBPLIX_ERROR_INVALID_DEPARTMENT, nullptr},
      {"payment missing",
       LIBPLIX_DT_REVENUE,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL}},
       LIBPLIX_ERROR_NO_REQUIRED_PARAM,
       L"Не найден обязательный параметр (LIBPLIX_PARAM_PAYMENT_TYPE)"},
      {"a correction is no receipt kind before payment 10",
       LIBPLIX_DT_REVENUE,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL_CORRECTION}, {LIBPLIX_PARAM_PAYMENT_TYPE, 10}},
       LIBPLIX_ERROR_INVALID_RECEIPT_TYPE,
       nullptr},
      {"payment 10",
       LIBPLIX_DT_REVENUE,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL}, {LIBPLIX_PARAM_PAYMENT_TYPE, 10}},
       LIBPLIX_ERROR_INVALID_PAYMENT_TYPE,
       nullptr},
      {"a type the driver cannot convert", 60, {}, LIBPLIX_ERROR_UNSUPPORTED_CAST, nullptr},
      {"a number the pattern lacks", 61, {}, LIBPLIX_ERROR_NOT_SUPPORTED, nullptr},
      {"a kind of the header the pattern lacks",
       LIBPLIX_DT_DISCOUNT_AND_SURCHARGE_SUM,
       {},
       LIBPLIX_ERROR_NOT_SUPPORTED,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Selectors left from one case could supply a parameter the next one means to omit. The data
    // type goes as well, and query sets it again.
    libplix_reset_params(handle);
    EXPECT_EQ(query(c.dataType, c.selectors), -1);
    EXPECT_EQ(libplix_error_code(handle), c.error);
    if (c.text) {
      EXPECT_EQ(errorText(), c.text);
    }
  }
  // Checked once after all the cases: even the type that cannot be converted is refused from the
  // pattern alone, without reading the register.
  EXPECT_TRUE(layer.codes(P5Sim::kFiscalChannel).empty());
}

}  // namespace
