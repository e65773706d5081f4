/*
 * Drives the relay, its slots and their TCP worker over loopback sockets, and checks what reaches
 * the register's side and the server's side. The relay tests push encoded records into
 * onDataReceived; their effects show up later, so a test waits on the link's records or the
 * captured log before it checks anything. Tests of slot traffic through the relay run on a fixture
 * that has confirmed the protocol version first. The last tests skip the relay and drive one slot
 * or one worker directly, to pin down timing that the records alone do not show. Their polling
 * loops end at a deadline, so a missing event fails a check.
 */
#include "driver/protocol5/startup/ethernet_over_driver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/logging/log_capture_test_util.h"
#include "driver/ports/ports_test_support.h"
#include "driver/protocol5/startup/relay_test_support.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using namespace RelayTest;

// Gives each test a started relay with a confirmed version, so the records a test waits for are
// not held up by the version exchange.
struct RelayFixture : ::testing::Test {
  void SetUp() override {
    relay = std::make_unique<EthernetOverDriver>(&link, 61, quick());
    relay->start();
    confirm();
  }
  void TearDown() override { relay->stop(); }
  void confirm() {
    relay->onDataReceived(record(0x40, "\x03"));
    // A fatal failure here returns from confirm() only, but gtest then skips the test body because
    // it happened during SetUp. The predicate ignores the records and asks the relay itself.
    ASSERT_TRUE(link.waitUntil([&](const auto&) { return !relay->needCheckVersion(); }));
  }
  // The data records of one slot, joined, until `size` bytes came.
  std::string collect(uint8_t slot, size_t size, uint8_t packet = 255) {
    std::string joined;
    // Counts the packet requests made. One request yields one data record, so after request n the
    // slot must have n records in the link's history. The link must not hold earlier data records
    // of this slot, or the wait would end too soon.
    size_t taken = 0;
    while (joined.size() < size) {
      relay->onDataReceived(record(static_cast<uint8_t>(0x50 + slot), std::string(1, static_cast<char>(packet))));
      const size_t wanted = ++taken;
      if (!link.waitUntil([&](const auto& all) {
            size_t n = 0;
            for (const auto& r : all) n += r.command == 0x20 + slot;
            return n >= wanted;
          }))
        break;
      // records() is the whole history, so the text is rebuilt from its start each round. On a
      // timeout the loop breaks before this line, and the caller gets what the previous round
      // joined.
      joined.clear();
      for (const auto& r : link.records())
        if (r.command == 0x20 + slot) joined += text(r.value);
    }
    return joined;
  }
  void connect(uint8_t slot, int port) {
    // The port goes low byte first: 443 is 0x01BB and travels as BB 01. The braces build a string
    // of exactly two characters, so a zero byte survives. The port must precede the host, since
    // the host record sets off the connection attempt.
    relay->onDataReceived(record(static_cast<uint8_t>(0x60 + slot),
                                 std::string{static_cast<char>(port & 0xFF), static_cast<char>(port >> 8)}));
    relay->onDataReceived(record(static_cast<uint8_t>(0x70 + slot), "127.0.0.1"));
  }
  // Searches the whole history, so an older record with the same state satisfies it too. A test
  // that needs a second report has to count, as the dead port test does.
  bool stateSeen(uint8_t slot, uint8_t state) {
    return link.waitUntil([&](const auto& all) {
      for (const auto& r : all)
        if (r.command == 0x10 + slot && !r.value.empty() && r.value[0] == state) return true;
      return false;
    });
  }

  // Declared before the relay, which keeps a pointer to it: members are destroyed in reverse
  // order, so the link outlives the relay.
  FakeLink link;
  std::unique_ptr<EthernetOverDriver> relay;
};

TEST(E2uRecord, EncodesAndCutsRecordsHoweverTheStreamIsSplit) {
  EXPECT_EQ(E2U_TLV(0x61, buf("\xBB\x01")).encode(), (Bytes{0x61, 0x02, 0xBB, 0x01}));
  EXPECT_EQ(E2U_TLV(0x03, {}).encode(), (Bytes{0x03, 0x00}));
  EXPECT_TRUE(E2U_TLV().isEmpty());

  // Three records of 4, 5 and 2 bytes. The loop tries all 12 cuts of these 11 bytes. With a cut at
  // 6, the first pass takes the 0x60 record and must leave 70 03 in the stream; the second pass
  // completes it with "abc".
  const Bytes whole = {0x60, 0x02, 0xBB, 0x01, 0x70, 0x03, 'a', 'b', 'c', 0x41, 0x00};
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    Bytes stream(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    std::vector<E2U_TLV> taken;
    E2U_TLV one;
    while (takeE2uRecord(stream, one)) taken.push_back(one);
    stream.insert(stream.end(), whole.begin() + static_cast<std::ptrdiff_t>(cut), whole.end());
    while (takeE2uRecord(stream, one)) taken.push_back(one);
    ASSERT_EQ(taken.size(), 3u) << "cut at " << cut;
    EXPECT_EQ(taken[0].command, 0x60);
    EXPECT_EQ(text(taken[1].value), "abc");
    // Emptiness is about the value: this record has command 0x41 and length 0.
    EXPECT_TRUE(taken[2].isEmpty());
    EXPECT_TRUE(stream.empty());
  }
}

TEST(E2uRecord, NamesEveryCommandForTheLog) {
  // In the numbered families the low digit of the code is the slot number, so 0x13 ends in STATE3.
  // 0xA0 has no such family, which is why 0xA1 must come out as unknown, with its code in the
  // text.
  const std::pair<uint8_t, const wchar_t*> cases[] = {
      {0x01, L"U2E_TLV_RX_REQUEST_VERSION"},
      {0x13, L"U2E_TLV_RX_CONNECT_STATE3"},
      {0x22, L"U2E_TLV_RX_DATA2"},
      {0x42, L"U2E_TLV_TX_REQUEST_VERSION"},
      {0x51, L"U2E_TLV_TX_PACKET_SIZE1"},
      {0x95, L"U2E_TLV_TX_DATA5"},
      {0xA0, L"U2E_TLV_TX_LOG"},
      {0xB3, L"U2E_TLV_TX_BUF3"},
      {0xC7, L"UNKNOWN 0xC7"},
      {0xA1, L"UNKNOWN 0xA1"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(e2uCommandName(code), name);
}

TEST(EthernetOverDriverStart, SendsResetThenVersionRequestsUntilConfirmed) {
  FakeLink link;
  EthernetOverDriver relay(&link, 61, quick());
  relay.start();
  ASSERT_TRUE(link.waitCount(0x01, 3));
  EXPECT_EQ(link.records().front().command, 0x03);
  for (int channel : link.channels()) EXPECT_EQ(channel, 0xC4);

  LogTest::LogCapture log;
  relay.onDataReceived(record(0x40, "\x04"));  // newer than ours: stays unconfirmed
  ASSERT_TRUE(log.waitFor(L"Несовпадение версии протокола [4 > 3]"));
  // Counted after the mismatch was logged, so two more requests prove that the relay goes on
  // asking after it refused the version.
  const int before = link.count(0x01);
  EXPECT_TRUE(link.waitCount(0x01, before + 2));
  EXPECT_TRUE(relay.needCheckVersion());

  relay.onDataReceived(record(0x42));  // the register asks: answered, and confirmed
  ASSERT_TRUE(link.waitCount(0x02, 1));
  for (const auto& r : link.records()) {
    if (r.command == 0x02) {
      EXPECT_EQ(text(r.value), "\x03");
    }
  }
  // The register's own version request counts as a confirmation, although the version it reported
  // before was refused.
  EXPECT_TRUE(link.waitUntil([&](const auto&) { return !relay.needCheckVersion(); }));
  relay.stop();
  EXPECT_FALSE(relay.isStarted());
}

TEST(EthernetOverDriverStart, SilentRegisterGetsAVersionRequestEachSilencePeriod) {
  FakeLink link;
  RelayTimings timings = quick();
  // Short enough for two silence periods to pass within the test's wait.
  timings.silenceMs = 60;
  EthernetOverDriver relay(&link, 61, timings);
  relay.start();
  // An older version than the relay's 3 is accepted; only the newer 4 was refused in the test
  // above.
  relay.onDataReceived(record(0x40, "\x02"));
  ASSERT_TRUE(link.waitUntil([&](const auto&) { return !relay.needCheckVersion(); }));
  // Drops the requests sent before the confirmation, so those counted next come from the silence
  // alone.
  link.clear();
  EXPECT_TRUE(link.waitCount(0x01, 2));
  EXPECT_FALSE(relay.needCheckVersion());
  relay.stop();
}

TEST(EthernetOverDriverStart, AnErrorInAPassStopsTheRelayUntilReinit) {
  FakeLink link;
  LogTest::LogCapture log;
  EthernetOverDriver relay(&link, 61, quick());
  relay.start();
  relay.onDataReceived(record(0x95, "x"));  // slot 5 does not exist
  ASSERT_TRUE(log.waitFor(L"Ошибка в потоке EthernetOverTransport ("));
  ASSERT_TRUE(link.waitUntil([&](const auto&) { return !relay.isStarted(); }));

  // Cleared while the relay is stopped, so the first record seen afterwards belongs to the new
  // start. It must be the reset again, as on the first start.
  link.clear();
  relay.onTransportReinit();
  EXPECT_TRUE(relay.isStarted());
  ASSERT_TRUE(link.waitCount(0x01, 1));
  EXPECT_EQ(link.records().front().command, 0x03);
  relay.stop();
}

// A record too short for its logged detail gets a line naming the command
// before its handling, which then fails on the same shortness.
TEST(EthernetOverDriverStart, ARecordTooShortForItsLogLineIsNamedByItsCommand) {
  // The explicit lengths keep the zero byte of the second case, which a plain literal would lose.
  // The first record announces one byte where a port takes two; the second has no packet size at
  // all.
  const std::pair<std::string, const wchar_t*> cases[] = {
      {std::string("\x61\x01\x05", 3), L"Ошибка логирования команды 61 - U2E_TLV_TX_PORT1"},
      {std::string("\x52\x00", 2), L"Ошибка логирования команды 52 - U2E_TLV_TX_PACKET_SIZE2"},
  };
  for (const auto& [bytes, line] : cases) {
    FakeLink link;
    LogTest::LogCapture log;
    EthernetOverDriver relay(&link, 61, quick());
    relay.start();
    relay.onDataReceived(Bytes(bytes.begin(), bytes.end()));
    // Waiting for the later of the two log lines makes the counts below final: the line naming the
    // command is written before the handling fails.
    EXPECT_TRUE(log.waitFor(L"Ошибка в потоке EthernetOverTransport ("));
    // Both counts are needed: this one shows that a single such line was written, the next that it
    // names the right command.
    EXPECT_EQ(log.count(L"Ошибка логирования команды"), 1);
    EXPECT_EQ(log.count(line), 1);
    relay.stop();
  }
}

TEST(EthernetOverDriverStart, StoppedRelayKeepsABoundedBacklog) {
  FakeLink link;
  LogTest::LogCapture log;
  // Not started on purpose, so nothing takes the bytes out and the backlog can only grow.
  EthernetOverDriver relay(&link, 61, quick());
  const Bytes chunk(4096, 0x41);
  // Offers four times the bound in chunks of 4096 bytes. Many chunks are dropped, yet the log must
  // hold one line for all of them.
  for (size_t sent = 0; sent < 4 * EthernetOverDriver::kStoppedBacklogBound; sent += chunk.size())
    relay.onDataReceived(chunk);
  EXPECT_EQ(log.count(L"лишние данные канала отброшены"), 1);
}

TEST_F(RelayFixture, EmptyHostIsSkippedAndADeadPortAnswersNotConnected) {
  LogTest::LogCapture log;
  relay->onDataReceived(record(0x70));
  ASSERT_TRUE(log.waitFor(L"Пустой адрес. Пропускаем..."));

  const int deadPort = Ports::Testing::refusedPort();
  ASSERT_NE(deadPort, 0);
  connect(1, deadPort);
  ASSERT_TRUE(stateSeen(1, 0));
  EXPECT_TRUE(log.contains(L"[Сокет 1] Подключение к 127.0.0.1:" + std::to_wstring(deadPort) + L"..."));
  EXPECT_TRUE(log.contains(L"[Сокет 1] Ошибка подключения к 127.0.0.1:" + std::to_wstring(deadPort)));

  relay->onDataReceived(record(0x91, "lost"));  // not connected: state 0 again, nothing sent
  // The failed connection gave the first state 0 and the write to the unconnected slot gives the
  // second. A search for one such record would pass on the first alone, hence the count.
  EXPECT_TRUE(link.waitUntil([&](const auto& all) {
    int zeros = 0;
    for (const auto& r : all) zeros += r.command == 0x11 && !r.value.empty() && r.value[0] == 0;
    return zeros >= 2;
  }));
}

TEST_F(RelayFixture, SlotCarriesBytesBothWaysAndReportsTheCloseAfterTheData) {
  LogTest::LogCapture log;
  Listener server;
  connect(0, server.port());
  const int peer = acceptBounded(server);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(stateSeen(0, 1));
  EXPECT_TRUE(log.contains(L"[Сокет 0] Успешно подключено к 127.0.0.1:" + std::to_wstring(server.port())));

  // Buffering holds three records back and writes them in order.
  relay->onDataReceived(record(0xB0, "\x01"));
  // Joined into one buffer, so the three records arrive in a single call and the relay has to cut
  // them apart itself. Their values take 11, 11 and 12 bytes, the 34 expected at the peer.
  Bytes three = record(0x90, "secret-one;");
  for (const char* part : {"secret-two;", "secret-three"}) {
    const Bytes more = record(0x90, part);
    three.insert(three.end(), more.begin(), more.end());
  }
  relay->onDataReceived(three);
  // Built by count because a literal holding only a zero byte would convert to an empty string,
  // and the record would carry no value.
  relay->onDataReceived(record(0xB0, std::string(1, '\0')));
  EXPECT_EQ(receiveExactly(peer, 34), "secret-one;secret-two;secret-three");

  // 600 bytes from the server, taken in packets of at most 100; then the close.
  std::string payload;
  // The repeating alphabet makes lost or swapped packets visible in the comparison.
  for (int i = 0; i < 600; ++i) payload += static_cast<char>('a' + i % 26);
  sendAll(peer, payload);
  ::close(peer);
  const std::string got = collect(0, payload.size(), 100);
  EXPECT_EQ(got, payload);
  ASSERT_TRUE(stateSeen(0, 0));
  const auto all = link.records();
  size_t lastData = 0, closed = 0;
  // Keeps the last index of each kind. If no closed state is found, closed stays 0 and the
  // comparison after the loop fails.
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].command == 0x20) {
      lastData = i;
      EXPECT_LE(all[i].value.size(), 100u);
      EXPECT_FALSE(all[i].value.empty());
    }
    if (all[i].command == 0x10 && all[i].value[0] == 0) closed = i;
  }
  EXPECT_GT(closed, lastData);

  // The register's traffic shows in the log by length only.
  for (const auto& line : log.lines()) {
    // Both directions carried recognisable text: "secret" went to the server and the alphabet came
    // from it. Either one in a log line would mean that content was logged.
    EXPECT_EQ(line.message.find(L"secret"), std::wstring::npos) << std::string(line.category);
    EXPECT_EQ(line.message.find(L"abcdef"), std::wstring::npos);
  }
}

TEST_F(RelayFixture, StoppingClosesConnectedSlotsWithoutAStateRecord) {
  Listener server;
  connect(2, server.port());
  const int peer = acceptBounded(server);
  ASSERT_TRUE(stateSeen(2, 1));
  relay->stop();
  EXPECT_EQ(receiveExactly(peer, 1), "");  // the connection is gone
  ::close(peer);
  // The single state record is the one from the connection, so stopping must not have added a
  // state 0.
  int states = 0;
  for (const auto& r : link.records()) states += r.command == 0x12;
  EXPECT_EQ(states, 1);
}

// A slot whose steps are counted, so that a test knows when the slot's
// thread has looked at a loss its worker reported.
class CountedSlot : public EthernetOverDriverSocket {
 public:
  using EthernetOverDriverSocket::EthernetOverDriverSocket;
  ~CountedSlot() override { stop(); }  // no step runs on a half-destroyed slot
  void thread_routine() override {
    EthernetOverDriverSocket::thread_routine();
    // Counted after the base step returns, so a higher count means a whole step has ended.
    ++steps;
  }
  void onConnectionLost(int slot) override {
    // Taken before the loss is passed on. If 7 steps were done by then, the 8th may already be
    // running, but once the count reaches 9 a whole step has begun after this point.
    stepsAtLoss = steps.load();
    EthernetOverDriverSocket::onConnectionLost(slot);
  }
  std::atomic<int> steps{0};
  // -1 means no loss reported yet; 0 is a valid count when the loss comes before the first step
  // ends.
  std::atomic<int> stepsAtLoss{-1};
};

struct SlotRecords : RelaySender {
  void send(const E2U_TLV& record) override {
    std::lock_guard<std::mutex> guard(mutex);
    records.push_back(record);
  }
  // Returns a copy made under the lock, so the caller can index it while the slot's thread goes on
  // adding records.
  std::vector<E2U_TLV> all() {
    std::lock_guard<std::mutex> guard(mutex);
    return records;
  }
  std::mutex mutex;
  std::vector<E2U_TLV> records;
};

// The server sends and closes while the register has not asked for the
// data yet: the closed state waits until the data went, however long the
// slot has known of the close.
TEST(EthernetOverDriverSlots, TheClosedStateWaitsForTheDataTheServerSentBeforeItsClose) {
  // Declared before the slot, which reports through it until its destructor has stopped the
  // thread.
  SlotRecords sent;
  CountedSlot slot(1, &sent);
  Listener server;
  slot.setWorkerPort(server.port());
  slot.start();
  slot.connect(L"127.0.0.1");
  const int peer = acceptBounded(server);
  ASSERT_GE(peer, 0);
  sendAll(peer, "before the close");
  ::close(peer);

  const auto until = [](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // Asks once more after the deadline, so a condition met at the last moment still counts.
    return done();
  };
  // Two whole steps after the loss: the second began after the slot knew.
  ASSERT_TRUE(until([&] { return slot.stepsAtLoss >= 0 && slot.steps >= slot.stepsAtLoss + 2; }));
  std::vector<E2U_TLV> records = sent.all();
  // Only the connected state may be there: the loss is known, but no packet request is open, so
  // the data and the closed state both wait.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].command, 0x11);
  EXPECT_EQ(text(records[0].value), "\x01");

  // The 16 waiting bytes fit into one packet of 100, so this single request must bring the data
  // record and then the closed state.
  slot.setTxPacketSize(100);
  ASSERT_TRUE(until([&] { return sent.all().size() >= 3; }));
  records = sent.all();
  EXPECT_EQ(records[1].command, 0x21);
  EXPECT_EQ(text(records[1].value), "before the close");
  EXPECT_EQ(records[2].command, 0x11);
  EXPECT_EQ(text(records[2].value), std::string(1, '\0'));
}

// A server that stops reading: the write fails after its bound and reports
// the loss, instead of holding the relay's thread (and every slot) forever.
TEST(EthernetOverDriverSlots, AServerThatStopsReadingFailsTheWriteInsteadOfStallingTheRelay) {
  struct Lost : TcpWorker::OnConnectionLostListener {
    void onConnectionLost(int) override { lost = true; }
    std::atomic<bool> lost{false};
  } listener;
  TcpWorker worker(3, &listener, 300);
  Listener server(4, 4096);
  worker.open(L"127.0.0.1", server.port());
  int peer = acceptBounded(server);  // never reads

  // Far more than both socket buffers hold.
  const Utils::CmdBuf flood(Bytes(64u << 20, 0x5A));
  std::atomic<bool> returned{false};
  // A plain int is enough, because it is read only after the writer thread was joined.
  int result = 0;
  // The write runs on its own thread so that the test can watch the deadline even if the call
  // hangs.
  std::thread writer([&] {
    result = worker.write(flood);
    returned = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!returned && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(returned);
  if (!returned) {  // a reset frees a writer that never returned
    // A linger time of 0 makes close() send a reset instead of an orderly end, which fails a send
    // blocked on the other side.
    linger reset{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    ::close(peer);
    // Marks the descriptor as closed, so the end of the test does not close it twice.
    peer = -1;
  }
  writer.join();
  EXPECT_TRUE(listener.lost);
  EXPECT_EQ(result, static_cast<int>(flood.size()));  // counted as written
  // What follows the failure drops at once.
  EXPECT_EQ(worker.write(flood), static_cast<int>(flood.size()));
  worker.close();
  if (peer != -1) ::close(peer);
}

// A worker at its bound reads nothing more, so it neither grows nor sees the
// server's close until the register takes what waits; then nothing is lost.
TEST(EthernetOverDriverSlots, AWorkerStopsReadingAtItsBoundAndLosesNothing) {
  struct Lost : TcpWorker::OnConnectionLostListener {
    void onConnectionLost(int) override { lost = true; }
    std::atomic<bool> lost{false};
  } listener;
  constexpr size_t kBound = 256;
  // The server sends 1024 bytes, four times this bound, so its close lies behind data the worker
  // may not read yet.
  TcpWorker worker(0, &listener, TcpWorker::kSendTimeoutMs, kBound);
  Listener server;
  worker.open(L"127.0.0.1", server.port());
  const int peer = acceptBounded(server);
  std::string all;
  for (int i = 0; i < 1024; ++i) all += static_cast<char>('A' + i % 26);
  sendAll(peer, all);
  ::close(peer);

  const auto until = [](const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return done();
  };
  ASSERT_TRUE(until([&] { return worker.waiting() >= kBound; }, kDeadline));
  // Reading on would show within a few of the worker's steps.
  EXPECT_FALSE(until([&] { return listener.lost || worker.waiting() >= kBound + 128; }, std::chrono::seconds(2)));

  std::string got;
  EXPECT_TRUE(until(
      [&] {
        // Each take frees room for the worker to read on; 1024 bytes need at least 16 takes of 64.
        // An empty take adds nothing and the loop tries again.
        const Utils::CmdBuf taken = worker.read(64);
        got.append(taken.begin(), taken.end());
        return got.size() >= all.size() && listener.lost;
      },
      kDeadline));
  EXPECT_EQ(got, all);
  worker.close();
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
