// A thread whose OS refuses its first starts, for owners that must see a
// refused start through.
#pragma once

#include <cerrno>
#include <string>

#include "driver/utils/threading/thread.h"

namespace Plix10::Utils::Threading::Testing {

class RefusingThread : public PosixThread {
 public:
  RefusingThread(Routine* routine, const std::string& name, int refusals)
      : PosixThread(routine, name), refusals_(refusals) {}

 protected:
  int createOsThread(pthread_t* handle) override {
    if (refusals_ > 0) {
      --refusals_;
      return EAGAIN;
    }
    return PosixThread::createOsThread(handle);
  }

 private:
  int refusals_;
};

}  // namespace Plix10::Utils::Threading::Testing
