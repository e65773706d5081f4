// Binds the handle's two background services, the assistant link and the
// monitoring collector, into the device frame. The driver library calls it
// once when it is loaded, before any handle exists.
#pragma once

namespace Plix10::Background {

void bindBackgroundServices();

}  // namespace Plix10::Background
