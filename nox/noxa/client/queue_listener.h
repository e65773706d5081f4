// What the window cycle asks of the platform's command listener: subscribe
// the command topics for one window, and drop them at the window's end.
#pragma once

#include "services/platform/context.h"

namespace Nox::Cloud {

class IQueueListener {
public:
    virtual ~IQueueListener() = default;
    // Starts the window's work; it ends with the window's context at the latest.
    virtual void Start(const Plix10::Services::Context& window) = 0;
    // Drops the window's subscriptions.
    virtual void Stop() = 0;
};

}  // namespace Nox::Cloud
