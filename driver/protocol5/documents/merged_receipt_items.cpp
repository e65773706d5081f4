// Merging keys and arithmetic. The key leaves out what may differ between
// equal items (quantity, the codes that identify one piece, the discount
// text), and for unmarked items also the sums, which follow from price and
// quantity; a marked item keeps its sums in the key, since its code was
// checked for exactly that sale.
#include "driver/protocol5/documents/merged_receipt_items.h"

#include <cstdint>
#include <memory>

#include "driver/capi/libplix10.h"
#include "driver/params/property.h"
#include "driver/utils/encodings.h"
#include "driver/utils/md5.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// A quantity passes as whole while it exceeds its integer value by no more than this: 1.5 fails by
// 0.5, rounding noise in a double does not.
constexpr double kWholeTolerance = 0.00001;
constexpr int kIndustryTag = 1260;

const int kMarkingData[] = {LIBPLIX_PARAM_MARKING_CODE,
                            LIBPLIX_PARAM_MARKING_CODE_TYPE,
                            LIBPLIX_PARAM_MARKING_PROCESSING_MODE,
                            LIBPLIX_PARAM_MARKING_FRACTIONAL_QUANTITY,
                            LIBPLIX_PARAM_MARKING_CODE_STATUS,
                            LIBPLIX_PARAM_MARKING_PRODUCT_ID,
                            LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_RESULT};

Utils::CmdBuf propertyToBuffer(const Utils::Property& value) {
  if (value.type() == Utils::Property::TypeString) {
    return Utils::CmdBuf::fromString(value.asString(), Utils::Encodings::Cp866);
  }
  return value.asArray();
}

// The code as the table of checked codes keys it.
Utils::CmdBuf normalisedCode(const Utils::Property& value) {
  std::vector<uint8_t> bytes = value.type() == Utils::Property::TypeString
                                   ? Utils::CmdBuf::fromString(value.asString(), Utils::Encodings::Utf8).buffer()
                                   : value.asArray().buffer();
  // At most one leading byte is dropped, so 0x1D followed by "A" and a bare "A" find the same
  // table entry.
  if (!bytes.empty() && (bytes[0] == 0x1D || bytes[0] == 0xE8)) bytes.erase(bytes.begin());
  // An empty code, or one that was only the prefix byte, is looked up as a single zero byte.
  if (bytes.empty()) bytes.push_back(0);
  return Utils::CmdBuf(bytes);
}

// A missing property counts as 0, which lets operator+= add items that lack it.
double doubleOf(const Utils::Properties& list, int id) {
  const Utils::Property* value = list.get(id);
  return value ? value->asDouble() : 0;
}

}  // namespace

ReceiptItem::ReceiptItem(const Utils::Properties& in, const Utils::Properties& user, const MarkingTable& markingTable)
    : markingTable_(markingTable) {
  in_ = in;
  user_ = user;
  // The hash runs over the values in list order, so unsorted lists would give the same properties
  // different keys.
  in_.sort();
  user_.sort();
  if (const Utils::Property* code = in_.get(LIBPLIX_PARAM_MARKING_CODE)) {
    marked_ = true;
    const Utils::CmdBuf key = normalisedCode(*code);
    // A code the table does not hold leaves printForm_ at 0, and makeMarkingPrintForm then strips
    // the marking data.
    if (markingTable_.contain(key)) {
      checkResult_ = static_cast<int32_t>(markingTable_.at(key).checkResult);
      printForm_ = calcMarkingPrintForm(checkResult_);
    }
  }
  // Comes last, since it reads the sorted lists and marked_, which decides whether the sums enter
  // the key.
  calcHash();
}

// The lists free nothing themselves, so the item releases its copies here; this is also why it
// cannot be copied.
ReceiptItem::~ReceiptItem() {
  in_.reset();
  user_.reset();
}

int ReceiptItem::calcMarkingPrintForm(int32_t checkResult) {
  if (checkResult >= 32) return 0;
  if (checkResult == 15) return 1;
  if (checkResult == 1 || checkResult == 5 || checkResult == 7 || checkResult == 17) return 2;
  return 3;
}

void ReceiptItem::calcHash() {
  std::vector<uint8_t> bytes;
  const auto collect = [&bytes](const Utils::Property& value) {
    const Utils::CmdBuf buffer = propertyToBuffer(value);
    bytes.insert(bytes.end(), buffer.begin(), buffer.end());
  };
  for (const Utils::Property* value : in_) {
    const int id = value->id();
    if (!marked_ && (id == LIBPLIX_PARAM_POSITION_SUM || id == LIBPLIX_PARAM_TAX_SUM)) continue;
    if (id == LIBPLIX_PARAM_MARKING_CODE || id == LIBPLIX_PARAM_PRODUCT_CODE || id == LIBPLIX_PARAM_INFO_DISCOUNT_SUM ||
        id == kIndustryTag) {
      continue;
    }
    if (id == LIBPLIX_PARAM_QUANTITY) {
      const double quantity = value->asDouble();
      if (quantity - static_cast<double>(value->asInteger()) > kWholeTolerance) {
        mergeable_ = false;
        // The hash then covers only part of the list, but operator== requires mergeable_ on both
        // sides, so it decides nothing.
        break;
      }
      continue;
    }
    if (id == LIBPLIX_PARAM_MARKING_FRACTIONAL_QUANTITY) {
      mergeable_ = false;
      break;
    }
    collect(*value);
  }
  for (const Utils::Property* value : user_) collect(*value);
  hash_ = Utils::md5string(bytes.data(), bytes.size());
}

// The code is not in the hash, so marked_ is compared separately. An item that is not mergeable is
// unequal even to itself.
bool ReceiptItem::operator==(const ReceiptItem& other) const {
  return mergeable_ && other.mergeable_ && marked_ == other.marked_ && hash_ == other.hash_;
}

// Takes over the value and frees the one it displaces, so a pointer got earlier from in_.get() for
// this id dangles afterwards.
void ReceiptItem::replace(std::unique_ptr<Utils::Property> value) {
  for (Utils::Property*& slot : in_.values) {
    if (slot->id() != value->id()) continue;
    const std::unique_ptr<Utils::Property> old(slot);  // the copy owns what it holds
    slot = value.release();
    return;
  }
  in_.append(std::move(value));
}

// hash_ keeps its value from construction. A marked item of sum 10 that has grown to 20 therefore
// still matches the next one of sum 10.
ReceiptItem& ReceiptItem::operator+=(const ReceiptItem& other) {
  const double quantity = doubleOf(in_, LIBPLIX_PARAM_QUANTITY) + doubleOf(other.in_, LIBPLIX_PARAM_QUANTITY);
  replace(std::make_unique<Utils::DoubleProperty>(LIBPLIX_PARAM_QUANTITY, quantity));
  if (const Utils::Property* sum = in_.get(LIBPLIX_PARAM_POSITION_SUM)) {
    const double total = sum->asDouble() + doubleOf(other.in_, LIBPLIX_PARAM_POSITION_SUM);
    // The total and the printable mark are read while the new property is built, before replace
    // frees the one behind sum.
    replace(std::make_unique<Utils::DoubleProperty>(LIBPLIX_PARAM_POSITION_SUM, total, sum->isPrintable()));
  }
  if (const Utils::Property* tax = in_.get(LIBPLIX_PARAM_TAX_SUM)) {
    // Tax is zeroed, not added: 1.67 and 1.67 give 0.
    replace(std::make_unique<Utils::DoubleProperty>(LIBPLIX_PARAM_TAX_SUM, 0.0, tax->isPrintable()));
  }
  // Without a discount on the other item, this one's stays as it is; without its own, it starts
  // from 0.
  if (const Utils::Property* discount = other.in_.get(LIBPLIX_PARAM_INFO_DISCOUNT_SUM)) {
    const Utils::Property* own = in_.get(LIBPLIX_PARAM_INFO_DISCOUNT_SUM);
    const double total = discount->asDouble() + (own ? own->asDouble() : 0);
    replace(std::make_unique<Utils::DoubleProperty>(LIBPLIX_PARAM_INFO_DISCOUNT_SUM, total, discount->isPrintable()));
  }
  // Once 0, the form stays 0: forms 1 and 2 give 0, and a further item of form 1 cannot restore
  // it.
  if (printForm_ != other.printForm_) printForm_ = 0;
  merged_ = true;
  return *this;
}

void ReceiptItem::makeMarkingPrintForm() {
  if (!marked_ || printForm_ != 0) return;
  for (const int id : kMarkingData) {
    // Walking backwards keeps the indexes still to be visited valid after an erase, and repeated
    // ids are all removed.
    for (size_t i = in_.values.size(); i-- > 0;) {
      if (in_.values[i]->id() != id) continue;
      const std::unique_ptr<Utils::Property> dropped(in_.values[i]);
      in_.values.erase(in_.values.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

ReceiptItem* ReceiptItems::get(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

void ReceiptItems::remove(int index) {
  if (index < 0 || index >= count()) return;
  items_.erase(items_.begin() + index);
}

void ReceiptItems::clear() {
  while (!items_.empty()) items_.pop_back();
}

int ReceiptItems::mergeItems(int index) {
  ReceiptItem* target = get(index);
  if (target == nullptr) return count();
  // After a removal the next item slides into position j, so j advances only past an item that
  // stays. The target pointer survives, because only later elements are erased.
  for (int j = index + 1; j < count();) {
    if (*target == *items_[static_cast<size_t>(j)]) {
      *target += *items_[static_cast<size_t>(j)];
      remove(j);
    } else {
      ++j;
    }
  }
  return count();
}

void ReceiptItems::merge(bool all) {
  // The count is read afresh each round because mergeItems shrinks the list; for an empty list the
  // bound is -1 and nothing runs.
  for (int i = 0; i < count() - 1; ++i) {
    if (all || items_[static_cast<size_t>(i)]->isKMItem()) mergeItems(i);
  }
  for (const auto& item : items_) item->makeMarkingPrintForm();
}

}  // namespace Plix10::FiscalPrinter::Quen
