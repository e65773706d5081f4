// The driver's one picture implementation: a two-colour raster kept in
// memory, top-down.
#pragma once

#include <optional>

#include "driver/utils/graphic/image.h"
#include "driver/utils/graphic/raster.h"

namespace Plix10::Utils::Graphic {

class DefaultImage : public Image {
 public:
  // Blank and white; 0 × 0 or a size that cannot be allocated leaves no picture.
  DefaultImage(unsigned width, unsigned height);
  // Throws error 155 on any failure.
  explicit DefaultImage(const std::wstring& path);

  void save(const std::wstring& path) override;
  void save(const std::filesystem::path& path) override;
  void resize(unsigned width, unsigned height) override;
  void rotate(float degrees) override;
  void crop(unsigned width, unsigned height) override;
  void expand(unsigned left, unsigned right, unsigned top, unsigned bottom) override;
  unsigned width() const override;
  unsigned height() const override;
  void setPixel(unsigned x, unsigned y, const Pixel& pixel) override;
  Pixel pixel(unsigned x, unsigned y) const override;
  Image* copy() const override;
  ImageLine getLine(int row) const override;

  bool isValid() const { return raster_.has_value(); }

 private:
  DefaultImage() = default;

  std::optional<BilevelRaster> raster_;
};

}  // namespace Plix10::Utils::Graphic
