/*
 * Turns BMP and PNG bytes into a DecodedPicture and writes a two-colour raster back out as a 1-bit
 * BMP. The file reader loads everything into memory and picks a decoder by the leading bytes. Both
 * decoders check the declared size before they make room for pixels, then fill either the bilevel
 * raster, which keeps the file's own two colours, or the RGB raster. PNG goes through libpng's
 * simplified interface, where each begun read must be finished or freed. A decoder's result counts
 * only when it returns true.
 */
#include "driver/utils/graphic/picture_codecs.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include <png.h>

#include "driver/utils/graphic/bmp_run_length.h"

namespace Plix10::Utils::Graphic {
namespace {

// Builds the value from the highest byte down, so 2C 01 read with size 2 gives 0x012C, or 300.
// There is no bounds check here: callers must make sure that offset + size lies within the bytes.
uint32_t readLe(const std::string& bytes, size_t offset, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[offset + i]);
  return value;
}

void putLe(std::string& out, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// One channel from a bit-field mask, scaled to 0..255.
uint8_t channel(uint32_t value, uint32_t mask) {
  // An empty mask would shift by 32 and then divide by zero below.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const uint32_t max = mask >> shift;
  // For mask 0x7C00 the shift is 10 and the maximum 31, so a field value of 16 becomes 16 * 255 /
  // 31 = 131.
  return static_cast<uint8_t>(((value & mask) >> shift) * 255u / max);
}

}  // namespace

bool decodeBmp(const std::string& bytes, DecodedPicture& out) {
  // These 54 bytes cover all the fixed header fields read below, the last of which ends at byte
  // 50.
  if (bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint32_t dataOffset = readLe(bytes, 10, 4);
  const uint32_t headerSize = readLe(bytes, 14, 4);
  if (headerSize < 40 || 14 + size_t{headerSize} > bytes.size()) return false;
  const auto width = static_cast<int32_t>(readLe(bytes, 18, 4));
  const auto rawHeight = static_cast<int32_t>(readLe(bytes, 22, 4));
  const uint32_t bpp = readLe(bytes, 28, 2);
  const uint32_t compression = readLe(bytes, 30, 4);
  uint32_t colours = readLe(bytes, 46, 4);
  // INT32_MIN has no positive counterpart, so it must go before the height is negated below.
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return false;
  const bool topDown = rawHeight < 0;
  const uint32_t w = static_cast<uint32_t>(width);
  const uint32_t h = static_cast<uint32_t>(topDown ? -rawHeight : rawHeight);
  // Must stay ahead of the run-length expansion and the resizes, which allocate according to w and
  // h.
  if (!fitsPictureFileLimit(w, h)) return false;

  // Run-length data is stored bottom-up only: RLE8 holds 8-bit and RLE4 4-bit pictures.
  const bool runLength = (compression == 1 && bpp == 8) || (compression == 2 && bpp == 4);
  if (runLength && topDown) return false;
  uint32_t masks[3] = {0, 0, 0};
  if (compression == 3 && (bpp == 16 || bpp == 32)) {
    // The masks follow a 40-byte header; larger headers hold them in place.
    if (14 + 40 + 12 > bytes.size()) return false;
    for (int i = 0; i < 3; ++i) masks[i] = readLe(bytes, 14 + 40 + 4 * i, 4);
  } else if (compression != 0 && !runLength) {
    return false;  // embedded formats are not used for receipt pictures
  } else if (bpp == 16) {
    // Uncompressed 16-bit pixels carry no masks in the file, so five bits for each channel are
    // assumed, with red highest.
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  }

  std::vector<Pixel> palette;
  if (bpp == 1 || bpp == 4 || bpp == 8) {
    const uint32_t maxColours = 1u << bpp;
    // A count of zero means a full palette, such as 16 entries at 4 bits. Counts above what the
    // depth can index are cut to the same number.
    if (colours == 0 || colours > maxColours) colours = maxColours;
    const size_t paletteAt = 14 + size_t{headerSize};
    if (paletteAt + 4 * size_t{colours} > bytes.size()) return false;
    for (uint32_t i = 0; i < colours; ++i) {
      const size_t p = paletteAt + 4 * size_t{i};
      // Entries are stored as blue, green, red and a fourth byte that is ignored.
      palette.emplace_back(static_cast<uint8_t>(bytes[p + 2]), static_cast<uint8_t>(bytes[p + 1]),
                           static_cast<uint8_t>(bytes[p]));
    }
  } else if (bpp != 16 && bpp != 24 && bpp != 32) {
    return false;
  }

  // Keeps the subtraction in the size check below from wrapping around.
  if (dataOffset > bytes.size()) return false;
  std::vector<uint8_t> expanded;  // run-length pictures: one index per pixel, bottom row first
  if (runLength &&
      !expandBmpRunLength(std::string_view(bytes).substr(dataOffset), w, h, static_cast<int>(bpp), expanded))
    return false;
  // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, which take 4 words or
  // 16 bytes.
  const size_t stride = ((size_t{w} * bpp + 31) / 32) * 4;
  if (!runLength && stride * h > bytes.size() - dataOffset) return false;
  // Maps a top-down row number to where that row starts. The result indexes `expanded` for
  // run-length pictures and `bytes` for the others, so it must be paired with the matching buffer.
  auto rowStart = [&](uint32_t y) {
    if (runLength) return size_t{w} * (h - 1 - y);
    return dataOffset + stride * (topDown ? y : h - 1 - y);
  };
  auto paletted = [&](size_t row, uint32_t x) -> uint32_t {
    if (runLength) return expanded[row + x];
    const size_t bit = size_t{x} * bpp;
    const auto byte = static_cast<uint8_t>(bytes[row + bit / 8]);
    // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
    return (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
  };

  // All checks lie above this point, so a refused BMP leaves `out` as it was.
  out = DecodedPicture{};
  if (bpp == 1) {
    out.bilevel = true;
    BilevelRaster& r = out.bilevelRaster;
    // With a single declared colour the second entry repeats the first, so index 1 still has a
    // colour.
    r = BilevelRaster(w, h, {palette[0], palette.size() > 1 ? palette[1] : palette[0]}, 0);
    for (uint32_t y = 0; y < h; ++y) {
      const size_t row = rowStart(y);
      for (uint32_t x = 0; x < w; ++x) r.setIndex(x, y, static_cast<uint8_t>(paletted(row, x)));
    }
    return true;
  }

  RgbRaster& r = out.rgbRaster;
  r.width = w;
  r.height = h;
  r.rgb.resize(size_t{w} * h * 3);
  for (uint32_t y = 0; y < h; ++y) {
    const size_t row = rowStart(y);
    for (uint32_t x = 0; x < w; ++x) {
      Pixel p;
      if (bpp <= 8) {
        const uint32_t i = paletted(row, x);
        // A palette may be shorter than the depth allows, so an index past its end is drawn black.
        p = i < palette.size() ? palette[i] : Pixel::black;
      } else if (bpp == 24 || (bpp == 32 && compression == 0)) {
        const size_t at = row + size_t{x} * (bpp / 8);
        p = Pixel(static_cast<uint8_t>(bytes[at + 2]), static_cast<uint8_t>(bytes[at + 1]),
                  static_cast<uint8_t>(bytes[at]));
      } else {
        // Reached by 16-bit pixels and by 32-bit ones with masks; uncompressed 32-bit pixels take
        // the branch above, which skips their fourth byte.
        const uint32_t v = readLe(bytes, row + size_t{x} * (bpp / 8), static_cast<int>(bpp / 8));
        p = Pixel(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
      }
      uint8_t* dst = &r.rgb[3 * (size_t{y} * w + x)];
      dst[0] = p.red, dst[1] = p.green, dst[2] = p.blue;
    }
  }
  return true;
}

namespace {

// The bit depth in the header chunk, which stands first in every PNG.
int pngBitDepth(const std::string& bytes) {
  // The 8-byte signature and a 4-byte length precede the chunk name at 12; width and height fill
  // 16 to 23. A result of 0 sends the caller down the RGB path.
  if (bytes.size() < 26 || bytes.compare(12, 4, "IHDR") != 0) return 0;
  return static_cast<uint8_t>(bytes[24]);
}

// Transparent parts are laid on white paper, where nothing gets printed.
const png_color kPaper{255, 255, 255};

// A 1-bit PNG, gray or paletted, read as its own two colours and their
// indices. False also when the colour map it gives is no two-colour one.
bool decodeBilevelPng(png_image& image, DecodedPicture& out) {
  // Must be set before the sizes below are computed, since they depend on it. libpng then delivers
  // one index byte per pixel and a separate table of RGB triples.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  std::vector<uint8_t> colormap(PNG_IMAGE_MAXIMUM_COLORMAP_COMPONENTS(PNG_FORMAT_RGB_COLORMAP));
  BilevelRaster raster;
  raster.width = image.width;
  raster.height = image.height;
  raster.index.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, &kPaper, raster.index.data(), 0, colormap.data())) {
    png_image_free(&image);
    return false;
  }
  const uint32_t entries = image.colormap_entries;
  // No free is needed from here on: a finished read has already released libpng's state.
  if (entries < 1 || entries > 2) return false;
  for (uint8_t index : raster.index)
    if (index >= entries) return false;
  const Pixel first(colormap[0], colormap[1], colormap[2]);
  raster.palette = {first, entries > 1 ? Pixel(colormap[3], colormap[4], colormap[5]) : first};
  // `out` is written only once the indices are known to fit the two-entry palette.
  out = DecodedPicture{};
  out.bilevel = true;
  out.bilevelRaster = std::move(raster);
  return true;
}

// Reads only the header. The image keeps pointing into `bytes`, which must therefore outlive the
// finishing read. On false nothing is left to free.
bool beginPng(const std::string& bytes, png_image& image) {
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  if (!fitsPictureFileLimit(image.width, image.height)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace

bool decodePng(const std::string& bytes, DecodedPicture& out) {
  png_image image;
  // A two-colour picture keeps its palette: a red logo on white prints
  // solid, not as dots of a dithered red.
  if (pngBitDepth(bytes) == 1) {
    if (!beginPng(bytes, image)) return false;
    if (decodeBilevelPng(image, out)) return true;
  }
  // Also reached when the two-colour attempt failed; that read is used up, so decoding starts
  // again from the header.
  if (!beginPng(bytes, image)) return false;
  image.format = PNG_FORMAT_RGB;
  out = DecodedPicture{};
  out.rgbRaster.width = image.width;
  out.rgbRaster.height = image.height;
  out.rgbRaster.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, &kPaper, out.rgbRaster.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

// The content decides the format, and the file's extension plays no part. A file shorter than a
// signature simply compares unequal, so an empty one gives false.
bool decodePictureFile(const std::string& path, DecodedPicture& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return false;
  static const char kPngSignature[] = "\x89PNG\r\n\x1a\n";
  if (bytes.compare(0, 8, kPngSignature, 8) == 0) return decodePng(bytes, out);
  if (bytes.compare(0, 2, "BM") == 0) return decodeBmp(bytes, out);
  return false;
}

std::string encodeBmp(const BilevelRaster& raster) {
  // One bit per pixel, padded to 32-bit words: a width of 33 needs 2 words, or 8 bytes.
  const size_t stride = ((size_t{raster.width} + 31) / 32) * 4;
  // File header, info header and two palette entries of 4 bytes each; the pixel data starts right
  // after them.
  const uint32_t headers = 14 + 40 + 8;
  const auto imageSize = static_cast<uint32_t>(stride * raster.height);
  std::string out;
  out.reserve(headers + imageSize);
  out += "BM";
  putLe(out, headers + imageSize, 4);
  putLe(out, 0, 4);
  putLe(out, headers, 4);
  putLe(out, 40, 4);
  putLe(out, raster.width, 4);
  putLe(out, raster.height, 4);  // positive: rows stored bottom-up
  // One colour plane, then one bit per pixel.
  putLe(out, 1, 2);
  putLe(out, 1, 2);
  putLe(out, 0, 4);
  putLe(out, imageSize, 4);
  putLe(out, 3780, 4);  // 96 dots per inch
  putLe(out, 3780, 4);
  putLe(out, 2, 4);
  putLe(out, 0, 4);
  // The palette keeps its order, so raster indices can be written as pixel bits unchanged.
  for (const Pixel& p : raster.palette) {
    out.push_back(static_cast<char>(p.blue));
    out.push_back(static_cast<char>(p.green));
    out.push_back(static_cast<char>(p.red));
    out.push_back(0);
  }
  // The test comes before the decrement, so y runs from height - 1 down to 0 and the unsigned
  // counter ends the loop correctly, even at height 0.
  for (uint32_t y = raster.height; y-- > 0;) {
    // Starting from zeros leaves the padding clear and only index 1 to be set: x = 10 sets 0x20 in
    // byte 1.
    std::string row(stride, '\0');
    for (uint32_t x = 0; x < raster.width; ++x)
      if (raster.indexAt(x, y)) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    out += row;
  }
  return out;
}

// An existing file is emptied on opening, so a failed write does not preserve its former content.
bool writeBmpFile(const std::string& path, const BilevelRaster& raster) {
  const std::string bytes = encodeBmp(raster);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the check that follows also catches errors that show up only
  // then.
  file.close();
  return !file.fail();
}

}  // namespace Plix10::Utils::Graphic
