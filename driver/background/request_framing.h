// Collects the bytes of one request of the assistant program: a request is
// complete when its braces balance. Braces inside JSON strings do not count,
// so a text holding an unbalanced brace (a QR message, say) cannot stall the
// link; more closing than opening braces drops what was collected.
#pragma once

#include <cstddef>
#include <string>

namespace Plix10::FiscalPrinter::Assistant {

class RequestFraming {
 public:
  // Far above any request; a peer that never balances its braces cannot
  // make the buffer grow without end.
  static constexpr size_t kMaxRequestBytes = 256 * 1024;

  // Appends a chunk; true when the bytes collected form a whole request
  // (also when they hold no brace at all).
  bool isDataReady(const unsigned char* chunk, size_t size);
  // The collected bytes as they came; empties the buffer.
  std::string take();
  const std::string& received() const { return received_; }

 private:
  std::string received_;
};

}  // namespace Plix10::FiscalPrinter::Assistant
