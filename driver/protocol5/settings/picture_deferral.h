// A picture item printed now, or held for the next document: 1 before
// it, 2 after it; any other value drops it without an error.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

inline void printOrDefer(Quen50FiscalPrinter& device, std::unique_ptr<Receipt::ItemPicture> item, int64_t defer) {
  if (defer == LIBPLIX_DEFER_NONE) {
    device.doPrintPicture(*item);
  } else if (defer == LIBPLIX_DEFER_PRE) {
    device.itemQueues().preItems.push_back(std::move(item));
  } else if (defer == LIBPLIX_DEFER_POST) {
    device.itemQueues().postItems.push_back(std::move(item));
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
