#include "driver/frame/handles.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/handle_background.h"
#include "driver/frame/test_device_test_util.h"
#include "driver/logging/logger.h"

namespace Plix10 {
namespace {

TEST(Handles, CreateFindAndDestroy) {
  FiscalPrinter::Testing::TestDetectorScope device;
  Handles& registry = handles();
  size_t before = registry.size();

  FiscalPrinter::FiscalPrinterHandle* anonymous = registry.create(nullptr, false);
  FiscalPrinter::FiscalPrinterHandle* first = registry.create(L"kassa", false);
  FiscalPrinter::FiscalPrinterHandle* second = registry.create(L"kassa", true);
  EXPECT_EQ(registry.size(), before + 3);
  std::vector<std::wstring> ids = registry.getAllIds();
  ASSERT_EQ(ids.size(), before + 3);
  EXPECT_EQ(ids[before], L"");
  EXPECT_EQ(ids[before + 1], L"kassa");
  EXPECT_EQ(ids[before + 2], L"kassa");

  Handle found = registry.findHandle(second);
  EXPECT_TRUE(found.isValid());
  EXPECT_EQ(found.id(), L"kassa");
  EXPECT_EQ(found.handle(), second);

  int local = 0;
  EXPECT_FALSE(registry.findHandle(&local).isValid());
  EXPECT_FALSE(registry.findHandle(nullptr).isValid());
  EXPECT_EQ(registry.findHandle(nullptr).id(), L"");
  registry.destroy(&local);
  EXPECT_EQ(registry.size(), before + 3);

  registry.destroy(first);
  EXPECT_FALSE(registry.findHandle(first).isValid());
  EXPECT_TRUE(registry.findHandle(second).isValid());
  registry.destroy(second);
  registry.destroy(anonymous);
  EXPECT_EQ(registry.size(), before);
  EXPECT_EQ(registry.isEmpty(), before == 0);
}

// The log configuration is watched while a handle exists: the first handle
// starts the poll, the last one to go stops it, and a next first handle
// starts it again.
TEST(Handles, TheLogPollRunsWhileAHandleExists) {
  FiscalPrinter::Testing::TestDetectorScope device;
  Handles& registry = handles();
  ASSERT_TRUE(registry.isEmpty());
  Logger& logger = Logger::instance();
  EXPECT_FALSE(logger.isPolling());
  for (int round = 0; round < 2; ++round) {
    FiscalPrinter::FiscalPrinterHandle* first = registry.create(L"poll", false);
    EXPECT_TRUE(logger.isPolling()) << round;
    FiscalPrinter::FiscalPrinterHandle* second = registry.create(nullptr, false);
    registry.destroy(first);
    EXPECT_TRUE(logger.isPolling()) << round;
    registry.destroy(second);
    EXPECT_FALSE(logger.isPolling()) << round;
  }
}

TEST(Handles, FailingConstructionAddsNothing) {
  FiscalPrinter::Testing::DetectorFactoryScope failing(
      [](void*, const FiscalPrinter::Settings&) -> FiscalPrinter::FiscalPrinterDetector* {
        throw Utils::Exception(9, L"");
      });
  size_t before = handles().size();
  EXPECT_THROW(handles().create(L"broken", false), Utils::Exception);
  EXPECT_EQ(handles().size(), before);
}

// An assistant link whose thread is inside a C call on its handle when the
// handle goes: the call still has to find the handle in the registry (as
// every C function does) before the link's thread can end. The cancel waits
// for it with a deadline, so that a registry holding its mutex over the
// deletion fails the test instead of hanging it.
class LinkInsideACall : public FiscalPrinter::AssistantLink {
 public:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    const void* handle = nullptr;
    bool cancelled = false;
    bool callEnded = false;
    bool cancelTimedOut = false;
  };

  LinkInsideACall(FiscalPrinter::FiscalPrinterHandle& handle, std::shared_ptr<State> state) : state_(state) {
    state_->handle = &handle;
    thread_ = std::thread([state] {
      {
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return state->cancelled; });
      }
      handles().findHandle(state->handle);  // the call's next look at the registry
      std::lock_guard lock(state->mutex);
      state->callEnded = true;
      state->changed.notify_all();
    });
  }
  ~LinkInsideACall() override {
    // After a timed-out cancel the thread still waits for the registry,
    // which the deleting thread holds: it is let go to finish on its own.
    if (state_->cancelTimedOut) {
      thread_.detach();
    } else if (thread_.joinable()) {
      thread_.join();
    }
  }
  void cancel() override {
    std::unique_lock lock(state_->mutex);
    state_->cancelled = true;
    state_->changed.notify_all();
    state_->cancelTimedOut =
        !state_->changed.wait_for(lock, std::chrono::seconds(20), [&] { return state_->callEnded; });
  }

 private:
  std::shared_ptr<State> state_;
  std::thread thread_;
};

TEST(Handles, DestroyDeletesTheHandleWithTheRegistryFree) {
  FiscalPrinter::Testing::TestDetectorScope device;
  auto state = std::make_shared<LinkInsideACall::State>();
  FiscalPrinter::setHandleBackgroundServices(
      [state](FiscalPrinter::FiscalPrinterHandle& handle, bool) -> std::unique_ptr<FiscalPrinter::AssistantLink> {
        return std::make_unique<LinkInsideACall>(handle, state);
      },
      nullptr);
  FiscalPrinter::FiscalPrinterHandle* handle = handles().create(L"agent", true);
  FiscalPrinter::setHandleBackgroundServices(nullptr, nullptr);

  handles().destroy(handle);
  std::unique_lock lock(state->mutex);
  EXPECT_FALSE(state->cancelTimedOut) << "the link's call could not reach the registry while the handle was deleted";
  // A detached thread is waited for here, so that it cannot outlive the test.
  EXPECT_TRUE(state->changed.wait_for(lock, std::chrono::seconds(20), [&] { return state->callEnded; }));
}

}  // namespace
}  // namespace Plix10
