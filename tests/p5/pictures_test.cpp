// Pictures through the shared library's C interface against the register
// model on 127.0.0.1: printed at once, held back around a document, and
// kept in the register's picture memory.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/p5/model_register_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class PicturesThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    configure(57);
    if (HasFatalFailure()) return;
    ASSERT_EQ(libplix_open(handle), 0) << libplix_error_code(handle);
    layer.clearCommands();
  }
  // What reached the paper and the document commands, in order.
  Strings paperOrder() {
    Strings order;
    for (const auto& command : layer.commands(P5Sim::kFiscalChannel)) {
      const std::string& code = command.code;
      if (code == "b1" || code == "b2" || code == "PE") order.push_back(code + ":" + command.text(0));
      if (code == "PA") order.push_back("PA:" + command.text(1));
      if (code == "PF") order.push_back("PF");
      if (code == "PB") order.push_back("PB:" + command.text(3));
    }
    return order;
  }
  void deferText(const wchar_t* text, int defer) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_TEXT, text);
    libplix_set_param_int(handle, LIBPLIX_PARAM_DEFER, defer);
    ASSERT_EQ(libplix_print_text(handle), 0) << errorText();
  }
  void pixels(int width, int bytes) {
    const std::vector<unsigned char> buffer(static_cast<size_t>(bytes), 1);
    libplix_set_param_int(handle, LIBPLIX_PARAM_WIDTH, width);
    libplix_set_param_bytearray(handle, LIBPLIX_PARAM_PIXEL_BUFFER, buffer.data(), bytes);
  }
};

// The driver prints the register's opening cliché, the header lines and
// the held-back items before it opens the non-fiscal document, and the
// held-back items, the footer lines and the closing cliché after closing it.
TEST_F(PicturesThroughCInterface, NonFiscalDocumentPrintsItsItemsInOrder) {
  libplix_set_param_str(handle, LIBPLIX_PARAM_TEXT, L"Header");
  ASSERT_EQ(libplix_set_header_lines(handle), 0) << errorText();
  libplix_set_param_str(handle, LIBPLIX_PARAM_TEXT, L"Footer");
  ASSERT_EQ(libplix_set_footer_lines(handle), 0) << errorText();
  deferText(L"pre text", LIBPLIX_DEFER_PRE);
  pixels(16, 32);
  libplix_set_param_int(handle, LIBPLIX_PARAM_DEFER, LIBPLIX_DEFER_PRE);
  ASSERT_EQ(libplix_print_pixel_buffer(handle), 0) << errorText();
  deferText(L"post text", LIBPLIX_DEFER_POST);
  layer.clearCommands();

  ASSERT_EQ(libplix_begin_nonfiscal_document(handle), 0) << errorText();
  libplix_set_param_str(handle, LIBPLIX_PARAM_TEXT, L"content");
  ASSERT_EQ(libplix_print_text(handle), 0) << errorText();
  ASSERT_EQ(libplix_end_nonfiscal_document(handle), 0) << errorText();
  EXPECT_EQ(paperOrder(), (Strings{"PE:2", "PF", "PA:pre text", "PB:16", "b1:20", "PA:content", "b2:12", "PA:post text",
                                   "PF", "PE:1"}));
}

TEST_F(PicturesThroughCInterface, PixelBufferPrintsAndMemoryRoundTrips) {
  pixels(16, 32);
  libplix_set_param_int(handle, LIBPLIX_PARAM_ALIGNMENT, LIBPLIX_ALIGNMENT_CENTER);
  ASSERT_EQ(libplix_print_pixel_buffer(handle), 0) << errorText();
  const auto printed = model.state().pictures.printed;
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].offset, (576 - 16) / 2);
  EXPECT_EQ(printed[0].data, P5Sim::Bytes(4, 0xFF));

  pixels(8, 16);
  ASSERT_EQ(libplix_upload_pixel_buffer(handle), 0) << errorText();
  ASSERT_EQ(libplix_download_pixel_buffer(handle), 0) << errorText();
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_WIDTH), 8u);
  ASSERT_EQ(libplix_clear_pictures(handle), 0) << errorText();
  EXPECT_TRUE(model.state().pictures.pictures.empty());
}

TEST_F(PicturesThroughCInterface, BarcodesDrawnByTheRegisterOrOverlaid) {
  libplix_set_param_str(handle, LIBPLIX_PARAM_BARCODE, L"https://example.test/r");
  libplix_set_param_int(handle, LIBPLIX_PARAM_BARCODE_TYPE, LIBPLIX_BT_QR);
  ASSERT_EQ(libplix_print_barcode(handle), 0) << errorText();
  EXPECT_EQ(model.state().pictures.drawnBarcodes.size(), 1u);

  libplix_set_param_str(handle, LIBPLIX_PARAM_TEXT, L"Спасибо");
  libplix_set_param_int(handle, LIBPLIX_PARAM_DEFER, LIBPLIX_DEFER_OVERLAY);
  ASSERT_EQ(libplix_print_text(handle), 0) << errorText();
  libplix_set_param_str(handle, LIBPLIX_PARAM_BARCODE, L"qr");
  libplix_set_param_int(handle, LIBPLIX_PARAM_BARCODE_TYPE, LIBPLIX_BT_QR);
  ASSERT_EQ(libplix_print_barcode(handle), 0) << errorText();
  ASSERT_EQ(model.state().pictures.overlayBlocks.size(), 1u);

  libplix_set_param_str(handle, LIBPLIX_PARAM_BARCODE, L"4601234567893");
  libplix_set_param_int(handle, LIBPLIX_PARAM_BARCODE_TYPE, LIBPLIX_BT_EAN_13);
  ASSERT_EQ(libplix_print_barcode(handle), 0) << errorText();
  EXPECT_FALSE(model.state().pictures.printed.empty());
}

// The driver's own store: a pixel buffer kept under the next number, printed
// by that number, and the register's memory read back into a picture file.
TEST_F(PicturesThroughCInterface, StoredPicturesPrintByNumberAndDownloadsWriteAFile) {
  pixels(16, 32);
  ASSERT_EQ(libplix_upload_pixel_buffer_memory(handle), 0) << errorText();
  const unsigned number = libplix_get_param_int(handle, LIBPLIX_PARAM_PICTURE_NUMBER);
  libplix_set_param_int(handle, LIBPLIX_PARAM_PICTURE_NUMBER, number);
  ASSERT_EQ(libplix_print_picture_by_number(handle), 0) << errorText();
  ASSERT_EQ(model.state().pictures.printed.size(), 1u);
  EXPECT_EQ(model.state().pictures.printed[0].data, P5Sim::Bytes(4, 0xFF));
  libplix_set_param_int(handle, LIBPLIX_PARAM_PICTURE_NUMBER, number + 1);
  EXPECT_EQ(libplix_print_picture_by_number(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_PICTURE_NUMBER);

  pixels(8, 16);
  ASSERT_EQ(libplix_upload_pixel_buffer(handle), 0) << errorText();
  const unsigned slot = libplix_get_param_int(handle, LIBPLIX_PARAM_PICTURE_NUMBER);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("plix_download_" + std::to_string(::getpid()) + ".bmp");
  libplix_set_param_int(handle, LIBPLIX_PARAM_PICTURE_NUMBER, slot);
  libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, file.wstring().c_str());
  ASSERT_EQ(libplix_download_picture(handle), 0) << errorText();
  EXPECT_GT(std::filesystem::file_size(file), 0u);
  std::filesystem::remove(file);
}

// A 1-bit BMP of 384 × 100 dots whose packed rows are `rows` (48 bytes a
// row, a 1 bit dark): its palette puts black at index 1, so the stored rows
// are the packed ones, bottom row first.
std::filesystem::path logoFile(const P5Sim::Bytes& rows) {
  constexpr uint32_t kWidth = 384, kHeight = 100, kStride = kWidth / 8, kOffset = 14 + 40 + 8;
  std::string out;
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  out += "BM";
  le(kOffset + kStride * kHeight, 4), le(0, 4), le(kOffset, 4);
  le(40, 4), le(kWidth, 4), le(kHeight, 4), le(1, 2), le(1, 2), le(0, 4), le(kStride * kHeight, 4);
  le(0, 4), le(0, 4), le(2, 4), le(0, 4);
  le(0xFFFFFF, 4), le(0, 4);
  for (uint32_t y = kHeight; y-- > 0;) out.append(rows.begin() + y * kStride, rows.begin() + (y + 1) * kStride);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("plix_logo_" + std::to_string(::getpid()) + ".bmp");
  std::ofstream(file, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
  return file;
}

// Every byte value, those the link and the command fields escape included.
P5Sim::Bytes logoRows() {
  P5Sim::Bytes rows(48 * 100);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return rows;
}

// A full-width logo of a hundred rows goes out in chunks of 16 rows (768
// bytes, every one escaped where it must be): printed from its file, kept in
// the register's memory and in the driver's store, printed by number; the
// register receives every row whole.
TEST_F(PicturesThroughCInterface, AHundredRowLogoReachesTheRegisterWhole) {
  const P5Sim::Bytes rows = logoRows();
  const std::filesystem::path file = logoFile(rows);
  const auto printedRows = [&] {
    P5Sim::Bytes all;
    std::vector<size_t> sizes;
    for (const P5Sim::PrintedPicture& chunk : model.state().pictures.printed) {
      EXPECT_EQ(chunk.width, 384);
      EXPECT_EQ(chunk.repeat, 1);
      sizes.push_back(chunk.data.size());
      all.insert(all.end(), chunk.data.begin(), chunk.data.end());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{768, 768, 768, 768, 768, 768, 192}));
    model.with([](P5Sim::RegisterState& s) { s.pictures.printed.clear(); });
    return all;
  };

  libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, file.wstring().c_str());
  ASSERT_EQ(libplix_print_picture(handle), 0) << errorText();
  EXPECT_EQ(printedRows(), rows);

  libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, file.wstring().c_str());
  ASSERT_EQ(libplix_upload_picture_from_file(handle), 0) << errorText();
  const P5Sim::PictureMemory memory = model.state().pictures;
  EXPECT_EQ(memory.loadCommands, 7);
  ASSERT_EQ(memory.pictures.size(), 1u);
  const P5Sim::StoredPicture& stored = memory.pictures.begin()->second;
  EXPECT_EQ(stored.width, 384);
  EXPECT_EQ(stored.height, 100);
  EXPECT_EQ(stored.data, rows);

  libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, file.wstring().c_str());
  ASSERT_EQ(libplix_upload_picture_memory(handle), 0) << errorText();
  const unsigned number = libplix_get_param_int(handle, LIBPLIX_PARAM_PICTURE_NUMBER);
  libplix_set_param_int(handle, LIBPLIX_PARAM_PICTURE_NUMBER, number);
  ASSERT_EQ(libplix_print_picture_by_number(handle), 0) << errorText();
  EXPECT_EQ(printedRows(), rows);
  std::filesystem::remove(file);

  // The worst chunk: each of its 768 bytes a ";" that the command escapes.
  std::vector<unsigned char> dots;
  for (int dot = 0; dot < 384 * 16; ++dot) dots.push_back((0x3B >> (7 - dot % 8)) & 1);
  libplix_set_param_int(handle, LIBPLIX_PARAM_WIDTH, 384);
  libplix_set_param_bytearray(handle, LIBPLIX_PARAM_PIXEL_BUFFER, dots.data(), static_cast<int>(dots.size()));
  ASSERT_EQ(libplix_print_pixel_buffer(handle), 0) << errorText();
  ASSERT_EQ(model.state().pictures.printed.size(), 1u);
  EXPECT_EQ(model.state().pictures.printed[0].data, P5Sim::Bytes(768, ';'));
}

// A register whose link takes only 512 bytes a frame: the driver does not
// send it a chunk it cannot take, and says so.
TEST_F(PicturesThroughCInterface, ARegisterWithASmallPacketGetsNoChunkItCannotTake) {
  libplix_close(handle);
  reg.setPacketSizeAnswer(0xC2, "512;");
  reg.setPacketSizeAnswer(P5Sim::kFiscalChannel, "512;");
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  const std::filesystem::path file = logoFile(logoRows());
  libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, file.wstring().c_str());
  EXPECT_EQ(libplix_print_picture(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_COMMAND_LENGTH);
  EXPECT_TRUE(model.state().pictures.printed.empty());
  // Ten rows (480 bytes) still go in one command.
  pixels(384, 384 * 10);
  ASSERT_EQ(libplix_print_pixel_buffer(handle), 0) << errorText();
  ASSERT_EQ(model.state().pictures.printed.size(), 1u);
  EXPECT_EQ(model.state().pictures.printed[0].data, P5Sim::Bytes(480, 0xFF));
  std::filesystem::remove(file);
}

}  // namespace
