#include "tools/p5sim/registration_report.h"

#include <string>

#include <gtest/gtest.h>

#include "driver/utils/cmd_buf_test_bytes.h"
#include "tools/p5sim/register_model.h"
#include "tools/p5sim/test_client.h"

namespace P5Sim {
namespace {

using Plix10::Utils::TestBytes::hex;
using Testing::exchange;
using Testing::text;

// One TLV record as "aA" carries it: tag and length little-endian, value.
Bytes record(uint16_t tag, const Bytes& value) {
  Bytes out{static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(value.size()),
            static_cast<uint8_t>(value.size() >> 8)};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

class RegistrationReportTest : public ::testing::Test {
 protected:
  void SetUp() override { model.attach(layer); }

  uint16_t send(const std::string& code, const std::vector<Bytes>& fields = {}) {
    return exchange(reg, kFiscalChannel, code, fields).code;
  }
  std::string answerText(const std::string& code) {
    const Testing::Exchanged got = exchange(reg, kFiscalChannel, code, {});
    EXPECT_EQ(got.code, ResultCode::kSuccess) << code;
    return text(got.data);
  }
  // The storage's answer to 0x43 or 0x44, in hex, or the refusal's code.
  std::string fn(uint8_t command, const Bytes& data) {
    const Testing::Exchanged got = exchange(reg, kFiscalChannel, fnCode(command), {data});
    if (got.code != ResultCode::kSuccess) return "refused " + std::to_string(got.code);
    return got.fields.empty() ? "" : hex(got.fields[0]);
  }
  // A whole report: "d1" with the operation and the format field, the
  // tags, "d2".
  void report(const char* operation, const char* ffd, const std::vector<Bytes>& tags) {
    ASSERT_EQ(send("d1", {bytesOf("0"), bytesOf(operation), bytesOf(ffd)}), ResultCode::kSuccess);
    for (const Bytes& tag : tags) ASSERT_EQ(send("aA", {bytesOf("0"), tag}), ResultCode::kSuccess);
    ASSERT_EQ(send("d2", {bytesOf("0")}), ResultCode::kSuccess);
  }

  Register reg;
  RegisterModel model;
  CommandLayer layer{reg};
};

TEST_F(RegistrationReportTest, ARegistrationMakesTheRegisterFiscalWithTheReportsData) {
  model.with(makeUnregistered);
  EXPECT_EQ(answerText("01"), "0;32;0;0;");  // not fiscal, the storage not registered
  EXPECT_EQ(answerText("32"), "0;150126103000;0;");
  EXPECT_EQ(fn(0x43, {1}), "refused " + std::to_string(ResultCode::kFnNoMoreData));

  report("0", "3",
         {record(1037, bytesOf("0000000002000777")), record(1018, bytesOf("500100732259")),
          record(1048, bytesOf("OOO Romashka")), record(1062, {0x21}), record(1056, {1}), record(1221, {1}),
          record(1205, {0, 0, 0, 0})});

  const RegisterState state = model.state();
  ASSERT_EQ(state.fiscalStorage.documents.size(), 1u);
  const FnDocument& stored = state.fiscalStorage.documents.back();
  EXPECT_EQ(stored.type, 1);
  EXPECT_EQ(answerText("01"), "0;2;0;0;");
  EXPECT_EQ(answerText("31"), "0000000002000777;500100732259;");
  EXPECT_EQ(answerText("32"), "1;150126103000;" + std::to_string(stored.number) + ";");
  EXPECT_EQ(answerText("34"), "4;4;3;");  // the format the report was made in is in use
  EXPECT_EQ(state.fiscalStorage.status.phase, 3);
  EXPECT_EQ(text(state.fnReports.validity[0]), "28");

  // The storage's registration: its tags, the format version among them,
  // and the result block with the taxation systems, the work-mode bytes,
  // the report's number and sign.
  EXPECT_EQ(fn(0x44, {1, 0x18, 0x04}), hex(record(1048, bytesOf("OOO Romashka"))));
  EXPECT_EQ(fn(0x44, {1, 0xB9, 0x04}), hex(record(1209, {3})));
  FnRegistrationResult result;
  result.userVatin = "500100732259";
  result.registrationNumber = "0000000002000777";
  result.taxSystems = 0x21;
  result.workMode = 0x01;          // encryption
  result.extendedWorkMode = 0x08;  // 1221, the automatic printer
  result.documentNumber = stored.number;
  result.fiscalSign = stored.fiscalSign;
  EXPECT_EQ(fn(0x43, {1}), hex(FiscalStorage::resultBlock(result)));
  // The report holds the registration's tags.
  const std::string tlv = hex(stored.tlv);
  for (const Bytes& expected : {record(1037, bytesOf("0000000002000777")), record(1048, bytesOf("OOO Romashka")),
                                record(1205, {0, 0, 0, 0}), record(1209, {3})})
    EXPECT_NE(tlv.find(hex(expected)), std::string::npos) << hex(expected);
}

TEST_F(RegistrationReportTest, AReRegistrationKeepsWhatItIsNotGivenAndTheRegistrationBefore) {
  const RegisterState before = model.state();
  report("2", "4", {record(1048, bytesOf("OOO Novoe")), record(1062, {0x01}), record(1290, {0x02, 0x81, 0, 0})});

  const RegisterState state = model.state();
  const FnDocument& stored = state.fiscalStorage.documents.back();
  EXPECT_EQ(stored.type, 11);
  // A change of parameters names neither the number nor the taxpayer.
  EXPECT_EQ(answerText("31"), "0000000001012345;770000000001;");
  EXPECT_EQ(answerText("32"), "2;150126103000;" + std::to_string(stored.number) + ";");
  EXPECT_EQ(fn(0x44, {2, 0x18, 0x04}), hex(record(1048, bytesOf("OOO Novoe"))));
  EXPECT_EQ(fn(0x44, {2, 0x0C, 0x04}), hex(record(1036, bytesOf("KASSA-1"))));  // kept from the first
  EXPECT_EQ(fn(0x44, {2, 0x0D, 0x04}), hex(record(1037, before.registration.registrationNumber)));
  // The first registration stays as it was.
  EXPECT_EQ(fn(0x44, {1, 0x18, 0x04}), hex(record(1048, bytesOf("OOO Test"))));
  // Format 1.2 folds the flags into 1290: 1221 (0x2), the marking (0x100)
  // and the catering (0x8000) come back in the result block.
  const std::string block = fn(0x43, {2});
  ASSERT_EQ(block.size(), 48 * 3 - 1u) << block;
  EXPECT_EQ(block.substr(3 * 37, 8), "01 40 18") << block;  // taxation, work mode (bit 6), extended (bits 3, 4)
}

}  // namespace
}  // namespace P5Sim
