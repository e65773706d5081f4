/*
 * Runs the driver-side marking engine against the rig's simulated register and framed server, and
 * compares the commands, packets and errors each side sees. A test sets the exchange group, starts
 * the rig and makes the engine in that order, because the engine keeps its settings for life. A
 * check then goes from begin through status to accept or decline. Waited checks are observed
 * through the result and status, queued ones through checkValidationsReady and the server's
 * counters. Those counters run on for the whole test, so later expectations include earlier
 * requests.
 */
#include "driver/protocol5/marking/driver_marking_impl.h"

#include <chrono>
#include <mutex>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/ports/icmp_port.h"
#include "driver/ports/port_factory.h"
#include "driver/protocol5/marking/marking_server_exchange.h"
#include "driver/protocol5/marking/marking_test_rig.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen::MarkingTest {
namespace {

// Entries as fiscalCodes() returns them: the character '4' followed by one raw command byte, two
// chars in all.
const std::string kB1 = std::string("4") + '\xB1';
const std::string kB2 = std::string("4") + '\xB2';
const std::string kB3 = std::string("4") + '\xB3';
const std::string kB5 = std::string("4") + '\xB5';
const std::string kB6 = std::string("4") + '\xB6';

// The error a call fails with, or 0.
template <class Call>
std::pair<int, std::wstring> failureOf(Call call) {
  // Only Utils::Exception becomes a value. An exception of another type leaves the helper and
  // fails the test by itself.
  try {
    call();
  } catch (const Utils::Exception& e) {
    return {e.code(), e.description()};
  }
  return {0, L""};
}

using DriverEngineTest = MarkingRig;

// The group is rewritten and read again for each case. Times turn from seconds into milliseconds,
// so "10" gives 10000, while zeros give the defaults 5000, 5000 and 300. A group of four fields is
// dropped as a whole: even its valid "3" retries reads as 0.
TEST_F(DriverEngineTest, ExchangeSettingsComeFromTheGroupInSeconds) {
  start();
  struct Case {
    std::vector<std::string> fields;
    uint16_t retries;
    int connect, response, delay;
  };
  const Case kCases[] = {
      {{"3", "10", "30", "5", "10"}, 3, 10000, 30000, 5000},
      {{"0", "0", "0", "0", "0"}, 0, 5000, 5000, 300},
      {{"3", "10", "30", "5"}, 0, 5000, 5000, 300},
  };
  for (const Case& c : kCases) {
    exchangeGroup(c.fields);
    const MarkingExchangeSettings settings = MarkingExchangeSettings::read(*rig.device);
    EXPECT_EQ(settings.retries, c.retries) << c.fields.size();
    EXPECT_EQ(settings.connectTimeout, c.connect);
    EXPECT_EQ(settings.responseTimeout, c.response);
    EXPECT_EQ(settings.retryDelay, c.delay);
  }
}

TEST_F(DriverEngineTest, WaitedCheckCarriesTheRequestAndHandsTheAnswerToTheStorage) {
  exchangeGroup({"0", "1", "5", "1", "0"});
  start();
  makeEngine();
  server.setAnswerBody({0xA1, 0xA2, 0xA3});
  isOfflineMode(*rig.device);  // the registration is read once and kept
  // Clearing after the registration read leaves only the check's own commands in the list, which
  // is compared whole and by index below.
  rig.layer.clearCommands();
  // The long timeout makes begin wait for the outcome, so the result is already there when it
  // returns. With a timeout of 0, as in later tests, begin returns first and the status has to be
  // polled.
  begin(true, 20000);
  EXPECT_EQ(lastResult, 0x0Fu);
  EXPECT_EQ(lastOfflineError, 0u);
  EXPECT_EQ(engine->state(), DriverMarkingImpl::kSent);

  // The storage's request went out framed, and the answer's body came back.
  const P5Sim::FnMarking storage = storageMarking();
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0], formPacket(L"9999078900012345", Utils::CmdBuf(storage.request)).buffer());
  ASSERT_EQ(storage.serverAnswers.size(), 1u);
  EXPECT_EQ(storage.serverAnswers[0], (Bytes{0xA1, 0xA2, 0xA3}));

  const Status s = waitReady();
  EXPECT_TRUE(s.ready);
  EXPECT_TRUE(s.requestSent);
  EXPECT_EQ(s.error, 0u);
  EXPECT_EQ(s.result, 0x0Fu);
  ASSERT_EQ(s.tags.size(), 1u);
  EXPECT_EQ(s.tags[0].tag, 2100);

  uint32_t acceptResult = 0;
  engine->accept(acceptResult);
  EXPECT_EQ(acceptResult, 0x0Fu);
  EXPECT_EQ(engine->state(), DriverMarkingImpl::kIdle);
  // "U0" opens each storage step; B6 travels from the request's thread.
  EXPECT_EQ(fiscalCodes(), (std::vector<std::string>{"U0", kB1, "U0", kB5, kB6, "U0", kB2}));
  // Indexes follow the list above: 1 is the first B1 and 6 is the closing B2. B1 holds the code
  // type 1, the length 29, the 29 characters and two zero bytes; B2 holds the 1 that accept sends.
  const std::vector<P5Sim::Command> commands = rig.layer.commands(P5Sim::kFiscalChannel);
  Bytes check{1, 29};
  check.insert(check.end(), 29, 'a');
  check.insert(check.end(), {0, 0});
  EXPECT_EQ(commands[1].field(0), check);
  EXPECT_EQ(commands[6].field(0), (Bytes{1}));
}

// The same marker enters by three ways: as the code itself, as the request the storage forms and
// as the body the server answers. One search of the log therefore covers all of them.
TEST_F(DriverEngineTest, CodesRequestsAndAnswersStayOutOfTheLog) {
  exchangeGroup({"0", "1", "5", "1", "0"});
  start();
  makeEngine();
  // "SECRET" in text and as the bytes of a dump.
  rig.model.with([](P5Sim::RegisterState& s) { s.fiscalStorage.marking.request = P5Sim::bytesOf("SECRET"); });
  server.setAnswerBody(P5Sim::bytesOf("SECRET"));
  std::vector<std::wstring> lines;
  // The request's thread can log while the test's own thread does, so the observer locks the list.
  std::mutex linesMutex;
  Logger::instance().setLineObserver([&](const Logger::Line& line) {
    std::lock_guard<std::mutex> lock(linesMutex);
    lines.push_back(line.message);
  });
  uint32_t result = 0, offlineError = 0;
  engine->beginValidation(1, Utils::CmdBuf::fromString(std::string("SECRET")), true, false, 0, 0, {}, result,
                          offlineError, 20000, false);
  waitReady();
  // The observer refers to locals of this test and has to go before they do. Removing it here also
  // lets the loop read the lines without the lock.
  Logger::instance().setLineObserver(nullptr);
  for (const std::wstring& line : lines) {
    EXPECT_EQ(line.find(L"SECRET"), std::wstring::npos) << std::string(line.begin(), line.end());
    EXPECT_EQ(line.find(L"53 45 43 52 45 54"), std::wstring::npos) << std::string(line.begin(), line.end());
  }
}

// Takes the engine from idle through a check that skips the server and back, with the refusal each
// stage gives.
TEST_F(DriverEngineTest, StatesRefuseCallsOutOfOrder) {
  exchangeGroup({"0", "1", "5", "1", "0"});
  start();
  makeEngine();
  EXPECT_EQ(failureOf([&] { status(); }), std::make_pair(410, std::wstring(L"Проверка КМ не была начата")));
  uint32_t acceptResult = 0;
  EXPECT_EQ(failureOf([&] { engine->accept(acceptResult); }).second, L"Проверка КМ не была начата");
  begin(true, 0, true);
  EXPECT_EQ(engine->state(), DriverMarkingImpl::kNotSent);
  // The check has nothing left to wait for, yet it cannot be closed until its status has been
  // read. The same decline succeeds after status() below.
  EXPECT_EQ(failureOf([&] { engine->decline(); }),
            std::make_pair(410, std::wstring(L"Неверное состояние процесса проверки КМ")));
  // A check that is not closed yet blocks the next one, even though no request was sent for it.
  EXPECT_EQ(failureOf([&] { begin(true, 0); }), std::make_pair(410, std::wstring(L"Проверка КМ уже запущена")));
  const Status s = status();
  EXPECT_TRUE(s.ready);
  EXPECT_EQ(s.result, 0u);
  engine->decline();
  EXPECT_EQ(engine->state(), DriverMarkingImpl::kIdle);
  EXPECT_EQ(server.requestCount(), 0u);

  // Without a request nothing goes to the storage's B5.
  isOfflineMode(*rig.device);
  rig.layer.clearCommands();
  begin(true, 0, true, true);
  EXPECT_EQ(fiscalCodes(), (std::vector<std::string>{"U0", kB1}));
  // Cancelling needs no status first, unlike decline.
  engine->cancelValidation();
  EXPECT_EQ(engine->state(), DriverMarkingImpl::kIdle);
}

// B1 carries the code's length in one byte: a longer code would go out
// with a wrapped length the storage reads wrongly.
TEST_F(DriverEngineTest, ACodeLongerThan255BytesIsRefusedBeforeAnythingIsSent) {
  exchangeGroup({"0", "1", "5", "1", "0"});
  start();
  makeEngine();
  isOfflineMode(*rig.device);
  rig.layer.clearCommands();
  // With the server skipped and no request formed, B1 is the only marking command a valid call
  // sends.
  const auto check = [&](size_t length) {
    uint32_t result = 0, offlineError = 0;
    engine->beginValidation(1, Utils::CmdBuf::fromString(std::string(length, 'a')), true, true, 0, 0, {}, result,
                            offlineError, 0, true);
  };
  // 256 is the first length that does not fit: cut to one byte it would read as 0.
  EXPECT_EQ(failureOf([&] { check(256); }).first, LIBPLIX_ERROR_INVALID_MARKING_CODE);
  EXPECT_TRUE(fiscalCodes().empty());
  // The refusal leaves the engine idle, so the next check can begin without a cancel.
  EXPECT_EQ(engine->state(), DriverMarkingImpl::kIdle);

  // 255 is the largest length allowed and goes out as 0xFF, followed by all 255 characters.
  check(255);
  EXPECT_EQ(fiscalCodes(), (std::vector<std::string>{"U0", kB1}));
  Bytes sent{1, 0xFF};
  sent.insert(sent.end(), 255, 'a');
  sent.insert(sent.end(), {0, 0});
  EXPECT_EQ(rig.layer.commands(P5Sim::kFiscalChannel)[1].field(0), sent);
}

TEST_F(DriverEngineTest, StorageAnswersThatEndTheCheck) {
  exchangeGroup({"0", "1", "5", "1", "0"});
  start();
  makeEngine();
  rig.model.with([](P5Sim::RegisterState& s) { s.fiscalStorage.marking.checkAnswer = {0x0F}; });
  // An answer of one byte is too short for the protocol and fails begin itself. The engine falls
  // back to idle, which is why the second begin below is admitted.
  EXPECT_EQ(failureOf([&] { begin(true, 0); }),
            std::make_pair(116, std::wstring(L"Несоответствие полученного ответа протоколу ФН")));
  EXPECT_EQ(engine->state(), DriverMarkingImpl::kIdle);

  // The storage refusing the server's answer is the check's result.
  rig.model.with([](P5Sim::RegisterState& s) {
    s.fiscalStorage.marking.checkAnswer = {0x00, 0x02};
    s.fiscalStorage.errors[0xB6] = 0x3450;
  });
  // This begin succeeds because B6 is sent later, from the request's thread. Its refusal therefore
  // appears in the status, as error 2 with requestSent false, and not as an exception.
  begin(true, 0);
  const Status s = waitReady();
  EXPECT_TRUE(s.ready);
  EXPECT_FALSE(s.requestSent);
  EXPECT_EQ(s.error, 2u);
}

TEST_F(DriverEngineTest, ServerAddressIsNeededUnlessTheStorageWorksOffline) {
  exchangeGroup({"0", "1", "5", "1", "0"});
  start();
  makeEngine(L"");
  // The address is checked when a check begins, not when the engine is made: makeEngine passes and
  // begin fails with 402.
  EXPECT_EQ(failureOf([&] { begin(true, 0); }),
            std::make_pair(402, std::wstring(L"Задан некорректный адрес сервера ИСМ")));

  // A fresh device reads the registration again: autonomous mode.
  engine.reset();
  rig.device.reset();
  // Parameter 1002 is set before start, so that the new device finds it when it first reads the
  // registration.
  rig.model.with([](P5Sim::RegisterState& s) { s.fiscalStorage.setParameter(1, 1002, {0x01}); });
  start();
  makeEngine(L"");
  begin(true, 0);
  EXPECT_EQ(engine->state(), DriverMarkingImpl::kOffline);
  const Status s = status();
  EXPECT_TRUE(s.ready);
  EXPECT_FALSE(s.requestSent);
  EXPECT_EQ(s.result, 0x0Fu);
  // An offline check admits the next one at once.
  begin(true, 0);
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DriverEngineTest, WaitedCheckNotAnsweredInTimeFailsWith421AndStaysStarted) {
  exchangeGroup({"0", "1", "30", "1", "0"});
  server.setMode(P5Sim::FramedServer::Mode::kSilent);
  start();
  makeEngine();
  // The caller's wait of 20 ends well before the 30 s response timeout. The call fails with 421,
  // but the state remains kSent and the next begin is refused.
  EXPECT_EQ(failureOf([&] { begin(true, 20); }).first, 421);
  EXPECT_EQ(engine->state(), DriverMarkingImpl::kSent);
  EXPECT_EQ(failureOf([&] { begin(true, 0); }).second, L"Проверка КМ уже запущена");
  // The cancelled request reports its failure at the next status.
  EXPECT_EQ(failureOf([&] { status(); }), std::make_pair(411, std::wstring(L"Ошибка при отправке запроса о КМ в ИСМ")));
}

// Two retries mean three attempts, 1 + 2, and each opens its own connection, hence the two counts
// of 3.
TEST_F(DriverEngineTest, RequestIsRetriedThenReportedAsFailed) {
  exchangeGroup({"2", "1", "1", "1", "0"});
  server.setMode(P5Sim::FramedServer::Mode::kHeaderOnly);
  start();
  makeEngine();
  begin(true, 0);
  std::pair<int, std::wstring> failure;
  // While attempts remain, status() returns without an error; the loop ends at the first call that
  // throws and keeps that failure for the comparison.
  ASSERT_TRUE(eventually([&] {
    failure = failureOf([&] { status(); });
    return failure.first != 0;
  }));
  EXPECT_EQ(failure, std::make_pair(411, std::wstring(L"Ошибка при отправке запроса о КМ в ИСМ")));
  EXPECT_EQ(server.requestCount(), 3u);
  EXPECT_EQ(server.connectionCount(), 3u);
}

TEST_F(DriverEngineTest, QueuedRequestsAreDeliveredInTheBackground) {
  exchangeGroup({"0", "1", "5", "1", "0"});
  start();
  makeEngine();
  // A body of 40 bytes left unread on the connection would be met by the next header read.
  server.setAnswerBody(Bytes(40, 0x42));
  begin(false, 0);
  EXPECT_EQ(engine->state(), DriverMarkingImpl::kQueued);
  // A queued check is ready at once with requestSent false, since delivery is left to the worker
  // and the caller does not wait for it.
  const Status s = status();
  EXPECT_TRUE(s.ready);
  EXPECT_FALSE(s.requestSent);
  ASSERT_TRUE(eventually([&] { return engine->checkValidationsReady(); }));
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0], formPacket(L"9999078900012345", Utils::CmdBuf(storageMarking().request)).buffer());
  uint32_t acceptResult = 0;
  engine->accept(acceptResult);

  // The next request on the same connection gets no answer: the worker
  // waits for its own header rather than taking the first answer's body
  // for it, fails, and tries again on a new connection.
  server.setMode(P5Sim::FramedServer::Mode::kSilent);
  begin(false, 0);
  // The count includes the delivered request: 1 is that one, 2 the unanswered one on the same
  // connection, 3 its repeat on a second connection.
  ASSERT_TRUE(server.waitForRequests(3, 30000));
  // The undelivered request stays in the queue until endValidations drops it.
  EXPECT_FALSE(engine->checkValidationsReady());
  EXPECT_EQ(server.connectionCount(), 2u);
  engine->endValidations();
  EXPECT_TRUE(engine->checkValidationsReady());
  EXPECT_EQ(engine->state(), DriverMarkingImpl::kIdle);
}

TEST_F(DriverEngineTest, LateAnswerOfAFailedPassIsNotReadAsTheNextOne) {
  // The server answers after the driver stopped waiting (1 s).
  exchangeGroup({"0", "1", "1", "1", "0"});
  // With a 1 s response timeout and a 1 s pause, the pass fails at 1 s, the answer comes at 1.5 s
  // and the retry starts at about 2 s. On a reused connection the old answer would already be
  // waiting.
  server.setMode(P5Sim::FramedServer::Mode::kDelay, 1500);
  start();
  makeEngine();
  begin(false, 0);
  ASSERT_TRUE(server.waitForRequests(2, 30000));
  // The retry went out on a fresh connection.
  EXPECT_EQ(server.connectionCount(), 2u);
}

TEST_F(DriverEngineTest, UndeliverableRequestWaitsTheRetryDelayBetweenPasses) {
  exchangeGroup({"0", "1", "1", "2", "0"});
  server.setMode(P5Sim::FramedServer::Mode::kClose);
  start();
  makeEngine();
  begin(false, 0);
  ASSERT_TRUE(server.waitForRequests(1, 30000));
  // The time is taken after the server has counted the request, so the 1900 ms bound leaves 100 ms
  // below the 2000 ms delay.
  const auto first = std::chrono::steady_clock::now();
  ASSERT_TRUE(server.waitForRequests(2, 30000));
  // A lower bound only: a slow machine makes the gap longer, never shorter.
  EXPECT_GE(std::chrono::steady_clock::now() - first, std::chrono::milliseconds(1900));
}

TEST_F(DriverEngineTest, EngineGoesPromptlyInTheMiddleOfExchanges) {
  exchangeGroup({"0", "60", "60", "60", "0"});
  server.setMode(P5Sim::FramedServer::Mode::kSilent);
  start();
  makeEngine();
  // The waited check blocks in the request's own thread; the queued one further down blocks in the
  // worker. The destructor has to interrupt both.
  begin(true, 0);
  ASSERT_TRUE(server.waitForRequests(1, 30000));
  engine.reset();  // would wait out the 60 s read without the close

  makeEngine();
  begin(false, 0);
  ASSERT_TRUE(server.waitForRequests(2, 30000));
  engine.reset();
}

TEST_F(DriverEngineTest, ClearingEndsTheQueueAndClearsTheStorage) {
  exchangeGroup({"0", "1", "5", "1", "0"});
  start();
  makeEngine();
  // No check has begun, and the storage still receives exactly one clear.
  engine->clearValidationResult();
  EXPECT_EQ(storageMarking().clears, 1);
}

// An ICMP port that never gets an echo back.
class SilentIcmpPort : public Ports::IcmpPort {
 public:
  SilentIcmpPort() : IcmpPort("test") {}
  void open() override {}
  void close() override {}
  int ping(const std::wstring&, int, int) override { return -1; }
};

class SilentIcmpFactory : public Ports::PosixPortFactory {
 public:
  Ports::IcmpPort* createIcmpPort(const std::string&) override { return new SilentIcmpPort(); }
};

TEST_F(DriverEngineTest, ServerStatusIsTheEchoOfItsHost) {
  exchangeGroup({"0", "1", "5", "1", "0"});
  start();
  makeEngine();
  bool ready = false;
  // Starting from 7 shows that both values are written, also where the expected value is 0.
  uint32_t errorCode = 7, responseTime = 7;
  // An installed factory is never freed (a thread may still hold it): one
  // for the whole run, kept reachable.
  static SilentIcmpFactory* const silent = new SilentIcmpFactory();
  Ports::setPortFactory(std::unique_ptr<Ports::PortFactory>(silent));
  engine->getMarkingServerStatus(ready, errorCode, responseTime);
  Ports::setPortFactory(nullptr);
  // Ready only says that the status is known. Whether the host answered is told by the error code:
  // 402 without an echo, 0 with one.
  EXPECT_TRUE(ready);
  EXPECT_EQ(errorCode, 402u);
  EXPECT_EQ(responseTime, 0u);

  // The second half needs a real echo, so the probe first finds out whether such a socket can be
  // opened. The silent half has been checked by then.
  std::unique_ptr<Ports::IcmpPort> probe(Ports::IcmpPort::create("test"));
  try {
    probe->open();
  } catch (const Utils::Exception&) {
    GTEST_SKIP() << "the kernel refuses unprivileged ICMP sockets here; the status then reads unreachable";
  }
  probe->close();
  engine->getMarkingServerStatus(ready, errorCode, responseTime);
  EXPECT_TRUE(ready);
  EXPECT_EQ(errorCode, 0u);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::MarkingTest
