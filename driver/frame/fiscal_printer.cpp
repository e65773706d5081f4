/*
 * Supplies what a device gets when it overrides nothing: negative or empty answers and hooks that
 * do nothing, beside plain storage for the marking table and the advice text.
 */
#include "driver/frame/fiscal_printer.h"

namespace Plix10::FiscalPrinter {

const char* const FiscalPrinter::TAG = "FiscalPrinter";

FiscalPrinter::FiscalPrinter(const Settings& settings) : settings_(settings) {}

FiscalPrinter::~FiscalPrinter() = default;

bool FiscalPrinter::validateMergePositionsSupport(std::wstring&, bool) { return false; }

void FiscalPrinter::checkMergePositionsSupport() {}

void FiscalPrinter::getStateForAssistant(bool&, bool&) {}

// Returns a copy, so FiscalPrinterHandle::reset can save the table before the old device object
// goes and hand it to the new one.
Quen::MarkingTable FiscalPrinter::markingTable() { return markingTable_; }

void FiscalPrinter::setMarkingTable(const Quen::MarkingTable& table) { markingTable_ = table; }

bool FiscalPrinter::isDoubtful() { return false; }

std::wstring FiscalPrinter::errorRecommendation() const { return errorRecommendation_; }

void FiscalPrinter::setErrorRecommendation(const std::wstring& text) { errorRecommendation_ = text; }

Monitoring::MonitoringDeviceSettings FiscalPrinter::getMonitoringDeviceSettings() { return {}; }

void FiscalPrinter::readOutputPropertyEvent(int) {}

}  // namespace Plix10::FiscalPrinter
