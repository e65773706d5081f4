/*
 * Drives printBarcode against a simulated register and checks which of three routes a barcode
 * takes. A plain QR code goes out as a PD command that the register draws itself, other printable
 * codes and the QR fallback go out as PB picture rows, and texts queued beforehand turn the
 * barcode into an overlay block. Each test fills a Lists object, prints through a helper that
 * returns an error code, then reads either the commands on the wire or the lists kept by the
 * model. Both keep growing, so tests that loop over cases or print repeatedly clear what they
 * count in between.
 */
#include <gtest/gtest.h>

#include "driver/frame/param_tlv.h"
#include "driver/protocol5/settings/picture_test_rig.h"
#include "driver/utils/graphic/barcode.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

class BarcodePrintTest : public PictureRig {
 protected:
  // Sets just the two required parameters and returns the same Lists, so a test can chain its
  // optional ones after it.
  Lists& barcode(Lists& lists, const std::wstring& text, int type) {
    return lists.text(LIBPLIX_PARAM_BARCODE, text).integer(LIBPLIX_PARAM_BARCODE_TYPE, type);
  }
  // Turns a thrown driver error into its code, with 0 for success, so refusals can be compared
  // like ordinary values.
  int print(Lists& lists) {
    return errorOf([&] { device->printBarcode(lists.in, lists.out, lists.user); });
  }
  // The list is copied out inside the callback, so the assertions work on a snapshot and not on
  // the model's live state.
  std::vector<std::vector<P5Sim::Bytes>> drawn() {
    std::vector<std::vector<P5Sim::Bytes>> result;
    model.with([&](P5Sim::RegisterState& s) { result = s.pictures.drawnBarcodes; });
    return result;
  }
  std::vector<P5Sim::Bytes> overlayBlocks() {
    std::vector<P5Sim::Bytes> result;
    model.with([&](P5Sim::RegisterState& s) { result = s.pictures.overlayBlocks; });
    return result;
  }
  // Queues a text straight on the device, without a print call. The next printBarcode takes the
  // queued texts and empties the queue, so these calls must come before it.
  void overlayText(const std::wstring& text, int alignment = LIBPLIX_ALIGNMENT_LEFT, int font = 0,
                   bool doubleWidth = false) {
    auto item = std::make_unique<Receipt::ItemText>();
    item->setText(text);
    item->setAlignment(alignment);
    item->setFont(font);
    item->setDoubleWidth(doubleWidth);
    device->itemQueues().overlayBarcodeTexts.push_back(std::move(item));
  }
  static std::string text(const P5Sim::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
  static Utils::CmdBuf tlv(uint16_t tag, const std::vector<uint8_t>& value) { return ParamTLV(tag, value).encode(); }
  static Utils::CmdBuf text(uint16_t tag, const std::string& value) {
    return ParamTLV(tag, Utils::CmdBuf::fromString(value)).encode();
  }
};

TEST_F(BarcodePrintTest, TheRegisterDrawsAPlainQrCode) {
  Lists lists;
  barcode(lists, L"https://пример", LIBPLIX_BT_QR)
      .integer(LIBPLIX_PARAM_ALIGNMENT, LIBPLIX_ALIGNMENT_CENTER)
      .integer(LIBPLIX_PARAM_SCALE, 3);
  ASSERT_EQ(print(lists), 0);
  const auto fields = drawn();
  ASSERT_EQ(fields.size(), 1u);
  // Fields are compared as strings in wire order. Position 0 is the version, 2 the correction, 3
  // the scale, 5 the barcode text and 6 the journal flag; the next test picks its fields by the
  // same positions.
  std::vector<std::string> texts;
  for (const auto& field : fields[0]) texts.push_back(text(field));
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "2", "0", "3", "1", "https://пример", "0"}));
  EXPECT_EQ(sent("PB"), 0u);
}

TEST_F(BarcodePrintTest, HardwareFieldsAreClamped) {
  struct Case {
    int correction;
    int version;
    int scale;
    bool journal;
    std::vector<std::string> fields;  // version, correction, scale, journal
  };
  // Version is held to 1..40, so 0 becomes 1 and 50 becomes 40. A scale of 0 or -4 becomes 1.
  // Correction is shifted as well as limited: 3 goes out as 2, 12 as 3, and 0 stays 0.
  const Case cases[] = {
      {12, 0, 0, true, {"1", "3", "1", "1"}},
      {0, 50, -4, false, {"40", "0", "1", "0"}},
      {3, 7, 2, false, {"7", "2", "2", "0"}},
  };
  for (const Case& c : cases) {
    // The model keeps barcodes from earlier cases, and the size check below expects exactly one.
    model.with([](P5Sim::RegisterState& s) { s.pictures.drawnBarcodes.clear(); });
    Lists lists;
    barcode(lists, L"1", LIBPLIX_BT_QR)
        .integer(LIBPLIX_PARAM_BARCODE_CORRECTION, c.correction)
        .integer(LIBPLIX_PARAM_BARCODE_VERSION, c.version)
        .integer(LIBPLIX_PARAM_SCALE, c.scale)
        .flag(LIBPLIX_PARAM_STORE_IN_JOURNAL, c.journal);
    ASSERT_EQ(print(lists), 0);
    const auto fields = drawn();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(
        (std::vector<std::string>{text(fields[0][0]), text(fields[0][2]), text(fields[0][3]), text(fields[0][6])}),
        c.fields);
  }
}

// A margin, inversion or a register that will not draw sends the QR code
// as a picture: halved after scaling, at the aligned offset.
TEST_F(BarcodePrintTest, QrCodeFallsBackToAPicture) {
  const Utils::Graphic::Barcode rendered(L"fallback", LIBPLIX_BT_QR, false, 0, 1, 0, false, 30);
  // Scale 2 doubles the width and the halving brings it back, so the picture is as wide as the
  // code rendered at scale 1.
  const unsigned width = rendered.image()->width() * 2 / 2;
  struct Case {
    const char* name;
    int margin;
    bool invert;
    bool refuse;
  };
  const Case cases[] = {{"margin", 1, false, false}, {"invert", 0, true, false}, {"refused", 0, false, true}};
  for (const Case& c : cases) {
    layer.clearCommands();
    // Only this case has the PD command refused, and only once. The driver must take "not
    // supported" as a reason to send the picture, not as an error to report.
    if (c.refuse)
      layer.refuse(kFiscal, "PD", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported), P5Sim::Times::once());
    Lists lists;
    barcode(lists, L"fallback", LIBPLIX_BT_QR)
        .integer(LIBPLIX_PARAM_SCALE, 2)
        .integer(LIBPLIX_PARAM_LEFT_MARGIN, c.margin)
        .flag(LIBPLIX_PARAM_BARCODE_INVERT, c.invert);
    ASSERT_EQ(print(lists), 0) << c.name;
    const auto pictures = commands("PB");
    ASSERT_FALSE(pictures.empty()) << c.name;
    // In a PB command field 0 is the left offset, 1 the number of times the row repeats and 3 the
    // width in dots. The repeat is 1 because doubling and halving cancel out, and the top row of a
    // QR code differs from the one below it.
    EXPECT_EQ(pictures[0].text(3), std::to_string(width)) << c.name;
    EXPECT_EQ(pictures[0].text(0), std::to_string(c.margin)) << c.name;
    EXPECT_EQ(pictures[0].text(1), "1") << c.name;
  }
  EXPECT_TRUE(drawn().empty());

  layer.clearCommands();
  // A refusal for another reason must not start the fallback: this code surfaces as "no paper",
  // and no picture row follows.
  layer.refuse(kFiscal, "PD", P5Sim::WireCode::of(0x3231), P5Sim::Times::once());
  Lists refused;
  barcode(refused, L"fallback", LIBPLIX_BT_QR);
  EXPECT_EQ(print(refused), LIBPLIX_ERROR_NO_PAPER);
  EXPECT_EQ(sent("PB"), 0u);
}

TEST_F(BarcodePrintTest, LinearCodesGoOutRunLengthEncoded) {
  // Code 128 bars run the whole height, so every row is the same.
  const Utils::Graphic::Barcode rendered(L"abc123", LIBPLIX_BT_CODE_128, false, 0, 1, 0, false, 40);
  const int width = static_cast<int>(rendered.image()->width());
  const int height = static_cast<int>(rendered.image()->height());
  // The line holds the code at scale 2 plus a margin of 10 and not one dot more, which puts the
  // cases below right at the limit.
  model.with([&](P5Sim::RegisterState& s) { s.print.lineWidth = width * 2 + 10; });
  // The line width has just changed in the model, so attributes the device has cached must be
  // dropped before it is used.
  device->resetCachedAttrubutes();

  Lists fits;
  barcode(fits, L"abc123", LIBPLIX_BT_CODE_128)
      .integer(LIBPLIX_PARAM_SCALE, 2)
      .integer(LIBPLIX_PARAM_HEIGHT, 40)
      .integer(LIBPLIX_PARAM_LEFT_MARGIN, 10);
  ASSERT_EQ(print(fits), 0);
  const auto rows = commands("PB");
  // Equal neighbouring rows collapse into one command whose repeat count is the full scaled
  // height.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text(0), "10");
  EXPECT_EQ(rows[0].text(1), std::to_string(height * 2));
  EXPECT_EQ(rows[0].text(3), std::to_string(width * 2));
  // Rows are packed eight dots to a byte and rounded up: a width of 150 dots takes (150 + 7) / 8 =
  // 19 bytes.
  EXPECT_EQ(rows[0].field(2).size(), static_cast<size_t>((width * 2 + 7) / 8));

  layer.clearCommands();
  // At scale 2 the picture itself fits, but a margin of 11 pushes it one dot past the line, so the
  // margin is blamed. At scale 3 the picture is too wide even without a margin, which is a
  // different error. Both are found before the first row is sent.
  Lists tooFar;
  barcode(tooFar, L"abc123", LIBPLIX_BT_CODE_128)
      .integer(LIBPLIX_PARAM_SCALE, 2)
      .integer(LIBPLIX_PARAM_LEFT_MARGIN, 11);
  EXPECT_EQ(print(tooFar), LIBPLIX_ERROR_INVALID_LEFT_MARGIN);
  Lists tooWide;
  barcode(tooWide, L"abc123", LIBPLIX_BT_CODE_128).integer(LIBPLIX_PARAM_SCALE, 3);
  EXPECT_EQ(print(tooWide), LIBPLIX_ERROR_PICTURE_TOO_BIG);
  EXPECT_EQ(sent("PB"), 0u);

  // With the text under the bars the rows differ, and the runs still add
  // up to the picture's height.
  Lists withText;
  barcode(withText, L"4601234567893", LIBPLIX_BT_EAN_13).flag(LIBPLIX_PARAM_BARCODE_PRINT_TEXT, true);
  ASSERT_EQ(print(withText), 0);
  // Rendered with a height of 30 because the print call gives none, so this also pins the driver's
  // default height.
  const Utils::Graphic::Barcode texted(L"4601234567893", LIBPLIX_BT_EAN_13, true, 0, 1, 0, false, 30);
  int total = 0;
  for (const auto& run : commands("PB")) total += std::stoi(run.text(1));
  EXPECT_GT(commands("PB").size(), 1u);
  EXPECT_EQ(total, static_cast<int>(texted.image()->height()));
}

TEST_F(BarcodePrintTest, EveryTypePrintsOrIsRefused) {
  struct Case {
    int type;
    const wchar_t* data;
    int error;
  };
  // Several entries leave out the check digit, such as 12 digits for EAN-13 and 7 for EAN-8, and
  // must still print. An unsupported type gives 11, while data that the type cannot hold, such as
  // letters in EAN-13, gives 157.
  const Case cases[] = {
      {LIBPLIX_BT_EAN_8, L"1234567", 0},
      {LIBPLIX_BT_EAN_13, L"460123456789", 0},
      {LIBPLIX_BT_UPC_A, L"01234567890", 0},
      {LIBPLIX_BT_UPC_E, L"0123456", 0},
      {LIBPLIX_BT_CODE_39, L"ABC123", 0},
      {LIBPLIX_BT_CODE_93, L"ABC123", 0},
      {LIBPLIX_BT_CODE_128, L"abc123", 0},
      {LIBPLIX_BT_CODABAR, L"A1234B", 0},
      {LIBPLIX_BT_ITF, L"123456", 0},
      {LIBPLIX_BT_ITF_14, L"1234567890123", 0},
      {LIBPLIX_BT_GS1_128, L"[01]04601234567893", 0},
      {LIBPLIX_BT_QR, L"qr", 0},
      {LIBPLIX_BT_PDF417, L"pdf417", 0},
      {LIBPLIX_BT_AZTEC, L"aztec", 11},
      {LIBPLIX_BT_CODE_39_EXTENDED, L"abc", 0},
      {15, L"x", 11},
      {LIBPLIX_BT_EAN_13, L"ABC", 157},
  };
  for (const Case& c : cases) {
    layer.clearCommands();
    Lists lists;
    barcode(lists, c.data, c.type);
    // The renderer cannot lay a PDF417 code out in a single column.
    if (c.type == LIBPLIX_BT_PDF417) lists.integer(LIBPLIX_PARAM_BARCODE_COLUMNS, 3);
    EXPECT_EQ(print(lists), c.error) << c.type;
    if (c.error == 0) {
      // Either command counts, since a QR code may be drawn by the register while linear codes are
      // sent as rows.
      EXPECT_GT(sent("PB") + sent("PD"), 0u) << c.type;
    }
  }
}

TEST_F(BarcodePrintTest, InputRulesAndDeferral) {
  Lists none;
  EXPECT_EQ(print(none), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  Lists noType;
  noType.text(LIBPLIX_PARAM_BARCODE, L"1");
  EXPECT_EQ(print(noType), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  Lists badAlignment;
  barcode(badAlignment, L"1", LIBPLIX_BT_QR).integer(LIBPLIX_PARAM_ALIGNMENT, 3);
  EXPECT_EQ(print(badAlignment), LIBPLIX_ERROR_INVALID_ALIGNMENT);

  Lists overlayOnly;
  barcode(overlayOnly, L"1", LIBPLIX_BT_QR).integer(LIBPLIX_PARAM_DEFER, LIBPLIX_DEFER_OVERLAY);
  EXPECT_EQ(print(overlayOnly), 0);

  // Deferring succeeds even for a type that cannot be printed, because the barcode is only queued
  // here.
  Lists pre;
  barcode(pre, L"1", LIBPLIX_BT_AZTEC)
      .integer(LIBPLIX_PARAM_DEFER, LIBPLIX_DEFER_PRE)
      .flag(LIBPLIX_PARAM_STORE_IN_JOURNAL, true)
      .integer(LIBPLIX_PARAM_BARCODE_CORRECTION, 12)
      .integer(LIBPLIX_PARAM_SCALE, 0);
  EXPECT_EQ(print(pre), 0);
  // Nothing has been cleared since the test began, so this also shows that the rejected calls and
  // the overlay deferral above sent no fiscal command.
  EXPECT_TRUE(layer.commands(kFiscal).empty());
  ASSERT_EQ(device->itemQueues().preItems.size(), 1u);
  const auto& item = static_cast<const Receipt::ItemBarcode&>(*device->itemQueues().preItems[0]);
  // Values are adjusted when the item is queued, not when it prints: the journal flag is dropped,
  // correction 12 becomes 9 and scale 0 becomes 1.
  EXPECT_FALSE(item.isStoreInJournal());
  EXPECT_EQ(item.getCorrection(), 9);
  EXPECT_EQ(item.getScale(), 1);
  // Rendered only when the document prints it.
  EXPECT_EQ(errorOf([&] { device->doPrintBarcode(item); }), 11);
}

TEST_F(BarcodePrintTest, OverlayBlockIsByteExact) {
  overlayText(L"Скидка");
  overlayText(L"10%");
  overlayText(L"Итого", LIBPLIX_ALIGNMENT_CENTER, 2, true);
  Lists lists;
  barcode(lists, L"qr-data", LIBPLIX_BT_QR).integer(LIBPLIX_PARAM_SCALE, 5).integer(LIBPLIX_PARAM_ALIGNMENT, 2);
  ASSERT_EQ(print(lists), 0);
  // The expected block is built record by record, and the order counts because the comparison is
  // over the bytes. Barcode records come first, then one record with tag 4 for each text in queue
  // order. Records 5 and 6 stand before the third text alone, the one with its own alignment, font
  // and double width.
  Utils::CmdBuf inner;
  inner.append(tlv(1, {1}));
  inner.append(tlv(2, {0x06, 0x02, 0x00, 0x05}));
  inner.append(text(3, "qr-data"));
  inner.append(ParamTLV(4, Utils::CmdBuf::fromString(L"Скидка", Utils::Encodings::Cp866)).encode());
  inner.append(text(4, "10%"));
  inner.append(tlv(5, {0x82, 0, 0, 0}));
  inner.append(tlv(6, {0, 0, 0, 0}));
  inner.append(ParamTLV(4, Utils::CmdBuf::fromString(L"Итого", Utils::Encodings::Cp866)).encode());
  const auto blocks = overlayBlocks();
  ASSERT_EQ(blocks.size(), 1u);
  // The whole sequence is wrapped in an outer record with tag 0. The texts are used up, and the
  // barcode is not drawn separately.
  EXPECT_EQ(Utils::CmdBuf(blocks[0]), ParamTLV(0, inner).encode());
  EXPECT_TRUE(device->itemQueues().overlayBarcodeTexts.empty());
  EXPECT_TRUE(drawn().empty());
}

TEST_F(BarcodePrintTest, OverlayLimitsAndRefusals) {
  // 18 bytes of barcode records and a 4-byte header leave 609 for the text.
  struct Case {
    int type;
    size_t textLength;
    int defer;
    int error;
    size_t blocks;
  };
  // With the one-character barcode "x" the records take 5 + 8 + 5 = 18 bytes, so 609 characters
  // are the last length that fits and 610 overflow. A longer barcode would leave less room. PDF417
  // prints on its own but is refused in an overlay, and a deferred barcode sends no block.
  const Case cases[] = {
      {LIBPLIX_BT_QR, 609, LIBPLIX_DEFER_NONE, 0, 1},
      {LIBPLIX_BT_QR, 610, LIBPLIX_DEFER_NONE, LIBPLIX_ERROR_OVERLAY_DATA_OVERFLOW, 0},
      {LIBPLIX_BT_PDF417, 3, LIBPLIX_DEFER_NONE, LIBPLIX_ERROR_BARCODE_TYPE_NOT_SUPPORTED, 0},
      {LIBPLIX_BT_AZTEC, 3, LIBPLIX_DEFER_NONE, LIBPLIX_ERROR_BARCODE_TYPE_NOT_SUPPORTED, 0},
      {LIBPLIX_BT_QR, 3, LIBPLIX_DEFER_POST, 0, 0},
  };
  for (const Case& c : cases) {
    model.with([](P5Sim::RegisterState& s) { s.pictures.overlayBlocks.clear(); });
    device->clearPrePostItems();
    overlayText(std::wstring(c.textLength, L'x'));
    Lists lists;
    barcode(lists, L"x", c.type).integer(LIBPLIX_PARAM_DEFER, c.defer);
    EXPECT_EQ(print(lists), c.error) << c.textLength;
    EXPECT_EQ(overlayBlocks().size(), c.blocks);
    // Queued texts are gone after every outcome, refusal and deferral included, so they cannot
    // attach themselves to a later barcode.
    EXPECT_TRUE(device->itemQueues().overlayBarcodeTexts.empty());
    EXPECT_EQ(device->itemQueues().postItems.size(), c.defer == LIBPLIX_DEFER_POST ? 1u : 0u);
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
