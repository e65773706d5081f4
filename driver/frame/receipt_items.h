// Printable items: one unit of non-fiscal print output held as an object
// (a line of text, a barcode, a picture, a script stored in the register).
// They only carry attributes; the printing operations print them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/utils/cmd_buf.h"
#include "driver/utils/graphic/image.h"

namespace Plix10::FiscalPrinter::Receipt {

class Item {
 public:
  // Which subclass the object is; there is no kind 3.
  enum Kind { Text = 1, Barcode = 2, Picture = 4, Script = 5 };

  virtual ~Item() = default;
  int kind() const { return kind_; }

 protected:
  explicit Item(int kind) : kind_(kind) {}
  Item(const Item&) = default;
  Item& operator=(const Item&) = default;

 private:
  int kind_;
};

class ItemText : public Item {
 public:
  ItemText() : Item(Text) {}
  ItemText(const ItemText&) = default;
  ItemText& operator=(const ItemText&) = default;

  std::wstring getText() const { return text_; }
  void setText(const std::wstring& text) { text_ = text; }
  int getAlignment() const { return alignment_; }
  void setAlignment(int alignment) { alignment_ = alignment; }
  int getWrap() const { return wrap_; }
  void setWrap(int wrap) { wrap_ = wrap; }
  // A negative font means the device's default font.
  int getFont() const { return font_; }
  void setFont(int font) { font_ = font; }
  bool isDoubleWidth() const { return doubleWidth_; }
  void setDoubleWidth(bool value) { doubleWidth_ = value; }
  bool isDoubleHeight() const { return doubleHeight_; }
  void setDoubleHeight(bool value) { doubleHeight_ = value; }
  int getLinespacing() const { return linespacing_; }
  void setLinespacing(int value) { linespacing_ = value; }
  int getBrightness() const { return brightness_; }
  void setBrightness(int value) { brightness_ = value; }
  // The line also goes to the document journal.
  bool isStoreInJournal() const { return storeInJournal_; }
  void setStoreInJournal(bool value) { storeInJournal_ = value; }

 private:
  std::wstring text_;
  int alignment_ = 0;
  int wrap_ = 0;
  int font_ = 0;
  bool doubleWidth_ = false;
  bool doubleHeight_ = false;
  int linespacing_ = 0;
  int brightness_ = 0;
  bool storeInJournal_ = true;
};

class ItemBarcode : public Item {
 public:
  ItemBarcode() : Item(Barcode) {}

  std::wstring getBarcode() const { return barcode_; }
  void setBarcode(const std::wstring& barcode) { barcode_ = barcode; }
  int getBarcodeType() const { return barcodeType_; }
  void setBarcodeType(int type) { barcodeType_ = type; }
  int getScale() const { return scale_; }
  void setScale(int scale) { scale_ = scale; }
  int getHeight() const { return height_; }
  void setHeight(int height) { height_ = height; }
  bool isPrintText() const { return printText_; }
  void setIsPrintText(bool value) { printText_ = value; }
  int getVersion() const { return version_; }
  void setVersion(int version) { version_ = version; }
  int getCorrection() const { return correction_; }
  void setCorrection(int correction) { correction_ = correction; }
  bool isInvert() const { return invert_; }
  void setInvert(bool value) { invert_ = value; }
  int getAlignment() const { return alignment_; }
  void setAlignment(int alignment) { alignment_ = alignment; }
  int getColumns() const { return columns_; }
  void setColumns(int columns) { columns_ = columns; }
  int getLeftMargin() const { return leftMargin_; }
  void setLeftMargin(int margin) { leftMargin_ = margin; }
  const std::vector<ItemText>& overlayText() const { return overlayText_; }
  // Appends a copy: later changes to the caller's item do not reach the list.
  void addOverlayText(ItemText text) { overlayText_.push_back(std::move(text)); }
  bool isStoreInJournal() const { return storeInJournal_; }
  void setStoreInJournal(bool value) { storeInJournal_ = value; }

 private:
  std::wstring barcode_;
  int barcodeType_ = 2;  // LIBPLIX_BT_UPC_A
  int scale_ = 1;
  int height_ = 30;
  bool printText_ = false;
  int version_ = 0;
  int correction_ = 1;
  bool invert_ = false;
  int alignment_ = 1;  // centre
  int columns_ = 0;
  int leftMargin_ = 0;
  std::vector<ItemText> overlayText_;
  bool storeInJournal_ = true;
};

class ItemPicture : public Item {
 public:
  ItemPicture() : Item(Picture) {}
  ItemPicture(const ItemPicture&) = delete;
  ItemPicture& operator=(const ItemPicture&) = delete;

  // Dots from the left edge of the printable line at which the picture starts.
  int offset() const { return offset_; }
  void setOffset(int offset) { offset_ = offset; }
  int alignment() const { return alignment_; }
  void setAlignment(int alignment) { alignment_ = alignment; }
  // The held picture; the item keeps ownership.
  Utils::Graphic::Image* picture() const { return picture_.get(); }
  // Takes ownership. The pointer already held changes nothing; otherwise the
  // held picture is deleted first. Null leaves the item without a picture.
  void setPicture(Utils::Graphic::Image* picture);

 private:
  int offset_ = 0;
  int alignment_ = 0;
  std::unique_ptr<Utils::Graphic::Image> picture_;
};

class ItemScript : public Item {
 public:
  ItemScript(const std::string& id, const Utils::CmdBuf& params) : Item(Script), id_(id), params_(params) {}

  // UTF-8 identifier of the script stored in the register.
  std::string id() const { return id_; }
  Utils::CmdBuf params() const { return params_; }

 private:
  std::string id_;
  Utils::CmdBuf params_;
};

}  // namespace Plix10::FiscalPrinter::Receipt
