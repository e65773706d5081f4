// A running estimate of how many bytes the open receipt will take as a
// document in the fiscal storage, so that a point-of-sale program can split
// a receipt before the storage refuses it. Every TLV record counts its
// 4-byte header plus its value; sums count the bytes of their VLN value.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "driver/params/properties.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50FiscalPrinter;

class Quen50ReceiptCalculator {
 public:
  // The largest fiscal document the storage takes.
  static constexpr int kMaxDocumentSize = 30720;

  // The device is asked for its registration values and its cashier only;
  // it owns the calculator and outlives it.
  explicit Quen50ReceiptCalculator(Quen50FiscalPrinter* device);
  virtual ~Quen50ReceiptCalculator() = default;
  Quen50ReceiptCalculator(const Quen50ReceiptCalculator&) = delete;
  Quen50ReceiptCalculator& operator=(const Quen50ReceiptCalculator&) = delete;

  // Starts a new estimate: the receipt's fixed part. A failed registration
  // read passes on and leaves the lengths to be read again next time.
  virtual void openReceipt(const Utils::Properties& in);
  // One item, as registration hands its values over.
  virtual void registration(const Utils::Properties& in);
  // One electronic-payment details record.
  virtual void payment(const Utils::Properties& in);
  // Reads the registration lengths once; all six or none are kept.
  virtual void update();
  void reset();

  int currentSize() const { return size_; }
  // Never 0, so that a caller can tell an estimate from no estimate.
  int currentPercent() const { return percentOf(size_); }
  static int percentOf(int size);
  // Bytes a VLN needs for the value: 0 for 0.
  static int vlnSize(uint64_t value);
  // Appends the size and the percentage to an operation's output list.
  void appendTo(Utils::Properties& out) const;

 private:
  int registrationLength(int tag) { return registrationLengths_[tag]; }

  Quen50FiscalPrinter* device_;
  int size_ = 0;
  const std::vector<int> compoundTaxTypes_;
  std::map<int, int> registrationLengths_;
  std::vector<int> countedTaxTypes_;
  bool markingCounted_ = false;
  bool paymentDetailsCounted_ = false;
  bool compoundTaxCounted_ = false;
};

}  // namespace Plix10::FiscalPrinter::Quen
