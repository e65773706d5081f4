/*
 * Drives the fiscal storage model through the register's pass-through command and compares the
 * answers byte by byte. Each test sets model state under RegisterModel::with, sends a command
 * through fn or block, and checks the result code, the hex of the single data field, or both. Most
 * exchanges go straight to the Register in memory. The last test sends the same kind of command
 * over a loopback TCP connection, with Socket collecting the answer frame.
 */
#include "tools/p5sim/fiscal_storage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "driver/utils/cmd_buf_test_bytes.h"
#include "tools/p5sim/register_model.h"
#include "tools/p5sim/tcp_server.h"
#include "tools/p5sim/test_client.h"

namespace P5Sim {
namespace {

using Plix10::Utils::TestBytes::hex;
using Testing::exchange;

class FiscalStorageTest : public ::testing::Test {
 protected:
  // The attach has to come before the first exchange, since the tests expect the model's answers
  // from the command layer.
  void SetUp() override { model.attach(layer); }

  // The storage's block, or the refusal's code in the result.
  Testing::Exchanged fn(uint8_t command, std::optional<Bytes> data = std::nullopt) {
    // An absent value sends no data field at all, which differs from sending one empty field.
    std::vector<Bytes> fields;
    if (data) fields.push_back(*data);
    return exchange(reg, kFiscalChannel, fnCode(command), fields);
  }
  std::string block(uint8_t command, std::optional<Bytes> data = std::nullopt) {
    // The checks here do not stop the test, so an answer without fields yields an empty string
    // instead of indexing an empty vector. A refusal then shows up as a wrong code and as a text
    // mismatch in the caller.
    const Testing::Exchanged got = fn(command, data);
    EXPECT_EQ(got.code, ResultCode::kSuccess) << static_cast<int>(command);
    EXPECT_EQ(got.fields.size(), 1u);
    return got.fields.empty() ? "" : hex(got.fields[0]);
  }

  // Declaration order matters: layer is built from reg, so reg must be constructed first and
  // destroyed last.
  Register reg;
  RegisterModel model;
  CommandLayer layer{reg};
};

TEST_F(FiscalStorageTest, StatusBlockIsThirtyBytesOfNamedFields) {
  model.with([](RegisterState& state) {
    FnStatus& status = state.fiscalStorage.status;
    status.phase = 0x07;
    status.warnings = 0x81;
    status.lastDocumentDateTime = {26, 12, 17, 13, 45};
    status.serial = "9287440300077777";
    // Numbers go out least significant byte first, so 0x0102037E ends the block as 7E 03 02 01.
    status.lastDocumentNumber = 0x0102037E;  // a '~' byte inside, escaped on the wire
    state.fiscalStorage.shift.open = true;
  });
  const std::string got = block(FnCommand::kStatus);
  EXPECT_EQ(got,
            "07 00 00 01 81 1A 0C 11 0D 2D "
            "39 32 38 37 34 34 30 33 30 30 30 37 37 37 37 37 "
            "7E 03 02 01");
  // The hex text has two digits per byte and a space between bytes, so 30 bytes give 30 * 3 - 1 =
  // 89 characters.
  EXPECT_EQ(got.size(), 30u * 3 - 1);
}

TEST_F(FiscalStorageTest, ShiftSerialAndRegistrationResultBlocks) {
  model.with([](RegisterState& state) {
    // Expected as one byte for the open flag, then two little-endian 16-bit values: 01, 3B 01, 05
    // 00.
    state.fiscalStorage.shift = {true, 0x013B, 5};
    state.fiscalStorage.status.serial = "12345";
    // Indexing creates entry 1 if it is absent. Entry 2 is left uncreated, which the refusal at
    // the end of this test depends on.
    FnRegistrationResult& result = state.fiscalStorage.registrations[1];
    result.taxSystems = 0x21;
    result.workMode = 0x05;
    result.extendedWorkMode = 0x40;
  });
  EXPECT_EQ(block(FnCommand::kShiftStatus), "01 3B 01 05 00");
  // The serial is a fixed 16-character field, so the five digits are followed by eleven spaces
  // (0x20).
  EXPECT_EQ(block(FnCommand::kSerial), "31 32 33 34 35 20 20 20 20 20 20 20 20 20 20 20");
  const Testing::Exchanged result = fn(FnCommand::kRegistrationResult, Bytes{0x01});
  ASSERT_EQ(result.fields.size(), 1u);
  const Bytes& bytes = result.fields[0];
  // This has to be a fatal check, because the lines below build iterators up to offset 40.
  ASSERT_EQ(bytes.size(), 48u);
  EXPECT_EQ(hex(Bytes(bytes.begin() + 37, bytes.begin() + 40)), "21 05 40");
  EXPECT_EQ(std::string(bytes.begin() + 17, bytes.begin() + 37), "0000000001012345    ");
  // A registration the storage never made has no result.
  EXPECT_EQ(fn(FnCommand::kRegistrationResult, Bytes{0x02}).code, ResultCode::kFnNoMoreData);
}

TEST_F(FiscalStorageTest, RegistrationParametersPerNumberAndTag) {
  model.with([](RegisterState& state) { state.fiscalStorage.setParameter(2, 1002, {0x01}); });
  struct Case {
    Bytes data;
    uint16_t code;
    const char* want;
  };
  // A request is the registration number and a little-endian tag, so B9 04 is 0x04B9 = 1209. An
  // answer is tag, two-byte length and value: EA 03 01 00 01 is tag 1002, length 1, value 1. Tag
  // FF FF asks for all parameters, and a request cut to two bytes is a format error.
  const Case kCases[] = {
      {{0x01, 0xB9, 0x04}, ResultCode::kSuccess, "B9 04 01 00 04"},  // 1209: code 4
      {{0x02, 0xEA, 0x03}, ResultCode::kSuccess, "EA 03 01 00 01"},  // 1002 of registration 2
      {{0x01, 0xEA, 0x03}, ResultCode::kFnNoMoreData, ""},           // not in registration 1
      {{0x02, 0xFF, 0xFF}, ResultCode::kSuccess, "EA 03 01 00 01"},  // all of registration 2
      {{0x03, 0xFF, 0xFF}, ResultCode::kFnNoMoreData, ""},          {{0x01, 0xB9}, ResultCode::kFnInvalidFormat, ""},
  };
  for (const auto& c : kCases) {
    const Testing::Exchanged got = fn(FnCommand::kRegistrationParameter, c.data);
    EXPECT_EQ(got.code, c.code) << hex(c.data);
    EXPECT_EQ(got.fields.empty() ? "" : hex(got.fields[0]), c.want) << hex(c.data);
  }
  // The escaped data field arrives whole: 0x3B is the low byte of tag 1083.
  model.with([](RegisterState& state) { state.fiscalStorage.setParameter(1, 0x043B, {0x7E}); });
  EXPECT_EQ(block(FnCommand::kRegistrationParameter, Bytes{0x01, 0x3B, 0x04}), "3B 04 01 00 7E");
  const RegisterState state = model.state();
  ASSERT_FALSE(state.fiscalStorage.calls.empty());
  // The call log must hold the data as the storage received it, with the wire escaping already
  // removed.
  EXPECT_EQ(hex(state.fiscalStorage.calls.back().data), "01 3B 04");
}

TEST_F(FiscalStorageTest, StorageRefusalsArriveAsResultCodes) {
  // A code set for a command replaces its normal answer and must reach the caller unchanged.
  model.with([](RegisterState& state) { state.fiscalStorage.errors[FnCommand::kStatus] = 0x3432; });
  EXPECT_EQ(fn(FnCommand::kStatus).code, 0x3432);
  EXPECT_EQ(fn(0x99).code, ResultCode::kFnInvalidCommand);
  // More than one data field is not a pass-through command.
  EXPECT_EQ(exchange(reg, kFiscalChannel, fnCode(FnCommand::kSerial), {{0x01}, {0x02}}).code,
            ResultCode::kInvalidFormat);
  // The table may refuse a storage command too, once.
  layer.refuse(kFiscalChannel, fnCode(FnCommand::kSerial), WireCode::of(ResultCode::kFnNoMoreData), Times::once());
  EXPECT_EQ(fn(FnCommand::kSerial).code, ResultCode::kFnNoMoreData);
  // The second call succeeds because the refusal above was registered for a single use.
  EXPECT_EQ(fn(FnCommand::kSerial).code, ResultCode::kSuccess);
}

// A socket to the served register that reads until an answer frame is
// whole or a generous deadline passes.
class Socket {
 public:
  explicit Socket(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    // A receive wakes up after 200 ms without data, so readFrame can look at its deadline again
    // instead of blocking forever.
    timeval wait{0, 200 * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  }
  ~Socket() { ::close(fd_); }
  bool connected() const { return connected_; }
  // The fatal assertion needs a void function and leaves only this function, so the test goes on
  // to read after a failed send.
  void write(const Bytes& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
  Bytes readFrame() {
    Bytes got;
    Bytes data;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The bytes so far are parsed again on each pass, since one answer may arrive in several
    // chunks. A timed-out receive returns a negative count and simply loops; zero means the peer
    // closed. In that case, or at the deadline, the caller gets whatever arrived, perhaps an
    // incomplete frame.
    while (!Testing::frameData(got, data) && std::chrono::steady_clock::now() < deadline) {
      uint8_t chunk[512];
      const ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
      if (n > 0) got.insert(got.end(), chunk, chunk + n);
      if (n == 0) break;
    }
    return got;
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST_F(FiscalStorageTest, ServedOverTcpTheModelAnswersThePassThrough) {
  TcpServer server(reg);
  // The port to connect to is the one start returns, not the 0 passed in.
  const int port = server.start(0);
  ASSERT_GT(port, 0);
  Socket socket(port);
  ASSERT_TRUE(socket.connected());
  const Testing::Exchanged got =
      Testing::exchangeWith([&](const Bytes& frame) { socket.write(frame); }, [&] { return socket.readFrame(); },
                            kFiscalChannel, encodeCommand(fnCode(FnCommand::kShiftStatus), {{}}));
  ASSERT_TRUE(got.answered);
  EXPECT_EQ(got.code, ResultCode::kSuccess);
  ASSERT_EQ(got.fields.size(), 1u);
  // An untouched model has a closed shift with both numbers at zero, hence five zero bytes.
  EXPECT_EQ(hex(got.fields[0]), "00 00 00 00 00");
  server.stop();
}

}  // namespace
}  // namespace P5Sim
