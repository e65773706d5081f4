// A process-wide maker that tests replace (a scripted device, a connector no
// real one can be); empty means the built-in choice.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace Plix10::Ports {

template <typename Made>
class ReplaceableMaker {
 public:
  using Maker = std::function<std::unique_ptr<Made>()>;

  void set(Maker maker) {
    std::lock_guard<std::mutex> lock(mutex_);
    maker_ = std::move(maker);
  }
  // The installed maker's object, or null when none is installed.
  std::unique_ptr<Made> make() const {
    Maker maker;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      maker = maker_;
    }
    return maker ? maker() : nullptr;
  }

 private:
  mutable std::mutex mutex_;
  Maker maker_;
};

}  // namespace Plix10::Ports
