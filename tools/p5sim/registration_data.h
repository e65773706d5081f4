// The register's own view of its registration: "31" (registration number
// and user's taxpayer number, tags 1037 and 1018), "32" (how many
// registrations, the last one's date-time text and document number) and
// "34" (FFD version codes: highest supported, the storage's, in use).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/p5sim/command_codec.h"

namespace P5Sim {

struct RegistrationData {
  Bytes registrationNumber = bytesOf("0000000001012345");
  Bytes userVatin = bytesOf("770000000001");
  uint32_t count = 1;
  std::string dateTime = "150126103000";  // DDMMYYHHMMSS
  uint32_t documentNumber = 1;
  std::string maxFfd = "4";
  std::string fnFfd = "4";
  std::string usedFfd = "4";
  bool reportsThreeFfdCodes = true;  // older firmware answers the one in use alone
  // The open registration report: the format-version field of its "d1" and
  // where its tags begin in the document's tag log.
  std::string reportFfd;
  size_t reportTagsFrom = 0;

  std::vector<Bytes> identityFields() const { return {registrationNumber, userVatin}; }
  std::vector<Bytes> countFields() const {
    return {bytesOf(std::to_string(count)), bytesOf(dateTime), bytesOf(std::to_string(documentNumber))};
  }
  std::vector<Bytes> ffdFields() const {
    if (!reportsThreeFfdCodes) return {bytesOf(usedFfd)};
    return {bytesOf(maxFfd), bytesOf(fnFfd), bytesOf(usedFfd)};
  }
};

}  // namespace P5Sim
