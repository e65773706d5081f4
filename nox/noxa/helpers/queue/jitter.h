// Random delays (jitter) that keep a fleet of agents from knocking on the
// platform at the same moment. The draws come from one process-wide
// generator seeded at start; the waits go through a time source so that
// tests run them on a fake clock.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>

#include "services/platform/context.h"
#include "services/platform/error.h"
#include "services/platform/time_source.h"

namespace Nox::Queue {

using Duration = std::chrono::nanoseconds;

// No bound (or more than two): [0, 10 s). One bound b: [0, b). Two bounds:
// [lo, hi) with the two put in order; an upper bound of 0 or less counts as
// 10 s, a negative lower one as 0, and equal bounds give [lo, lo + 10 s).
Duration JitterDuration(std::initializer_list<Duration> bounds = {});

// Sleeps a JitterDuration of the bounds on the time source. The sleep is not
// cut short by the context; the context's error is given when it ended
// before or during the sleep.
Plix10::Services::Error JitterLock(const Plix10::Services::Context& context, std::initializer_list<Duration> bounds,
                                   Plix10::Services::TimeSource& time);

// JitterLock, then the function when the wait gave no error.
Plix10::Services::Error Jitter(const Plix10::Services::Context& context,
                               const std::function<Plix10::Services::Error()>& function,
                               std::initializer_list<Duration> bounds, Plix10::Services::TimeSource& time);

}  // namespace Nox::Queue
