// What the driver spends making the bytes of pictures and barcodes, beside
// the time those bytes take on a 115200-baud wire (about 87 us per byte):
// a 576 x 800 picture packed and chunked into "PB" data, an EAN-13 code
// rendered and run-length encoded, a QR code rendered, and a five-text
// overlay block built. Each reports "wire_us" (the wire time of the bytes
// produced) and "share_%" (the driver's time as a share of it).
#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "driver/frame/receipt_items.h"
#include "driver/protocol5/settings/barcode_overlay.h"
#include "driver/protocol5/settings/picture_lines.h"
#include "driver/utils/graphic/barcode.h"

namespace {

using namespace Plix10::FiscalPrinter;
using Plix10::Utils::CmdBuf;
using Plix10::Utils::Graphic::Barcode;
using Plix10::Utils::Graphic::Image;
using Plix10::Utils::Graphic::Pixel;

constexpr double kWireMicrosPerByte = 1e6 * 10 / 115200;

void report(benchmark::State& state, size_t bytes, double seconds) {
  const double wire = static_cast<double>(bytes) * kWireMicrosPerByte;
  const double own = seconds * 1e6 / static_cast<double>(state.iterations());
  state.counters["wire_us"] = wire;
  state.counters["share_%"] = wire > 0 ? 100.0 * own / wire : 0;
}

template <class Work>
void measure(benchmark::State& state, Work&& work) {
  size_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bytes = work();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  report(state, bytes, seconds);
}

void BM_PackAndChunkPicture(benchmark::State& state) {
  std::unique_ptr<Image> picture(Image::create(576, 800));
  for (unsigned y = 0; y < 800; ++y) {
    for (unsigned x = (y % 3); x < 576; x += 3) picture->setPixel(x, y, Pixel::black);
  }
  measure(state, [&] {
    size_t bytes = 0;
    Quen::forEachPictureChunk(*picture, [&](const CmdBuf& chunk, bool) { bytes += chunk.size(); });
    return bytes;
  });
}
BENCHMARK(BM_PackAndChunkPicture);

void BM_Ean13RenderAndRunLength(benchmark::State& state) {
  measure(state, [] {
    const Barcode barcode(L"4601234567893", LIBPLIX_BT_EAN_13, true, 0, 1, 0, false, 60);
    const Image& picture = *barcode.image();
    size_t bytes = 0;
    CmdBuf run;
    for (unsigned y = 0; y < picture.height(); ++y) {
      CmdBuf packed = Quen::packPictureLine(picture.getLine(static_cast<int>(y)));
      if (y > 0 && packed == run) continue;
      bytes += packed.size();
      run = std::move(packed);
    }
    return bytes;
  });
}
BENCHMARK(BM_Ean13RenderAndRunLength);

void BM_QrRender(benchmark::State& state) {
  measure(state, [] {
    const Barcode barcode(L"t=20261217T1630&s=1250.00&fn=9999078900012345&i=12345&fp=1234567890&n=1", LIBPLIX_BT_QR,
                          false, 0, 1, 0, false, 30);
    const Image& picture = *barcode.image();
    return static_cast<size_t>((picture.width() / 2 + 7) / 8 * (picture.height() / 2));
  });
}
BENCHMARK(BM_QrRender);

void BM_OverlayBlock(benchmark::State& state) {
  Receipt::ItemBarcode barcode;
  barcode.setBarcode(L"https://example.test/receipt/0001");
  barcode.setScale(4);
  Quen::ItemList texts;
  for (int i = 0; i < 5; ++i) {
    auto text = std::make_unique<Receipt::ItemText>();
    text->setText(L"Строка над кодом номер " + std::to_wstring(i));
    text->setAlignment(i % 3);
    text->setFont(i % 2);
    texts.push_back(std::move(text));
  }
  measure(state, [&] { return static_cast<size_t>(Quen::overlayRecords(barcode, texts, 0).size()) + 4; });
}
BENCHMARK(BM_OverlayBlock);

}  // namespace
