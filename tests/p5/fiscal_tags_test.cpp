// Fiscal tags through the shared library's C interface against the simulated
// register on 127.0.0.1: the records the register receives, byte for byte,
// and a refusal arriving as the handle's error.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/utils/cmd_buf_test_bytes.h"
#include "tests/p5/model_register_fixture.h"

namespace {

using Plix10::Utils::TestBytes::hex;

// Joins the kind and the TLV bytes in hex with a bar, so one string comparison checks both: kind
// "0" with the bytes 1F 04 01 00 02 reads "0|1F 04 01 00 02".
std::vector<std::string> records(const std::vector<P5Sim::TagRecord>& log) {
  std::vector<std::string> out;
  for (const auto& r : log) out.push_back(std::string(r.kind.begin(), r.kind.end()) + "|" + hex(r.tlv));
  return out;
}

class FiscalTagsThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  // A fatal assertion returns only from the function it fires in, so each step is followed by a
  // check; without it the open would run on a handle whose setup had failed.
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    configure(500);
    if (HasFatalFailure()) return;
    ASSERT_EQ(libplix_open(handle), 0);
  }
};

TEST_F(FiscalTagsThroughCInterface, TagsReachTheOpenDocumentAndTheSalesNotice) {
  libplix_set_param_str(handle, 1018, L"7701234567");
  libplix_set_param_int(handle, 1055, 2);
  // Neither list below holds a record for 1209, which would start with B9 04, so the exact
  // comparison also shows that it is not sent as a tag.
  libplix_set_param_str(handle, 1209, L"4");
  ASSERT_EQ(libplix_fn_write_attributes(handle), 0) << errorText();
  libplix_set_param_int(handle, 1011, 3);
  libplix_set_param_str(handle, 1262, L"030");
  ASSERT_EQ(libplix_write_sales_notice(handle), 0);

  const P5Sim::RegisterState state = model.state();
  // Tag and length are two bytes each, low byte first: FA 03 is 1018 and 0C 00 is 12, so the ten
  // digits arrive padded with two spaces.
  EXPECT_EQ(records(state.tags.document), (std::vector<std::string>{
                                              "0|FA 03 0C 00 37 37 30 31 32 33 34 35 36 37 20 20",
                                              "0|1F 04 01 00 02",
                                          }));
  EXPECT_EQ(records(state.tags.salesNotice), (std::vector<std::string>{"0|F3 03 01 00 03", "0|EE 04 03 00 30 33 30"}));
}

TEST_F(FiscalTagsThroughCInterface, RefusedTagArrivesAsTheHandlesError) {
  layer.refuse(P5Sim::kFiscalChannel, "aA", P5Sim::WireCode::of(0x4453));
  libplix_set_param_str(handle, 1008, L"buyer@example.org");
  EXPECT_EQ(libplix_fn_write_attributes(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_FISCAL_PROPERTY_WRITE);
  EXPECT_EQ(errorText(), L"Ошибка программирования реквизита 1008 (Превышение длины реквизита)");
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_ERROR_TAG_NUMBER), 1008u);
}

}  // namespace
