// Registration documents through the shared library's C interface against
// the register model on 127.0.0.1: the four operation types with their
// commands and tags, a type the register does not have, and the refused
// format version.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/utils/cmd_buf_test_bytes.h"
#include "tests/p5/document_commands.h"
#include "tests/p5/model_register_fixture.h"

namespace {

using Plix10::Utils::TestBytes::hex;
using Strings = std::vector<std::string>;

class FnOperationThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    openAutomaticModel();
  }
  // Keeps just the TLV bytes of each record, in the order the register received them; the record's
  // kind is dropped.
  Strings tags() {
    Strings out;
    for (const auto& record : model.state().tags.document) out.push_back(hex(record.tlv));
    return out;
  }
};

TEST_F(FnOperationThroughCInterface, TheFourOperations) {
  struct Row {
    unsigned type;
    int ffd;  // tag 1209; 0: not given
    Strings sent;
    Strings tags;
    uint8_t storedType;
  };
  // The second field of "d1" follows the operation: 0, 1 and 2 for the first three rows. The third
  // follows the version: 2 when none is given, 3 for 110 and 4 for 120. Closing the archive uses
  // "dA" and "dB" and carries no version field even though 1209 is given. 0A 05 is tag 1290,
  // expected here just for the parameter change at 120.
  const Row rows[] = {
      {LIBPLIX_FNOP_REGISTRATION, 0, {"d1:0,0,2", "d2:0"}, {"4D 04 01 00 00"}, 1},
      {LIBPLIX_FNOP_CHANGE_FN, 110, {"d1:0,1,3", "d2:0"}, {}, 11},
      {LIBPLIX_FNOP_CHANGE_PARAMETERS, 120, {"d1:0,2,4", "d2:0"}, {"0A 05 04 00 00 00 00 00"}, 11},
      {LIBPLIX_FNOP_CLOSE_ARCHIVE, 120, {"dA:0", "dB:0"}, {}, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("type " + std::to_string(row.type));
    // The rows share one register, so its command log and tags are emptied before each row;
    // otherwise a row would be compared with its predecessors' traffic too.
    layer.clearCommands();
    model.with([](P5Sim::RegisterState& state) { state.tags.document.clear(); });
    const uint32_t before = model.state().fiscalStorage.status.lastDocumentNumber;
    libplix_set_param_int(handle, LIBPLIX_PARAM_FN_OPERATION_TYPE, row.type);
    // The row without a version comes first, before 1209 has ever been set on this handle, so it
    // really tests the missing value.
    if (row.ffd != 0) libplix_set_param_int(handle, 1209, static_cast<unsigned>(row.ffd));
    ASSERT_EQ(libplix_fn_operation(handle), 0) << errorText();
    EXPECT_EQ(P5Test::documentCommands(layer), row.sent);
    EXPECT_EQ(tags(), row.tags);
    const P5Sim::RegisterState state = model.state();
    // Document numbers run on from row to row, so the check is on the step of one and not on a
    // fixed number.
    EXPECT_EQ(state.fiscalStorage.status.lastDocumentNumber, before + 1);
    EXPECT_EQ(state.fiscalStorage.documents.back().type, row.storedType);
  }
}

TEST_F(FnOperationThroughCInterface, ConditionsOfUseFoldIntoOneTagAfterTheOthers) {
  libplix_set_param_int(handle, LIBPLIX_PARAM_FN_OPERATION_TYPE, LIBPLIX_FNOP_REGISTRATION);
  libplix_set_param_int(handle, 1209, 120);
  libplix_set_param_bool(handle, 1221, 1);
  libplix_set_param_bool(handle, LIBPLIX_PARAM_VENDING, 1);
  libplix_set_param_bool(handle, 1110, 0);
  libplix_set_param_str(handle, 1018, L"7701234567");
  libplix_set_param_str(handle, LIBPLIX_PARAM_ADDITIONAL_ATTRIBUTE, L"A");
  // The explicit length of 1 keeps the literal's terminating zero out of the data.
  libplix_set_param_bytearray(handle, LIBPLIX_PARAM_ADDITIONAL_DATA, reinterpret_cast<const unsigned char*>("\x01"), 1);
  ASSERT_EQ(libplix_fn_operation(handle), 0) << errorText();
  // The comparison fixes the order as well: 1018 precedes the folded 1290 although the flags were
  // set before it. Two flags are true and two bits are set in 0x4002 (bits 1 and 14); 1110, given
  // as 0, adds none. Tag 1205 is expected as four zero bytes without the caller setting it.
  EXPECT_EQ(tags(), (Strings{
                        "FA 03 0C 00 37 37 30 31 32 33 34 35 36 37 20 20",  // 1018
                        "0A 05 04 00 02 40 00 00",                          // 1290: 0x4002
                        "B5 04 04 00 00 00 00 00",                          // 1205
                        "FA 04 01 00 41",                                   // 1274
                        "FB 04 01 00 01",                                   // 1275
                    }));
}

TEST_F(FnOperationThroughCInterface, RefusedBeforeTheRegisterSeesAnything) {
  // No operation type has been set yet, which is a missing parameter and a different error from
  // the unknown type 4 below.
  EXPECT_EQ(libplix_fn_operation(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_REQUIRED_PARAM);

  libplix_set_param_int(handle, LIBPLIX_PARAM_FN_OPERATION_TYPE, 4);
  EXPECT_EQ(libplix_fn_operation(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(errorText(), L"Не поддерживается в данной версии");
  // Checked after both calls, so it covers both refusals: neither may put a command on the fiscal
  // channel.
  EXPECT_TRUE(layer.codes(P5Sim::kFiscalChannel).empty());
}

TEST_F(FnOperationThroughCInterface, FormatVersionOneZeroIsRefusedBothWays) {
  libplix_set_param_int(handle, LIBPLIX_PARAM_FN_OPERATION_TYPE, LIBPLIX_FNOP_REGISTRATION);
  libplix_set_param_int(handle, 1209, 100);
  EXPECT_EQ(libplix_fn_operation(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_FFD_VERSION);
  // The empty list shows that version 100 is turned down before a document is begun.
  EXPECT_EQ(P5Test::documentCommands(layer), Strings{});

  // The register refuses the format of "d1".
  layer.refuse(P5Sim::kFiscalChannel, "d1", P5Sim::WireCode::of(0x343A), P5Sim::Times::once());
  libplix_set_param_int(handle, LIBPLIX_PARAM_FN_OPERATION_TYPE, LIBPLIX_FNOP_CHANGE_FN);
  EXPECT_EQ(libplix_fn_operation(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_FFD_VERSION);
}

TEST_F(FnOperationThroughCInterface, AFailedClosingIsJudgedByTheRegistersState) {
  // Paper out: the storage has the document; the operation succeeds.
  model.with([](P5Sim::RegisterState& state) { state.documents.paperOutOnClose = true; });
  libplix_set_param_int(handle, LIBPLIX_PARAM_FN_OPERATION_TYPE, LIBPLIX_FNOP_CLOSE_ARCHIVE);
  EXPECT_EQ(libplix_fn_operation(handle), 0) << errorText();

  // A refused closing leaves the document cancellable: it is cancelled.
  model.with([](P5Sim::RegisterState& state) { state.status.documentType = 0; });
  layer.clearCommands();
  // Just one "d2" is refused: "d1" before it and the cancelling "a1" after it go through.
  layer.refuse(P5Sim::kFiscalChannel, "d2", P5Sim::WireCode::of(0x3231), P5Sim::Times::once());
  libplix_set_param_int(handle, LIBPLIX_PARAM_FN_OPERATION_TYPE, LIBPLIX_FNOP_CHANGE_FN);
  EXPECT_EQ(libplix_fn_operation(handle), -1);
  // The error reported is that of the refused closing; the cancel that follows must not replace
  // it.
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_PAPER);
  EXPECT_EQ(P5Test::documentCommands(layer), (Strings{"d1:0,1,2", "d2:0", "a1:"}));
}

}  // namespace
