// The protocol-5 device through the shared library against the simulated
// register's model on 127.0.0.1: what the start-up announces, and the
// fiscal-storage pass-through with its answers and refusals.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/p5/model_register_fixture.h"

namespace {

using P5Sim::Bytes;

class FnCommandThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  // The device is configured but not opened here, so a test has to call open() before it sends a
  // command.
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    configure(57);
  }

  // A failed ASSERT leaves this helper but not the test that called it.
  void open() {
    ASSERT_EQ(libplix_open(handle), 0) << libplix_error_code(handle);
    ASSERT_EQ(libplix_is_opened(handle), 1);
  }
  // The first byte is the storage command and the rest its data. The result is returned unchecked,
  // so tests can expect 0 or -1.
  int runFn(const Bytes& command) {
    libplix_set_param_bytearray(handle, LIBPLIX_PARAM_COMMAND_BUFFER, command.data(), static_cast<int>(command.size()));
    return libplix_run_fn_command(handle);
  }
  // The buffer is cut to the size the library reports. A zero or negative size gives empty bytes,
  // so a missing answer fails the comparison instead of forming a bad range.
  Bytes answer() {
    std::vector<unsigned char> buffer(512);
    const int size = libplix_get_param_bytearray(handle, LIBPLIX_PARAM_ANSWER_BUFFER, buffer.data(),
                                                 static_cast<int>(buffer.size()));
    return size > 0 ? Bytes(buffer.begin(), buffer.begin() + size) : Bytes{};
  }
  // The lambda returns by value, so the caller holds a copy of the log that later commands do not
  // change.
  std::vector<P5Sim::FnCall> storageCalls() {
    return model.with([](P5Sim::RegisterState& s) { return s.fiscalStorage.calls; });
  }
};

TEST_F(FnCommandThroughCInterface, OpenAnnouncesTheDriverVersion) {
  open();
  const std::vector<Bytes> announced = model.state().driverVersion.announced;
  ASSERT_EQ(announced.size(), 1u);
  ASSERT_EQ(announced[0].size(), 16u);
  // The record begins with the library's major, minor and patch numbers.
  int major = -1, minor = -1, patch = -1;
  // A result of 3 means that each number was parsed; the starting -1 could not equal an announced
  // byte.
  ASSERT_EQ(std::sscanf(libplix_get_version_string(), "%d.%d.%d", &major, &minor, &patch), 3);
  EXPECT_EQ(announced[0][0], major);
  EXPECT_EQ(announced[0][1], minor);
  EXPECT_EQ(announced[0][2], patch);
}

TEST_F(FnCommandThroughCInterface, StorageCommandsReachTheStorageAndAnswerItsBlock) {
  open();
  // Registration 1, tag 1048 (0x0418): the storage answers the TLV record.
  ASSERT_EQ(runFn({0x44, 0x01, 0x18, 0x04}), 0) << libplix_error_code(handle);
  // The expected record is taken from the model under {1, 1048}, the same pair that the bytes 01
  // 18 04 name with the tag's low byte first.
  const Bytes record = model.with([](P5Sim::RegisterState& s) { return s.fiscalStorage.parameters[{1, 1048}]; });
  EXPECT_EQ(answer(), record);
  ASSERT_EQ(runFn({0x31}), 0);
  const std::string serial = model.state().fiscalStorage.status.serial;
  EXPECT_EQ(answer(), Bytes(serial.begin(), serial.end()));

  const std::vector<P5Sim::FnCall> calls = storageCalls();
  // Both entries come from runFn, so the count also requires that opening the device leaves no
  // call in this log.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].command, 0x44);
  EXPECT_EQ(calls[0].data, (Bytes{0x01, 0x18, 0x04}));
  EXPECT_EQ(calls[1].command, 0x31);
  EXPECT_TRUE(calls[1].data.empty());
}

TEST_F(FnCommandThroughCInterface, StorageRefusalsArriveAsMappedErrors) {
  open();
  struct Case {
    uint8_t command;
    uint16_t refusal;
    int error;
    const wchar_t* text;
  };
  const Case cases[] = {
      {0x31, P5Sim::ResultCode::kFnNoMoreData, LIBPLIX_ERROR_FN_NO_MORE_DATA, L"В ФН нет запрошенных данных"},
      {0x30, P5Sim::ResultCode::kFnInvalidCommand, LIBPLIX_ERROR_FN_INVALID_COMMAND,
       L"Некорректное значение параметров команды ФН"},
  };
  for (const Case& c : cases) {
    // A refusal is stored per command code and is not removed afterwards. The cases use different
    // codes, and the final 0x10 has none, so it can succeed.
    model.with([&](P5Sim::RegisterState& s) { s.fiscalStorage.errors[c.command] = c.refusal; });
    // The cast prints the code as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(runFn({c.command}), -1) << int(c.command);
    EXPECT_EQ(libplix_error_code(handle), c.error) << int(c.command);
    EXPECT_EQ(errorText(), c.text) << int(c.command);
  }
  // The handle keeps working after a refusal.
  EXPECT_EQ(runFn({0x10}), 0);
  EXPECT_EQ(answer(), model.state().fiscalStorage.shiftBlock());
}

}  // namespace
