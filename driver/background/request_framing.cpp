#include "driver/background/request_framing.h"

namespace Plix10::FiscalPrinter::Assistant {

bool RequestFraming::isDataReady(const unsigned char* chunk, size_t size) {
  received_.append(reinterpret_cast<const char*>(chunk), size);
  if (received_.size() > kMaxRequestBytes) {
    received_.clear();
    return false;
  }
  // Braces, quotes and backslashes are ASCII and never part of a UTF-8
  // sequence, so the bytes are walked as they are.
  long opening = 0;
  long closing = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : received_) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{') {
      ++opening;
    } else if (c == '}') {
      ++closing;
      if (closing > opening) {
        received_.clear();
        return false;
      }
    }
  }
  return opening == closing;
}

std::string RequestFraming::take() {
  std::string whole;
  whole.swap(received_);
  return whole;
}

}  // namespace Plix10::FiscalPrinter::Assistant
