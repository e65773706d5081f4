/*
 * Sends the caller's raw commands, boot loader requests and the Bluetooth removal through a
 * started device and compares what reached the simulated register with what came back. A test
 * fills the input properties, runs the command and reads the output properties or the error
 * raised. The input stays as it is between runs until a test resets it, so a second run can add to
 * the first one's parameters.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/params/array_property.h"
#include "driver/params/property.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "tools/p5sim/result_codes.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

class RawCommandsTest : public Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    start(kSomeRealModel);
    device->setStartupTimings(StartupTimings::scaled(1000));
    // Drops the commands of the start itself, so that tests can compare whole command lists.
    layer.clearCommands();
  }
  ~RawCommandsTest() override {
    in.reset();
    out.reset();
  }
  template <class Value, class... Args>
  void add(Args&&... args) {
    in.append(std::make_unique<Value>(std::forward<Args>(args)...));
  }
  void run() {
    // Only the output is emptied, so an answer found afterwards belongs to this run, even when the
    // run throws.
    out.reset();
    device->runCommand(in, out, user);
  }

  Utils::Properties in, out, user;
};

TEST_F(RawCommandsTest, TextAndByteCommandsGoOutAsBuiltAndAnswerInKind) {
  // Text mode: '#' dropped, CP866 both ways; the answer begins with the
  // result code.
  add<Utils::StringProperty>(LIBPLIX_PARAM_COMMAND_BUFFER, L"#21");
  run();
  ASSERT_EQ(layer.codes(kFiscal), std::vector<std::string>{"21"});
  const Utils::Property* answer = out.get(LIBPLIX_PARAM_ANSWER_BUFFER);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->type(), Utils::Property::TypeString);
  EXPECT_EQ(answer->asString().substr(0, 2), L"00");
  EXPECT_NE(answer->asString().find(L"00106100000123"), std::wstring::npos);
  // Byte mode: the same command as bytes answers bytes.
  in.reset();
  add<Utils::ArrayProperty>(LIBPLIX_PARAM_COMMAND_BUFFER, Utils::CmdBuf::fromString(std::string("21")));
  run();
  EXPECT_EQ(out.get(LIBPLIX_PARAM_ANSWER_BUFFER)->type(), Utils::Property::TypeArray);
  EXPECT_EQ(layer.codes(kFiscal).size(), 2u);
}

TEST_F(RawCommandsTest, NamedAndExtraChannelsEachGetTheirTransport) {
  // 0xC5 is the system channel. 0xC3 is also what runCommand takes when no channel is given.
  for (const auto& [channel, command] : {std::pair<int, const wchar_t*>{0xC5, L"#-1"}, {0xC3, L"#21"}}) {
    in.reset();
    add<Utils::StringProperty>(LIBPLIX_PARAM_COMMAND_BUFFER, command);
    add<Utils::IntegerProperty>(LIBPLIX_PARAM_COMMAND_SUBSYSTEM, channel);
    run();
  }
  EXPECT_EQ(layer.codes(P5Sim::kSystemChannel), std::vector<std::string>{"-1"});
  EXPECT_EQ(layer.codes(kFiscal), std::vector<std::string>{"21"});
  // An extra channel: raw bytes on that channel, one transport reused.
  std::vector<P5Sim::Bytes> seen;
  reg.setRawHandler(0xD0, [&](const P5Sim::Bytes& data) {
    seen.push_back(data);
    return P5Sim::Bytes{'o', 'k'};
  });
  Quen50AppTransport* made = nullptr;
  for (int round = 0; round < 2; ++round) {
    in.reset();
    add<Utils::ArrayProperty>(LIBPLIX_PARAM_COMMAND_BUFFER, Utils::CmdBuf(std::vector<uint8_t>{0x01, ';', '~'}));
    add<Utils::IntegerProperty>(LIBPLIX_PARAM_COMMAND_SUBSYSTEM, 0xD0);
    run();
    // Fetched after the first run, so it is the transport runCommand used; the second run must not
    // have replaced it.
    if (!made) made = device->channel(0xD0);
    EXPECT_EQ(device->channel(0xD0), made);
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (P5Sim::Bytes{0x01, ';', '~'}));
}

TEST_F(RawCommandsTest, RefusedCommandLeavesItsAnswerAndFails) {
  layer.refuse(kFiscal, "21", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  add<Utils::StringProperty>(LIBPLIX_PARAM_COMMAND_BUFFER, L"#21");
  // runCommand asks for any result, stores the answer and only then raises the refusal. That is
  // why the output is filled although the call throws.
  const int error = errorOf([&] { run(); });
  EXPECT_NE(error, 0);
  EXPECT_EQ(error, errorOf([&] { device->queryFiscal('2', '1'); }));
  ASSERT_NE(out.get(LIBPLIX_PARAM_ANSWER_BUFFER), nullptr);
}

TEST_F(RawCommandsTest, CommandWithoutAnswerLeavesAnEmptyAnswerAndNoEarlierError) {
  layer.refuse(kFiscal, "21", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported), P5Sim::Times::once());
  add<Utils::StringProperty>(LIBPLIX_PARAM_COMMAND_BUFFER, L"#21");
  EXPECT_NE(errorOf([&] { run(); }), 0);
  // The refused run leaves its error code in the transport. Without an answer nothing replaces it,
  // so runCommand must return before looking at it; otherwise this run would report the earlier
  // refusal.
  add<Utils::BoolProperty>(LIBPLIX_PARAM_NO_NEED_ANSWER, true);
  EXPECT_EQ(errorOf([&] { run(); }), 0);
  EXPECT_EQ(out.get(LIBPLIX_PARAM_ANSWER_BUFFER)->asString(), L"");
}

TEST_F(RawCommandsTest, MissingOrEmptyCommandIsRefusedBeforeSending) {
  EXPECT_EQ(errorOf([&] { run(); }), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  add<Utils::StringProperty>(LIBPLIX_PARAM_COMMAND_BUFFER, L"#");
  // "#" only selects text mode. Once it is dropped the command has no bytes, and it is refused
  // before a channel is chosen.
  EXPECT_EQ(errorOf([&] { run(); }), LIBPLIX_ERROR_INVALID_COMMAND_FORMAT);
  add<Utils::ArrayProperty>(LIBPLIX_PARAM_COMMAND_BUFFER, Utils::CmdBuf());
  EXPECT_EQ(errorOf([&] { run(); }), LIBPLIX_ERROR_INVALID_COMMAND_FORMAT);
  EXPECT_TRUE(layer.codes(kFiscal).empty());
}

TEST_F(RawCommandsTest, BootRequestsGoOutUnescaped) {
  // The simulated boot loader echoes what it received.
  const Utils::CmdBuf answer =
      device->queryBoot(0xE7, '3', Utils::CmdBuf(std::vector<uint8_t>{0x00, ';', '~', 0x10}), -1, 0);
  // Six bytes back for two code bytes and four of data: nothing was escaped, added or cut off on
  // the way.
  EXPECT_EQ(answer.buffer(), (std::vector<uint8_t>{0xE7, '3', 0x00, ';', '~', 0x10}));
}

TEST_F(RawCommandsTest, BluetoothRemovalWaitsForTheEnd) {
  // Two odd states keep the loop going and the third poll brings the end state, hence one "-1" and
  // three "-0".
  model.with([](P5Sim::RegisterState& s) { s.startup.removalStates = {"1", "1"}; });
  device->removeBTPairedDevices(in, out, user);
  EXPECT_EQ(layer.codes(P5Sim::kSystemChannel), (std::vector<std::string>{"-1", "-0", "-0", "-0"}));
  // A state that is not a number ends the wait too.
  layer.clearCommands();
  model.with([](P5Sim::RegisterState& s) {
    s.startup.removalPolls = 0;
    // "3" is odd and means still running, "x" ends the wait: one start and two polls make three
    // commands.
    s.startup.removalStates = {"3", "x"};
  });
  device->removeBTPairedDevices(in, out, user);
  EXPECT_EQ(layer.codes(P5Sim::kSystemChannel).size(), 3u);
}

TEST_F(RawCommandsTest, BluetoothRemovalThatNeverEndsIsWrongData) {
  // With "1" as the end state too, each poll says the removal is running, and only the time limit
  // ends the loop.
  model.with([](P5Sim::RegisterState& s) { s.startup.removalEnd = "1"; });
  EXPECT_EQ(errorOf([&] { device->removeBTPairedDevices(in, out, user); }), LIBPLIX_ERROR_INCORRECT_DATA);
  // More than one poll shows that the error came from the limit and not from the first odd answer.
  EXPECT_GT(model.state().startup.removalPolls, 1);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
