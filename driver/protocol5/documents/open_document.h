// What the register's status word says of the document it holds open: its
// type, and whether the register makes it electronically.
#pragma once

#include <cstdint>

#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

// The register's document types that are not receipts.
namespace DocumentType {
constexpr uint32_t kShiftOpening = 5;
constexpr uint32_t kShiftClosing = 6;
constexpr uint32_t kRegistration = 7;
constexpr uint32_t kArchiveClosing = 8;
constexpr uint32_t kExchangeStatus = 11;
constexpr uint32_t kReRegistration = 16;
// Cash in and out, the X report and the non-fiscal document: a document
// that a script of the register or the caller's printing fills.
constexpr uint32_t kService = 20;
}  // namespace DocumentType

// What the register allows on the open document (the status word's
// available operations).
namespace AvailableOperation {
constexpr uint32_t kClose = 0x01;   // it is closed in the storage, its printing waits
constexpr uint32_t kCancel = 0x02;  // it is still being filled in
}  // namespace AvailableOperation

// The type of the open document, 0 for none; the bits above say how it
// stands.
inline uint32_t openDocumentOf(const Quen50FiscalPrinter::Status& status) { return status.documentType & 0xFF; }

// The register's own mark that the open document is electronic.
inline bool markedElectronic(const Quen50FiscalPrinter::Status& status) { return (status.extra & 1) != 0; }

// Whether the open document is electronic: the register's mark where its
// status carries one, else what the driver asked for.
inline bool isElectronic(const Quen50FiscalPrinter::Status& status, bool asked) {
  return status.hasExtra ? markedElectronic(status) : asked;
}

}  // namespace Plix10::FiscalPrinter::Quen
