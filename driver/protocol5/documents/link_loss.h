// What every document's steps say of a link that failed under them.
#pragma once

#include <string>

#include "driver/capi/libplix10.h"
#include "driver/frame/error_texts.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

// The link failed: what the register did with the last command is unknown.
inline bool isLinkLoss(int code) {
  return code == LIBPLIX_ERROR_NO_CONNECTION || code == LIBPLIX_ERROR_CONNECTION_LOST;
}

inline std::wstring documentStateUnknownText() { return defaultErrorText(LIBPLIX_ERROR_DOCUMENT_STATE_UNKNOWN); }

// The driver cannot tell whether the document was made. Not knowing is no
// "not closed": a caller that took it so would make the document again
// although the storage may hold it.
inline Utils::Exception documentStateUnknown(const std::wstring& text = documentStateUnknownText()) {
  return Utils::Exception(LIBPLIX_ERROR_DOCUMENT_STATE_UNKNOWN, text);
}

}  // namespace Plix10::FiscalPrinter::Quen
