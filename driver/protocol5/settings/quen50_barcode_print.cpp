// Barcodes. The register draws only a QR code itself, and only without a
// left margin or inversion; every other code, and a QR code the register
// will not draw, is rendered by the driver and printed as a picture. Texts
// waiting to be laid over a barcode go with a QR code to the register's
// script "1006" in one block.
#include <memory>

#include "driver/capi/libplix10.h"
#include "driver/frame/param_tlv.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/settings/barcode_overlay.h"
#include "driver/protocol5/settings/picture_lines.h"
#include "driver/protocol5/settings/picture_parameters.h"
#include "driver/utils/encodings.h"
#include "driver/utils/graphic/barcode.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr int kScriptTimeout = 300000;
const char kOverlayScript[] = "1006";

// Numbers go to the register as decimal text, so 40 is sent as the two characters "40".
Utils::CmdBuf decimal(int64_t value) { return Utils::CmdBuf::fromString(std::to_string(value)); }

int clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

}  // namespace

// Collects the parameters into an item, then prints it, queues it or passes it to the overlay
// path. A missing text or type throws before anything is printed or queued.
void Quen50FiscalPrinter::printBarcode(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  const std::wstring text = requiredParameter(in, LIBPLIX_PARAM_BARCODE).asString();
  const int type = static_cast<int32_t>(requiredParameter(in, LIBPLIX_PARAM_BARCODE_TYPE).asInteger());
  const int64_t alignment = signedParameter(in, LIBPLIX_PARAM_ALIGNMENT, LIBPLIX_ALIGNMENT_LEFT);
  // Checked before the item is queued, so a bad alignment fails this call and not a later printing
  // of the queue.
  checkAlignment(alignment);
  auto flag = [&](int id, bool fallback) {
    const Utils::Property* value = lastProperty(in, id);
    return value ? value->asBool() : fallback;
  };
  auto item = std::make_unique<Receipt::ItemBarcode>();
  item->setBarcode(text);
  item->setBarcodeType(type);
  item->setAlignment(static_cast<int>(alignment));
  // A scale below 1 becomes 1, so the later multiplication cannot shrink the picture to nothing or
  // make its size negative.
  item->setScale(static_cast<int>(std::max<int64_t>(1, signedParameter(in, LIBPLIX_PARAM_SCALE, 1))));
  item->setLeftMargin(static_cast<int>(signedParameter(in, LIBPLIX_PARAM_LEFT_MARGIN, 0)));
  item->setIsPrintText(flag(LIBPLIX_PARAM_BARCODE_PRINT_TEXT, false));
  item->setInvert(flag(LIBPLIX_PARAM_BARCODE_INVERT, false));
  item->setHeight(static_cast<int>(signedParameter(in, LIBPLIX_PARAM_HEIGHT, 30)));
  // Capped at 9 here for the renderer; the register's own QR command narrows it further to 1 to 4.
  item->setCorrection(static_cast<int>(std::min<int64_t>(9, signedParameter(in, LIBPLIX_PARAM_BARCODE_CORRECTION, 0))));
  item->setVersion(static_cast<int>(signedParameter(in, LIBPLIX_PARAM_BARCODE_VERSION, 0)));
  item->setColumns(static_cast<int>(signedParameter(in, LIBPLIX_PARAM_BARCODE_COLUMNS, 1)));
  // Unless the caller says otherwise, the barcode is stored when a receipt is open.
  item->setStoreInJournal(flag(LIBPLIX_PARAM_STORE_IN_JOURNAL, receiptState_.cachedReceiptType != LIBPLIX_RT_CLOSED));
  const int64_t defer = signedParameter(in, LIBPLIX_PARAM_DEFER, LIBPLIX_DEFER_NONE);

  // Waiting texts take precedence over the ordinary paths, and the overlay path handles the
  // deferral itself.
  if (isNeedOverlayBarcodeText()) {
    doPrintBarcodeWithOverlay(*item, static_cast<int>(defer));
  } else if (defer == LIBPLIX_DEFER_PRE || defer == LIBPLIX_DEFER_POST) {
    // The register keeps in its journal only what a receipt prints.
    item->setStoreInJournal(false);
    (defer == LIBPLIX_DEFER_PRE ? itemQueues_.preItems : itemQueues_.postItems).push_back(std::move(item));
  } else if (defer == LIBPLIX_DEFER_NONE) {
    doPrintBarcode(*item);
  }
}

// Offers the barcode to the register first and draws it as a picture if the register's command
// does not cover it. The two ways share one Barcode object: its modified text goes to the
// register, its image to the paper.
void Quen50FiscalPrinter::doPrintBarcode(const Receipt::ItemBarcode& item) {
  const int type = item.getBarcodeType();
  // Built outside the try block, so an error thrown here reaches the caller and does not lead to
  // the picture path.
  const Utils::Graphic::Barcode barcode(item.getBarcode(), static_cast<libplix_barcode_type>(type), item.isPrintText(),
                                        item.getCorrection(), item.getColumns(), item.getVersion(), item.isInvert(),
                                        item.getHeight());
  try {
    // This throw is caught just below and serves as the jump to the picture path. An inverted
    // PDF417 passes the test but is turned away by doPrintHardwareBarcode, which takes QR codes
    // alone.
    if (item.getLeftMargin() > 0 || (type != LIBPLIX_BT_PDF417 && item.isInvert())) {
      throw Utils::Exception(LIBPLIX_ERROR_INVALID_BARCODE_PARAMS, L"");
    }
    doPrintHardwareBarcode(barcode.modifiedText(), type, item.getCorrection(), item.getVersion(), item.isPrintText(),
                           item.getScale(), item.getAlignment(), item.getHeight(), item.isStoreInJournal());
    return;
  } catch (const Utils::Exception& error) {
    // Just these two codes mean that drawing is worth trying. Other errors go to the caller, so a
    // failed exchange is not followed by a second attempt to print.
    if (error.code() != LIBPLIX_ERROR_NOT_SUPPORTED && error.code() != LIBPLIX_ERROR_INVALID_BARCODE_PARAMS) throw;
  }

  Utils::Graphic::Image& picture = *barcode.image();
  const int64_t scale = std::max(1, item.getScale());
  // Multiplied in 64 bits, so a huge scale cannot wrap to a small width and slip through
  // checkPlacement; the check also comes before the resize, which would need the memory.
  const int64_t scaledWidth = static_cast<int64_t>(picture.width()) * scale;
  const int64_t lineWidth = doGetPixLineLength();
  checkPlacement(lineWidth, scaledWidth, item.getLeftMargin());
  if (scale != 1) {
    picture.resize(static_cast<unsigned>(scaledWidth), static_cast<unsigned>(picture.height() * scale));
  }
  // The renderer draws QR modules twice the size the paper needs.
  if (type == LIBPLIX_BT_QR) picture.resize(picture.width() / 2, picture.height() / 2);
  // Uses the final width, after any halving: a QR code drawn 200 dots wide is centred as 100, at
  // (384 - 100) / 2 = 142 on a 384-dot line.
  const int offset = alignedOffset(item.getAlignment(), item.getLeftMargin(), lineWidth, picture.width());
  if (barcode.is2D()) {
    doPrintPicture(picture, offset);
  } else {
    doPrintLinearBarcodePicture(picture, offset);
  }
}

// The print-text flag and the height are accepted but not used. For a type other than QR the
// exception makes doPrintBarcode draw the picture.
void Quen50FiscalPrinter::doPrintHardwareBarcode(const std::wstring& text, int type, int correction, int version, bool,
                                                 int scale, int alignment, int, bool storeInJournal) {
  if (type != LIBPLIX_BT_QR) throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
  // Values are forced into range and not refused: a correction of 0 becomes 1 and is sent as 0,
  // while 9 becomes 4 and is sent as 3. A version of 0 is sent as 1.
  queryFiscal('P', 'D',
              {decimal(clamp(version, 1, 40)), decimal(2), decimal(clamp(correction, 1, 4) - 1),
               decimal(std::max(1, scale)), decimal(alignment),
               Utils::CmdBuf::fromString(Utils::Encodings::wstr_to_utf8(text)), decimal(storeInJournal ? 1 : 0)});
}

// Sends equal neighbouring rows as one line with a repeat count. Bars look the same in each row,
// so 30 equal rows need one command and not 30; rows that differ, such as printed text, start new
// runs.
void Quen50FiscalPrinter::doPrintLinearBarcodePicture(const Utils::Graphic::Image& picture, int offset) {
  const int width = static_cast<int>(picture.width());
  Utils::CmdBuf run;
  int count = 0;
  for (unsigned row = 0; row < picture.height(); ++row) {
    Utils::CmdBuf packed = packPictureLine(picture.getLine(static_cast<int>(row)));
    // The count tells whether a run exists yet; comparing alone would not do, as a row of zero
    // width packs to an empty buffer equal to the initial one.
    if (count > 0 && packed == run) {
      ++count;
      continue;
    }
    if (count > 0) doPrintPictureLine(run, count, offset, width);
    run = std::move(packed);
    count = 1;
  }
  // The last run has no differing row after it to trigger sending; a picture without rows sends
  // nothing.
  if (count > 0) doPrintPictureLine(run, count, offset, width);
}

void Quen50FiscalPrinter::doPrintBarcodeWithOverlay(const Receipt::ItemBarcode& item, int defer) {
  // The texts belong to this barcode whatever becomes of it.
  struct ClearOnExit {
    // The destructor runs on return and on a throw alike, and the guard stands before the type
    // check so that a refused barcode also loses its texts.
    Quen50FiscalPrinter& device;
    ~ClearOnExit() { device.clearOverlayBarcodeText(); }
  } clear{*this};
  if (item.getBarcodeType() != LIBPLIX_BT_QR) throw Utils::Exception(LIBPLIX_ERROR_BARCODE_TYPE_NOT_SUPPORTED, L"");

  // The records are built while the texts are still queued, because the guard clears them on exit
  // even when the script itself is printed later.
  const Utils::CmdBuf block =
      overlayRecords(item, itemQueues_.overlayBarcodeTexts, static_cast<uint32_t>(getDefaultFont()));
  // Checked before deferral, so an oversized block is reported to this call and not when the queue
  // is printed.
  if (block.size() > kMaxOverlayBlock) throw Utils::Exception(LIBPLIX_ERROR_OVERLAY_DATA_OVERFLOW, L"");

  auto script = std::make_unique<Receipt::ItemScript>(kOverlayScript, ParamTLV(0, block).encode());
  if (defer == LIBPLIX_DEFER_NONE) {
    // Runs at once, while the other two branches hand the script over to a queue. With another
    // defer value nothing is printed, yet the texts are still cleared.
    doRunUserScript(script->id(), script->params(), kScriptTimeout);
  } else if (defer == LIBPLIX_DEFER_PRE) {
    itemQueues_.preItems.push_back(std::move(script));
  } else if (defer == LIBPLIX_DEFER_POST) {
    itemQueues_.postItems.push_back(std::move(script));
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
