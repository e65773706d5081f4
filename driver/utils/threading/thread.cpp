#include "driver/utils/threading/thread.h"

#include <cerrno>

#include "driver/logging/logger.h"
#include "driver/logging/thread_registry.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/threading/thread_names.h"
#include "driver/utils/time_utils.h"

namespace Plix10::Utils::Threading {

namespace {

// Pauses between runs.
void sleepMs(int ms) { TimeUtils::msleep(ms); }

std::wstring currentNameW() { return Encodings::to_wchar(currentThreadName(), Encodings::Utf8); }

// The object whose loop runs on this OS thread, if any.
thread_local const Thread* runningThread = nullptr;

}  // namespace

Thread::Thread(Routine* routine, const std::string& name)
    : routine_(routine), logId_(Log::getCurrentThreadRegisteredId()), name_(name) {}

// Thread::create lives in platform.cpp, the one place that tells the builds apart.

void Thread::doStart(int pauseMs, int runCount) {
  stopRequested_ = false;
  pause_ = pauseMs;
  stopped_ = false;
  runCount_ = runCount;
}

void Thread::cancel() {
  routine_->cancel();
  stop();
}

void Thread::requestStop() { stopRequested_ = true; }
bool Thread::isStopped() const { return stopped_; }
bool Thread::isStopRequested() const { return stopRequested_; }
bool Thread::isEnded() const { return runCount_ <= 0; }
void Thread::registerThread() { Log::registerCurrentThread(logId_); }
void Thread::unregisterThread() { Log::unregisterCurrentThread(logId_); }

void* Thread::threadStub(void* self) {
  static_cast<Thread*>(self)->runLoop();
  return nullptr;
}

bool Thread::runsOnCallingThread() const { return runningThread == this; }

void Thread::runLoop() {
  runningThread = this;
  stopped_ = false;
  registerThread();
  try {
    setCurrentThreadName(name_);
  } catch (...) {
    Logger::instance().info("FiscalPrinter", L"Поток [%ls] (отладочная информация)",
                            Encodings::to_wchar(name_, Encodings::Utf8).c_str());
  }
  Logger::instance().info("FiscalPrinter", L"Начато выполнение потока %ls", currentNameW().c_str());

  while (runCount_ != 0) {
    try {
      routine_->thread_routine();
    } catch (const Exception& e) {
      Logger::instance().error(TAG, L"Исключение в потоке %ls [%d] (%ls)", currentNameW().c_str(), e.code(),
                               e.description().c_str());
    } catch (const std::exception& e) {
      Logger::instance().error(TAG, L"Исключение в потоке %ls (%ls)", currentNameW().c_str(),
                               Encodings::to_wchar(e.what(), Encodings::Utf8).c_str());
    } catch (...) {
      Logger::instance().error(TAG, L"Неизвестное исключение в потоке %ls", currentNameW().c_str());
    }
    if (runCount_ > 0) --runCount_;
    if (stopRequested_) break;
    if (pause_ > 0) {
      if (pause_ < 100) {
        sleepMs(pause_);
      } else {
        // Sliced so that a stop request is answered within 100 ms.
        for (int remaining = pause_; remaining > 0 && !stopRequested_; remaining -= 100) sleepMs(100);
      }
      if (stopRequested_) break;
    }
  }

  Logger::instance().info("FiscalPrinter", L"Завершение выполнения потока %ls", currentNameW().c_str());
  unregisterCurrentThreadName();
  unregisterThread();
  runningThread = nullptr;
  stopped_ = true;
}

int PosixThread::start(int pauseMs, int runCount) {
  if (runsOnCallingThread()) return EBUSY;  // the worker asking is running
  const std::lock_guard<std::mutex> control(control_);
  if (started_) {
    // A worker that ended on its own is joined here, or its OS thread would
    // never be given back; one still running is not started a second time.
    if (!isStopped()) return EBUSY;
    joinOsThread(handle_);
    started_ = false;
  }
  doStart(pauseMs, runCount);
  int error = createOsThread(&handle_);
  if (error != 0) {
    // No worker exists: the object is left stopped, so that an owner that
    // starts it again when it finds it stopped (the logger does) tries again.
    stopped_ = true;
    return error;
  }
  started_ = true;
  return 0;
}

int PosixThread::createOsThread(pthread_t* handle) {
  return pthread_create(handle, nullptr, &Thread::threadStub, this);
}

int PosixThread::joinOsThread(pthread_t handle) { return pthread_join(handle, nullptr); }

void PosixThread::stop() {
  // The worker's own step only asks: its loop ends after the step, and
  // whoever stops or starts the thread next joins it.
  if (runsOnCallingThread()) {
    requestStop();
    return;
  }
  const std::lock_guard<std::mutex> control(control_);
  if (started_) {
    requestStop();
    joinOsThread(handle_);
  }
  started_ = false;
}

}  // namespace Plix10::Utils::Threading
