// The shift and status XML that the shift and report methods hand to 1C:
// each function sets its attributes on the given element in 1C's order.
// Counters blocks are appended as children and skipped when null.
#pragma once
#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace Quen::Component1C::FiscalPrinter {

// A documents count that is not known: the attribute is left out.
constexpr unsigned kUnknownDocumentsCount = 0xFFFFFFFFu;

// 1C's shift states: closed 1, opened 2, anything else (expired) 3.
int shiftStateCode(int driverShiftState);

struct CountersBlocks {
  tinyxml2::XMLElement* blocks[4] = {nullptr, nullptr, nullptr, nullptr};
};

struct Backlog {
  unsigned count = 0;
  unsigned firstNumber = 0;
  std::string firstDateTime;
};

struct FnFlags {
  bool error = false;
  bool overflow = false;
  bool fail = false;
};

void outputOpenShift(tinyxml2::XMLElement* element, int shiftNumber, const std::string& dateTime, int shiftState,
                     bool fnError, bool fnOverflow, bool fnFail);
void outputCloseShift(tinyxml2::XMLElement* element, int shiftNumber, const std::string& dateTime, int shiftState,
                      const CountersBlocks& counters, double cashBalance, const Backlog& backlog, const FnFlags& flags,
                      unsigned documentsCounter);
void outputExchangeReport(tinyxml2::XMLElement* element, int shiftState, const CountersBlocks& counters,
                          double cashBalance, const Backlog& backlog);
void outputStatus(tinyxml2::XMLElement* element, int shiftNumber, unsigned checkNumber,
                  unsigned shiftClosingCheckNumber, int shiftState, double cashBalance, const Backlog& backlog);

}  // namespace Quen::Component1C::FiscalPrinter
