// The non-fiscal document through the shared library's C interface against
// the register model on 127.0.0.1: the service document the register opens
// and closes, with nothing of the driver's own printed around it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/p5/document_commands.h"
#include "tests/p5/model_register_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class NonFiscalDocumentThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  // A fatal assertion in the base SetUp returns only from that function, so without the check
  // below the opening would run on with a null handle or no port.
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    openAutomaticModel();
  }
};

TEST_F(NonFiscalDocumentThroughCInterface, OpensAndClosesTheServiceDocument) {
  ASSERT_EQ(libplix_begin_nonfiscal_document(handle), 0) << errorText();
  EXPECT_EQ(model.state().status.documentType, 20u);
  ASSERT_EQ(libplix_end_nonfiscal_document(handle), 0) << errorText();
  EXPECT_EQ(model.state().status.documentType, 0u);

  // The log still holds the first document, so the list below covers both: the closing b2 carries
  // 8 by default and 0 once the footer is turned off.
  libplix_begin_nonfiscal_document(handle);
  libplix_set_param_bool(handle, LIBPLIX_PARAM_PRINT_FOOTER, 0);
  ASSERT_EQ(libplix_end_nonfiscal_document(handle), 0) << errorText();
  EXPECT_EQ(P5Test::documentCommands(layer), (Strings{"b1:20,0,0", "b2:8", "b1:20,0,0", "b2:0"}));
  EXPECT_TRUE(model.state().clichePartsPrinted.empty());
  EXPECT_TRUE(model.state().fiscalStorage.documents.empty());
}

TEST_F(NonFiscalDocumentThroughCInterface, ADocumentLeftOpenIsCancelledByTheNext) {
  ASSERT_EQ(libplix_begin_nonfiscal_document(handle), 0);
  // Drops the first opening's b1, leaving only what the second call sends: a1 for the open
  // document, then its own b1.
  layer.clearCommands();
  ASSERT_EQ(libplix_begin_nonfiscal_document(handle), 0) << errorText();
  EXPECT_EQ(P5Test::documentCommands(layer), (Strings{"a1:", "b1:20,0,0"}));
}

TEST_F(NonFiscalDocumentThroughCInterface, ARefusedOpeningArrivesUnchanged) {
  model.with([](P5Sim::RegisterState& state) { state.status.shiftOpen = true; });
  model.with([](P5Sim::RegisterState& state) { P5Sim::leaveInterruptedDocument(state, 1, false); });
  // The refusal hits the b2 that deals with the interrupted document, before any b1 is sent. It
  // applies once, so a repeated b2 would get through and show up as a second entry in the list.
  layer.refuse(P5Sim::kFiscalChannel, "b2", P5Sim::WireCode::of(0x3231), P5Sim::Times::once());
  EXPECT_EQ(libplix_begin_nonfiscal_document(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_PAPER);
  EXPECT_EQ(P5Test::documentCommands(layer), Strings{"b2:1"});
}

}  // namespace
