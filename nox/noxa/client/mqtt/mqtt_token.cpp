/*
 * Lets callers wait for an operation that another thread finishes. Copies of a Token share one
 * State, so completing one completes them all. The flag, error and promise change together under
 * its mutex.
 */
#include "nox/noxa/client/mqtt/mqtt_token.h"

namespace Nox::Mqtt {

Token Token::pending() { return Token(); }

Token Token::completed(Plix10::Services::Error error) {
  Token token;
  token.complete(std::move(error));
  return token;
}

bool Token::Wait() const {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->done; });
  return true;
}

bool Token::WaitTimeout(std::chrono::nanoseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->done; });
}

std::shared_future<void> Token::Done() const { return state_->future; }

Plix10::Services::Error Token::Error() const {
  std::lock_guard lock(state_->mutex);
  return state_->error;
}

void Token::complete(Plix10::Services::Error error) const {
  {
    std::lock_guard lock(state_->mutex);
    // The first completion wins; a second set_value() on the promise would throw.
    if (state_->done) return;
    state_->done = true;
    state_->error = std::move(error);
    state_->promise.set_value();
  }
  state_->changed.notify_all();
}

}  // namespace Nox::Mqtt
