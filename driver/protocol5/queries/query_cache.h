// What the device object keeps from the register's answers between
// operations, so that a value asked for again costs no exchange. The
// registration and its format change only through fiscal-storage
// operations, after which the whole record is forgotten.
#pragma once

#include <atomic>
#include <map>

#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

struct QueryCache {
  // Value bytes by fiscal tag; guarded by the device's query mutex.
  std::map<unsigned, Utils::CmdBuf> registrationParams;
  // The FFD version in use; 0 until read. Read without the query mutex.
  std::atomic<int> ffdVersion{0};
  // Which storage command reads stored documents (FnDocumentCommand); -1
  // until the first document query learns it.
  std::atomic<int> fnDocumentCommand{-1};
};

}  // namespace Plix10::FiscalPrinter::Quen
