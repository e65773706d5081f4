// The register's text answers about its fiscal storage and the exchanges:
// the error reports ("05" operator, "07" marking system), the marking
// exchange ("06"), the operator and keys-server dates ("08"), the last
// document ("12"), the storage's texts by number ("23"), the validity
// ("33") and the marking-mode state ("U0" to "U3").
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct RegisterState;

struct FnReports {
  // Date-time, network error, operator error, storage error, document
  // number, command code, (unused), state flags.
  std::vector<Bytes> operatorErrors = {bytesOf("150126103000"), bytesOf("0"), bytesOf("0"), bytesOf("0")};
  std::vector<Bytes> markingExchange = {bytesOf("0"), bytesOf("150126103000"), bytesOf("0")};
  std::vector<Bytes> markingErrors = {bytesOf("150126103000"), bytesOf("0"), bytesOf("0"), bytesOf("0"), bytesOf("0")};
  // Last keys update attempt, last successful update (also the last
  // successful operator exchange).
  std::vector<Bytes> keysDates = {bytesOf("140126090000"), bytesOf("140126091500")};
  // "12": when empty, the date-time and fiscal sign of the newest stored
  // document.
  std::vector<Bytes> lastDocument;
  // "23" by its one field.
  std::map<std::string, Bytes> storageTexts = {{"5", bytesOf("FN-1.2 \x8A\x8A\x92")}, {"6", bytesOf("1")}};
  // Registrations left and the storage's validity date.
  std::vector<Bytes> validity = {bytesOf("29"), bytesOf("150127")};
  std::vector<Bytes> markingMode = {bytesOf("1"), bytesOf("2"),    bytesOf("3"),
                                    bytesOf("1"), bytesOf("4096"), bytesOf("5")};
  std::vector<Bytes> markingInCash = {bytesOf("0"), bytesOf("1"), bytesOf("2")};
  std::vector<Bytes> markingTimes = {bytesOf("10"), bytesOf("20"), bytesOf("30"), bytesOf("40")};
  std::vector<Bytes> notices = {bytesOf("2"), bytesOf("17")};
};

// Answers the commands above from the state, or nothing for another.
std::optional<Reply> answerFnReports(RegisterState& state, const Command& command);

}  // namespace P5Sim
