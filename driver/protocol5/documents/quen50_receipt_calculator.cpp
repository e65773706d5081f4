// The receipt size estimate. The byte counts per record are the storage's
// own layout of a receipt; the registration values (user, addresses, site)
// are read once per device object, since they change only with a
// re-registration.
#include "driver/protocol5/documents/quen50_receipt_calculator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "driver/capi/libplix10.h"
#include "driver/params/property.h"
#include "driver/protocol5/documents/last_param.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr int kHeader = 4;  // tag and length of every TLV record
// The registration values the receipt repeats, in the order they are read.
constexpr int kRegistrationTags[] = {1048, 1018, 1037, 1036, 1009, 1187};

// Counts one byte per character of the text, so "shop.example" is 12.
int textLength(const Utils::Property& value) { return static_cast<int>(value.asString().size()); }
// Called with no buffer, asArray only reports the length it would need.
int byteLength(const Utils::Property& value) { return value.asArray(nullptr, 0); }

// Hundredths of a money value; the input is the caller's, so a negative or
// unreadable value counts as nothing and a huge one as the largest.
uint64_t hundredths(double value) {
  const double scaled = value * 100;
  // Written as a negated comparison so that NaN, for which every comparison is false, also gives
  // 0.
  if (!(scaled > 0)) return 0;
  // Converting a double of 2^64 or more to uint64_t is undefined in C++, so such values are capped
  // before the cast.
  if (scaled >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(scaled);
}

bool isProductCode(int id) { return id == LIBPLIX_PARAM_PRODUCT_CODE || (id >= 1300 && id <= 1325); }

}  // namespace

// The listed tax types take the 16-byte branch in registration; a type outside the list costs 7
// bytes.
Quen50ReceiptCalculator::Quen50ReceiptCalculator(Quen50FiscalPrinter* device)
    : device_(device), compoundTaxTypes_{LIBPLIX_TAX_VAT5,   LIBPLIX_TAX_VAT7,  LIBPLIX_TAX_VAT105,
                                         LIBPLIX_TAX_VAT107, LIBPLIX_TAX_VAT22, LIBPLIX_TAX_VAT122} {}

// Counts the significant bytes by shifting them out: 300.00 is 30000 hundredths, which takes two
// shifts to reach 0 and so needs 2 bytes.
int Quen50ReceiptCalculator::vlnSize(uint64_t value) {
  int bytes = 0;
  for (; value != 0; value >>= 8) ++bytes;
  return bytes;
}

// The division rounds down, so 614 bytes are 1 percent and 615 are 2. A receipt beyond the limit
// gives more than 100, as nothing caps the result.
int Quen50ReceiptCalculator::percentOf(int size) {
  const int percent = size * 100 / kMaxDocumentSize;
  return percent == 0 ? 1 : percent;
}

void Quen50ReceiptCalculator::appendTo(Utils::Properties& out) const {
  out.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_RECEIPT_SIZE, static_cast<uint32_t>(size_)));
  out.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_RECEIPT_PERCENTAGE_SIZE,
                                                      static_cast<uint32_t>(currentPercent())));
}

// An empty map means the values were not read yet, and a filled one is never refreshed.
void Quen50ReceiptCalculator::update() {
  if (!registrationLengths_.empty()) return;
  // Filled only once every value was read: a partial set would be kept for
  // the device's whole life and every later estimate would be short.
  std::map<int, int> lengths;
  for (const int tag : kRegistrationTags) {
    const auto value = device_->getRegistrationParam(static_cast<unsigned>(tag));
    // A value the device does not return is stored with length 0, so it still counts as read and
    // is not asked for again.
    lengths[tag] = value ? byteLength(*value) : 0;
  }
  registrationLengths_ = std::move(lengths);
}

// The registration lengths survive, since only the per-receipt counters are cleared. The update
// comes last and may throw, which leaves a size of 0.
void Quen50ReceiptCalculator::reset() {
  size_ = 0;
  markingCounted_ = false;
  paymentDetailsCounted_ = false;
  compoundTaxCounted_ = false;
  countedTaxTypes_.clear();
  update();
}

// With all registration values empty, no cashier and no tags, the fixed numbers add up to 139
// bytes. Every later registration and payment adds to this start, so it has to come first for each
// receipt.
void Quen50ReceiptCalculator::openReceipt(const Utils::Properties& in) {
  reset();
  size_ = 9;
  size_ += registrationLength(1048) + 4;
  size_ += registrationLength(1018) + 38;
  size_ += registrationLength(1037) + 4;
  size_ += registrationLength(1036) + 4;
  size_ += registrationLength(1009) + 76;
  // A site given with the receipt replaces the registered one instead of adding to it; the header
  // is counted once either way.
  const Utils::Property* site = lastOf(in, 1187);
  size_ += kHeader + (site ? textLength(*site) : registrationLength(1187));
  const Quen50FiscalPrinter::Cashier& cashier = device_->registeredCashier();
  if (!cashier.name.empty()) size_ += static_cast<int>(cashier.name.size()) + kHeader;
  if (!cashier.vatin.empty()) size_ += static_cast<int>(cashier.vatin.size()) + kHeader;
  // These tags are measured as text, those of the next loop as raw bytes.
  for (const int tag : {1008, 1117, 1060, 1192}) {
    if (const Utils::Property* value = lastOf(in, tag)) size_ += textLength(*value) + kHeader;
  }
  for (const int tag : {1256, 1270, 1084, 1261}) {
    if (const Utils::Property* value = lastOf(in, tag)) size_ += byteLength(*value) + kHeader;
  }
  if (lastOf(in, 1125) != nullptr) size_ += 5;
}

// Only adds to size_. An item named "a" at 1.00 × 1 costs 42 bytes: 10 and 17 fixed, 5 for the
// name, 5 for the price and 5 for the sum. A tax type new to the receipt and optional values come
// on top.
void Quen50ReceiptCalculator::registration(const Utils::Properties& in) {
  const Utils::Property* taxParam = lastOf(in, LIBPLIX_PARAM_TAX_TYPE);
  const int taxType = taxParam ? static_cast<int>(taxParam->asInteger()) : LIBPLIX_TAX_NO;
  // Each tax type is counted once per receipt. The first compound type adds 20 bytes, a different
  // compound type after it 16, and a repeated type nothing.
  if (std::find(countedTaxTypes_.begin(), countedTaxTypes_.end(), taxType) == countedTaxTypes_.end()) {
    if (std::find(compoundTaxTypes_.begin(), compoundTaxTypes_.end(), taxType) != compoundTaxTypes_.end()) {
      size_ += 16;
      if (!compoundTaxCounted_) size_ += 4;
      compoundTaxCounted_ = true;
    } else {
      size_ += 7;
    }
    countedTaxTypes_.push_back(taxType);
  }

  const Utils::Property* code = lastOf(in, LIBPLIX_PARAM_MARKING_CODE);
  // The first marking code of a receipt adds 28 bytes and its own length with header; later ones
  // add 23 instead of 28. A fraction such as "1/2" adds another 21.
  if (code != nullptr) {
    size_ += 23;
    if (!markingCounted_) size_ += 5;
    markingCounted_ = true;
    if (const Utils::Property* fraction = lastOf(in, LIBPLIX_PARAM_MARKING_FRACTIONAL_QUANTITY)) {
      size_ += 4 + textLength(*fraction) + kHeader + 10;
    }
    // The unit is counted separately only for items without a marking code, and once even if both
    // parameters are given.
    size_ += byteLength(*code) + kHeader;
  } else if (lastOf(in, LIBPLIX_PARAM_MEASUREMENT_UNIT) != nullptr || lastOf(in, 2108) != nullptr) {
    size_ += 5;
  }

  bool firstProductCode = true;
  for (const Utils::Property* value : in) {
    if (!isProductCode(value->id())) continue;
    // The 4 extra bytes are added once per item, and only when no marking code is present. Codes
    // "123" and "45" without a mark cost 4 + 7 + 6 = 17.
    if (firstProductCode && code == nullptr) size_ += 4;
    firstProductCode = false;
    size_ += textLength(*value) + kHeader;
  }

  size_ += 10;
  if (const Utils::Property* name = lastOf(in, LIBPLIX_PARAM_COMMODITY_NAME)) size_ += textLength(*name) + kHeader;
  size_ += 17;
  const Utils::Property* priceParam = lastOf(in, LIBPLIX_PARAM_PRICE);
  const double price = priceParam ? priceParam->asDouble() : 0;
  size_ += vlnSize(hundredths(price)) + kHeader;
  const Utils::Property* sumParam = lastOf(in, LIBPLIX_PARAM_POSITION_SUM);
  const Utils::Property* quantityParam = lastOf(in, LIBPLIX_PARAM_QUANTITY);
  // The integer part decides whether a sum was given, so 0.5 falls back to price times quantity. A
  // missing quantity makes the product 0, which costs just the header.
  const double sum = sumParam != nullptr && sumParam->asInteger() != 0
                         ? sumParam->asDouble()
                         : price * (quantityParam ? quantityParam->asDouble() : 0);
  size_ += vlnSize(hundredths(sum)) + kHeader;

  if (const Utils::Property* value = lastOf(in, 1260)) size_ += byteLength(*value) + kHeader;
  if (const Utils::Property* value = lastOf(in, 1191)) size_ += textLength(*value) + kHeader;
  if (lastOf(in, 1222) != nullptr) size_ += 5;
  if (const Utils::Property* value = lastOf(in, 1223)) size_ += byteLength(*value) + kHeader;
  if (const Utils::Property* value = lastOf(in, 1224)) size_ += byteLength(*value) + kHeader;
  if (const Utils::Property* value = lastOf(in, 1226)) size_ += textLength(*value) + kHeader;
  // A value of 3 is 300 hundredths, so it takes 2 bytes and the header, 6 in all.
  if (const Utils::Property* value = lastOf(in, 1229)) size_ += vlnSize(hundredths(value->asDouble())) + kHeader;
  if (const Utils::Property* value = lastOf(in, 1230)) size_ += textLength(*value) + kHeader;
  if (const Utils::Property* value = lastOf(in, 1231)) size_ += textLength(*value) + kHeader;
}

// A first record of 300 with the id "77" costs 4 + 4 + 6 + 5 + 6 = 25 bytes; a second one like it
// costs 21, as the enclosing record is already counted.
void Quen50ReceiptCalculator::payment(const Utils::Properties& in) {
  if (!paymentDetailsCounted_) size_ += 4;  // the enclosing record 1234
  paymentDetailsCounted_ = true;
  size_ += 4;
  if (const Utils::Property* sum = lastOf(in, LIBPLIX_PARAM_PAYMENT_SUM)) {
    const Utils::Number money = sum->asMoney();
    // A null, zero or negative sum is replaced by 0 before the unsigned conversion and then costs
    // only its header.
    const bool counted = !money.isNull() && money > Utils::Number(0);
    size_ += vlnSize(counted ? (money * Utils::Number(100)).toUInt64() : 0) + kHeader;
  }
  size_ += 5;
  if (const Utils::Property* id = lastOf(in, LIBPLIX_PARAM_ELECTRONICALLY_ID)) size_ += textLength(*id) + kHeader;
  if (const Utils::Property* info = lastOf(in, LIBPLIX_PARAM_ELECTRONICALLY_ADD_INFO)) {
    size_ += textLength(*info) + kHeader;
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
