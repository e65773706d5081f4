// A computation that runs once on a thread of its own and leaves its result
// behind: the owner starts it, may cancel it, and reads the result (or
// learns that it failed) once the thread has ended.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/threading/thread.h"

namespace Plix10::Utils::Threading {

template <class Result, class Params>
class Future : public Routine {
 public:
  Future(const Params& params, const std::string& threadName)
      : params_(params), thread_(Thread::create(this, threadName)) {}
  // A derived future whose run uses its own members stops the thread in its
  // own destructor first; this one only makes sure no thread outlives it.
  virtual ~Future() { thread_->stop(); }
  Future(const Future&) = delete;
  Future& operator=(const Future&) = delete;

  // One pass of run on the future's thread. False when the OS refused the
  // thread; the future then counts as ended and failed.
  bool start() {
    cancelled_ = false;
    done_ = false;
    failed_ = false;
    failureCode_ = 0;
    failure_.clear();
    if (thread_->start(0, 1) == 0) return true;
    failure_ = L"Не удалось запустить поток";
    failed_ = true;
    return false;
  }
  // The run has finished (its result or failure is there), or no thread
  // runs it.
  bool isEnded() const { return done_ || thread_->isStopped(); }
  // Waits until isEnded, at most the given time; answers isEnded.
  bool waitEnded(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(doneMutex_);
    return doneSignal_.wait_for(lock, limit, [this] { return isEnded(); });
  }
  // Cancels what run is doing and joins the thread.
  void cancelThread() { thread_->cancel(); }
  void stopThread() { thread_->stop(); }

  // Read only after the thread has ended.
  bool isFailed() const { return failed_; }
  // The error that ended run: its code (0 for a failure that is not a
  // driver error) and its description.
  int failureCode() const { return failureCode_; }
  const std::wstring& failure() const { return failure_; }
  const Result& result() const { return result_; }

  void thread_routine() override {
    try {
      result_ = run(params_);
    } catch (const Exception& e) {
      failureCode_ = e.code();
      failure_ = e.description();
      failed_ = true;
    } catch (const std::exception& e) {
      failure_ = Encodings::utf8_to_wstr(e.what());
      failed_ = true;
    }
    {
      std::lock_guard<std::mutex> lock(doneMutex_);
      done_ = true;
    }
    doneSignal_.notify_all();
  }
  void cancel() override { cancelled_ = true; }
  bool isCancelled() const { return cancelled_; }

 protected:
  virtual Result run(const Params& params) = 0;

 private:
  const Params params_;
  Result result_{};
  int failureCode_ = 0;
  std::wstring failure_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> done_{false};
  std::mutex doneMutex_;
  std::condition_variable doneSignal_;
  std::unique_ptr<Thread> thread_;
};

}  // namespace Plix10::Utils::Threading
