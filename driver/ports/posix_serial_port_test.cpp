/*
 * Tests the serial port on pseudo-terminals: the port opens the slave side by its path, and the
 * test writes to, reads from or closes the master as the device on the line would. Line settings
 * are checked through the attributes the master reports, and their mapping to termios flags also
 * without a device. The fixture keeps one pair and one port for each test, and openWithWait has to
 * run before any traffic. Failures are told by the code of the thrown exception and by the lines
 * logged under "COM".
 */
#include "driver/ports/posix_serial_port.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "driver/ports/ports_test_support.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::Ports {
namespace {

// A pseudo-terminal pair: the port opens the slave by name, the test plays
// the register on the master. The master reports the slave's attributes.
class Pty {
 public:
  Pty() {
    int slave = -1;
    char name[256] = {};
    // Only the slave's path is kept. Its descriptor is closed at once, so that the port under test
    // does the opening itself.
    if (openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
      name_ = name;
      ::close(slave);
    }
  }
  ~Pty() { closeMaster(); }
  bool ok() const { return master_ != -1; }
  std::wstring name() const { return Utils::Encodings::to_wchar(name_, Utils::Encodings::Utf8); }
  int master() const { return master_; }
  termios attributes() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
  }
  // A failed assertion returns from this helper only; the calling test goes on.
  void send(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), (ssize_t)bytes.size());
  }
  // Hangs up the slave side. Setting -1 afterwards lets the destructor call this again without
  // closing a descriptor twice.
  void closeMaster() {
    if (master_ != -1) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string name_;
};

// Turns the outcome of an open into a number, 0 for success and the exception's code otherwise,
// and checks on the way that the exception carries no description.
int openError(SerialPort& port) {
  try {
    port.open();
  } catch (const Utils::Exception& error) {
    EXPECT_TRUE(error.description().empty());
    return error.code();
  }
  return 0;
}

// A port opened on the slave side of a pseudo-terminal, waiting `timeout`
// milliseconds for a read.
class SerialOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    port.setFileName(pty.name());
  }
  void openWithWait(int timeout) {
    port.open();
    port.setWaitTimeouts(timeout, 100, 0);
  }

  Pty pty;
  // A count of sensitive exchanges the port watches: it outlives the port,
  // as the owner's does.
  std::atomic<int> sensitive{0};
  // Declared after the pair, so it is destroyed first and closes while the master is still there.
  PosixSerialPort port;
};

TEST(ConvertFileName, NumbersNameTtySAndOtherNamesStay) {
  struct Case {
    const wchar_t* in;
    const wchar_t* want;
  };
  // Blanks count as part of a number only in front: "  5" becomes /dev/ttyS5, while "5 " and the
  // empty name come back unchanged.
  const Case cases[] = {
      {L"5", L"/dev/ttyS5"}, {L"  5", L"/dev/ttyS5"}, {L"12", L"/dev/ttyS12"},          {L"5a", L"5a"},
      {L"COM5", L"COM5"},    {L"5 ", L"5 "},          {L"/dev/ttyMT1", L"/dev/ttyMT1"}, {L"", L""}};
  for (const auto& c : cases) EXPECT_EQ(convertFileName(c.in), c.want) << c.in;
}

TEST(ConfigureLine, MapsSpeedBitsParityAndStopBits) {
  struct Case {
    libplix_baudrate baud;
    speed_t speed;
    libplix_bits bits;
    libplix_parity parity;
    libplix_stopbits stop;
    tcflag_t size;
    bool parityOn;
    bool odd;
    bool twoStops;
  };
  // The rows include the fallbacks: 14400 is no enum value and gives B115200, one and a half stop
  // bits become two, and mark and space parity leave parity off.
  const Case cases[] = {
      {LIBPLIX_PORT_BR_9600, B9600, LIBPLIX_PORT_BITS_8, LIBPLIX_PORT_PARITY_NO, LIBPLIX_PORT_SB_1, CS8, false, false,
       false},
      {static_cast<libplix_baudrate>(14400), B115200, LIBPLIX_PORT_BITS_7, LIBPLIX_PORT_PARITY_ODD, LIBPLIX_PORT_SB_2,
       CS7, true, true, true},
      {LIBPLIX_PORT_BR_921600, B921600, LIBPLIX_PORT_BITS_8, LIBPLIX_PORT_PARITY_EVEN, LIBPLIX_PORT_SB_1_5, CS8, true,
       false, true},
      {LIBPLIX_PORT_BR_1200, B1200, LIBPLIX_PORT_BITS_8, LIBPLIX_PORT_PARITY_MARK, LIBPLIX_PORT_SB_1, CS8, false, false,
       false},
      {LIBPLIX_PORT_BR_57600, B57600, LIBPLIX_PORT_BITS_8, LIBPLIX_PORT_PARITY_SPACE, LIBPLIX_PORT_SB_1, CS8, false,
       false, false},
  };
  for (const auto& c : cases) {
    termios t{};
    // The structure starts with the unwanted flags set, so one that configureLine forgets to clear
    // shows up. CS6 matters too: on Linux CS6 | CS7 equals CS8, so the seven-bit row fails unless
    // the old size is cleared first.
    t.c_cflag = CS6 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
    t.c_iflag = INPCK | ISTRIP | IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR;
    t.c_oflag = OPOST;
    t.c_lflag = ICANON | ECHO | ECHOE | ISIG;
    configureLine(t, c.baud, c.bits, c.parity, c.stop);
    SCOPED_TRACE(c.baud);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_iflag & ISTRIP, 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(t.c_cflag & HUPCL, 0u);  // untouched
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parityOn);
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd);
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parityOn);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_NE(t.c_cflag & (CLOCAL | CREAD), 0u);
  }
}

TEST(PosixSerialPort, OpensTheDeviceRawAtTheConfiguredSpeed) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  PosixSerialPort port;
  port.setFileName(pty.name());
  port.setBaudRate(static_cast<libplix_baudrate>(14400));
  port.open();
  EXPECT_TRUE(port.isOpened());
  EXPECT_EQ(port.type(), LIBPLIX_PORT_COM);
  EXPECT_EQ(port.subtype(), 4);
  EXPECT_FALSE(port.isWithIntegrityControl());
  const termios t = pty.attributes();
  EXPECT_EQ(cfgetospeed(&t), B115200);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST(PosixSerialPort, WaitTimeoutsSetTheInterCharacterTimer) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  PosixSerialPort port;
  port.setFileName(pty.name());
  port.open();
  // VTIME counts tenths of a second in one byte, so the interval is rounded up and capped: 101
  // gives 2, 25401 gives 255 and so does everything above. Negative values give 0. The last row
  // would overflow an int if 99 were added before the cap.
  const struct {
    int interval;
    int vtime;
  } cases[] = {{150, 2},     {100, 1},     {0, 0},       {-5, 0},      {101, 2},
               {25500, 255}, {25401, 255}, {25501, 255}, {30000, 255}, {2147483647, 255}};
  for (const auto& c : cases) {
    port.setWaitTimeouts(500, c.interval, 0);
    const termios t = pty.attributes();
    EXPECT_EQ(t.c_cc[VTIME], c.vtime) << c.interval;
    // With VMIN at 0 the terminal's own read may return without a single byte, which leaves the
    // overall wait to the port.
    EXPECT_EQ(t.c_cc[VMIN], 0) << c.interval;
  }
  port.setTimeout(0);  // stored only
  unsigned char buffer[4];
  port.setWaitTimeouts(0, 100, 0);
  EXPECT_EQ(port.read(buffer, 4), 0);  // non-blocking: nothing there, at once
}

TEST_F(SerialOnPty, ReadsPiecesTogetherAndKeepsTheRest) {
  openWithWait(20000);
  std::thread writer([&] {
    // The literal is split because a hex escape takes every hex digit after it: "\x02AB" in one
    // piece would not be the byte 2 followed by two letters.
    pty.send(
        "\x02"
        "AB");
    pty.send("CDEF\x03");
  });
  unsigned char buffer[8] = {};
  // Five bytes need both pieces, as the first has only three. E, F and the closing 0x03 are left
  // for later reads.
  ASSERT_EQ(port.read(buffer, 5), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5),
            "\x02"
            "ABCD");
  writer.join();
  ASSERT_EQ(port.read(buffer, 2), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "EF");

  const unsigned char answer[] = {0x06, 0x15};
  EXPECT_EQ(port.write(answer, 2), 2);
  char echo[2] = {};
  ASSERT_EQ(::read(pty.master(), echo, 2), 2);
  EXPECT_EQ(echo[0], 0x06);
  EXPECT_EQ(echo[1], 0x15);
}

TEST_F(SerialOnPty, NothingWithinTheTimeoutReadsZero) {
  openWithWait(150);
  unsigned char buffer[4];
  EXPECT_EQ(port.read(buffer, 4), 0);
}

TEST_F(SerialOnPty, AHungUpDeviceEndsTheWaitWithWhatIsBuffered) {
  // A wait far longer than the hang-up takes to end it, and short enough
  // that reads that wait it out still end within the program's time limit.
  openWithWait(60000);
  pty.send("xyz");
  pty.closeMaster();
  unsigned char buffer[16] = {};
  auto reads = std::async(std::launch::async, [&] {
    const int first = port.read(buffer, 16);
    return std::make_pair(first, port.read(buffer, 16));
  });
  // The future from std::async waits for its thread when destroyed, so if this assertion fails the
  // test still lasts until both reads have run out their time.
  ASSERT_EQ(reads.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the hang-up did not end the wait";
  const auto [count, after] = reads.get();
  // The hang-up may overtake the three bytes, so any count from 0 to 3 is right; what matters is
  // that the wait ends and the next read finds nothing.
  EXPECT_GE(count, 0);
  EXPECT_LE(count, 3);
  EXPECT_EQ(after, 0);
}

TEST(PosixSerialPort, MissingDeviceIsErrorFourAndAHeldOneErrorThree) {
  PosixSerialPort missing;
  missing.setFileName(L"/dev/no-such-serial-device");
  EXPECT_EQ(openError(missing), kErrorPortNotAvailable);
  EXPECT_FALSE(missing.isOpened());

  Pty pty;
  ASSERT_TRUE(pty.ok());
  PosixSerialPort first;
  first.setFileName(pty.name());
  first.open();
  PosixSerialPort second;
  second.setFileName(pty.name());
  EXPECT_EQ(openError(second), kErrorPortBusy);
  first.close();
  EXPECT_EQ(openError(second), 0);  // released by the close
}

TEST(PosixSerialPort, OpenFailuresLogTheSystemErrorUnderCom) {
  Ports::Testing::LogCapture log;
  const struct {
    const wchar_t* file;
    int error;
    // A directory cannot be opened for writing, which makes "/" a dependable second error. Neither
    // error is EBUSY, so both end in the same code.
    int code;
  } cases[] = {{L"/dev/no-such-serial-device", ENOENT, kErrorPortNotAvailable}, {L"/", EISDIR, kErrorPortNotAvailable}};
  for (const auto& c : cases) {
    PosixSerialPort port;
    port.setFileName(c.file);
    EXPECT_EQ(openError(port), c.code) << c.file;
    EXPECT_TRUE(log.contains(L"Системная ошибка " + std::to_wstring(c.error), "COM")) << c.file;
    EXPECT_FALSE(port.isOpened());
  }
  EXPECT_TRUE(log.contains(L"Open [PosixSerialPort]", "COM"));

  PosixSerialPort port;
  port.checkErrno(0);  // no error: nothing happens
  try {
    port.checkErrno(EBUSY);
    FAIL();
  } catch (const Utils::Exception& error) {
    EXPECT_EQ(error.code(), kErrorPortBusy);
    EXPECT_TRUE(error.description().empty());
  }
  // 16 is the number of EBUSY on Linux.
  EXPECT_TRUE(log.contains(L"Системная ошибка 16", "COM"));
}

TEST_F(SerialOnPty, PurgeDropsBufferedBytes) {
  openWithWait(20000);
  pty.send("abcd");
  unsigned char buffer[4];
  // Waits until the bytes have begun to arrive, so that the purge has something to drop.
  ASSERT_EQ(port.read(buffer, 1), 1);
  port.purge(false);
  // Shortens the wait, since the read below is expected to run it out.
  port.setWaitTimeouts(100, 100, 0);
  EXPECT_EQ(port.read(buffer, 3), 0);
}

TEST_F(SerialOnPty, NoByteDumpWhileTheOwnerRunsASensitiveExchange) {
  openWithWait(20000);
  port.watchSensitiveExchanges(&sensitive);
  for (int depth : {1, 0}) {
    // A fresh capture for each depth keeps the lines of one pass out of the other's checks.
    Testing::LogCapture log;
    // The port was given the counter's address once, before the loop; the change of value alone
    // has to switch the dumps off and on.
    sensitive = depth;
    const unsigned char frame[] = {0x42, 0x31};
    EXPECT_EQ(port.write(frame, 2), 2);
    char echo[2] = {};
    ASSERT_EQ(::read(pty.master(), echo, 2), 2);
    pty.send("\x06");
    unsigned char answer[1];
    ASSERT_EQ(port.read(answer, 1), 1);
    EXPECT_EQ(answer[0], 0x06);  // the bytes themselves pass either way
    for (const wchar_t* title : {L"write:", L"add:", L"read:"}) {
      EXPECT_EQ(log.contains(title, "COM"), depth == 0) << title << " at depth " << depth;
    }
  }
}

}  // namespace
}  // namespace Plix10::Ports
