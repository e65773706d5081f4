/*
 * Runs a Quen50FiscalPrinter against a simulated register in the same process. A test first sets
 * what the register will answer, then calls start(), which opens a port on the register, hands it
 * to the device and runs init. The results are read back from the device and its transports. Tests
 * that need no link skip start() and work on a device without a port.
 */
#include "driver/protocol5/link/quen50_fiscal_printer.h"

#include <set>
#include <string>

#include "driver/params/properties.h"
#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/link/quen50_channel_transports.h"
#include "driver/protocol5/link/quen50_simple_transports.h"
#include "driver/utils/exception.h"
#include "tools/p5sim/startup_commands.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

// Gives a table whose count() is 1, so that the reboot test has something to lose. The code has to
// be in the table before accept is called on it.
MarkingTable tableWithOneCode() {
  MarkingTable table;
  MarkingCode code;
  code.code = Utils::CmdBuf::fromString(std::string("010460406000600021N4N57RSCBUZTQ"));
  table.append(code);
  table.accept(15);
  return table;
}

class DeviceTest : public ::testing::Test {
 protected:
  // Starts the device over the simulated register, as the detector does
  // after a probe: the port is open and handed over.
  // The automatic model stops after the link's start and the model round.
  void start(int model = 500) {
    // A start-up asks the register which model it is and its serial number.
    const int code = model == kModelAuto ? 69 : model;
    // The handler outlives this call inside reg, so code is captured by value. A command beginning
    // with "22" gets the model code; any other gets the result "00" and the body "0012;". The size
    // check keeps a one-byte command from being read past its end.
    reg.setHandler(0xC3, [code](const P5Sim::Bytes& command) {
      if (command.size() >= 2 && command[0] == '2' && command[1] == '2') return P5Sim::echoWithModel(command, code);
      return P5Sim::Answer{0x3030, {'0', '0', '1', '2', ';'}};
    });
    auto port = std::make_unique<P5Sim::SimPort>(reg, true);
    port->open();
    // Both sets of timings must be in place before init, because init runs the start-up exchange
    // that uses them.
    device.transport()->setTimings(Quen50Timings::scaled(50));
    device.setStartupTimings(StartupTimings::scaled(100));
    try {
      // The unique_ptr lets go of the port here, so the fixture does not delete it.
      device.init(model, port.release(), nullptr, nullptr);
    } catch (const Utils::NeedRecreateDriver& recreate) {
      // The exception must carry the model the register reported: start(kModelAuto) expects 69
      // here, not the automatic value passed in. Other exception types are left to the calling
      // test.
      EXPECT_EQ(recreate.model(), code);
    }
  }
  // Runs after every test, including those that never started the device and the one that has
  // already closed it, so close() has to accept both states.
  void TearDown() override { device.close(); }

  // Declared before device and therefore destroyed after it, since the port handed to the device
  // is built on this register.
  P5Sim::Register reg;
  Quen50FiscalPrinter device{nullptr, Settings(), MarkingTable()};
};

// Transports can be had before any port is attached. Comparing pointers shows that a second
// request returns the stored object and not a new one.
TEST_F(DeviceTest, ChannelTransportsAreMadeOnceOnFirstUse) {
  Quen50AppTransport* fiscal = device.fiscal();
  EXPECT_EQ(device.fiscal(), fiscal);
  // The fiscal transport needs the task-status one, so it exists too.
  EXPECT_NE(device.channel(Quen50TrAppTransport::SYSTEM_ID), nullptr);
  // Access by number and by name must meet in one object, or the fiscal channel would have two
  // transports.
  EXPECT_EQ(device.channel(0xC3), fiscal);
  EXPECT_NE(dynamic_cast<Quen50FiscalTransport*>(fiscal), nullptr);
  EXPECT_NE(dynamic_cast<Quen50SystemTransport*>(device.system()), nullptr);
  EXPECT_NE(dynamic_cast<Quen50MiniPosTransport*>(device.minipos()), nullptr);
  EXPECT_NE(dynamic_cast<Quen50BootTransport*>(device.boot()), nullptr);
  // A channel number without a class of its own gets the simple transport, which is kept for later
  // requests as well.
  Quen50AppTransport* raw = device.channel(0x55);
  EXPECT_NE(dynamic_cast<Quen50SimpleTransport*>(raw), nullptr);
  EXPECT_EQ(device.channel(0x55), raw);
}

TEST_F(DeviceTest, StartUpLearnsTaskStatusAndPacketSizesPerChannel) {
  Quen50AppTransport* earlyFiscal = device.fiscal();  // made before the sizes are known
  // The four sizes differ, so a value stored for the wrong channel fails the checks below.
  reg.setPacketSizeAnswer(0xC3, "1024;");
  reg.setPacketSizeAnswer(0xC5, "300;");
  reg.setPacketSizeAnswer(0xC2, "700;");
  // Model 67 must not ask for this one. If it did, 900 would replace the default expected below.
  reg.setPacketSizeAnswer(0xC9, "900;");
  start(67);
  EXPECT_TRUE(device.isOpened());
  EXPECT_TRUE(device.isTaskStatusSupported());
  EXPECT_EQ(device.fiscalPacketSize(), 1024);
  EXPECT_EQ(device.systemPacketSize(), 300);
  EXPECT_EQ(device.transport()->maxPacketSize(), 700);
  // Only the mini-POS models ask for the mini-POS channel.
  EXPECT_EQ(device.miniPosPacketSize(), Quen50FiscalPrinter::kDefaultPacketSize);
  // A transport made before the start is dropped by it; it stays alive
  // for a thread that may still use it, and the new one has the size.
  EXPECT_NE(device.fiscal(), earlyFiscal);
  EXPECT_EQ(static_cast<Quen50ChannelTransport*>(device.fiscal())->maxPacketSize(), 1024);
  EXPECT_EQ(static_cast<Quen50ChannelTransport*>(device.system())->maxPacketSize(), 300);
  EXPECT_EQ(device.getDeviceModel(), 67);
  EXPECT_EQ(device.getPortType(), 2);

  // The fiscal channel carries a command to the register and back: the
  // result code "00", then the echoed command.
  reg.setHandler(0xC3, [](const P5Sim::Bytes& command) { return P5Sim::Answer{0x3030, command}; });
  EXPECT_EQ(LinkTest::hex(device.fiscal()->query({'0', '1', ';'}, 1000, 0)), "30 30 30 31 3B");
}

TEST_F(DeviceTest, SizesThatDoNotFitKeepTheDefaultsAndCommandsStillGo) {
  // 2147483648 is one more than a signed 32-bit integer holds.
  reg.setPacketSizeAnswer(0xC3, "2147483648;");
  // Twenty nines exceed even an unsigned 64-bit integer, so the conversion itself cannot represent
  // the value.
  reg.setPacketSizeAnswer(0xC5, "99999999999999999999;");
  // This is 2 to the power of 32 plus 512, too large for 32 bits.
  reg.setPacketSizeAnswer(0xC2, "4294967808;");
  start();
  EXPECT_EQ(device.fiscalPacketSize(), Quen50FiscalPrinter::kDefaultPacketSize);
  EXPECT_EQ(device.systemPacketSize(), Quen50FiscalPrinter::kDefaultPacketSize);
  EXPECT_EQ(device.transport()->maxPacketSize(), 512);
  // Replaced only after start-up, which needs the model answer that start() installs on the same
  // channel.
  reg.setHandler(0xC3, [](const P5Sim::Bytes& command) { return P5Sim::Answer{0x3030, command}; });
  EXPECT_EQ(LinkTest::hex(device.fiscal()->query({'0', '1'}, 1000, 0)), "30 30 30 31");
}

TEST_F(DeviceTest, MiniPosModelsLearnTheirChannelToo) {
  reg.setPacketSizeAnswer(0xC9, "900;");
  // Model 82 asks for channel 0xC9, unlike model 67 in the test above.
  start(82);
  EXPECT_EQ(device.miniPosPacketSize(), 900);
}

TEST_F(DeviceTest, RegisterWithoutTaskStatusChannelIsNotSupported) {
  reg.setTaskStatusSupported(false);
  try {
    start();
    // FAIL leaves the test at once, so the flag below is checked only when start-up has thrown.
    FAIL() << "start-up succeeded";
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 11);
  }
  EXPECT_FALSE(device.isTaskStatusSupported());
}

TEST_F(DeviceTest, CloseStopsTheLinkAndClosesThePort) {
  start();
  device.close();
  EXPECT_FALSE(device.isOpened());
  EXPECT_FALSE(device.transport()->isActive());
  // The port stays attached: its kind is still known.
  EXPECT_EQ(device.getPortSubType(), 0);
}

TEST_F(DeviceTest, PortQuestionsNeedAnAttachedPort) {
  EXPECT_FALSE(device.isOpened());
  // Both getters share one signature, which lets a single loop call them through member pointers.
  for (auto ask : {&Quen50FiscalPrinter::getPortType, &Quen50FiscalPrinter::getPortSubType}) {
    try {
      (device.*ask)();
      // Unlike FAIL, this records the failure and goes on, so the second getter is still tried.
      ADD_FAILURE() << "answered without a port";
    } catch (const Utils::Exception& e) {
      EXPECT_EQ(e.code(), 1);
    }
  }
}

TEST_F(DeviceTest, RebootOfTheRegisterEmptiesTheMarkingTable) {
  // A separate device is needed because the fixture's own one is built with an empty table.
  Quen50FiscalPrinter withCodes(nullptr, Settings(), tableWithOneCode());
  ASSERT_EQ(withCodes.markingTable().count(), 1);
  // Called directly on the transport: the event must reach the device's table even with no port
  // and no start-up.
  withCodes.transport()->onReboot();
  EXPECT_EQ(withCodes.markingTable().count(), 0);
}

TEST_F(DeviceTest, EveryDeviceOperationAnswersNotSupported) {
  start();
  Utils::Properties in, out, user;
  // The operations this device carries out; each has tests of its own.
  const std::set<std::string> live = {
      "writeFNAttributes",
      "writeSalesNotice",
      "runFnCommand",
      "runCommand",
      "removeBTPairedDevices",
      "poweroff",
      "initDevice",
      "reboot",
      "flashFirmware",
      "writeDateTime",
      "initMGM",
      "operatorLogin",
      "queryFNData",
      "queryDeviceData",
      "readModelFlags",
      "writeUniversalCountersSettings",
      "readUniversalCountersSettings",
      "queryUniversalCountersState",
      "resetUniversalCounters",
      "cacheUniversalCounters",
      "readUniversalCounterSum",
      "readUniversalCounterQuantity",
      "clearUniversalCountersCache",
      "printText",
      "lineFeed",
      "printCliche",
      "setHeaderLines",
      "setFooterLines",
      "openDrawer",
      "beep",
      "userMemoryOperation",
      "callScript",
      "beginNonFiscalDocument",
      "endNonFiscalDocument",
      "report",
      "fnOperation",
      "parseMarkingCode",
      "beginMarkingCodeValidation",
      "cancelMarkingCodeValidation",
      "getMarkingCodeValidationStatus",
      "acceptMarkingCode",
      "declineMarkingCode",
      "checkMarkingCodeValidationsReady",
      "clearMarkingCodeValidationResult",
      "pingMarkingServer",
      "updateFnmKeys",
      "getMarkingServerStatus",
      "printPicture",
      "printPixelBuffer",
      "uploadPicture",
      "uploadPictureCliche",
      "uploadPixelBuffer",
      "uploadPixelBufferCliche",
      "downloadPicture",
      "downloadPixelBuffer",
      "clearPictures",
      "uploadPictureMemory",
      "uploadPixelBufferMemory",
      "printPictureByNumber",
      "printBarcode",
      "openShift",
      "cashIncome",
      "cashOutcome",
      "openReceipt",
      "cancelReceipt",
      "registration",
      "closeReceipt",
      "checkDocumentClosed",
      "receiptTotal",
      "receiptTax",
      "payment",
      "continuePrint",
      "beginReadRecords",
      "readNextRecord",
      "endReadRecords",
      "getLastDocumentJournal",
      "findDocumentInJournal",
      "readDeviceSetting",
      "writeDeviceSetting",
      "commitSettings",
      "resetSettings",
      "disableOfdChannel",
      "enableOfdChannel",
  };
  int checked = 0;
  size_t liveSeen = 0;
  // Names in live are only counted and never run. Any other operation must throw code 11 with an
  // empty description. The call parameter is auto because each macro use passes a lambda of a
  // different type.
  auto expectNotSupported = [&](const char* name, auto call) {
    if (live.count(name) != 0) {
      ++liveSeen;
      return;
    }
    ++checked;
    try {
      call();
      // Does not stop the test, so one run reports every operation that wrongly succeeds.
      ADD_FAILURE() << name << " succeeded";
    } catch (const Utils::Exception& e) {
      EXPECT_EQ(e.code(), 11) << name;
      EXPECT_EQ(e.description(), L"") << name;
    }
  };
// The name serves twice: as text for the lookup in live and as the method to call.
#define PLIX_OP_CHECK(name) expectNotSupported(#name, [&] { device.name(in, out, user); });
#define PLIX_DEVICE_OPERATION_STUB(name) PLIX_OP_CHECK(name)
#define PLIX_DEVICE_OPERATION_NOOP(name) PLIX_OP_CHECK(name)
#define PLIX_DEVICE_OPERATION_ABSTRACT(name) PLIX_OP_CHECK(name)
// Rows of this kind expand to nothing. They are neither tried nor counted, so a name in live must
// not come from such a row.
#define PLIX_DEVICE_OPERATION_BASE(name)
// The stub column selects the macro by pasting: STUB gives PLIX_DEVICE_OPERATION_STUB(name). Only
// name is passed on, so device in PLIX_OP_CHECK means the fixture's member and not this parameter.
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document) PLIX_DEVICE_OPERATION_##stub(name)
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION
#undef PLIX_DEVICE_OPERATION_BASE
#undef PLIX_DEVICE_OPERATION_STUB
#undef PLIX_DEVICE_OPERATION_ABSTRACT
#undef PLIX_DEVICE_OPERATION_NOOP
#undef PLIX_OP_CHECK
  // Every name above is an operation of the list, and the rest were tried.
  EXPECT_EQ(liveSeen, live.size());
  // Guards against a list that expands to nothing, with which no operation would be tried.
  EXPECT_GT(checked, 0);
  // An operation that is refused must leave no results behind.
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
