// The readers' recordReaderPauses, bounds and answer forms against the in-process
// simulated register; the lists through the C interface are tested under
// tests/p5.
#include "driver/protocol5/queries/quen50_record_readers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

// At namespace scope so that the plain function below can reach it. It outlives a single test, so
// SetUp clears it.
std::vector<int> recordReaderPauses;
void recordRecordReaderPause(int milliseconds) { recordReaderPauses.push_back(milliseconds); }

class RecordReadersTest : public Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    recordReaderPauses.clear();
    start(57);
    // Pauses are recorded instead of slept, which keeps the retry tests fast and lets them check
    // each length.
    device->setSleep(recordRecordReaderPause);
    // Drops the commands sent while starting, so that sent() counts only those of the test.
    layer.clearCommands();
  }
  void TearDown() override {
    in.reset();
    out.reset();
    Rig::TearDown();
  }
  // Returns 0 or the driver's error code. The input list stays filled afterwards but holds no
  // records id, so a following readNextRecord(in, ...) goes to the list just begun.
  int begin(int type, std::vector<std::pair<int, uint32_t>> params = {}) {
    in.reset();
    out.reset();
    in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_RECORDS_TYPE, static_cast<uint32_t>(type)));
    for (auto [id, value] : params) in.append(std::make_unique<Utils::IntegerProperty>(id, value));
    try {
      device->beginReadRecords(in, out, user);
      return 0;
    } catch (const Utils::Exception& e) {
      return e.code();
    }
  }
  // Returns the number the simulated storage gave the document, which the query then asks for.
  uint32_t storeDocument(const P5Sim::Bytes& body) {
    return model.with([&](P5Sim::RegisterState& s) {
      P5Sim::FnDocument document;
      document.type = 3;
      document.tlv = body;
      return s.fiscalStorage.storeDocument(document).number;
    });
  }
  Utils::Properties in, out, user;
};

TEST_F(RecordReadersTest, InterruptedDocumentQueriesPauseBetweenAttempts) {
  // One record with the low byte first: tag 0x03E8 (1000), length 1, value 'x'.
  const uint32_t number = storeDocument({0xE8, 0x03, 0x01, 0x00, 'x'});
  // Four of the five attempts fail, each followed by a 200 ms pause, and the fifth succeeds.
  model.with([](P5Sim::RegisterState& s) { return s.fiscalStorage.tlvReading.interruptions = 4; });
  EXPECT_EQ(begin(LIBPLIX_RT_FN_DOCUMENT_TLVS, {{LIBPLIX_PARAM_DOCUMENT_NUMBER, number}}), 0);
  EXPECT_EQ(recordReaderPauses, std::vector<int>(4, 200));

  recordReaderPauses.clear();
  // More interruptions than attempts: all five fail. There are again four pauses, because none
  // follows the last attempt.
  model.with([](P5Sim::RegisterState& s) { return s.fiscalStorage.tlvReading.interruptions = 9; });
  EXPECT_EQ(begin(LIBPLIX_RT_FN_DOCUMENT_TLVS, {{LIBPLIX_PARAM_DOCUMENT_NUMBER, number}}),
            LIBPLIX_ERROR_FN_QUERY_INTERRUPTED);
  EXPECT_EQ(recordReaderPauses, std::vector<int>(4, 200));
  // Five queries from each of the two lists, as the commands were not cleared in between.
  EXPECT_EQ(sent(P5Sim::fnCode(0x45)), 5u + 5u);
}

TEST_F(RecordReadersTest, OtherErrorsOfTheDocumentQueryLeaveAtOnce) {
  // No document has this number. Only an interrupted query is repeated, so this error comes
  // without a pause.
  EXPECT_EQ(begin(LIBPLIX_RT_FN_DOCUMENT_TLVS, {{LIBPLIX_PARAM_DOCUMENT_NUMBER, 999}}), LIBPLIX_ERROR_FN_NO_MORE_DATA);
  EXPECT_TRUE(recordReaderPauses.empty());
}

TEST_F(RecordReadersTest, ShortFirstAnswerOfTheDocumentQueryFails) {
  const uint32_t number = storeDocument({0xE8, 0x03, 0x01, 0x00, 'x'});
  // The header needs four bytes, type and size with two each; this one ends in the middle of the
  // size.
  layer.answer(kFiscal, P5Sim::fnCode(0x45), {P5Sim::Bytes{3, 0, 5}});
  EXPECT_EQ(begin(LIBPLIX_RT_FN_DOCUMENT_TLVS, {{LIBPLIX_PARAM_DOCUMENT_NUMBER, number}}), LIBPLIX_ERROR_INTERNAL);
  EXPECT_EQ(sent(P5Sim::fnCode(0x46)), 0u);
}

TEST_F(RecordReadersTest, StorageThatNeverEndsItsPiecesIsCut) {
  const uint32_t number = storeDocument({0xE8, 0x03, 0x01, 0x00, 'x'});
  // The header declares the most a document holds; the pieces never end.
  layer.answer(kFiscal, P5Sim::fnCode(0x45), {P5Sim::Bytes{3, 0, 0x00, 0x78}});
  // The declared size 0x7800 is 30720. 122 pieces make 30500 bytes and the 123rd makes 30750,
  // which is over the limit. Five attempts take 615 pieces, well below kMaxFnPieces, so here the
  // byte limit does the cutting.
  layer.answer(kFiscal, P5Sim::fnCode(0x46), {P5Sim::Bytes(250, 0x11)});
  EXPECT_EQ(begin(LIBPLIX_RT_FN_DOCUMENT_TLVS, {{LIBPLIX_PARAM_DOCUMENT_NUMBER, number}}),
            LIBPLIX_ERROR_FN_QUERY_INTERRUPTED);
  // 30720 bytes in 250-byte pieces: cut at the first piece beyond it, on
  // each of the five attempts.
  EXPECT_EQ(sent(P5Sim::fnCode(0x46)), 5u * 123u);

  // The registration reader reports endless data as an internal error, not as an interrupted
  // query.
  layer.answer(kFiscal, P5Sim::fnCode(0x47), {P5Sim::Bytes(250, 0x11)});
  EXPECT_EQ(begin(LIBPLIX_RT_FN_REGISTRATION_TLVS, {{LIBPLIX_PARAM_REGISTRATION_NUMBER, 1}}), LIBPLIX_ERROR_INTERNAL);
}

TEST_F(RecordReadersTest, StorageThatNeverEndsItsTinyPiecesSpendsOneBudgetOverAllAttempts) {
  const uint32_t number = storeDocument({0xE8, 0x03, 0x01, 0x00, 'x'});
  // Pieces far too small to reach the declared size before the piece bound:
  // one attempt spends the whole budget, and no other attempt follows.
  layer.answer(kFiscal, P5Sim::fnCode(0x45), {P5Sim::Bytes{3, 0, 0x00, 0x78}});
  // 4096 pieces of one byte bring only 4096 of the declared 30720 bytes, so the piece count runs
  // out first.
  layer.answer(kFiscal, P5Sim::fnCode(0x46), {P5Sim::Bytes{0x11}});
  EXPECT_EQ(begin(LIBPLIX_RT_FN_DOCUMENT_TLVS, {{LIBPLIX_PARAM_DOCUMENT_NUMBER, number}}),
            LIBPLIX_ERROR_FN_QUERY_INTERRUPTED);
  EXPECT_EQ(sent(P5Sim::fnCode(0x45)), 1u);
  EXPECT_EQ(sent(P5Sim::fnCode(0x46)), static_cast<size_t>(RecordLimits::kMaxFnPieces));
  EXPECT_TRUE(recordReaderPauses.empty());

  // The same from a storage that answers every piece with nothing.
  layer.clearCommands();
  layer.answer(kFiscal, P5Sim::fnCode(0x45), {P5Sim::Bytes{3, 0, 0x00, 0x78}});
  // With empty pieces the size never grows, so only the piece count can end the loop.
  layer.answer(kFiscal, P5Sim::fnCode(0x46), {P5Sim::Bytes{}});
  EXPECT_EQ(begin(LIBPLIX_RT_FN_DOCUMENT_TLVS, {{LIBPLIX_PARAM_DOCUMENT_NUMBER, number}}),
            LIBPLIX_ERROR_FN_QUERY_INTERRUPTED);
  EXPECT_EQ(sent(P5Sim::fnCode(0x46)), static_cast<size_t>(RecordLimits::kMaxFnPieces));
}

TEST_F(RecordReadersTest, ScriptListWithoutEndIsCut) {
  // Every index gets the same script, so the refusal that normally ends the list never comes.
  layer.answer(kFiscal, "Q4", {bytes("s"), P5Sim::Bytes{1}, bytes("0")});
  EXPECT_EQ(begin(LIBPLIX_RT_SCRIPTS_INFO), LIBPLIX_ERROR_INTERNAL);
  EXPECT_EQ(sent("Q4"), static_cast<size_t>(RecordLimits::kMaxScripts));
}

TEST_F(RecordReadersTest, ScriptIsEmbeddedUnlessBitZeroOfItsFlagsIsSet) {
  const struct {
    const char* flags;
    // "3" has bit zero set and "2" has not. Text that is not a number as a whole counts as no
    // flags, so "1x" is embedded although it starts with 1.
    bool embedded;
  } cases[] = {{"1", false}, {"3", false}, {"0", true}, {"2", true}, {"abc", true}, {"", true}, {"1x", true}};
  for (const auto& c : cases) {
    // One script, then a refusal of the next query, which ends the list without an error.
    layer.answer(kFiscal, "Q4", {bytes("s"), P5Sim::Bytes{1}, bytes(c.flags)}, P5Sim::Times::once());
    layer.refuse(kFiscal, "Q4", P5Sim::WireCode::of(P5Sim::ResultCode::kInvalidFormat), P5Sim::Times::once());
    ASSERT_EQ(begin(LIBPLIX_RT_SCRIPTS_INFO), 0) << c.flags;
    out.reset();
    device->readNextRecord(in, out, user);
    ASSERT_NE(out.get(LIBPLIX_PARAM_SCRIPT_EMBEDDED), nullptr);
    EXPECT_EQ(out.get(LIBPLIX_PARAM_SCRIPT_EMBEDDED)->asBool(), c.embedded) << c.flags;
  }
}

TEST_F(RecordReadersTest, ShortScriptAnswerAndShortFirmwareWordFail) {
  // Two fields where a script answer has three.
  layer.answer(kFiscal, "Q4", {bytes("s"), P5Sim::Bytes{1}}, P5Sim::Times::once());
  EXPECT_EQ(begin(LIBPLIX_RT_SCRIPTS_INFO), LIBPLIX_ERROR_INTERNAL);
  // Two bytes where the reader asks for a word of four.
  layer.answer(P5Sim::kSystemChannel, "\x22\x34", {P5Sim::Bytes{0xF2, 0x91}});
  EXPECT_EQ(begin(LIBPLIX_RT_FIRMWARE), LIBPLIX_ERROR_INTERNAL);
}

TEST_F(RecordReadersTest, LongHeaderFirmwareStartsBehindItsHeader) {
  std::vector<std::pair<size_t, size_t>> requests;
  P5Sim::Bytes image(128 + 10, 0x42);
  // The bytes at offset 6 hold the body length, low byte first: 10. The body itself starts at
  // offset 128.
  const P5Sim::Bytes header{0x89, 0x08, 0xD4, 0xE8, 0xFF, 0xFF, 10, 0, 0, 0};
  std::copy(header.begin(), header.end(), image.begin());
  layer.onCommand(P5Sim::kSystemChannel, "\x22\x34", [&](const P5Sim::Command& command) {
    const size_t offset = std::stoul(command.text(0)), length = std::stoul(command.text(1));
    requests.push_back({offset, length});
    // Cuts the answer at the end of the image, as a read may ask for more than is left.
    const size_t n = offset < image.size() ? std::min(length, image.size() - offset) : 0;
    return P5Sim::Reply::ok({P5Sim::Bytes(image.begin() + offset, image.begin() + offset + n)});
  });
  ASSERT_EQ(begin(LIBPLIX_RT_FIRMWARE), 0);
  // First word, the two bytes after it, the length, then the body. Its 10 bytes fit into one block
  // of 256, so a single read fetches them.
  EXPECT_EQ(requests, (std::vector<std::pair<size_t, size_t>>{{0, 4}, {4, 2}, {6, 4}, {128, 10}}));
  out.reset();
  device->readNextRecord(in, out, user);
  // The record holds the body alone, without the 128 bytes in front of it.
  EXPECT_EQ(out.get(LIBPLIX_PARAM_FIRMWARE_CHUNK_DATA)->asArray().size(), 10u);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
