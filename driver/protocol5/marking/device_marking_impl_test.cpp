/*
 * Runs the device-side marking engine against a simulated register and checks both the "U"
 * commands it sends and how it reads the answers. Each test scripts replies in the register model,
 * calls the engine through the fixture's helpers, then inspects the commands the model has
 * recorded. The engine lives as long as the fixture, so an answer stored by one check can affect
 * later status calls in the same test. The last test also records the device's pauses, to prove
 * their order relative to the ping.
 */
#include "driver/protocol5/marking/device_marking_impl.h"

#include <gtest/gtest.h>

#include "driver/protocol5/marking/marking_test_rig.h"
#include "driver/protocol5/settings/recording_relay.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen::MarkingTest {
namespace {

class DeviceEngineTest : public MarkingRig {
 protected:
  DeviceMarkingImpl& engine() {
    // Created on first use and then reused; a new engine for each call would lose the stored
    // answer of a waited check.
    if (!device_) device_ = std::make_unique<DeviceMarkingImpl>(*rig.device);
    return *device_;
  }
  void answer(const std::string& code, std::vector<Bytes> fields) {
    rig.model.with([&](P5Sim::RegisterState& s) { s.markingCommands.answers[code] = P5Sim::Reply::ok(fields); });
  }
  std::vector<P5Sim::Command> received(const std::string& code) {
    return rig.model.with([&](P5Sim::RegisterState& s) { return s.markingCommands.of(code); });
  }
  // Both outputs start at 0. With a positive timeout the engine writes only the offline error, so
  // lastResult then stays 0.
  void begin(bool wait, bool skip, bool notForm, int timeout) {
    uint32_t result = 0, error = 0;
    engine().beginValidation(0, Utils::CmdBuf::fromString(std::string("CODE")), wait, skip, 0, 0,
                             {Utils::TLV(2003, Utils::CmdBuf(std::vector<uint8_t>{1}))}, result, error, timeout,
                             notForm);
    lastResult = result;
    lastOfflineError = error;
  }
  // Starts from a fresh Status, so an output the engine leaves alone shows its initial value and
  // not one from an earlier call.
  Status deviceStatus() {
    Status s;
    engine().getValidationStatus(s.ready, s.requestSent, s.error, s.result, s.tags);
    return s;
  }

  std::unique_ptr<DeviceMarkingImpl> device_;
};

// Tag 2003 is 0x07D3, sent low byte first as D3 07; then comes the length 1 in two bytes, also low
// byte first, and the value.
const Bytes kTlv{0xD3, 0x07, 0x01, 0x00, 0x01};  // 2003 = 1

TEST_F(DeviceEngineTest, CheckCommandCarriesFlagsCodeAndTags) {
  start();
  struct Case {
    bool wait, skip, notForm;
    int timeout;
    const char* code;
    const char* flags;
  };
  // The flags add up 1 for not waiting, 4 for skipping the server and 8 for not forming the
  // request, so the second row gives 1 + 4 + 8 = 13. Only a positive timeout selects "UE"; -1 goes
  // out as "U@" like 0.
  const Case kCases[] = {
      {true, false, false, 0, "U@", "0"},
      {false, true, true, -1, "U@", "13"},
      {false, false, false, 0, "U@", "1"},
      {true, true, false, 1, "UE", "4"},
  };
  for (const Case& c : kCases) {
    begin(c.wait, c.skip, c.notForm, c.timeout);
    // Commands pile up in the model over the loop, so the last one belongs to this case.
    const P5Sim::Command sent = received(c.code).back();
    ASSERT_EQ(sent.fields.size(), c.timeout > 0 ? 4u : 3u) << c.flags;
    EXPECT_EQ(sent.text(0), c.flags);
    EXPECT_EQ(sent.text(1), "CODE");
    EXPECT_EQ(sent.field(2), kTlv);
    if (c.timeout > 0) {
      EXPECT_EQ(sent.text(3), "1");
    }
  }
  answer("U@", {P5Sim::bytesOf("7"), P5Sim::bytesOf("3")});
  begin(true, false, false, 0);
  EXPECT_EQ(lastResult, 7u);
  EXPECT_EQ(lastOfflineError, 3u);
}

// A number field is read whole: anything else in it makes it 0.
TEST_F(DeviceEngineTest, AFieldThatIsNotWhollyANumberReadsAsZero) {
  start();
  struct Case {
    const char* field;
    uint32_t value;
  };
  // 4294967295 is the largest 32-bit value; one more does not wrap or clamp but reads as 0.
  const Case kCases[] = {
      {"12", 12},       {"12x", 0}, {"x12", 0}, {" 12", 0}, {"-1", 0}, {"", 0}, {"4294967295", 4294967295u},
      {"4294967296", 0}};
  for (const Case& c : kCases) {
    answer("U@", {P5Sim::bytesOf(c.field), P5Sim::bytesOf(c.field)});
    begin(true, false, false, 0);
    EXPECT_EQ(lastResult, c.value) << c.field;
    EXPECT_EQ(lastOfflineError, c.value) << c.field;
  }
}

TEST_F(DeviceEngineTest, WaitedAnswerStandsInForTheStatusUntilTheNextCheck) {
  start();
  // The engine puts a "1" in front of these four fields, which gives them the layout of a status
  // answer: ready 1, error 0, result 1, the tags, request sent 1.
  answer("UE", {P5Sim::bytesOf("0"), P5Sim::bytesOf("1"), kTlv, P5Sim::bytesOf("1")});
  begin(true, false, false, 1);
  EXPECT_EQ(lastOfflineError, 0u);
  // The second round shows that reading the stored answer does not use it up.
  for (int round = 0; round < 2; ++round) {
    const Status s = deviceStatus();
    EXPECT_TRUE(s.ready);
    EXPECT_TRUE(s.requestSent);
    EXPECT_EQ(s.error, 0u);
    EXPECT_EQ(s.result, 1u);
    ASSERT_EQ(s.tags.size(), 1u);
    EXPECT_EQ(s.tags[0].tag, 2003);
  }
  EXPECT_TRUE(received("UA").empty());
  // A new check clears the stored answer, and without a timeout nothing replaces it, so the next
  // status call has to send "UA".
  begin(true, false, false, 0);
  deviceStatus();
  EXPECT_EQ(received("UA").size(), 1u);
}

TEST_F(DeviceEngineTest, ShortStatusAnswers) {
  start();
  answer("UA", {P5Sim::bytesOf("0")});
  Status s;
  // The nines are markers: an answer that is not ready must return before it touches the error or
  // the result.
  s.error = 9;
  s.result = 9;
  engine().getValidationStatus(s.ready, s.requestSent, s.error, s.result, s.tags);
  EXPECT_FALSE(s.ready);
  EXPECT_EQ(s.error, 9u);
  EXPECT_EQ(s.result, 9u);

  // With only the ready field present the error keeps its initial 0, which the engine takes as a
  // clean exchange and so reports the request as sent.
  answer("UA", {P5Sim::bytesOf("1")});
  s = deviceStatus();
  EXPECT_TRUE(s.ready);
  EXPECT_TRUE(s.requestSent);

  // An early end after an error leaves the flag as the caller had it.
  answer("UA", {P5Sim::bytesOf("1"), P5Sim::bytesOf("5")});
  s = deviceStatus();
  EXPECT_EQ(s.error, 5u);
  EXPECT_FALSE(s.requestSent);
}

TEST_F(DeviceEngineTest, ServerStatusAndTheOtherCommands) {
  start();
  bool ready = false;
  uint32_t error = 9, time = 0;
  // No answer has been scripted yet, so these numbers come from the model's own reply.
  engine().getMarkingServerStatus(ready, error, time);
  EXPECT_TRUE(ready);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(time, 120u);

  // A server error reaches the caller, after the outputs are set.
  answer("UQ", {P5Sim::bytesOf("1"), P5Sim::bytesOf("13878"), P5Sim::bytesOf("0")});
  try {
    engine().getMarkingServerStatus(ready, error, time);
    ADD_FAILURE() << "no error";
  } catch (const Utils::Exception& e) {
    // The register's code 13878 is converted to driver error 421 on the way out, while the output
    // parameter keeps the raw number.
    EXPECT_EQ(e.code(), 421);
  }
  EXPECT_EQ(error, 13878u);

  uint32_t acceptResult = 0;
  engine().accept(acceptResult);
  EXPECT_EQ(acceptResult, 15u);
  engine().decline();
  engine().cancelValidation();
  engine().clearValidationResult();
  engine().pingMarkingServer();
  EXPECT_TRUE(engine().checkValidationsReady());
  const std::vector<P5Sim::Command> accepts = received("UB");
  // Accepting and declining share the command "UB" and differ only in its field, 1 or 0, so both
  // are counted here and told apart by order.
  ASSERT_EQ(accepts.size(), 2u);
  EXPECT_EQ(accepts[0].text(0), "1");
  EXPECT_EQ(accepts[1].text(0), "0");
  EXPECT_EQ(received("UD").size(), 1u);
  EXPECT_EQ(received("UC").size(), 1u);
  EXPECT_EQ(received("UP").size(), 1u);
}

// The pauses the device took, each with the pings the register had seen
// by then.
P5Sim::RegisterModel* pingModel = nullptr;
// Kept outside the fixture because the recorder is a plain function and cannot capture the test's
// objects.
std::vector<std::pair<int, size_t>> pingPauses;
void recordPingPause(int milliseconds) {
  // Counting the pings during the pause is what shows the order: a pause taken after the ping
  // would record one more.
  const size_t pings = pingModel->with([](P5Sim::RegisterState& s) { return s.markingCommands.of("UP").size(); });
  pingPauses.emplace_back(milliseconds, pings);
}

TEST_F(DeviceEngineTest, PingWaitsFirstWhileTheRelayChecksVersions) {
  start();
  pingModel = &rig.model;
  rig.device->setSleep(recordPingPause);
  std::vector<std::string> relayCalls;
  struct Case {
    const char* what;
    bool relay;
    bool versionCheckPending;
    bool pause;
  };
  const Case kCases[] = {
      {"no relay", false, false, false},
      {"relay, versions known", true, false, false},
      {"relay, version check pending", true, true, true},
  };
  for (const Case& c : kCases) {
    rig.device->setNetworkRelay(
        c.relay ? std::make_unique<RelayTest::RecordingRelay>(relayCalls, true, c.versionCheckPending) : nullptr);
    // Pings from earlier cases stay in the model, so each case compares against the count at its
    // start.
    const size_t before = received("UP").size();
    pingPauses.clear();
    engine().pingMarkingServer();
    EXPECT_EQ(received("UP").size(), before + 1) << c.what;
    // In the pending case the one expected entry is 300 ms paired with the old count, meaning the
    // pause came before this ping; the other cases expect no pause.
    const std::vector<std::pair<int, size_t>> expected =
        c.pause ? std::vector<std::pair<int, size_t>>{{300, before}} : std::vector<std::pair<int, size_t>>{};
    EXPECT_EQ(pingPauses, expected) << c.what;
  }
  // Drops the relay while relayCalls, which was passed to it, is still in scope; the device
  // outlives this function's locals.
  rig.device->setNetworkRelay(nullptr);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::MarkingTest
