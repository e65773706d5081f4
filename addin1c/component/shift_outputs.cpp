/*
 * Turns plain driver values into the attributes of a result element. Each output function writes
 * its own attributes and leaves the common groups to shared helpers, so cash, backlog and storage
 * flags look the same in every answer that has them. tinyxml2 prints attributes in the order they
 * were first set, so moving a call changes the text 1C receives. The counter blocks must come from
 * the same document as the element, since tinyxml2 does not insert nodes of another one.
 */
#include "addin1c/component/shift_outputs.h"

#include <tinyxml2.h>

#include "addin1c/component/method_steps.h"
#include "driver/capi/libplix10.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

// Writing the words here keeps the text independent of tinyxml2's process-wide setting for bool
// values.
void setBool(tinyxml2::XMLElement* element, const char* name, bool value) {
  element->SetAttribute(name, value ? "true" : "false");
}

// The array order becomes the order of the children. The nodes stay owned by their document; here
// they are only linked in.
void appendCounters(tinyxml2::XMLElement* element, const CountersBlocks& counters) {
  for (auto* block : counters.blocks)
    if (block) element->InsertEndChild(block);
}

void setBacklog(tinyxml2::XMLElement* element, double cashBalance, const Backlog& backlog) {
  // The double overload of SetAttribute prints up to 17 digits, so 0.1 + 0.2 would read
  // 0.30000000000000004; through sumText it reads 0.3.
  element->SetAttribute("CashBalance", sumText(cashBalance).c_str());
  element->SetAttribute("BacklogDocumentsCounter", backlog.count);
  element->SetAttribute("BacklogDocumentFirstNumber", backlog.firstNumber);
  // An unknown date is an empty string here and gives an empty attribute, not a missing one.
  element->SetAttribute("BacklogDocumentFirstDateTime", backlog.firstDateTime.c_str());
}

void setFnFlags(tinyxml2::XMLElement* element, bool error, bool overflow, bool fail) {
  setBool(element, "FNError", error);
  setBool(element, "FNOverflow", overflow);
  setBool(element, "FNFail", fail);
}

}  // namespace

int shiftStateCode(int driverShiftState) {
  switch (driverShiftState) {
    case LIBPLIX_SS_CLOSED:
      return 1;
    case LIBPLIX_SS_OPENED:
      return 2;
    // Takes the expired state together with any value the driver may add, so 7 also gives 3.
    default:
      return 3;
  }
}

void outputOpenShift(tinyxml2::XMLElement* element, int shiftNumber, const std::string& dateTime, int shiftState,
                     bool fnError, bool fnOverflow, bool fnFail) {
  element->SetAttribute("ShiftNumber", shiftNumber);
  element->SetAttribute("DateTime", dateTime.c_str());
  element->SetAttribute("ShiftState", shiftStateCode(shiftState));
  setFnFlags(element, fnError, fnOverflow, fnFail);
}

void outputCloseShift(tinyxml2::XMLElement* element, int shiftNumber, const std::string& dateTime, int shiftState,
                      const CountersBlocks& counters, double cashBalance, const Backlog& backlog, const FnFlags& flags,
                      unsigned documentsCounter) {
  element->SetAttribute("ShiftNumber", shiftNumber);
  element->SetAttribute("DateTime", dateTime.c_str());
  element->SetAttribute("ShiftState", shiftStateCode(shiftState));
  // Zero is a real count and is written; only the marker value leaves the attribute out.
  if (documentsCounter != kUnknownDocumentsCount) element->SetAttribute("DocumentsCounter", documentsCounter);
  // Appending children between attributes is harmless, because tinyxml2 keeps the two in separate
  // lists.
  appendCounters(element, counters);
  setBacklog(element, cashBalance, backlog);
  setFnFlags(element, flags.error, flags.overflow, flags.fail);
}

void outputExchangeReport(tinyxml2::XMLElement* element, int shiftState, const CountersBlocks& counters,
                          double cashBalance, const Backlog& backlog) {
  element->SetAttribute("ShiftState", shiftStateCode(shiftState));
  appendCounters(element, counters);
  setBacklog(element, cashBalance, backlog);
}

void outputStatus(tinyxml2::XMLElement* element, int shiftNumber, unsigned checkNumber,
                  unsigned shiftClosingCheckNumber, int shiftState, double cashBalance, const Backlog& backlog) {
  element->SetAttribute("ShiftNumber", shiftNumber);
  element->SetAttribute("ShiftState", shiftStateCode(shiftState));
  element->SetAttribute("CheckNumber", checkNumber);
  element->SetAttribute("ShiftClosingCheckNumber", shiftClosingCheckNumber);
  setBacklog(element, cashBalance, backlog);
}

}  // namespace Quen::Component1C::FiscalPrinter
