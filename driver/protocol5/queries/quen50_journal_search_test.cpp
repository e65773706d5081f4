#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

using JournalSearchTest = Rig;

// Only a refusal by the register or its storage means "no document": a
// failure of the exchange itself reaches the caller.
TEST_F(JournalSearchTest, StatusReadFailuresOfTheExchangePassOn) {
  start(57);
  Utils::Properties in, out, user;
  layer.clearCommands();
  layer.refuse(kFiscal, P5Sim::fnCode(0x30), P5Sim::WireCode::of(0x3431), P5Sim::Times::once());
  device->getLastDocumentJournal(in, out, user);
  EXPECT_TRUE(out.empty());

  // Another thread holds the register for an update: error 226.
  device->setUpdateTID(1);
  try {
    device->getLastDocumentJournal(in, out, user);
    ADD_FAILURE() << "ended silently";
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 226);
  }
  device->setUpdateTID(0);
  EXPECT_TRUE(out.empty());
}

TEST_F(JournalSearchTest, DamagedImageIsRefused) {
  start(57);
  model.with([](P5Sim::RegisterState& s) {
    s.documents.journalImage.pieces = std::vector<P5Sim::Bytes>{P5Sim::bytesOf("not a journal")};
    return 0;
  });
  Utils::Properties in, out, user;
  try {
    device->getLastDocumentJournal(in, out, user);
    ADD_FAILURE() << "converted";
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), LIBPLIX_ERROR_INVALID_STATE);
    EXPECT_EQ(e.description(), L"Электронный журнал испорчен");
  }
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
