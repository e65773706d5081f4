// Waiting in tests on a condition that another thread makes true, with a
// generous deadline instead of a sleep of a guessed length.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace Nox::Noxu::Testing {

inline bool waitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace Nox::Noxu::Testing
