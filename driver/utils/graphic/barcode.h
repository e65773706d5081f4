// A barcode drawn as a two-colour picture, for printing where the register
// cannot draw the symbology itself. Encoding and drawing are zint's; this
// class maps the driver's types and options onto it and checks given check
// digits.
#pragma once

#include <memory>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/utils/graphic/image.h"

namespace Plix10::Utils::Graphic {

class Barcode {
 public:
  // Error-correction setting: 0 lets the encoder choose, 1..9 are levels 0..8.
  static constexpr int kCorrectionDefault = 0;

  // Encodes and draws at once. Throws error 11 for a type that cannot be
  // drawn, 157 for a text that cannot be encoded or a wrong check digit.
  Barcode(const std::wstring& text, libplix_barcode_type type, bool printText, int correction, int columns, int version,
          bool invert, int height);
  ~Barcode();
  Barcode(const Barcode&) = delete;
  Barcode& operator=(const Barcode&) = delete;

  // The drawn picture; the barcode keeps it.
  Image* image() const { return image_.get(); }
  // The text to print under the picture: for EAN and UPC with the check
  // digit, for the others the text as it was encoded.
  std::wstring modifiedText() const { return modifiedText_; }
  bool is2D() const;

 private:
  std::wstring modifiedText_;
  std::unique_ptr<Image> image_;
  libplix_barcode_type type_;
};

}  // namespace Plix10::Utils::Graphic
