// Pictures through the shared library's C interface against the register
// model on 127.0.0.1: printed at once, held back around a document, and
// kept in the register's picture memory.
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>

#include <string>
#include <vector>

#include "tests/p5/model_register_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class PicturesThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    // Room for a whole picture chunk with every byte escaped.
    reg.setPacketSizeAnswer(0xC2, "4096;");
    reg.setPacketSizeAnswer(P5Sim::kFiscalChannel, "4096;");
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

}  // namespace
