/*
 * Covers the packet layout byte by byte, then runs real exchanges against a local framed server
 * that answers, breaks off or stays silent. Each exchange test starts an updater, joins it and
 * checks the code, text or answer it leaves. Hooks in the timings replace the thread or wrap the
 * port where a test has to see what the server cannot show. The last test searches the captured
 * log for key bytes.
 */
#include "driver/protocol5/startup/fnm_keys_updater.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/logging/log_capture_test_util.h"
#include "driver/ports/forwarding_port.h"
#include "driver/ports/ports_test_support.h"
#include "driver/utils/cmd_buf_test_bytes.h"
#include "driver/utils/threading/refusing_thread_test_util.h"
#include "tools/p5sim/framed_server.h"

namespace Plix10::FiscalPrinter::Ofd {
namespace {

using Utils::TestBytes::hex;

// Takes the length from the string, so zero bytes inside it are kept.
Utils::CmdBuf bytesOf(const std::string& text) {
  return Utils::CmdBuf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
Utils::CmdBuf bytesOf(const P5Sim::Bytes& bytes) { return Utils::CmdBuf(bytes.data(), bytes.size()); }

// Bounds the cases where the server withholds its header or answer: they end after about 300 ms
// instead of 15 or 30 seconds.
FnmKeysTimings quick() {
  FnmKeysTimings timings;
  timings.connectMs = 2000;
  timings.headerWaitMs = 300;
  timings.answerWaitMs = 300;
  return timings;
}

TEST(FnmKeysUpdaterPacket, HeaderCarriesTheSerialRightAlignedAndTheRequestLength) {
  const Utils::CmdBuf request(100);
  const Utils::CmdBuf packet = FnmKeysUpdater::formPacket(L"9999078900012345", request);
  // 30 bytes of header and 100 of request. In the header below, 64 00 is that 100 with the low
  // byte first, and 14 00 is the 20.
  ASSERT_EQ(packet.size(), 130u);
  EXPECT_EQ(hex(packet.left(30)),
            "DD 80 CA A1 82 A1 00 01 39 39 39 39 30 37 38 39 30 30 30 31 32 33 34 35 64 00 14 00 00 00");
  EXPECT_EQ(packet.mid(30, 100), request);

  struct Case {
    const wchar_t* serial;
    std::string field;
  };
  const Case cases[] = {
      {L"123", "0000000000000123"},
      {L"", "0000000000000000"},
      // Longer than the field: its last sixteen characters, so the header never moves.
      {L"AB9999078900012345", "9999078900012345"},
  };
  for (const Case& c : cases) {
    const Utils::CmdBuf bytes = FnmKeysUpdater::formPacket(c.serial, bytesOf("xy"));
    ASSERT_EQ(bytes.size(), 32u);
    // The serial's field lies between the 8 fixed bytes and the length at offset 24.
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 24), c.field);
    EXPECT_EQ(hex(bytes.mid(24, 6)), "02 00 14 00 00 00");
  }
}

// Runs one exchange per row. The failing rows share one code, so the text tells whether the header
// or the answer was missing.
TEST(FnmKeysUpdaterExchange, AnswersAndEveryWayTheServerCanFail) {
  struct Case {
    const char* name;
    P5Sim::FramedServer::Mode mode;
    P5Sim::Bytes body;
    int code;
    std::wstring text;
  };
  using Mode = P5Sim::FramedServer::Mode;
  const Case cases[] = {
      {"answer", Mode::kAnswer, {0x10, 0x20, 0x30}, 0, L""},
      {"empty answer", Mode::kAnswer, {}, 0, L""},
      {"header only",
       Mode::kHeaderOnly,
       {0x01},
       LIBPLIX_ERROR_OFD_EXCHANGE,
       L"Ошибка обновления ключей проверки - ответ не был получен"},
      {"half the body",
       Mode::kHalfBody,
       {0x01, 0x02, 0x03, 0x04},
       LIBPLIX_ERROR_OFD_EXCHANGE,
       L"Ошибка обновления ключей проверки - ответ не был получен"},
      {"closed at once",
       Mode::kClose,
       {},
       LIBPLIX_ERROR_OFD_EXCHANGE,
       L"Ошибка обновления ключей проверки - заголовок не был получен"},
      {"never answers",
       Mode::kSilent,
       {},
       LIBPLIX_ERROR_OFD_EXCHANGE,
       L"Ошибка обновления ключей проверки - заголовок не был получен"},
  };
  const Utils::CmdBuf request = bytesOf("storage key request");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each row, so that requests()[0] below is this row's request.
    P5Sim::FramedServer server;
    const int port = server.start();
    ASSERT_GT(port, 0);
    // Mode and body are set before the updater starts, because its run may connect at once.
    server.setMode(c.mode);
    server.setAnswerBody(c.body);
    auto updater = FnmKeysUpdater::start(L"127.0.0.1", static_cast<uint16_t>(port), L"123", request, quick());
    const FnmKeysUpdateResult result = updater->join();
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.text, c.text);
    // A failure leaves no half answer behind.
    EXPECT_EQ(result.answer, c.code == 0 ? bytesOf(c.body) : Utils::CmdBuf());
    // The request must arrive whole in the failing rows as well: those failures come after
    // sending.
    ASSERT_TRUE(server.waitForRequests(1, 20000));
    EXPECT_EQ(bytesOf(server.requests()[0]), FnmKeysUpdater::formPacket(L"123", request));
  }
}

// Without its thread nothing reaches the server, and the result says so:
// an empty answer with code 0 would read as the server's.
TEST(FnmKeysUpdaterExchange, ARefusedThreadIsAFailure) {
  P5Sim::FramedServer server;
  const int port = server.start();
  ASSERT_GT(port, 0);
  FnmKeysTimings timings = quick();
  timings.makeThread = [](Utils::Threading::Routine* routine, const std::string& name) -> Utils::Threading::Thread* {
    // The updater takes ownership of this thread, as it would of a real one. Its refusal to start
    // leads the constructor to store the error.
    return new Utils::Threading::Testing::RefusingThread(routine, name, 1);
  };
  auto updater = FnmKeysUpdater::start(L"127.0.0.1", static_cast<uint16_t>(port), L"1", bytesOf("r"), timings);
  const FnmKeysUpdateResult result = updater->join();
  EXPECT_EQ(result.code, LIBPLIX_ERROR_INTERNAL);
  EXPECT_EQ(result.text, L"Ошибка обновления ключей проверки - не удалось запустить поток");
  EXPECT_TRUE(result.answer.empty());
  // The port is opened by the run alone, so without a run there is no connection.
  EXPECT_EQ(server.connectionCount(), 0u);
}

// The waits a caller gets without choosing: 15 s to connect and for the
// header, then 30 s for the answer, each in 100 ms steps.
TEST(FnmKeysUpdaterExchange, TheDefaultWaits) {
  struct Wait {
    int timeout;
    int interval;
    bool operator==(const Wait&) const = default;
  };
  // Notes the waits set on the port after it was wrapped, and forwards them so that they still
  // take effect.
  class WatchedPort : public Ports::ForwardingPort {
   public:
    WatchedPort(Ports::AbstractPort* inner, std::vector<Wait>& waits) : ForwardingPort(inner), waits_(waits) {}
    void setWaitTimeouts(int timeout, int interval, int multiplier) override {
      waits_.push_back({timeout, interval});
      ForwardingPort::setWaitTimeouts(timeout, interval, multiplier);
    }

   private:
    // Refers to the test's own list, because the port belongs to the updater while the test reads
    // the list at the end.
    std::vector<Wait>& waits_;
  };
  P5Sim::FramedServer server;
  const int port = server.start();
  ASSERT_GT(port, 0);
  std::vector<Wait> waits;
  int connectMs = 0;
  // Left at the defaults, unlike quick(), since the defaults are what is being checked.
  FnmKeysTimings timings;
  // Called inside the constructor before the thread starts, so this code and the run do not write
  // to the list at the same time.
  timings.wrapPort = [&](Ports::AbstractPort* tcp) -> Ports::AbstractPort* {
    connectMs = dynamic_cast<Ports::TcpPort&>(*tcp).connectionTimeout();
    // The header's wait was set before wrapping, so WatchedPort never sees that call; it is read
    // from the port instead.
    waits.push_back({tcp->timeout(), tcp->interval()});
    return new WatchedPort(tcp, waits);
  };
  auto updater = FnmKeysUpdater::start(L"127.0.0.1", static_cast<uint16_t>(port), L"1", bytesOf("r"), timings);
  // Joining comes before the checks, as the run adds the second wait from its own thread.
  ASSERT_EQ(updater->join().code, 0);
  EXPECT_EQ(connectMs, 15000);
  // The first pair was read while wrapping; the second was set once the header had arrived.
  EXPECT_EQ(waits, (std::vector<Wait>{{15000, 100}, {30000, 100}}));
}

TEST(FnmKeysUpdaterExchange, AServerNobodyRunsIsNoConnection) {
  const int deadPort = Ports::Testing::refusedPort();
  ASSERT_NE(deadPort, 0);
  auto updater = FnmKeysUpdater::start(L"127.0.0.1", static_cast<uint16_t>(deadPort), L"1", bytesOf("r"), quick());
  const FnmKeysUpdateResult result = updater->join();
  // A failed connection has the same code as a server that breaks off, so the text alone separates
  // the two.
  EXPECT_EQ(result.code, LIBPLIX_ERROR_OFD_EXCHANGE);
  EXPECT_EQ(result.text, L"Ошибка обновления ключей проверки - нет связи");
  EXPECT_TRUE(result.answer.empty());
}

// The storage's key request and the server's answer are the storage's
// keys: no log line at any level shows them.
TEST(FnmKeysUpdaterExchange, NeitherTheRequestNorTheAnswerReachesTheLog) {
  // Capturing starts before the updater is made, so lines from its constructor are searched too.
  LogTest::LogCapture log;
  P5Sim::FramedServer server;
  const int port = server.start();
  server.setAnswerBody({0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6});
  const Utils::CmdBuf request = bytesOf(std::string("\xA7\xA8\xA9\xAA\xAB\xAC"));
  auto updater = FnmKeysUpdater::start(L"127.0.0.1", static_cast<uint16_t>(port), L"1", request, quick());
  // Success proves that both key buffers really passed through the port; otherwise the search
  // below would prove nothing.
  ASSERT_EQ(updater->join().code, 0);
  for (const auto& line : log.lines()) {
    // The first two bytes of each buffer, spaced or joined, are enough to reveal a hex dump.
    for (const wchar_t* value : {L"A7 A8", L"A7A8", L"C1 C2", L"C1C2", L"a7 a8", L"c1 c2"})
      EXPECT_EQ(line.message.find(value), std::wstring::npos) << line.category;
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Ofd
