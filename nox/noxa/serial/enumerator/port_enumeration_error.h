// The one failure of an enumeration, keeping the system's cause reachable.
#pragma once

#include "services/platform/error.h"

namespace Nox::Serial::Enumerator {

class PortEnumerationError : public Plix10::Services::ErrorValue {
 public:
  explicit PortEnumerationError(Plix10::Services::Error cause = {}) : causedBy(std::move(cause)) {}

  // "Error while enumerating devices", then ": " and the cause's text.
  std::string text() const override;
  Plix10::Services::Error unwrap() const override { return causedBy; }

  Plix10::Services::Error causedBy;
};

}  // namespace Nox::Serial::Enumerator
