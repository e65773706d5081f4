// The driver's document journal through the shared library's C interface
// against the register model on 127.0.0.1: a fiscal document written into a
// scratch DocumentsJournalPath when it closes, and reprinted from there by
// document numbers and by shift numbers.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/p5/document_commands.h"
#include "tests/p5/model_register_fixture.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Drives the driver's C calls against the simulated register and checks both ends of the journal:
// the file that appears on disk when a document closes, and the RA, RB and RC commands the model
// receives on a reprint. Setup points the driver at a scratch folder of its own, opens the link,
// then puts the model into open shift 4, the number the reprints by shift ask for. The tests
// produce documents through reports and receipts, call report() with a range, and compare with the
// copy of the model's state.
class DocumentsJournalThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    // A fatal assertion in the base setup returns from that function alone, so this one has to
    // stop itself before it uses a handle or port that may not be ready.
    if (HasFatalFailure()) return;
    const char* home = std::getenv("VKD10_HOME");
    // Process id and test name keep runs side by side out of each other's folders; a leftover
    // under the same name is removed below, so no old file can satisfy an existence check.
    folder = fs::path(home ? home : fs::temp_directory_path().string()) /
             ("journal_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    // Whole 256-byte pieces need a packet larger than the default.
    reg.setPacketSizeAnswer(P5Sim::kFiscalChannel, "1024;");
    // The path goes into the JSON text unescaped, so it must hold no quote or backslash.
    const std::wstring settings = L"{\"Model\":500,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" +
                                  std::to_wstring(port) + L",\"UseDocumentsJournal\":true,\"DocumentsJournalPath\":\"" +
                                  folder.wstring() + L"\"}";
    ASSERT_EQ(libplix_set_settings(handle, settings.c_str()), 0) << errorText();
    ASSERT_EQ(libplix_open(handle), 0) << errorText();
    // Status and storage each hold their own shift flag, and the two are set together so that they
    // agree.
    model.with([](P5Sim::RegisterState& state) {
      state.status.shiftOpen = true;
      state.fiscalStorage.shift = {true, 4, 0};
    });
  }
  void TearDown() override {
    ModelRegisterTest::TearDown();
    fs::remove_all(folder);
  }
  // Both ends of the range are included: number to number reprints one document, last - 2 to last
  // reprints three. The type chooses which pair of parameters carries the range; any type other
  // than by-numbers is sent as shift numbers.
  int report(int type, unsigned first, unsigned last) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_REPORT_TYPE, static_cast<unsigned>(type));
    const bool byNumbers = type == LIBPLIX_RT_JOURNAL_DOCUMENT_BY_NUMBERS;
    libplix_set_param_int(handle, byNumbers ? LIBPLIX_PARAM_DOCUMENT_NUMBER : LIBPLIX_PARAM_SHIFT_NUMBER, first);
    libplix_set_param_int(handle, byNumbers ? LIBPLIX_PARAM_DOCUMENT_NUMBER_END : LIBPLIX_PARAM_SHIFT_NUMBER_END, last);
    return libplix_report(handle);
  }

  fs::path folder;
};

TEST_F(DocumentsJournalThroughCInterface, AClosedDocumentIsKeptAndReprinted) {
  // A 600-byte image: three pieces on the way back.
  P5Sim::Bytes image(600);
  // The pattern repeats every 253 bytes, not every 256, so a reprint piece that was swapped or
  // sent twice would not match the image.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 253);
  // The register hands the image over as 300 + 300 bytes, while the reprint sends 256 + 256 + 88.
  // The sizes differ on purpose: the pieces must be joined and cut anew, not passed through as
  // they came.
  model.with([&](P5Sim::RegisterState& state) {
    state.documents.journalImage.pieces = std::vector<P5Sim::Bytes>{P5Sim::Bytes(image.begin(), image.begin() + 300),
                                                                    P5Sim::Bytes(image.begin() + 300, image.end())};
  });
  libplix_set_param_int(handle, LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_CLOSE_SHIFT);
  ASSERT_EQ(libplix_report(handle), 0) << errorText();
  const uint32_t number = model.state().fiscalStorage.status.lastDocumentNumber;
  EXPECT_TRUE(fs::exists(folder / "9999078900012345" / std::to_string(number)));

  layer.clearCommands();
  ASSERT_EQ(report(LIBPLIX_RT_JOURNAL_DOCUMENT_BY_NUMBERS, number, number), 0) << errorText();
  P5Sim::RegisterState state = model.state();
  ASSERT_EQ(state.documents.reprint.documents.size(), 1u);
  EXPECT_EQ(state.documents.reprint.documents[0], image);
  Strings pieces;
  for (const auto& command : state.documents.reprint.commands) {
    // RB carries raw image bytes, so only its length is noted; the other commands are written with
    // their first two fields.
    pieces.push_back(
        command.code + ":" +
        (command.code == "RB" ? std::to_string(command.field(0).size()) : command.text(0) + "," + command.text(1)));
  }
  EXPECT_EQ(pieces, (Strings{"RA:1,0", "RB:256", "RB:256", "RB:88", "RC:0,"}));

  // The shift the report closed keeps its number in the journal.
  ASSERT_EQ(report(LIBPLIX_RT_JOURNAL_DOCUMENT_BY_SHIFTS, 4, 4), 0) << errorText();
  // The model's list of reprinted documents keeps growing: one from the reprint by number and one
  // from this reprint by shift.
  EXPECT_EQ(model.state().documents.reprint.documents.size(), 2u);
}

// Each way a fiscal document closes writes it: a receipt, a shift opening,
// and a shift closing whose printing was cut and that the continue-print
// step finishes, which keeps the number of the shift it closed.
TEST_F(DocumentsJournalThroughCInterface, EveryWayADocumentClosesKeepsIt) {
  const fs::path storage = folder / "9999078900012345";
  // The last document number is read anew at each call, so the same check follows whichever
  // document the step before it produced.
  const auto kept = [&] {
    return fs::exists(storage / std::to_string(model.state().fiscalStorage.status.lastDocumentNumber));
  };
  {
    SCOPED_TRACE("receipt");
    libplix_set_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
    libplix_set_param_int(handle, 1055, LIBPLIX_TT_OSN);
    ASSERT_EQ(libplix_open_receipt(handle), 0) << errorText();
    libplix_set_param_str(handle, LIBPLIX_PARAM_COMMODITY_NAME, L"Хлеб");
    libplix_set_param_double(handle, LIBPLIX_PARAM_PRICE, 10);
    libplix_set_param_double(handle, LIBPLIX_PARAM_QUANTITY, 1);
    ASSERT_EQ(libplix_registration(handle), 0) << errorText();
    // Only the payment type is set; no separate payment call comes before the close.
    libplix_set_param_int(handle, LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_CASH);
    ASSERT_EQ(libplix_close_receipt(handle), 0) << errorText();
    EXPECT_TRUE(kept());
  }
  {
    SCOPED_TRACE("shift closing finished by the continue-print step");
    model.with([](P5Sim::RegisterState& state) { P5Sim::leaveInterruptedDocument(state, 6, false); });
    // The interrupted document must not be in the journal yet; otherwise the check after the
    // continue-print step would prove nothing.
    ASSERT_FALSE(kept());
    ASSERT_EQ(libplix_continue_print(handle), 0) << errorText();
    EXPECT_TRUE(kept());
    EXPECT_FALSE(model.state().status.shiftOpen);
    // Under the shift it closed, not under none.
    layer.clearCommands();
    ASSERT_EQ(report(LIBPLIX_RT_JOURNAL_DOCUMENT_BY_SHIFTS, 4, 4), 0) << errorText();
    // Shift 4 holds the receipt and the shift closing. A closing filed under another shift would
    // leave only one document here.
    EXPECT_EQ(model.state().documents.reprint.documents.size(), 2u);
  }
  {
    SCOPED_TRACE("shift opening");
    // This step comes last because it needs the closed shift that the step before it leaves.
    ASSERT_EQ(libplix_open_shift(handle), 0) << errorText();
    EXPECT_TRUE(kept());
  }
}

TEST_F(DocumentsJournalThroughCInterface, SeveralDocumentsAndAnEmptyRange) {
  for (int i = 0; i < 3; ++i) {
    model.with([](P5Sim::RegisterState& state) { state.status.shiftOpen = true; });
    libplix_set_param_int(handle, LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_OFD_EXCHANGE_STATUS);
    ASSERT_EQ(libplix_report(handle), 0) << errorText();
  }
  const uint32_t last = model.state().fiscalStorage.status.lastDocumentNumber;
  ASSERT_EQ(report(LIBPLIX_RT_JOURNAL_DOCUMENT_BY_NUMBERS, last - 2, last), 0) << errorText();
  Strings frames;
  for (const auto& command : model.state().documents.reprint.commands) {
    if (command.code != "RB") frames.push_back(command.code + ":" + command.text(0) + "," + command.text(1));
  }
  // Fields show a document's place in the run. The first RA has 0 in its second field and the
  // later ones 4; an RC has 4 while more documents follow and 0 after the last.
  EXPECT_EQ(frames, (Strings{"RA:1,0", "RC:4,", "RA:1,4", "RC:4,", "RA:1,4", "RC:0,"}));

  // Numbers past the last document match nothing in the journal, and the call fails with its own
  // error instead of succeeding with no output.
  EXPECT_EQ(report(LIBPLIX_RT_JOURNAL_DOCUMENT_BY_NUMBERS, last + 1, last + 5), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_DOCUMENTS_FOUND_IN_JOURNAL);
}

}  // namespace
