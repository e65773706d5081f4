// Text on paper: the caller's text wrapped to the font's line, sent line by
// line ("PA"), a formatted text with its own escapes ("PF"), and texts held
// back for the next document in one of the item queues.
#include <memory>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/settings/last_property.h"
#include "driver/utils/text_align.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

// Held back until the merged receipt items are printed; a value of the
// receipt scripts, not of the C interface.
constexpr int kDeferAfterPositions = 10;
constexpr size_t kFormattedTextLimit = 256;
constexpr int kDoubleHeight = 0x40;
constexpr int kDoubleWidth = 0x80;

int checkedLayout(const Utils::Properties& in, int id) {
  const Utils::Property* value = lastProperty(in, id);
  const int layout = value ? static_cast<int>(value->asInteger()) : 0;
  if (layout < 0 || layout > 2) throw Utils::Exception(LIBPLIX_ERROR_INVALID_ALIGNMENT, L"");
  return layout;
}

int textAttribute(int font, bool doubleHeight, bool doubleWidth) {
  return font + (doubleHeight ? kDoubleHeight : 0) + (doubleWidth ? kDoubleWidth : 0);
}

}  // namespace

void Quen50FiscalPrinter::printText(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  const Utils::Property* textValue = lastProperty(in, LIBPLIX_PARAM_TEXT);
  std::wstring text = textValue ? textValue->asString() : std::wstring();
  if (text.empty()) text = L" ";
  const Utils::Property* formatted = lastProperty(in, LIBPLIX_PARAM_FORMAT_TEXT);
  if (formatted && formatted->asBool()) {
    doPrintFormatText(text);
    return;
  }
  const int alignment = checkedLayout(in, LIBPLIX_PARAM_ALIGNMENT);
  const int wrap = checkedLayout(in, LIBPLIX_PARAM_TEXT_WRAP);
  const Utils::Property* deferValue = lastProperty(in, LIBPLIX_PARAM_DEFER);
  const int defer = deferValue ? static_cast<int>(deferValue->asInteger()) : LIBPLIX_DEFER_NONE;

  auto item = std::make_unique<Receipt::ItemText>();
  item->setText(text);
  item->setAlignment(alignment);
  item->setWrap(wrap);
  const Utils::Property* font = lastProperty(in, LIBPLIX_PARAM_FONT);
  item->setFont(font ? static_cast<int>(font->asInteger() & 0x0F) : -1);
  const Utils::Property* doubleWidth = lastProperty(in, LIBPLIX_PARAM_FONT_DOUBLE_WIDTH);
  item->setDoubleWidth(doubleWidth && doubleWidth->asBool());
  const Utils::Property* doubleHeight = lastProperty(in, LIBPLIX_PARAM_FONT_DOUBLE_HEIGHT);
  item->setDoubleHeight(doubleHeight && doubleHeight->asBool());
  const Utils::Property* journal = lastProperty(in, LIBPLIX_PARAM_STORE_IN_JOURNAL);
  item->setStoreInJournal(journal ? journal->asBool() : receiptState_.cachedReceiptType != 0);

  // A text laid before, after or over something else is not part of the
  // document's journal.
  auto queue = [&](ItemList& list, bool keepJournal) {
    if (!keepJournal) item->setStoreInJournal(false);
    list.push_back(std::move(item));
  };
  switch (defer) {
    case LIBPLIX_DEFER_NONE:
      doPrintText(*item);
      return;
    case LIBPLIX_DEFER_PRE:
      queue(itemQueues_.preItems, false);
      return;
    case LIBPLIX_DEFER_POST:
      queue(itemQueues_.postItems, false);
      return;
    case LIBPLIX_DEFER_OVERLAY:
      queue(itemQueues_.overlayBarcodeTexts, false);
      return;
    case kDeferAfterPositions:
      if (settings().MergeReceiptItems != 0) {
        queue(itemQueues_.afterPositionTexts, true);
      } else {
        doPrintText(*item);
      }
      return;
    default:
      return;  // no list for this value: the text is dropped
  }
}

void Quen50FiscalPrinter::lineFeed(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) {
  doPrintText(L" ", 0, false);
}

void Quen50FiscalPrinter::doPrintText(const Receipt::ItemText& item) {
  const int font = item.getFont() < 0 ? getDefaultFont() : item.getFont();
  int lineLength = getPaperInfo(font).lineLength;
  const int attribute = textAttribute(font, item.isDoubleHeight(), item.isDoubleWidth());
  if (item.isDoubleWidth()) lineLength /= 2;
  const auto alignment = static_cast<libplix_alignment>(item.getAlignment());
  const auto wrap = static_cast<libplix_text_wrap>(item.getWrap());
  // A register that reports no usable line prints each piece as it comes:
  // there is no width to wrap or pad to.
  const int width = lineLength > 0 ? lineLength : static_cast<int>(item.getText().size()) + 1;
  const auto lines = lineLength > 0 ? Utils::StringUtils::splitByLength(item.getText(), width, alignment, wrap)
                                    : Utils::StringUtils::splitByLength(item.getText(), width, LIBPLIX_ALIGNMENT_LEFT,
                                                                        LIBPLIX_TW_NONE);
  for (const std::wstring& line : lines) doPrintText(line, attribute, item.isStoreInJournal());
}

void Quen50FiscalPrinter::doPrintText(const std::wstring& line, int attribute, bool storeInJournal) {
  Utils::CmdBuf bytes = Utils::CmdBuf::fromString(line, Utils::Encodings::Cp866);
  if (bytes.size() == 0) bytes = Utils::CmdBuf::fromString(std::string(" "));
  queryFiscal('P', 'A',
              {Utils::CmdBuf::fromNumberString(static_cast<uint64_t>(attribute)), bytes,
               Utils::CmdBuf::fromString(std::string("1")),
               Utils::CmdBuf::fromString(std::string(storeInJournal ? "1" : "0"))});
}

void Quen50FiscalPrinter::doPrintFormatText(const std::wstring& text) {
  queryFiscal('P', 'F', {Utils::CmdBuf::fromString(text.substr(0, kFormattedTextLimit), Utils::Encodings::Cp866)});
}

}  // namespace Plix10::FiscalPrinter::Quen
