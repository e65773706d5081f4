/*
 * Runs the journal writing against a simulated register that hands out its document image in
 * pieces, with an in-memory record standing in for the journal. The fixture switches the journal
 * on, seeds a last document, a shift and an image, and clears the command list, so a test counts
 * only the commands it causes. A test changes the register's state through model, scripts single
 * answers or refusals through layer, and then looks at journal->entries to see what was kept. The
 * plain write lets errors out, while the two ignoring entry points must return without one.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/frame/operation_test_support.h"
#include "driver/logging/log_capture_test_util.h"
#include "driver/protocol5/documents/recording_journal.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using QueryTest::errorOf;
using QueryTest::kFiscal;

class JournalWritingTest : public QueryTest::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    Settings settings;
    settings.UseDocumentsJournal = true;
    settings.DocumentsJournalPath = L"/nonexistent";  // the double stores in memory
    start(QueryTest::kSomeRealModel, settings);
    device->setJournalFactory(Quen::Testing::recordingJournals(journal));
    model.with([](P5Sim::RegisterState& state) {
      state.fiscalStorage.status.lastDocumentNumber = 41;
      state.fiscalStorage.status.lastDocumentDateTime = {24, 3, 15, 10, 30};
      // The shift is closed and its number is 7, so an entry holds 0 unless the caller asks for
      // the closed shift.
      state.fiscalStorage.shift = {false, 7, 0};
      state.documents.journalImage.pieces =
          std::vector<P5Sim::Bytes>{P5Sim::bytesOf("one "), P5Sim::bytesOf("two "), P5Sim::bytesOf("three")};
    });
    // Comes last, so that traffic caused by start() does not count in sent().
    layer.clearCommands();
  }
  int imageReads() const { return model.state().documents.journalImage.reads; }

  // Shared with the factory: the driver makes a new journal for each write and drops it
  // afterwards, while the entries gather here.
  std::shared_ptr<Quen::Testing::JournalRecord> journal = std::make_shared<Quen::Testing::JournalRecord>();
};

TEST_F(JournalWritingTest, AnEntryHoldsTheStoragesFieldsAndTheImageInPieces) {
  LogTest::LogCapture log;
  ASSERT_EQ(errorOf([&] { device->writeLastFiscalDocumentToJournal(false); }), 0);
  ASSERT_EQ(journal->entries.size(), 1u);
  const auto& entry = journal->entries[0];
  EXPECT_EQ(entry.fnSerial, L"9999078900012345");
  EXPECT_EQ(entry.number, 41);
  EXPECT_EQ(entry.shift, 0);              // closed shift, not asked for
  EXPECT_EQ(entry.dateTime, 1710498600);  // 2024-03-15 10:30:00 UTC
  EXPECT_EQ(QueryTest::bytesOfBuffer(entry.data), QueryTest::bytes("one two three"));
  EXPECT_EQ(sent("R1"), 1u);
  // Three pieces and the empty answer that ends the image make four reads.
  EXPECT_EQ(sent("R2"), 4u);
  EXPECT_EQ(sent("R3"), 1u);
  for (const wchar_t* line :
       {L"Запись документа в БД:", L"  ФН 9999078900012345", L"  Смена №0", L"  Документ №41",
        L"  Дата и время 2024.03.15 10:30:00", L"Начинаем запись документа в БД...", L"Запись завершена"}) {
    EXPECT_TRUE(log.contains(line, "FiscalPrinter")) << line;
  }
  // The image is a whole fiscal document: none of it reaches the log.
  EXPECT_EQ(log.count(L"three"), 0);

  // The shift-closing report keeps the number of the shift it closed.
  ASSERT_EQ(errorOf([&] { device->writeLastFiscalDocumentToJournal(true); }), 0);
  // The register's state is the same as for the first entry; only the argument turns shift 0 into
  // 7.
  EXPECT_EQ(journal->entries.back().shift, 7);
}

// A status or shift block too short for an offset the entry reads ends the
// write as a read past a checked buffer does, and nothing is kept.
TEST_F(JournalWritingTest, AShortStatusOrShiftBlockEndsTheWriteWithAnInternalError) {
  struct Case {
    const char* name;
    uint8_t command;
    P5Sim::Bytes block;
  };
  // The document number is read first, from bytes 26 to 29, so status blocks of 20 and 12 bytes
  // both end the write there. In the shift cases the status is good: {1, 7} holds the open flag
  // but only one of the two bytes of the shift number, and the empty block lacks even the flag.
  const Case kCases[] = {
      {"status block without its last document number", P5Sim::FnCommand::kStatus, P5Sim::Bytes(20, 1)},
      {"status block without the storage number", P5Sim::FnCommand::kStatus, P5Sim::Bytes(12, 0)},
      {"shift block without the shift number", P5Sim::FnCommand::kShiftStatus, P5Sim::Bytes{1, 7}},
      {"empty shift block", P5Sim::FnCommand::kShiftStatus, P5Sim::Bytes{}},
  };
  for (const Case& c : kCases) {
    // The short block answers one read only, so the next case gets the simulator's own blocks
    // except for the one it replaces.
    layer.answer(kFiscal, P5Sim::fnCode(c.command), {c.block}, P5Sim::Times::once());
    EXPECT_EQ(errorOf([&] { device->writeLastFiscalDocumentToJournal(false); }), LIBPLIX_ERROR_INTERNAL) << c.name;
    EXPECT_TRUE(journal->entries.empty()) << c.name;
  }
}

TEST_F(JournalWritingTest, AZeroDateTimeAndAnImageAnswerWithoutAField) {
  model.with([](P5Sim::RegisterState& state) {
    state.fiscalStorage.status.lastDocumentDateTime = {0, 0, 0, 0, 0};
    state.fiscalStorage.shift.open = true;
  });
  // The first answer carries the whole image. The second has no field at all and must end the
  // reading just as an empty field does.
  layer.answer(kFiscal, "R2", {P5Sim::bytesOf("only")}, P5Sim::Times::once());
  layer.answer(kFiscal, "R2", {}, P5Sim::Times::once());
  ASSERT_EQ(errorOf([&] { device->writeLastFiscalDocumentToJournal(false); }), 0);
  ASSERT_EQ(journal->entries.size(), 1u);
  EXPECT_EQ(journal->entries[0].dateTime, 0);
  // An open shift gives its number even though the caller passed false.
  EXPECT_EQ(journal->entries[0].shift, 7);
  EXPECT_EQ(QueryTest::bytesOfBuffer(journal->entries[0].data), QueryTest::bytes("only"));
  EXPECT_EQ(sent("R3"), 1u);
}

TEST_F(JournalWritingTest, NothingHappensWhenOffWithoutAStorageOrBeforeTheFirstDocument) {
  LogTest::LogCapture log;
  // No storage to read: nothing written, nothing logged.
  layer.refuse(kFiscal, P5Sim::fnCode(P5Sim::FnCommand::kStatus), P5Sim::WireCode::of(0x613E), P5Sim::Times::n(2));
  // Each of the two calls asks for the status once, which uses up the two refusals.
  // journalStatusBlock() turns the refusal into "no block", so neither call reaches the catch that
  // would log it.
  EXPECT_EQ(errorOf([&] { device->writeLastFiscalDocumentToJournalIgnoreError(false); }), 0);
  EXPECT_EQ(errorOf([&] { device->saveLastDocumentInJournalIfNeeded(false); }), 0);
  EXPECT_TRUE(log.matching(L"БД").empty());
  // No document yet.
  model.with([](P5Sim::RegisterState& state) { state.fiscalStorage.status.lastDocumentNumber = 0; });
  // Number 0 ends the write before the image is read and before makeJournal(), hence no "R1" and
  // no journal made.
  EXPECT_EQ(errorOf([&] { device->writeLastFiscalDocumentToJournal(false); }), 0);
  EXPECT_EQ(sent("R1"), 0u);
  EXPECT_EQ(journal->made, 0);

  // Switched off: not even the storage is asked.
  device->close();
  start(QueryTest::kSomeRealModel);
  // Set again after the second start(), so that a journal made by mistake would still show in
  // journal->made.
  device->setJournalFactory(Quen::Testing::recordingJournals(journal));
  layer.clearCommands();
  // Taken just before the calls: what matters is that they add no status read, not how many came
  // earlier.
  const size_t statusReads = fnCalls(P5Sim::FnCommand::kStatus).size();
  EXPECT_EQ(errorOf([&] { device->writeLastFiscalDocumentToJournal(false); }), 0);
  EXPECT_EQ(errorOf([&] { device->saveLastDocumentInJournalIfNeeded(false); }), 0);
  EXPECT_EQ(fnCalls(P5Sim::FnCommand::kStatus).size(), statusReads);
  EXPECT_EQ(sent("R1"), 0u);
  EXPECT_EQ(journal->made, 0);
}

TEST_F(JournalWritingTest, ADocumentAlreadyKeptIsNotReadAgain) {
  // The journal is empty, so the lookup for document 41 finds nothing and the document is written.
  ASSERT_EQ(errorOf([&] { device->saveLastDocumentInJournalIfNeeded(false); }), 0);
  EXPECT_EQ(journal->entries.size(), 1u);
  layer.clearCommands();
  ASSERT_EQ(errorOf([&] { device->saveLastDocumentInJournalIfNeeded(false); }), 0);
  // The lookup now finds document 41, and the call returns before any image command.
  EXPECT_EQ(sent("R1"), 0u);
  EXPECT_EQ(journal->entries.size(), 1u);
}

TEST_F(JournalWritingTest, FailuresOfTheWriteAreLoggedByTheStepsThatIgnoreThem) {
  LogTest::LogCapture log;
  journal->failWrites = true;
  // The plain write passes the journal's own error on; the wrappers below swallow the same failure
  // and log it, each with its own text.
  EXPECT_EQ(errorOf([&] { device->writeLastFiscalDocumentToJournal(false); }), 199);
  EXPECT_EQ(errorOf([&] { device->writeLastFiscalDocumentToJournalIgnoreError(false); }), 0);
  EXPECT_TRUE(log.contains(L"Ошибка при сохранении документа в БД - Ошибка: диск полон", "FiscalPrinter"));
  // Failed writes left nothing stored, so the lookup is empty again and this call tries the write
  // too.
  EXPECT_EQ(errorOf([&] { device->saveLastDocumentInJournalIfNeeded(false); }), 0);
  EXPECT_TRUE(log.contains(L"Ошибка при пересохранении документа в БД - Ошибка: диск полон", "FiscalPrinter"));

  // A refused piece: no "R3" after it.
  layer.clearCommands();
  layer.refuse(kFiscal, "R2", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported), P5Sim::Times::once());
  EXPECT_NE(errorOf([&] { device->writeLastFiscalDocumentToJournal(false); }), 0);
  EXPECT_EQ(sent("R3"), 0u);
}

// A register that never ends the image would have the driver read forever.
TEST_F(JournalWritingTest, AnImageThatNeverEndsIsADamagedJournal) {
  LogTest::LogCapture log;
  model.with([](P5Sim::RegisterState& state) {
    // With 200-byte pieces the byte limit stops the reading long before the piece limit: 524288 /
    // 200 is 2621.44, so 2621 pieces fit and the next one ends it.
    state.documents.journalImage.pieces = std::vector<P5Sim::Bytes>{P5Sim::Bytes(200, 0x55)};
    state.documents.journalImage.endless = true;
  });
  EXPECT_EQ(errorOf([&] { device->writeLastFiscalDocumentToJournal(false); }), 410);
  // The driver closes the image reading itself before it throws, unlike after a refused piece.
  EXPECT_EQ(sent("R3"), 1u);
  EXPECT_LT(imageReads(), 10000);
  EXPECT_TRUE(journal->entries.empty());
  EXPECT_EQ(errorOf([&] { device->writeLastFiscalDocumentToJournalIgnoreError(false); }), 0);
  EXPECT_TRUE(log.contains(L"Ошибка при сохранении документа в БД - Электронный журнал испорчен"));
}

// The reprint hands whole documents back to the register: their bytes stay
// out of the log as the image's do.
TEST_F(JournalWritingTest, TheReprintPiecesStayOutOfTheLog) {
  // Document 40 is put in by hand, so the reprint has something to send, and its text is a word
  // the log can be searched for.
  journal->entries.push_back({L"9999078900012345", 7, 40, Utils::CmdBuf::fromString(std::string("buyer secret")), 0});
  LogTest::LogCapture log;
  Plix10::FiscalPrinter::Testing::OwnedProperties in;
  in.integer(65546, 21).integer(65598, 40).integer(65771, 40);  // journal reprint by numbers
  Utils::Properties out;
  ASSERT_EQ(errorOf([&] { device->report(in, out, Utils::Properties()); }), 0);
  // Shows that the document did reach the register; without this the empty log search below would
  // prove nothing.
  EXPECT_EQ(model.state().documents.reprint.documents.size(), 1u);
  EXPECT_EQ(log.count(L"secret"), 0);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
