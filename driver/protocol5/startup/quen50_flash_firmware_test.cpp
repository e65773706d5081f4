/*
 * Exercises the firmware load against a simulated register and checks what reached it. A load goes
 * through the boot loader when the simulator has one, otherwise over the system channel with
 * commands chosen by image type. A test starts a model or a host terminal first, then adjusts the
 * loading state with withLoading, runs doFlashFirmware and compares the recorded commands, images,
 * port events and pauses. Several tests also check that the transport is active afterwards, on
 * success and on failure.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/startup/firmware_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::FirmwareTest {
namespace {

using Codes = std::vector<std::string>;
constexpr int kSystem = P5Sim::kSystemChannel;

// Offers two views of one load: flash gives the error code, failureText the message that goes with
// a refusal.
class FlashFirmwareTest : public Rig {
 protected:
  // Answers 0 when the load throws nothing, so a test can compare success and failure the same
  // way.
  int flash(const std::vector<uint8_t>& image, int type = 0, bool wait = true) {
    return QueryTest::errorOf([&] { device->doFlashFirmware(image, type, wait); });
  }
  std::wstring failureText(const std::vector<uint8_t>& image) {
    try {
      device->doFlashFirmware(image, 0, true);
    } catch (const Utils::Exception& error) {
      return error.description();
    }
    // A load that wrongly succeeds yields this text, which matches no expected message and so
    // fails the comparison.
    return L"(no error)";
  }
};

TEST_F(FlashFirmwareTest, BootLoaderTakesTheImageBlockByBlockAndStartsIt) {
  startModel();
  const std::vector<uint8_t> image = patterned(1000);
  ASSERT_EQ(flash(image), 0);
  const P5Sim::BootLoader boot = loading().boot;
  // The four "E7 33" commands match the four block writes checked below, and "EE 31" comes last,
  // so the image is started only after it is all written.
  EXPECT_EQ(boot.commands, (Codes{"E4 31", "E4 33", "E4 33", "E7 33", "E7 33", "E7 33", "E7 33", "EE 31"}));
  ASSERT_EQ(boot.writes.size(), 4u);
  // Blocks are 256 bytes apart from the area's start. For 1000 bytes the offsets are 0, 256, 512
  // and 768, which leaves 1000 - 768 = 232 bytes for the last, unpadded block.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(boot.writes[i].first, boot.start + 256 * i);
  EXPECT_EQ(boot.writes[3].second.size(), 232u);
  EXPECT_EQ(loading().bootImage(), image);
  EXPECT_EQ(boot.speedSwitches, 0);  // not a host terminal
  EXPECT_EQ(boot.starts, 1);
  // Nothing went over the system channel, and the poll thread runs again.
  EXPECT_TRUE(loading().codes.empty());
  EXPECT_TRUE(device->transport()->isActive());
}

TEST_F(FlashFirmwareTest, AnImageLongerThanTheAreaIsRefusedBeforeAnyWrite) {
  startModel();
  // Shrinks the area below the image, so 2000 bytes cannot fit into 1000.
  withLoading([](P5Sim::FirmwareLoading& l) { l.boot.length = 1000; });
  EXPECT_EQ(flash(patterned(2000)), LIBPLIX_ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(loading().boot.writes.empty());
  EXPECT_EQ(loading().boot.starts, 0);
  EXPECT_TRUE(device->transport()->isActive());
  // Exactly the area's length still loads.
  EXPECT_EQ(flash(patterned(1000)), 0);
  EXPECT_EQ(loading().bootImage(), patterned(1000));
}

TEST_F(FlashFirmwareTest, AnInformationBlockThatCannotBeTrustedStopsTheLoad) {
  startModel();
  // Each entry spoils one aspect of an otherwise default information block, so a refusal points to
  // that aspect alone.
  const std::vector<std::function<void(P5Sim::BootLoader&)>> faults = {
      [](P5Sim::BootLoader& b) { b.blockSize = 111; },
      [](P5Sim::BootLoader& b) { b.signature = 0x11111111; },
      [](P5Sim::BootLoader& b) { b.protocolVersion = 2; },
      [](P5Sim::BootLoader& b) {
        // The area's end does not fit into 32 bits: 0xFFFFF000 + 0x2000 = 0x100001000, which would
        // wrap to 0x1000. The 300-byte image would fit by length alone, so the range itself has to
        // be checked.
        b.start = 0xFFFFF000;
        b.length = 0x2000;
      },
  };
  for (const auto& fault : faults) {
    model.with([&](P5Sim::RegisterState& s) {
      // Starts from a fresh boot loader each round; otherwise the previous fault would still be
      // there and could cause the refusal.
      s.firmwareLoading.boot = P5Sim::BootLoader();
      fault(s.firmwareLoading.boot);
    });
    EXPECT_EQ(failureText(patterned(300)), L"Неизвестная версия протокола загрузчика");
    EXPECT_TRUE(loading().boot.writes.empty());
    EXPECT_TRUE(device->transport()->isActive());
  }
}

TEST_F(FlashFirmwareTest, WithoutBootLoaderTheSystemChannelLoadsByImageType) {
  startModel();
  withLoading([](P5Sim::FirmwareLoading& l) { l.boot.present = false; });
  const std::vector<uint8_t> image = patterned(600);

  ASSERT_EQ(flash(image, 0), 0);
  // The 600 bytes take three "+A" blocks between the opening "+@" and the closing "+E"; the
  // restart "+!" follows only then.
  EXPECT_EQ(loading().codes, (Codes{"+@", "+A", "+A", "+A", "+E", "+!"}));
  EXPECT_EQ(loading().mainImage, image);
  EXPECT_EQ(loading().restarts.back(), std::vector<P5Sim::Bytes>{});

  withLoading([](P5Sim::FirmwareLoading& l) { l.codes.clear(); });
  ASSERT_EQ(flash(image, 1), 0);
  // Type 1 consists of its data blocks alone: no opening, no end and no restart command.
  EXPECT_EQ(loading().codes, (Codes{"+I", "+I", "+I"}));
  EXPECT_EQ(loading().type1Image, image);

  withLoading([](P5Sim::FirmwareLoading& l) { l.codes.clear(); });
  // An image type without commands of its own is no error: the load reports success and sends
  // nothing over the system channel.
  ASSERT_EQ(flash(image, 7), 0);
  EXPECT_TRUE(loading().codes.empty());

  // Scripts: the total size in every block, then a restart whose lost
  // connection is no error.
  withLoading([](P5Sim::FirmwareLoading& l) {
    l.codes.clear();
    l.restartDelayMs = 50;
  });
  ASSERT_EQ(flash(image, 2), 0);
  EXPECT_EQ(loading().codes, (Codes{"+H", "+H", "+H", "+!"}));
  EXPECT_EQ(loading().scriptsImage, image);
  EXPECT_EQ(loading().scriptsTotals, (std::vector<std::string>{"600", "600", "600"}));

  EXPECT_TRUE(device->transport()->isActive());
}

TEST_F(FlashFirmwareTest, MainFirmwareEndsEvenWhenTheRegisterDoesNotKnowTheEndCommand) {
  startModel();
  withLoading([](P5Sim::FirmwareLoading& l) {
    l.boot.present = false;
    // The register rejects "+E" here, yet the load must go on to the restart and still succeed.
    l.endSupported = false;
  });
  ASSERT_EQ(flash(patterned(256), 0), 0);
  EXPECT_EQ(loading().codes, (Codes{"+@", "+A", "+E", "+!"}));
  // A block the register refuses stops the load with its error.
  layer.refuse(kSystem, "+A", P5Sim::WireCode::of(P5Sim::ResultCode::kInvalidFormat));
  withLoading([](P5Sim::FirmwareLoading& l) { l.codes.clear(); });
  EXPECT_NE(flash(patterned(600), 0), 0);
  // The refused "+A" is not in the record, and neither "+E" nor "+!" follows, so a partly loaded
  // image is not ended or started.
  EXPECT_EQ(loading().codes, (Codes{"+@"}));
  EXPECT_TRUE(device->transport()->isActive());
}

// The printer of host terminal B: fast speed for the load, the settings'
// rate after it, and a wait until it answers as a known model.
TEST_F(FlashFirmwareTest, HostTerminalLoadsFastAndIsStartedAgainAfterTheLoad) {
  startHostTerminal(90, "term-b", 115200);
  withLoading([](P5Sim::FirmwareLoading& l) { l.restartDelayMs = 30; });
  ASSERT_EQ(flash(patterned(700)), 0);
  const P5Sim::BootLoader boot = loading().boot;
  EXPECT_EQ(boot.speedSwitches, 1);
  EXPECT_EQ(boot.speedSwitchData, (P5Sim::Bytes{0x02, 0x08}));
  EXPECT_EQ(loading().bootImage(), patterned(700));
  std::vector<std::string> rates;
  for (const std::string& event : events) {
    if (event.rfind("rate ", 0) == 0) rates.push_back(event);
  }
  // Two rates belong to the load itself, the fast one and the return to the settings' rate; the
  // third comes from reopening the port, which a load without waiting does not do.
  ASSERT_GE(rates.size(), 3u);
  EXPECT_EQ(rates[0], "rate 921600");
  EXPECT_EQ(rates[1], "rate 115200");
  // The settle before the wait: 3 s for the printers other than F's.
  EXPECT_NE(std::find(recordedPauses().begin(), recordedPauses().end(), 3000 / kScale), recordedPauses().end());
  // Started again: the device asked "22" after the load and runs.
  EXPECT_TRUE(device->transport()->isActive());
  EXPECT_EQ(device->realModel(), 90);
}

TEST_F(FlashFirmwareTest, AHostTerminalThatDoesNotComeBackFailsWithItsText) {
  startHostTerminal(94, "term-f", 115200);
  // Cuts the reconnection window to 200 while the register stays away for 60000 ms, so the wait
  // runs out without a long test. The other timings keep their scaled values.
  device->setFirmwareTimings([] {
    FirmwareTimings t = FirmwareTimings::scaled(kScale);
    t.flashReconnectWindow = 200;
    return t;
  }());
  withLoading([](P5Sim::FirmwareLoading& l) { l.restartDelayMs = 60000; });
  try {
    device->doFlashFirmware(patterned(100), 0, true);
    // Reached only when nothing was thrown; without it a load that succeeds would pass the test
    // unnoticed.
    ADD_FAILURE() << "the load should fail";
  } catch (const Utils::Exception& error) {
    EXPECT_EQ(error.code(), LIBPLIX_ERROR_NO_CONNECTION);
    EXPECT_EQ(error.description(), L"Не удалось восстановить связь с ККТ после загрузки ПО");
  }
  // Host terminal F's printer is given 20 s before the first attempt.
  EXPECT_EQ(recordedPauses().at(0), 100 / kScale > 0 ? 100 / kScale : 1);
  EXPECT_NE(std::find(recordedPauses().begin(), recordedPauses().end(), 20000 / kScale), recordedPauses().end());
  // The transport must be running again even though the register never came back, so the device
  // object stays usable for a later attempt.
  EXPECT_TRUE(device->transport()->isActive());
}

TEST_F(FlashFirmwareTest, WithoutWaitingNothingIsReopened) {
  startHostTerminal(90, "term-b", 115200);
  ASSERT_EQ(flash(patterned(100), 0, false), 0);
  // The speed switch and back, and no reconnection round.
  EXPECT_EQ(std::count(events.begin(), events.end(), "rate 921600"), 1);
  // Counts all rate changes, not just the fast one: a reopened port would add a third.
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("rate", 0) == 0; }),
            2);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::FirmwareTest
