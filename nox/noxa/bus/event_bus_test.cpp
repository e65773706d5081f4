/*
 * Exercises the bus through its public interface and checks how answers find their calls, what
 * timeouts and refusals leave behind, how handlers nest and fail, and that delivery threads end. A
 * test builds a Harness, whose observer copies publications into a list and whose logger writes to
 * memory, then subscribes handlers that play the other components. Handlers run on the publisher's
 * thread or on their own, so tests steer them with condition variables and promises, and read the
 * recorded order and call ids afterwards. When the Harness goes, it demands that the deliveries
 * still running end within 20 seconds.
 */
#include "nox/noxa/bus/event_bus.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "nox/noxa/bus/topics.h"
#include "services/crash/crash_settings.h"

namespace Nox::Bus {
namespace {

using namespace std::chrono_literals;
using Plix10::Services::errorText;

// What the observer keeps of an envelope. The payload is a std::any, which can't be compared
// directly, so only a text taken from it is stored.
struct Publication {
  std::string topic;
  std::string callId;
  std::string text;  // a short form of the value
};

// The pointer form of any_cast gives null for another type instead of throwing, so the types can
// be tried in turn. A Param gives its Key, a BusinessApp its AppUID, and a Task or a plain string
// gives "". Tests use the text to pair a request with its answer.
std::string shortForm(const std::any& value) {
  if (const auto* param = std::any_cast<Param>(&value)) return param->Key;
  if (const auto* app = std::any_cast<BusinessApp>(&value)) return app->AppUID;
  return "";
}

// A bus with a recording observer and a logger that keeps its lines.
struct Harness {
  Harness(BusOptions options = {})
      : bus(NewEventBus(
            std::make_shared<Logging::Logger>(std::vector<Logging::Option>{Logging::withStandardError(lines)}),
            std::move(options))) {
    // The observer captures this and runs under the registry's lock on whichever thread publishes.
    // It must therefore not call back into the bus, and the list needs its own mutex because the
    // test thread reads it too.
    bus->setObserver([this](const Envelope& envelope) {
      std::lock_guard lock(mutex);
      publications.push_back({envelope.topic, envelope.callId, shortForm(envelope.value)});
    });
  }
  // Members are destroyed in reverse order, so publications and mutex would go before the bus.
  // Waiting here lets handlers that are still running, and may still publish into the observer,
  // finish first.
  ~Harness() { EXPECT_TRUE(bus->waitForDeliveries(20s)); }
  // Returns a copy, so a test can loop over it without holding the mutex while late publications
  // are still being added.
  std::vector<Publication> recorded() {
    std::lock_guard lock(mutex);
    return publications;
  }

  // Must stay declared before bus: members are initialised in declaration order, and the
  // initialiser of bus hands this writer to the logger.
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  std::shared_ptr<EventBus> bus;
  std::mutex mutex;
  std::vector<Publication> publications;
};

Param keyOnly(const std::string& key) { return Param{key, Json::Value()}; }

BusinessApp appWith(const std::string& appUid, bool verified) {
  BusinessApp app;
  app.AppUID = appUid;
  app.Verify = verified;
  return app;
}

// Two calls wait on the same answer topic at once, and the answers are made to come in the
// opposite order to the keys. Only the call id in the envelope can tell the answers apart, since
// neither call passes an accept function.
TEST(EventBus, ConcurrentCallsOnOneAnswerTopicEachGetTheirOwnAnswer) {
  Harness h;
  // The responder holds every request until both arrived, then answers
  // the later one first: without matching, both calls would take it.
  std::mutex mutex;
  std::condition_variable bothArrived;
  int arrived = 0;
  h.bus->Subscribe(Topics::kParamRequest, std::function<void(const Param&)>([&](const Param& request) {
                     std::unique_lock lock(mutex);
                     ++arrived;
                     bothArrived.notify_all();
                     // Whichever delivery comes first sleeps here until the other has raised
                     // arrived to 2. The wait releases the mutex, without which the second
                     // delivery could not get in to count itself.
                     bothArrived.wait_for(lock, 20s, [&] { return arrived == 2; });
                     // The handler of "first" lingers up to 200 ms more, again with the mutex
                     // released, so that "second" normally publishes before it. This only makes
                     // the awkward order likely; the expectations below hold in either order.
                     if (request.Key == "first") bothArrived.wait_for(lock, 200ms);
                     lock.unlock();
                     h.bus->Publish(Topics::kParamResponse, Param{request.Key, Json::Value("value of " + request.Key)});
                   }));
  // The builder ignores the id it is offered: a Param has no field for it, and the bus carries it
  // in the envelope.
  auto call = [&](const std::string& key) {
    return h.bus->CallWithResponse(
        Topics::kParamRequest, Topics::kParamResponse,
        std::function<Param(const std::string&)>([&](const std::string&) { return keyOnly(key); }), 20s);
  };
  // launch::async is needed. A deferred call would run only inside get(), so "first" would be
  // alone and its responder would wait in vain for a second request.
  auto first = std::async(std::launch::async, call, "first");
  auto second = std::async(std::launch::async, call, "second");
  auto firstAnswer = first.get();
  auto secondAnswer = second.get();
  ASSERT_TRUE(firstAnswer.ok());
  ASSERT_TRUE(secondAnswer.ok());
  EXPECT_EQ(firstAnswer->Value.asString(), "value of first");
  EXPECT_EQ(secondAnswer->Value.asString(), "value of second");

  // Each answer carries the id of the request it belongs to.
  std::map<std::string, std::string> requestIds;
  // Maps each key to the id its request went out with, for instance "first" to one id and "second"
  // to another. The next loop looks up each answer's key and expects the same id.
  for (const auto& publication : h.recorded())
    if (publication.topic == Topics::kParamRequest.Name) requestIds[publication.text] = publication.callId;
  for (const auto& publication : h.recorded())
    if (publication.topic == Topics::kParamResponse.Name) {
      EXPECT_EQ(publication.callId, requestIds[publication.text]);
    }
  // The id has the text form of a random UUID: 32 hex digits and 4 hyphens make 36 characters, and
  // the version digit follows 8 digits, a hyphen, 4 digits and a hyphen, at index 14.
  EXPECT_EQ(requestIds["first"].size(), 36u);
  EXPECT_EQ(requestIds["first"][14], '4');
  // Each call takes its own answer subscription away when it ends, so none may pile up on the
  // topic.
  EXPECT_EQ(h.bus->subscriptionCount(Topics::kParamResponse.Name), 0u);
}

// The responder runs on the caller's thread while the request is still being published, so the
// answer exists before the call starts to wait. The call must already be subscribed by then, and
// must keep an answer that arrives early.
TEST(EventBus, ASynchronousResponderAnswersInsideTheRequestsPublication) {
  Harness h;
  h.bus->SubscribeSync(Topics::kParamRequest, std::function<void(const Param&)>([&](const Param& request) {
                         h.bus->Publish(Topics::kParamResponse, Param{request.Key, Json::Value(true)});
                       }));
  auto answer = h.bus->CallWithResponse(
      Topics::kParamRequest, Topics::kParamResponse,
      std::function<Param(const std::string&)>([](const std::string&) { return keyOnly("verified"); }), 20s);
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer->Value.asBool());
  // The answer made on the re-entrant path carries the request's call id.
  const auto recorded = h.recorded();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_FALSE(recorded[0].callId.empty());
  EXPECT_EQ(recorded[1].callId, recorded[0].callId);
  // The id applies only while the call's handlers run. If it stayed on the thread, later unrelated
  // publications from it would seem to belong to this call.
  EXPECT_EQ(EventBus::currentCallId(), "");
}

TEST(EventBus, ATimedOutCallLeavesTheAnswerTopicAsItWas) {
  // The timeout is measured on the fake clock instead of the system's, so the 3 seconds need not
  // pass in real time.
  Harness h({std::make_shared<Plix10::Services::FakeTime>()});
  int otherCalls = 0;
  // A subscriber of the test's own makes the count 1 before the call. Comparing against that shows
  // that the call removes its own subscription and leaves others alone.
  h.bus->Subscribe(Topics::kParamResponse, std::function<void(const Param&)>([&](const Param&) { ++otherCalls; }));
  const auto before = h.bus->subscriptionCount(Topics::kParamResponse.Name);
  auto answer = h.bus->CallWithResponse(
      Topics::kParamRequest, Topics::kParamResponse,
      std::function<Param(const std::string&)>([](const std::string&) { return keyOnly("k"); }), 3s);
  ASSERT_FALSE(answer.ok());
  // The message names the answer topic, not the request's, and the deadline error stays reachable
  // as its cause through errorIs.
  EXPECT_EQ(errorText(answer.error()), "таймаут ожидания ответа в app.app.param.response: context deadline exceeded");
  EXPECT_TRUE(Plix10::Services::errorIs(answer.error(), Plix10::Services::contextDeadlineExceeded()));
  EXPECT_EQ(h.bus->subscriptionCount(Topics::kParamResponse.Name), before);
  EXPECT_EQ(otherCalls, 0);
}

TEST(EventBus, AValueOfAnotherTypeIsIgnoredSilently) {
  Harness h;
  int called = 0;
  h.bus->SubscribeSync(Topics::kParamWrite, std::function<void(const Param&)>([&](const Param&) { ++called; }));
  // Subscriptions are found by name alone, so a string published under this name does reach the
  // Param handler's wrapper, which drops it when any_cast gives null.
  const Topic<std::string> sameName{Topics::kParamWrite.Name};
  h.bus->Publish(sameName, std::string("not a parameter"));
  // Publishing where nobody subscribes is no error either; the log is checked at the end of the
  // test to stay empty.
  h.bus->Publish(Topic<Param>{"nobody.listens"}, keyOnly("x"));
  EXPECT_EQ(called, 0);
  h.bus->Publish(Topics::kParamWrite, keyOnly("x"));
  EXPECT_EQ(called, 1);

  // A waiting call keeps waiting past a foreign value on its answer topic.
  h.bus->SubscribeSync(Topics::kParamRequest, std::function<void(const Param&)>([&](const Param& request) {
                         // The foreign value comes first on purpose. A call that took the first
                         // publication on the topic, whatever its type, would end here without a
                         // usable Param.
                         h.bus->Publish(Topic<std::string>{Topics::kParamResponse.Name}, std::string("noise"));
                         h.bus->Publish(Topics::kParamResponse, Param{request.Key, Json::Value(1)});
                       }));
  auto answer = h.bus->CallWithResponse(
      Topics::kParamRequest, Topics::kParamResponse,
      std::function<Param(const std::string&)>([](const std::string&) { return keyOnly("k"); }), 20s);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->Value.asInt(), 1);
  EXPECT_TRUE(h.lines->lines().empty());
}

// The nested publication runs its handler to the end before returning, so "inner" falls between
// the two outer entries. All of it happens on one thread, which is why the vector needs no lock.
// Were the registry's lock held during handlers, the inner Publish would have to take a lock its
// own thread holds.
TEST(EventBus, ASynchronousHandlerPublishesToASynchronousSubscriber) {
  Harness h;
  std::vector<std::string> order;
  h.bus->SubscribeSync(Topics::kTaskStatusReport, std::function<void(const TaskStatus&)>([&](const TaskStatus&) {
                         order.push_back("outer begins");
                         h.bus->Publish(Topics::kParamWrite, keyOnly("token"));
                         order.push_back("outer ends");
                       }));
  h.bus->SubscribeSync(Topics::kParamWrite,
                       std::function<void(const Param&)>([&](const Param&) { order.push_back("inner"); }));
  h.bus->Publish(Topics::kTaskStatusReport, TaskStatus{});
  EXPECT_EQ(order, (std::vector<std::string>{"outer begins", "inner", "outer ends"}));
}

// A synchronous handler that waits (a token renewal, a broker's
// acknowledgement) holds up its own publisher only: meanwhile other threads
// publish to synchronous subscribers and get their store answers.
TEST(EventBus, AWaitingSynchronousHandlerStallsOnlyItsOwnPublisher) {
  Harness h;
  std::promise<void> entered;
  std::promise<void> release;
  auto released = release.get_future().share();
  h.bus->SubscribeSync(Topics::kTaskStatusReport, std::function<void(const TaskStatus&)>([&](const TaskStatus&) {
                         // A promise can be set once only, so this topic may be published to just
                         // once in the test; a second delivery would throw here.
                         entered.set_value();
                         released.wait();
                       }));
  std::atomic<int> written{0};
  h.bus->SubscribeSync(Topics::kParamWrite, std::function<void(const Param&)>([&](const Param&) { ++written; }));
  h.bus->Subscribe(Topics::kParamRequest, std::function<void(const Param&)>([&](const Param& request) {
                     h.bus->Publish(Topics::kParamResponse, Param{request.Key, Json::Value(7)});
                   }));
  std::thread publisher([&] { h.bus->Publish(Topics::kTaskStatusReport, TaskStatus{}); });
  // Without this wait the other thread might finish before the handler is entered, and the test
  // would prove nothing.
  entered.get_future().wait();

  auto other = std::async(std::launch::async, [&] {
    h.bus->Publish(Topics::kParamWrite, keyOnly("next_connection"));
    return h.bus->CallWithResponse(
        Topics::kParamRequest, Topics::kParamResponse,
        std::function<Param(const std::string&)>([](const std::string&) { return keyOnly("connection_ttl"); }), 20s);
  });
  // The outcome is kept and not asserted yet. A failed ASSERT leaves the function at once, and
  // destroying a thread that is still joinable ends the process, so the handler is released and
  // the publisher joined first.
  const bool doneWhileHeld = other.wait_for(20s) == std::future_status::ready;
  release.set_value();
  publisher.join();
  ASSERT_TRUE(doneWhileHeld);
  auto answer = other.get();
  ASSERT_TRUE(answer.ok()) << errorText(answer.error());
  EXPECT_EQ(answer->Value.asInt(), 7);
  EXPECT_EQ(written, 1);
}

// A synchronous handler's fault reaches its publisher; the deliveries it
// cut short count no more, or the bus would never be seen idle again.
TEST(EventBus, ASynchronousHandlersFaultLeavesNoDeliveryCounted) {
  Harness h;
  h.bus->SubscribeSync(Topics::kTaskWrite, std::function<void(const Task&)>(
                                               [](const Task&) { throw Plix10::Services::Fault("handler broke"); }));
  bool laterRan = false;
  // Registered second, so it comes after the throwing handler and is never reached. It still must
  // not be left in the count of running deliveries.
  h.bus->SubscribeSync(Topics::kTaskWrite, std::function<void(const Task&)>([&](const Task&) { laterRan = true; }));
  EXPECT_THROW(h.bus->Publish(Topics::kTaskWrite, Task{}), Plix10::Services::Fault);
  EXPECT_FALSE(laterRan);
  EXPECT_EQ(h.bus->runningDeliveries(), 0u);
}

TEST(EventBus, SerialisedExchangesTakeAnswersWithoutIdsByContent) {
  Harness h;
  // The platform's answers come from another handler, carrying no call id.
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<BusinessApp> requests;
  // Only queues the request and returns. The answer is published later by the platform thread,
  // which runs no handler and so has no call id to pass on.
  h.bus->Subscribe(Topics::kVerifyRequest, std::function<void(const BusinessApp&)>([&](const BusinessApp& request) {
                     std::lock_guard lock(mutex);
                     requests.push_back(request);
                     arrived.notify_all();
                   }));
  std::thread platform([&] {
    for (int answered = 0; answered < 2; ++answered) {
      std::unique_lock lock(mutex);
      // Gives up after 20 seconds, so that a lost request fails the test instead of hanging the
      // join below.
      if (!arrived.wait_for(lock, 20s, [&] { return !requests.empty(); })) return;
      const auto request = requests.front();
      requests.pop_front();
      lock.unlock();
      // An answer for another application goes out before the right one. With no call id to go by,
      // only the accept function keeps the waiting call from taking it.
      h.bus->Publish(Topics::kVerifyResponse, appWith("someone else", false));
      h.bus->Publish(Topics::kVerifyResponse, appWith(request.AppUID, true));
    }
  });
  auto call = [&](const std::string& appUid) {
    // The first member turns serialise on, the second compares AppUID. The predicate holds its own
    // copy of appUid, independent of the lambda's parameter.
    CallOptions<BusinessApp> options{true, [appUid](const BusinessApp& answer) { return answer.AppUID == appUid; }};
    return h.bus->CallWithResponse(
        Topics::kVerifyRequest, Topics::kVerifyResponse,
        std::function<BusinessApp(const std::string&)>([&](const std::string&) { return appWith(appUid, false); }), 20s,
        options);
  };
  auto a = std::async(std::launch::async, call, "a");
  auto b = std::async(std::launch::async, call, "b");
  auto answerA = a.get();
  auto answerB = b.get();
  platform.join();
  ASSERT_TRUE(answerA.ok());
  ASSERT_TRUE(answerB.ok());
  EXPECT_EQ(answerA->AppUID, "a");
  EXPECT_EQ(answerB->AppUID, "b");
  EXPECT_TRUE(answerA->Verify && answerB->Verify);

  // The second request went out only after the first call had its answer.
  std::vector<std::string> sequence;
  for (const auto& publication : h.recorded())
    if (publication.text != "someone else") sequence.push_back(publication.topic + " " + publication.text);
  ASSERT_EQ(sequence.size(), 4u);
  // Either call may go first, so the final letter is cut off and only topics are compared. If "a"
  // wins, entries 0 to 3 are request a, answer a, request b, answer b; without serialising, the
  // two requests could stand side by side.
  EXPECT_EQ(sequence[0].substr(0, sequence[0].size() - 1), sequence[2].substr(0, sequence[2].size() - 1));
  EXPECT_EQ(sequence[1], "cloud.app.verify.response " + sequence[0].substr(sequence[0].size() - 1));
}

TEST(EventBus, NoDeliveryThreadOutlivesItsDelivery) {
  // Linux lists one directory per thread of the process under this path, so the number of entries
  // is the number of threads.
  auto threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
  };
  // Counted before the bus exists, so a thread that the bus kept for itself would show up as well.
  const auto start = threads();
  {
    Harness h;
    std::atomic<int> delivered{0};
    h.bus->Subscribe(Topics::kTaskWrite, std::function<void(const Task&)>([&](const Task&) { ++delivered; }));
    // Each publication starts a delivery of its own, so handlers may overlap, and the counter is
    // atomic for that reason.
    for (int i = 0; i < 300; ++i) h.bus->Publish(Topics::kTaskWrite, Task{});
    ASSERT_TRUE(h.bus->waitForDeliveries(20s));
    EXPECT_EQ(delivered, 300);
  }
  // A thread an earlier test left may end meanwhile: no more threads than
  // before is what holds.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (threads() > start && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_LE(threads(), start);
}

TEST(EventBus, AFaultInAnAsynchronousHandlerIsLoggedAndReported) {
  auto reporter = std::make_shared<Plix10::Services::RecordingReporter>();
  // The reporter belongs to the whole process, so it is set before anything is published and
  // replaced by a disabled one at the end, to keep later tests from reporting into this one.
  Plix10::Services::setProcessReporter(reporter);
  Harness h;
  // An exception that left a thread's function would end the process. The bus has to catch it on
  // the delivery's thread, where no publisher is left to receive it.
  h.bus->Subscribe(Topics::kTaskWrite, std::function<void(const Task&)>(
                                           [](const Task&) { throw Plix10::Services::Fault("handler broke"); }));
  h.bus->Publish(Topics::kTaskWrite, Task{});
  ASSERT_TRUE(h.bus->waitForDeliveries(20s));
  ASSERT_EQ(reporter->events().size(), 1u);
  EXPECT_EQ(reporter->events()[0].message, "handler broke");
  const auto lines = h.lines->lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("\"topic\":\"app.app.task.write\""), std::string::npos);
  Plix10::Services::setProcessReporter(std::make_shared<Plix10::Services::DisabledReporter>());
}

// The scripted source has no bytes to give, so no call id can be made. The call must fail before
// it publishes: a request without an id could not be matched to its answer.
TEST(EventBus, ACallWithoutARequestIdFailsAtOnce) {
  Harness h(
      {Plix10::Services::systemTime(), std::make_shared<Plix10::Services::ScriptedRandom>(std::vector<uint8_t>{})});
  auto answer = h.bus->CallWithResponse(
      Topics::kParamRequest, Topics::kParamResponse,
      std::function<Param(const std::string&)>([](const std::string&) { return keyOnly("k"); }), 20s);
  EXPECT_FALSE(answer.ok());
  EXPECT_TRUE(h.recorded().empty());
}

TEST(EventBus, RemovingFromATopicWithoutSubscriptionsFails) {
  Harness h;
  EXPECT_EQ(errorText(h.bus->unsubscribeRaw("never", 1)), "topic never doesn't exist");
  auto id = h.bus->subscribeRaw("t", false, [](const Envelope&) {});
  ASSERT_TRUE(id.ok());
  // A true Error means failure, so this expects success: an id unknown to a topic that has
  // subscriptions is passed over, and the one subscription stays.
  EXPECT_FALSE(h.bus->unsubscribeRaw("t", *id + 100));
  EXPECT_EQ(h.bus->subscriptionCount("t"), 1u);
  EXPECT_FALSE(h.bus->subscribeRaw("t", false, nullptr).ok());

  // Once its last subscription is removed the topic has none at all.
  EXPECT_FALSE(h.bus->unsubscribeRaw("t", *id));
  // The same removal repeated now fails, because the topic went with its last subscription. That
  // differs from the unknown id above, where the topic still existed.
  EXPECT_EQ(errorText(h.bus->unsubscribeRaw("t", *id)), "topic t doesn't exist");
  // It takes new subscriptions like any other.
  auto again = h.bus->subscribeRaw("t", true, [](const Envelope&) {});
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(h.bus->unsubscribeRaw("t", *again));
}

}  // namespace
}  // namespace Nox::Bus
