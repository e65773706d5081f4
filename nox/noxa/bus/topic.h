// A topic of the bus: its name and, in the type, the one record every
// publisher and subscriber of that name uses.
#pragma once

namespace Nox::Bus {

template <class T>
struct Topic {
  const char* Name;
};

}  // namespace Nox::Bus
