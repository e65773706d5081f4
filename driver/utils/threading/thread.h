// Every background activity of the driver is a Routine driven by a Thread:
// the thread calls the routine's step again and again, with a pause between
// steps, a given number of times or without end, until a stop is requested.
#pragma once

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <string>

namespace Plix10::Utils::Threading {

class Routine {
 public:
  virtual void thread_routine() = 0;  // one step of work; may throw
  virtual void cancel() {}            // give up what the step is doing

 protected:
  ~Routine() = default;  // owned and destroyed by its concrete owner only
};

class Thread {
 public:
  static constexpr const char* TAG = "Thread";

  virtual ~Thread() = default;  // neither stops nor joins the worker

  // Returns the OS error number, 0 on success.
  virtual int start(int pauseMs, int runCount) = 0;
  virtual void cancel();
  virtual void stop() = 0;
  virtual void requestStop();
  virtual bool isStopped() const;
  virtual bool isStopRequested() const;
  virtual bool isEnded() const;
  virtual void registerThread();
  virtual void unregisterThread();

  // The platform thread of this build; owned by the caller, not started.
  static Thread* create(Routine* routine, const std::string& name);

 protected:
  Thread(Routine* routine, const std::string& name);
  void doStart(int pauseMs, int runCount);
  static void* threadStub(void* self);
  void runLoop();
  // Whether the caller is this object's own worker.
  bool runsOnCallingThread() const;

  std::atomic<int> runCount_{-1};
  int pause_ = 0;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> stopped_{true};
  Routine* routine_;
  std::wstring logId_;
  std::string name_;
};

class PosixThread : public Thread {
 public:
  PosixThread(Routine* routine, const std::string& name) : Thread(routine, name) {}
  int start(int pauseMs, int runCount) override;
  void stop() override;

 protected:
  // Creates the OS thread that runs threadStub on this object; returns the
  // OS error number. Tests override it to see a refused start.
  virtual int createOsThread(pthread_t* handle);
  // Waits for the OS thread to end; returns the OS error number. Tests
  // override it to count the joins.
  virtual int joinOsThread(pthread_t handle);

 private:
  // Owners start and stop a worker from several threads (a relay's slot is
  // closed by the relay's own thread and by its owner's stop), so that a
  // worker is joined once: a second join would wait for whichever thread
  // took the ended one's place. The worker's own routine never takes it,
  // since an owner holding it may be joining that very worker.
  std::mutex control_;
  pthread_t handle_{};
  bool started_ = false;
};

}  // namespace Plix10::Utils::Threading
