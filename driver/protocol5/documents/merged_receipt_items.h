// The printed copies of a receipt's items, held back while merging is on so
// that equal items print as one position. The fiscal storage has already
// received every item one by one; only the paper shows the merged form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/frame/marking_table.h"
#include "driver/params/properties.h"

namespace Plix10::FiscalPrinter::Quen {

class ReceiptItem {
 public:
  // Copies both lists (sorted by id) and keys the copy. The table of checked
  // codes is the device's own and outlives the item.
  ReceiptItem(const Utils::Properties& in, const Utils::Properties& user, const MarkingTable& markingTable);
  ~ReceiptItem();
  ReceiptItem(const ReceiptItem&) = delete;
  ReceiptItem& operator=(const ReceiptItem&) = delete;

  // Equal items merge: both whole-numbered, both marked or both not, and
  // the same key.
  bool operator==(const ReceiptItem& other) const;
  // Adds the other item's quantity, sum and discount into this one.
  ReceiptItem& operator+=(const ReceiptItem& other);

  bool isKMItem() const { return marked_; }
  bool isMerge() const { return merged_; }
  bool isMergeable() const { return mergeable_; }
  const Utils::Properties& getIn() const { return in_; }
  const Utils::Properties& getUser() const { return user_; }
  const std::string& hash() const { return hash_; }
  int printForm() const { return printForm_; }

  // How the check result of a marked item is printed: 1 to 3, 0 unknown.
  static int calcMarkingPrintForm(int32_t checkResult);
  // A marked item whose form is unknown is printed as a plain item.
  void makeMarkingPrintForm();

 private:
  void calcHash();
  void replace(std::unique_ptr<Utils::Property> value);

  Utils::Properties in_;
  Utils::Properties user_;
  std::string hash_;
  bool mergeable_ = true;
  bool marked_ = false;
  bool merged_ = false;
  int32_t checkResult_ = 0;
  const MarkingTable& markingTable_;
  int printForm_ = 0;
};

class ReceiptItems {
 public:
  void add(std::unique_ptr<ReceiptItem> item) { items_.push_back(std::move(item)); }
  int count() const { return static_cast<int>(items_.size()); }
  ReceiptItem* get(int index) const;
  void remove(int index);
  void clear();
  // Folds every later item equal to the one at the index into it; answers
  // the new count.
  int mergeItems(int index);
  // Merges every item (all), or the marked ones only, then settles each
  // marked item's printed form.
  void merge(bool all);

 private:
  std::vector<std::unique_ptr<ReceiptItem>> items_;
};

}  // namespace Plix10::FiscalPrinter::Quen
