// Pictures, barcodes and marking codes on the way to the printer.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <png.h>

#include "driver/utils/graphic/barcode.h"
#include "driver/utils/graphic/image.h"
#include "driver/utils/gs1_parser.h"

namespace {

using Plix10::Utils::GS1Parser;
using Plix10::Utils::Graphic::Barcode;
using Plix10::Utils::Graphic::Image;

// A full-width receipt picture: a diagonal gradient with a few hard edges.
std::filesystem::path receiptPicture() {
  // The static initializer writes the PNG on the first call; later calls return the same path
  // without drawing again.
  static const std::filesystem::path path = [] {
    const unsigned w = 576, h = 800;
    std::vector<uint8_t> rgb(size_t{w} * h * 3);
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x) {
        // Three bytes per pixel, row after row: x = 1, y = 2 starts at 3 * (2 * 576 + 1) = 3459.
        uint8_t* p = &rgb[3 * (size_t{y} * w + x)];
        const bool frame = x < 8 || y < 8 || x >= w - 8 || y >= h - 8;
        p[0] = frame ? 0 : static_cast<uint8_t>((x * 255) / w);
        p[1] = frame ? 0 : static_cast<uint8_t>((y * 255) / h);
        p[2] = frame ? 0 : static_cast<uint8_t>(((x + y) * 255) / (w + h));
      }
    // The process id keeps two runs at the same time from writing or removing each other's
    // picture.
    auto file = std::filesystem::temp_directory_path() / ("graphic_bench_" + std::to_string(::getpid()) + ".png");
    png_image image;
    // libpng's simplified API expects a zeroed structure with the version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), 0, nullptr);
    return file;
  }();
  return path;
}

// Load, dither and pack every row eight dots to a byte, as the printer takes them.
void BM_DitherAndPackPng(benchmark::State& state) {
  const std::wstring path = receiptPicture().wstring();
  std::vector<uint8_t> packed;
  for (auto _ : state) {
    std::unique_ptr<Image> image(Image::create(path));
    // Row bytes round up, so 576 dots take 72 bytes and 577 would take 73. The zero fill is needed
    // in every pass because the loop below only sets bits.
    packed.assign(size_t{(image->width() + 7) / 8} * image->height(), 0);
    uint8_t* out = packed.data();
    for (unsigned y = 0; y < image->height(); ++y) {
      const auto line = image->getLine(static_cast<int>(y));
      // The leftmost dot goes into the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1 of the
      // row.
      for (unsigned x = 0; x < image->width(); ++x)
        if (line[x]) out[x / 8] = static_cast<uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
      out += (image->width() + 7) / 8;
    }
    benchmark::DoNotOptimize(packed.data());
  }
}
BENCHMARK(BM_DitherAndPackPng)->Unit(benchmark::kMillisecond);

// The separators stand in literals of their own because a hex escape takes every hex digit after
// it: "\x1D91FFD0" would be read as one escape.
const std::string kMarkingCode = [] {
  // 01 GTIN, 21 serial, GS, 91 key, GS, 92 signature: 90 characters.
  return std::string("0104601234567893") + "215Ab,c\"d%e?f_1" + "\x1D" + "91FFD0" + "\x1D" + "92" +
         std::string(49, 'x');
}();

void BM_QrCodeToBitmap(benchmark::State& state) {
  // Widening char by char is enough because the code is pure ASCII.
  const std::wstring text(kMarkingCode.begin(), kMarkingCode.end());
  for (auto _ : state) {
    Barcode barcode(text, LIBPLIX_BT_QR, false, Barcode::kCorrectionDefault, 0, 0, false, 0);
    benchmark::DoNotOptimize(barcode.image());
  }
}
BENCHMARK(BM_QrCodeToBitmap)->Unit(benchmark::kMicrosecond);

void BM_Ean13ToBitmap(benchmark::State& state) {
  for (auto _ : state) {
    Barcode barcode(L"4601234567893", LIBPLIX_BT_EAN_13, true, Barcode::kCorrectionDefault, 0, 0, false, 50);
    benchmark::DoNotOptimize(barcode.image());
  }
}
BENCHMARK(BM_Ean13ToBitmap)->Unit(benchmark::kMicrosecond);

void BM_Gs1ParseMarkingCode(benchmark::State& state) {
  // 16 + 15 + 1 + 6 + 1 + 2 + 49 = 90; a changed length would make the timings incomparable with
  // earlier ones.
  if (kMarkingCode.size() != 90) state.SkipWithError("marking code is not 90 characters");
  for (auto _ : state) benchmark::DoNotOptimize(GS1Parser::parseTags(kMarkingCode));
}
BENCHMARK(BM_Gs1ParseMarkingCode)->Unit(benchmark::kMicrosecond);

}  // namespace

// A main of its own, so that the temporary picture can be removed after the last benchmark.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // If a filter left out the picture benchmark, this call first draws the file and then removes
  // it.
  std::filesystem::remove(receiptPicture());
  return 0;
}
