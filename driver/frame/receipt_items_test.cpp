/*
 * Checks what printable items promise their users: the attribute values after construction, copies
 * that are independent of the caller's objects, ownership of the picture, and script bytes kept
 * unchanged. The items are plain holders, so the tests need no device and read back through the
 * getters what was set or left alone.
 */
#include "driver/frame/receipt_items.h"

#include <memory>

#include <gtest/gtest.h>

namespace Plix10::FiscalPrinter::Receipt {
namespace {

// An attribute that the caller does not set keeps the value listed here, so changing a default
// changes items built by existing callers.
TEST(ReceiptItems, ConstructorValues) {
  const ItemText text;
  EXPECT_EQ(text.kind(), Item::Text);
  EXPECT_EQ(text.getText(), L"");
  EXPECT_EQ(text.getAlignment(), 0);
  EXPECT_EQ(text.getWrap(), 0);
  EXPECT_EQ(text.getFont(), 0);
  EXPECT_FALSE(text.isDoubleWidth());
  EXPECT_FALSE(text.isDoubleHeight());
  EXPECT_EQ(text.getLinespacing(), 0);
  EXPECT_EQ(text.getBrightness(), 0);
  EXPECT_TRUE(text.isStoreInJournal());

  const ItemBarcode barcode;
  EXPECT_EQ(barcode.kind(), Item::Barcode);
  EXPECT_EQ(barcode.getBarcodeType(), 2);
  EXPECT_EQ(barcode.getScale(), 1);
  EXPECT_EQ(barcode.getHeight(), 30);
  EXPECT_FALSE(barcode.isPrintText());
  EXPECT_EQ(barcode.getVersion(), 0);
  EXPECT_EQ(barcode.getCorrection(), 1);
  EXPECT_FALSE(barcode.isInvert());
  // Barcodes start with alignment 1, unlike texts and pictures, which start with 0.
  EXPECT_EQ(barcode.getAlignment(), 1);
  EXPECT_EQ(barcode.getColumns(), 0);
  EXPECT_EQ(barcode.getLeftMargin(), 0);
  EXPECT_TRUE(barcode.overlayText().empty());
  EXPECT_TRUE(barcode.isStoreInJournal());

  const ItemPicture picture;
  EXPECT_EQ(picture.kind(), Item::Picture);
  EXPECT_EQ(picture.offset(), 0);
  EXPECT_EQ(picture.alignment(), 0);
  EXPECT_EQ(picture.picture(), nullptr);

  // A script item has no default constructor; its identifier and parameters are fixed when it is
  // built.
  const ItemScript script("id", Utils::CmdBuf());
  EXPECT_EQ(script.kind(), Item::Script);
}

TEST(ReceiptItems, OverlayTextsAreCopiesInCallOrder) {
  ItemBarcode barcode;
  ItemText first;
  first.setText(L"первая");
  barcode.addOverlayText(first);
  // Changes the caller's object after the call. The list must still hold the earlier text, because
  // addOverlayText takes its argument by value.
  first.setText(L"изменена");
  ItemText second;
  second.setText(L"вторая");
  barcode.addOverlayText(second);
  ASSERT_EQ(barcode.overlayText().size(), 2u);
  EXPECT_EQ(barcode.overlayText()[0].getText(), L"первая");
  EXPECT_EQ(barcode.overlayText()[1].getText(), L"вторая");
}

TEST(ReceiptItems, PictureOwnership) {
  ItemPicture item;
  // A raw pointer, because setPicture takes it over; deleting it here as well would free it twice.
  Utils::Graphic::Image* image = Utils::Graphic::Image::create(16, 4);
  ASSERT_NE(image, nullptr);
  item.setPicture(image);
  EXPECT_EQ(item.picture(), image);
  // The same pointer again keeps the picture alive and held.
  item.setPicture(image);
  EXPECT_EQ(item.picture(), image);
  EXPECT_EQ(item.picture()->width(), 16u);
  // Replacing deletes the old picture (checked under the address sanitizer).
  Utils::Graphic::Image* other = Utils::Graphic::Image::create(2, 2);
  // From here on image points to a deleted picture and must not be used.
  item.setPicture(other);
  EXPECT_EQ(item.picture(), other);
  // Deletes the second picture, so nothing is left for the destructor of the item.
  item.setPicture(nullptr);
  EXPECT_EQ(item.picture(), nullptr);
  // Deleting through the base with no picture does nothing further.
  std::unique_ptr<Item> owned = std::make_unique<ItemPicture>();
  // The virtual destructor of Item makes this run the destructor of ItemPicture.
  owned.reset();
}

TEST(ReceiptItems, ScriptKeepsItsBytesExactly) {
  // Zero bytes at both ends would be lost if the parameters were handled as C text; all four must
  // come back.
  const std::vector<uint8_t> raw = {0x00, 0xFF, 0x10, 0x00};
  const ItemScript script("script-1", Utils::CmdBuf(raw));
  EXPECT_EQ(script.id(), "script-1");
  EXPECT_EQ(script.params().buffer(), raw);
  EXPECT_TRUE(ItemScript("x", Utils::CmdBuf()).params().empty());
}

TEST(ReceiptItems, TextSetters) {
  ItemText text;
  text.setText(L"Итого");
  text.setAlignment(2);
  text.setWrap(1);
  // A negative font has to be stored as given, without clamping to 0.
  text.setFont(-1);
  text.setDoubleWidth(true);
  text.setDoubleHeight(true);
  text.setStoreInJournal(false);
  // Reads the values from a copy, which checks the setters and the copying of ItemText together.
  const ItemText copy = text;
  EXPECT_EQ(copy.getText(), L"Итого");
  EXPECT_EQ(copy.getAlignment(), 2);
  EXPECT_EQ(copy.getWrap(), 1);
  EXPECT_EQ(copy.getFont(), -1);
  EXPECT_TRUE(copy.isDoubleWidth());
  EXPECT_TRUE(copy.isDoubleHeight());
  EXPECT_FALSE(copy.isStoreInJournal());
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Receipt
