/*
 * Tests text printing from the caller's properties down to the lines a simulated register
 * receives. Each test starts a device, calls printText or lineFeed, and then looks at three
 * places: the command log of the layer, the lines the simulator printed, and the device's queues
 * of held-back items. Font and paper answers are cached by the device, so tests about those
 * questions reset the cache first, and the expected commands depend on what was asked before.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

// Must equal the constant of the same name in the printing code, which is local to that file and
// cannot be included here.
constexpr int kDeferAfterPositions = 10;

class TextPrintTest : public Rig {
 protected:
  // Starting the device sends commands of its own; they are cleared so that a test's log holds
  // only what the test caused.
  void SetUp() override {
    Rig::SetUp();
    start(kSomeRealModel, settings);
    layer.clearCommands();
  }
  // One printText call with the given values; answers the error code.
  struct Values {
    // An empty member adds no property at all, which is how the defaults get tested. Designated
    // initializers must name the members in this order, text first and the flags last.
    std::optional<std::wstring> text{};
    std::optional<int> alignment{}, wrap{}, font{}, defer{};
    std::optional<bool> doubleWidth{}, doubleHeight{}, journal{}, formatted{};
  };
  int print(const Values& v) {
    Utils::Properties in, out, user;
    auto integer = [&](int id, std::optional<int> value) {
      // A negative value wraps to unsigned here and printText casts it back: -1 travels as
      // 4294967295 and arrives as -1 again.
      if (value) in.append(std::make_unique<Utils::IntegerProperty>(id, static_cast<uint32_t>(*value)));
    };
    auto flag = [&](int id, std::optional<bool> value) {
      if (value) in.append(std::make_unique<Utils::BoolProperty>(id, *value));
    };
    if (v.text) in.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_TEXT, *v.text));
    integer(LIBPLIX_PARAM_ALIGNMENT, v.alignment);
    integer(LIBPLIX_PARAM_TEXT_WRAP, v.wrap);
    integer(LIBPLIX_PARAM_FONT, v.font);
    integer(LIBPLIX_PARAM_DEFER, v.defer);
    flag(LIBPLIX_PARAM_FONT_DOUBLE_WIDTH, v.doubleWidth);
    flag(LIBPLIX_PARAM_FONT_DOUBLE_HEIGHT, v.doubleHeight);
    flag(LIBPLIX_PARAM_STORE_IN_JOURNAL, v.journal);
    flag(LIBPLIX_PARAM_FORMAT_TEXT, v.formatted);
    const int code = errorOf([&] { device->printText(in, out, user); });
    in.reset();
    return code;
  }
  // Returns a copy, so lines printed after the call do not appear in it.
  std::vector<P5Sim::PrintedLine> lines() { return model.state().print.lines; }
  static std::string text(const P5Sim::PrintedLine& line) { return std::string(line.text.begin(), line.text.end()); }
  // Sums all four queues, so an item put into the wrong one is still noticed.
  size_t queued() const {
    const DocumentItemQueues& q = device->itemQueues();
    return q.preItems.size() + q.postItems.size() + q.overlayBarcodeTexts.size() + q.afterPositionTexts.size();
  }

  Settings settings;
};

TEST_F(TextPrintTest, DefaultsPrintOneSpaceInTheDefaultFontOutsideTheJournal) {
  ASSERT_EQ(print({}), 0);
  EXPECT_EQ(layer.codes(kFiscal), (std::vector<std::string>{"PA"}));  // the geometry was learned at start-up
  const auto sent = layer.commands(kFiscal);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, "PA");
  EXPECT_EQ(sent[0].text(0), "0");
  EXPECT_EQ(sent[0].text(1), " ");
  EXPECT_EQ(sent[0].text(2), "1");
  EXPECT_EQ(sent[0].text(3), "0");

  // Without an explicit journal flag, printText stores the line in the journal when a receipt type
  // is cached. The first print above ran without one and sent "0".
  device->receiptState().cachedReceiptType = LIBPLIX_RT_SELL;
  ASSERT_EQ(print({.text = L"в чеке"}), 0);
  ASSERT_EQ(print({.text = L"не в журнал", .journal = false}), 0);
  const auto printed = lines();
  ASSERT_EQ(printed.size(), 3u);
  // Index 0 is the single space printed at the start of the test; the two receipt texts follow it.
  EXPECT_TRUE(printed[1].journal);
  EXPECT_FALSE(printed[2].journal);
}

TEST_F(TextPrintTest, AttributeCarriesTheLowFontBitsAndTheDoubleSizes) {
  model.with([](P5Sim::RegisterState& s) { s.print.fontWidths[2] = 24; });
  // Only the low four bits select the font: 18 & 15 = 2. Double height adds 64 and double width
  // 128, giving 2 + 64 + 128 = 194.
  ASSERT_EQ(print({.text = L"X", .font = 18, .doubleWidth = true, .doubleHeight = true}), 0);
  ASSERT_EQ(print({.text = L"Y", .font = 1, .doubleHeight = true}), 0);
  const auto printed = lines();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0].attribute, 194);
  EXPECT_EQ(printed[1].attribute, 0x41);
  // Each new font's width is asked once: "P1" and "P2" for fonts 2 and 1.
  EXPECT_EQ(sent("P2"), 2u);
  // Font 18 was reduced to 2 before its width was looked up, so asking for font 2 directly finds
  // it in the cache and sends no new "P2".
  ASSERT_EQ(print({.text = L"Z", .font = 2}), 0);
  EXPECT_EQ(sent("P2"), 2u);
}

TEST_F(TextPrintTest, WrapsAtTheFontsLineAndDoubleWidthHalvesIt) {
  const std::wstring word(10, L'ж');
  const std::wstring text = word + L" " + word + L" " + word + L" " + word + L" " + word;  // 54 characters
  ASSERT_EQ(print({.text = text, .wrap = LIBPLIX_TW_WORDS}), 0);
  // Double width halves the line from 48 to 24 characters. Cutting by characters ignores the
  // words, so 54 splits into 24 + 24 + 6.
  ASSERT_EQ(print({.text = text, .wrap = LIBPLIX_TW_CHARS, .doubleWidth = true}), 0);
  const auto printed = lines();
  ASSERT_EQ(printed.size(), 2u + 3u);
  // Four words and three spaces make 43; the fifth word would need 54, so it moves to a line of
  // its own.
  EXPECT_EQ(printed[0].text.size(), 43u);  // four words fit in 48
  EXPECT_EQ(printed[1].text.size(), 10u);
  EXPECT_EQ(printed[2].text.size(), 24u);
  EXPECT_EQ(printed[3].text.size(), 24u);
  EXPECT_EQ(printed[4].text.size(), 6u);
  EXPECT_EQ(printed[2].attribute, 0x80);
}

TEST_F(TextPrintTest, LineBreaksAlignmentAndNoWrap) {
  // "\r\n" counts as one break; two breaks would put an empty line between the words.
  ASSERT_EQ(print({.text = L"один\r\nдва", .wrap = LIBPLIX_TW_NONE}), 0);
  ASSERT_EQ(print({.text = std::wstring(60, L'a'), .wrap = LIBPLIX_TW_NONE}), 0);
  ASSERT_EQ(print({.text = L"ab", .alignment = LIBPLIX_ALIGNMENT_RIGHT}), 0);
  const auto printed = lines();
  ASSERT_EQ(printed.size(), 4u);
  EXPECT_EQ(printed[0].text.size(), 4u);
  EXPECT_EQ(printed[1].text.size(), 3u);
  EXPECT_EQ(printed[2].text.size(), 48u);  // the rest of the piece is dropped
  // Right alignment pads on the left up to the full line: 46 spaces and two letters make 48.
  EXPECT_EQ(text(printed[3]), std::string(46, ' ') + "ab");
}

TEST_F(TextPrintTest, AZeroLineLengthPrintsEachPieceWhole) {
  // With no usable width there is nothing to centre in, so the alignment asked for below adds no
  // padding: the pieces stay 13 and 6 characters long.
  model.with([](P5Sim::RegisterState& s) { s.print.fontWidths[3] = 0; });
  ASSERT_EQ(print({.text = L"первая строка\nвторая", .alignment = LIBPLIX_ALIGNMENT_CENTER, .font = 3}), 0);
  ASSERT_EQ(print({.text = L"q", .font = 0, .doubleWidth = true}), 0);  // 48 halves to 24: not zero
  const auto printed = lines();
  ASSERT_EQ(printed.size(), 3u);
  EXPECT_EQ(printed[0].text.size(), 13u);
  EXPECT_EQ(printed[1].text.size(), 6u);
}

TEST_F(TextPrintTest, InvalidAlignmentOrWrapFailsBeforeAnythingIsSent) {
  EXPECT_EQ(print({.text = L"x", .alignment = 3}), LIBPLIX_ERROR_INVALID_ALIGNMENT);
  // A bad wrap is reported with the alignment error as well, and a deferred text is checked before
  // it is queued, not when it is printed later.
  EXPECT_EQ(print({.text = L"x", .wrap = 3, .defer = LIBPLIX_DEFER_PRE}), LIBPLIX_ERROR_INVALID_ALIGNMENT);
  EXPECT_TRUE(layer.commands(kFiscal).empty());
  EXPECT_EQ(queued(), 0u);
}

TEST_F(TextPrintTest, FormattedTextIsSentAtOnceAndCutTo256) {
  // The formatted flag is handled before layout and deferral, so the request to hold the text back
  // has no effect. Each letter is one byte in Cp866, so 256 characters arrive as 256 bytes.
  ASSERT_EQ(print({.text = std::wstring(300, L'ф'), .defer = LIBPLIX_DEFER_PRE, .formatted = true}), 0);
  const auto formatted = model.state().print.formattedTexts;
  ASSERT_EQ(formatted.size(), 1u);
  EXPECT_EQ(formatted[0].size(), 256u);
  EXPECT_EQ(queued(), 0u);
}

TEST_F(TextPrintTest, DeferralTable) {
  struct Case {
    int defer;
    int merge;
    ItemList DocumentItemQueues::*list;  // null: printed now or dropped
    bool printed;
    bool journal;
  };
  // Every case asks for the journal. The false entries of the first three show that queueing
  // before, after or over a document overrides that wish, while texts held until after the
  // positions keep it.
  const Case cases[] = {
      {LIBPLIX_DEFER_PRE, 0, &DocumentItemQueues::preItems, false, false},
      {LIBPLIX_DEFER_POST, 0, &DocumentItemQueues::postItems, false, false},
      {LIBPLIX_DEFER_OVERLAY, 0, &DocumentItemQueues::overlayBarcodeTexts, false, false},
      {kDeferAfterPositions, 1, &DocumentItemQueues::afterPositionTexts, false, true},
      {kDeferAfterPositions, 0, nullptr, true, true},
      {5, 1, nullptr, false, false},
      {-1, 1, nullptr, false, false},
      {11, 1, nullptr, false, false},
  };
  // A firmware that merges items: start-up keeps the setting.
  model.with([](P5Sim::RegisterState& s) { s.info.versions[4] = "5.12.0"; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defer);
    // The merge setting is handed over at start, so a case with another value needs the device
    // closed and started again.
    if (device->settings().MergeReceiptItems != c.merge) {
      Settings merged;
      merged.MergeReceiptItems = c.merge;
      device->close();
      start(kSomeRealModel, merged);
    }
    // Counted after a possible restart and compared as differences, because lines and queued items
    // of earlier cases may still be there.
    const size_t linesBefore = lines().size();
    const size_t queuedBefore = queued();
    ASSERT_EQ(print({.text = L"отложено", .defer = c.defer, .journal = true}), 0);
    EXPECT_EQ(lines().size(), linesBefore + (c.printed ? 1 : 0));
    EXPECT_EQ(queued(), queuedBefore + (c.list ? 1 : 0));
    if (c.list) {
      // The cast holds because printText queues nothing but ItemText, and the item just added is
      // the last of its list.
      const auto& item = static_cast<const Receipt::ItemText&>(*(device->itemQueues().*c.list).back());
      EXPECT_EQ(item.getText(), L"отложено");
      EXPECT_EQ(item.isStoreInJournal(), c.journal);
    }
    if (c.printed) {
      EXPECT_EQ(lines().back().journal, c.journal);
    }
  }
}

TEST_F(TextPrintTest, LastOccurrenceCounts) {
  Utils::Properties in, out, user;
  in.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_TEXT, L"первый"));
  // On its own, alignment 7 would fail the call. The later 0 replaces it, so the test also shows
  // that overridden values are not checked.
  in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_ALIGNMENT, 7));
  in.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_TEXT, L"второй"));
  in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_ALIGNMENT, 0));
  device->printText(in, out, user);
  in.reset();
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0].text, Utils::CmdBuf::fromString(L"второй", Utils::Encodings::Cp866).buffer());
}

TEST_F(TextPrintTest, LineFeedSendsOneEmptyLineWithoutGeometry) {
  device->resetCachedAttrubutes();
  Utils::Properties in, out, user;
  device->lineFeed(in, out, user);
  // A line feed sends its space with the fixed attribute 0 and never looks up font or width, so
  // even an empty cache causes no question.
  EXPECT_EQ(layer.codes(kFiscal), (std::vector<std::string>{"PA"}));
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0].attribute, 0);
  EXPECT_EQ(text(lines()[0]), " ");
  EXPECT_FALSE(lines()[0].journal);
}

TEST_F(TextPrintTest, GeometryIsAskedOnceBetweenResets) {
  device->resetCachedAttrubutes();
  ASSERT_EQ(print({.text = L"a"}), 0);
  ASSERT_EQ(print({.text = L"b"}), 0);
  // The first text asks for the default font and its geometry; the second goes straight to "PA".
  EXPECT_EQ(layer.codes(kFiscal), (std::vector<std::string>{"P3", "P1", "P2", "PA", "PA"}));
  device->resetCachedAttrubutes();
  layer.clearCommands();
  ASSERT_EQ(print({.text = L"c"}), 0);
  EXPECT_EQ(layer.codes(kFiscal), (std::vector<std::string>{"P3", "P1", "P2", "PA"}));
}

TEST_F(TextPrintTest, DefaultFontQuestionRefused) {
  device->resetCachedAttrubutes();
  layer.refuse(kFiscal, "P3", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  // A register that does not know the question gets font 0, and that answer is remembered: two
  // calls, one "P3".
  EXPECT_EQ(device->getDefaultFont(), 0);
  EXPECT_EQ(device->getDefaultFont(), 0);
  EXPECT_EQ(sent("P3"), 1u);

  // Any other refusal leaves the font unknown, so the next call asks again.
  device->resetCachedAttrubutes();
  layer.refuse(kFiscal, "P3", P5Sim::WireCode::of(P5Sim::ResultCode::kInvalidFormat), P5Sim::Times::once());
  EXPECT_NE(errorOf([&] { device->getDefaultFont(); }), 0);
  // Removes the refusals set for "P3", including the lasting one from the first half of the test.
  layer.clear(kFiscal, "P3");
  EXPECT_EQ(device->getDefaultFont(), 0);
  // The log was not cleared in between: one question from the first half, the refused one and the
  // one that succeeded.
  EXPECT_EQ(sent("P3"), 3u);
}

TEST_F(TextPrintTest, PaperQuestionsThatFailPropagate) {
  device->resetCachedAttrubutes();
  layer.refuse(kFiscal, "P1", P5Sim::WireCode::of(P5Sim::ResultCode::kInvalidFormat), P5Sim::Times::once());
  EXPECT_NE(print({.text = L"a"}), 0);
  // An empty answer passes as a reply but fails the field check with error 5. Neither failure is
  // cached, so the third attempt asks again and prints the only line.
  layer.answer(kFiscal, "P2", {}, P5Sim::Times::once());  // an answer without its field
  EXPECT_EQ(print({.text = L"a"}), 5);
  EXPECT_EQ(print({.text = L"a"}), 0);
  EXPECT_EQ(lines().size(), 1u);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
