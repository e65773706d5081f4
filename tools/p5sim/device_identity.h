// Who the register says it is in "21": its serial number and model name.
// Both are raw bytes so that a test can hand the driver an empty serial or
// one that is hostile as a file name ("../x", control characters).
#pragma once

#include <vector>

#include "tools/p5sim/command_codec.h"

namespace P5Sim {

struct DeviceIdentity {
  Bytes serialNumber = bytesOf("00106100000123");
  Bytes modelName = bytesOf("QUEN-50F");  // CP866 on a real register
  bool sendsModelName = true;             // older firmware answers the serial alone

  std::vector<Bytes> fields() const {
    if (!sendsModelName) return {serialNumber};
    return {serialNumber, modelName};
  }
};

}  // namespace P5Sim
