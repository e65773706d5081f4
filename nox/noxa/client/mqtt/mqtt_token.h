// The completion of an operation on the MQTT session. A token stands either
// for a library operation that finishes on the network thread or for a
// refusal the wrapper makes itself (complete from the start).
#pragma once

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

#include "services/platform/error.h"

namespace Nox::Mqtt {

class Token {
 public:
  // A token that completes later through complete().
  static Token pending();
  // A token complete from the start, carrying the error.
  static Token completed(Plix10::Services::Error error);

  // Blocks until complete; always true.
  bool Wait() const;
  // True when complete within the time.
  bool WaitTimeout(std::chrono::nanoseconds timeout) const;
  // Ready once the operation completed.
  std::shared_future<void> Done() const;
  // The operation's error; empty when it succeeded or is still running.
  Plix10::Services::Error Error() const;

  // Completes the token; later calls change nothing.
  void complete(Plix10::Services::Error error) const;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    Plix10::Services::Error error;
    std::promise<void> promise;
    std::shared_future<void> future = promise.get_future().share();
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace Nox::Mqtt
