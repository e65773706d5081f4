// One driver handle for all the inputs of a process: making and destroying a
// handle costs milliseconds, a hundred times the work of one input. It is
// destroyed when the process ends, so nothing leaks.
#pragma once

#include "driver/capi/libplix10.h"

namespace Plix10::Fuzz {

class SharedHandle {
 public:
  static libplix_handle get() {
    static SharedHandle shared;
    return shared.handle_;
  }

 private:
  SharedHandle() { libplix_create(&handle_); }
  ~SharedHandle() {
    if (handle_ != nullptr) libplix_destroy(&handle_);
  }
  SharedHandle(const SharedHandle&) = delete;
  SharedHandle& operator=(const SharedHandle&) = delete;

  libplix_handle handle_ = nullptr;
};

}  // namespace Plix10::Fuzz
