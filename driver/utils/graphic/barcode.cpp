/*
 * Turns a text into a two-colour image in one pass through the constructor. The text is first
 * adjusted to what zint expects for the symbology, then encoded and rendered by zint, then
 * compared with a check digit the caller gave, and last copied pixel by pixel into an Image. A
 * failure at any of these steps throws, so a Barcode that exists has its picture and its modified
 * text.
 */
#include "driver/utils/graphic/barcode.h"

#include <cstring>

#include <zint.h>

#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/string_utils.h"

namespace Plix10::Utils::Graphic {
namespace {

constexpr int kNotSupported = 11;     // LIBPLIX_ERROR_NOT_SUPPORTED
constexpr int kInvalidBarcode = 157;  // LIBPLIX_ERROR_INVALID_BARCODE_PARAMS

// The symbol and the bitmap inside it belong to zint and must be freed by its own function.
// Holding it this way frees it on the throwing paths of the constructor too.
struct SymbolDeleter {
  void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// EAN, UPC and ITF-14 take their digits without the check digit. A text one
// digit short of the full length is encoded as it is; a shorter one is
// padded with zeros on the left; a full one loses its check digit, which is
// compared with zint's afterwards.
struct FixedLength {
  size_t full;  // digits including the check digit
};

// Brings the text to rule.full - 1 characters or throws. The flag is set only when a digit was cut
// off, which tells the constructor to compare later. Only the length is looked at here; characters
// that are not digits are left for zint to refuse.
void prepareFixed(std::wstring& text, FixedLength rule, bool& checkDigitRemoved) {
  if (text.size() > rule.full) throw Exception(kInvalidBarcode, L"");
  if (text.size() == rule.full) {
    text.pop_back();
    checkDigitRemoved = true;
  } else if (text.size() + 1 < rule.full) {
    // For EAN-13, "123" gets 13 - 1 - 3 = 9 zeros in front. The condition above keeps this
    // subtraction from wrapping below zero.
    text.insert(0, rule.full - 1 - text.size(), L'0');
  }
}

// Both colours used here are six characters, seven with the terminator, so they fit the ten-byte
// field.
void setColour(char (&field)[10], const char* rgb) { std::strcpy(field, rgb); }

}  // namespace

Barcode::Barcode(const std::wstring& text, libplix_barcode_type type, bool printText, int correction, int columns,
                 int version, bool invert, int height)
    : type_(type) {
  Symbol symbol(ZBarcode_Create());
  if (!symbol) throw std::bad_alloc();
  std::wstring prepared = text;

  // Zint reads the input as UTF-8 in this mode, which matches the conversion made before encoding.
  // The QR case replaces it.
  symbol->input_mode = UNICODE_MODE;
  symbol->height = static_cast<float>(height);
  symbol->option_1 = 0;
  symbol->option_2 = 0;
  symbol->option_3 = 0;
  symbol->border_width = 0;
  symbol->output_options = 0;
  symbol->show_hrt = printText ? 1 : 0;
  setColour(symbol->fgcolour, invert ? "ffffff" : "000000");
  setColour(symbol->bgcolour, invert ? "000000" : "ffffff");

  bool checkDigitRemoved = false;
  switch (type) {
    case LIBPLIX_BT_EAN_8:
      prepareFixed(prepared, {8}, checkDigitRemoved);
      symbol->symbology = BARCODE_EANX;
      break;
    case LIBPLIX_BT_EAN_13:
      prepareFixed(prepared, {13}, checkDigitRemoved);
      symbol->symbology = BARCODE_EANX;
      break;
    case LIBPLIX_BT_UPC_A:
      prepareFixed(prepared, {12}, checkDigitRemoved);
      symbol->symbology = BARCODE_UPCA;
      break;
    case LIBPLIX_BT_UPC_E:
      prepareFixed(prepared, {8}, checkDigitRemoved);
      symbol->symbology = BARCODE_UPCE;
      break;
    case LIBPLIX_BT_CODE_39:
      // Start and stop asterisks are drawn by zint; given ones would be data.
      if (prepared.size() >= 2) {
        // The last character goes first and the front one after it, so "*ABC*" becomes "ABC". A
        // lone "*" is too short to enter this block and reaches zint as it is, which refuses it.
        if (prepared.back() == L'*') prepared.pop_back();
        if (!prepared.empty() && prepared.front() == L'*') prepared.erase(0, 1);
      }
      symbol->symbology = BARCODE_CODE39;
      break;
    case LIBPLIX_BT_CODE_93:
      symbol->symbology = BARCODE_CODE93;
      break;
    case LIBPLIX_BT_CODE_128:
      symbol->symbology = BARCODE_CODE128;
      break;
    case LIBPLIX_BT_CODABAR:
      symbol->symbology = BARCODE_CODABAR;
      break;
    case LIBPLIX_BT_ITF:
      symbol->symbology = BARCODE_C25INTER;
      break;
    case LIBPLIX_BT_ITF_14:
      prepareFixed(prepared, {14}, checkDigitRemoved);
      symbol->symbology = BARCODE_ITF14;
      break;
    case LIBPLIX_BT_GS1_128:
      symbol->symbology = BARCODE_EAN128;
      break;
    case LIBPLIX_BT_QR:
      symbol->symbology = BARCODE_QRCODE;
      symbol->option_1 = correction;  // 1..4 are L, M, Q, H; anything else is zint's default
      symbol->option_2 = version;
      // Marking codes go into the symbol byte for byte, without a character-set conversion.
      symbol->input_mode = DATA_MODE;
      break;
    case LIBPLIX_BT_PDF417:
      symbol->symbology = BARCODE_PDF417;
      // The driver's scale is one above zint's: 1 becomes level 0 and 9 becomes level 8, while 0
      // becomes -1, zint's value for choosing the level itself.
      symbol->option_1 = correction == kCorrectionDefault ? -1 : correction - 1;
      symbol->option_2 = columns;
      break;
    case LIBPLIX_BT_CODE_39_EXTENDED:
      symbol->symbology = BARCODE_EXCODE39;
      break;
    default:  // Aztec and unknown types
      throw Exception(kNotSupported, L"");
  }

  const std::string data = Encodings::wstr_to_utf8(prepared);
  const int result = ZBarcode_Encode_and_Buffer(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                                static_cast<int>(data.size()), 0);
  // Zint's warnings are nonzero as well, so a symbol it produced with a warning is refused like
  // one it could not encode.
  if (result != 0) {
    throw Exception(kInvalidBarcode, StringUtils::format(L"%ls (%ls)", L"Не удалось сформировать штрихкод",
                                                         Encodings::utf8_to_wstr(symbol->errtxt).c_str()));
  }

  const std::string readable(reinterpret_cast<const char*>(symbol->text));
  // Compared with the caller's text, not the shortened one. Given 5901234123458, zint encodes
  // 590123412345 and reports 5901234123457, so the last digits differ and the barcode is refused.
  if (checkDigitRemoved && readable != Encodings::wstr_to_utf8(text)) throw Exception(kInvalidBarcode, L"");

  const bool eanUpc =
      type == LIBPLIX_BT_EAN_8 || type == LIBPLIX_BT_EAN_13 || type == LIBPLIX_BT_UPC_A || type == LIBPLIX_BT_UPC_E;
  // ITF-14 is left out on purpose of this test, so its text stays the 13 digits that were encoded,
  // without the check digit.
  modifiedText_ = eanUpc ? Encodings::utf8_to_wstr(readable) : prepared;

  const unsigned w = static_cast<unsigned>(symbol->bitmap_width);
  const unsigned h = static_cast<unsigned>(symbol->bitmap_height);
  image_.reset(Image::create(w, h));
  // The bitmap holds three bytes per pixel in rows without padding, hence the factor 3 below. It
  // has to be copied before the symbol is freed at the end of the constructor.
  const unsigned char* rgb = symbol->bitmap;
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      const unsigned char* p = rgb + 3 * (size_t{y} * w + x);
      image_->setPixel(x, y, Pixel(p[0], p[1], p[2]).isWhite() ? Pixel::white : Pixel::black);
    }
  }
}

Barcode::~Barcode() = default;

bool Barcode::is2D() const { return type_ == LIBPLIX_BT_QR || type_ == LIBPLIX_BT_PDF417 || type_ == LIBPLIX_BT_AZTEC; }

}  // namespace Plix10::Utils::Graphic
