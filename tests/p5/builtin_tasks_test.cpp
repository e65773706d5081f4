// The built-in scripts through the shared library against the register
// model on 127.0.0.1: the combined text-and-QR print is offered only by a
// register that publishes its script package, the settings tasks read and
// write the register's own settings, and a stored document reads back whole.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/driver_home_files.h"
#include "tests/p5/model_register_fixture.h"

namespace {

class BuiltInTasksThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    openModel(57);
  }
  // The script's result, or "error <code>".
  std::wstring exec(const std::wstring& code) {
    return call(LIBPLIX_PARAM_SCRIPT_CODE, code, LIBPLIX_PARAM_SCRIPT_RESULT);
  }
  std::wstring task(const std::wstring& json) { return call(LIBPLIX_PARAM_JSON_DATA, json, LIBPLIX_PARAM_JSON_DATA); }

 private:
  std::wstring call(int input, const std::wstring& text, int output) {
    libplix_set_param_str(handle, input, text.c_str());
    const int outcome =
        input == LIBPLIX_PARAM_JSON_DATA ? libplix_process_json(handle) : libplix_exec_driver_script(handle);
    if (outcome < 0) return L"error " + std::to_wstring(libplix_error_code(handle));
    std::vector<wchar_t> result(4096);
    libplix_get_param_str(handle, output, result.data(), static_cast<int>(result.size()));
    return result.data();
  }
};

TEST_F(BuiltInTasksThroughCInterface, CombinedTextAndQrPrintNeedsTheScriptPackage) {
  const std::wstring probe =
      L"var v = require('plix10_validators');"
      L"return [v.isOverlayFor1006([{type: 'text', text: 'a'}]), v.isOverlayFor1006([]),"
      L" v.isOverlayFor1006(undefined)].join(',');";
  // A register without a package refuses to name one.
  EXPECT_EQ(exec(probe), L"false,false,false");
  EXPECT_EQ(layer.codes(P5Sim::kFiscalChannel), std::vector<std::string>{"Q1"});
  layer.clearCommands();
  model.with([](P5Sim::RegisterState& s) { s.settingsPattern.identifier = P5Sim::Bytes{0x51, 0x7E}; });
  EXPECT_EQ(exec(probe), L"true,false,false");
  // Only an overlay that is there asks the register.
  EXPECT_EQ(layer.codes(P5Sim::kFiscalChannel), std::vector<std::string>{"Q1"});
}

TEST_F(BuiltInTasksThroughCInterface, SettingsTasksOnTheRegistersOwnSettings) {
  EXPECT_EQ(task(L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":182,\"value\":\"Петров\"},"
                 L"{\"key\":37,\"value\":2}]}"),
            L"{\"deviceParameters\":[{\"key\":182,\"value\":\"Петров\"},{\"errorCode\":" +
                std::to_wstring(LIBPLIX_ERROR_INVALID_SETTING_VALUE) + L",\"errorDescription\":\"" +
                L"Неверное значение параметра ККТ\",\"key\":37,\"value\":2}]}");
  EXPECT_FALSE(model.state().settingsGroups.commits.empty());
  EXPECT_EQ(task(L"{\"type\":\"getDeviceParameters\",\"keys\":[182,37]}"),
            L"{\"deviceParameters\":[{\"key\":182,\"value\":\"Петров\"},{\"key\":37,\"value\":\"0\"}]}");
}

TEST_F(BuiltInTasksThroughCInterface, AStoredReceiptReadsBackWithItsRawRecords) {
  // 1012, 1040, 1041, 1077, 1054, 1020 and the composite 1059 holding 1030;
  // a receipt may hold several 1059, so it reads back as a list.
  const P5Sim::Bytes body{0xF4, 0x03, 0x04, 0x00, 0xBF, 0x6A, 0x40, 0x60, 0x10, 0x04, 0x04, 0x00, 0x07, 0x00,
                          0x00, 0x00, 0x11, 0x04, 0x10, 0x00, '9',  '9',  '9',  '9',  '0',  '7',  '8',  '9',
                          '0',  '0',  '0',  '0',  '1',  '2',  '3',  '4',  0x35, 0x04, 0x06, 0x00, 0x31, 0x04,
                          0xE4, 0x17, 0x9A, 0x15, 0x1E, 0x04, 0x01, 0x00, 0x01, 0xFC, 0x03, 0x02, 0x00, 0xCA,
                          0x3A, 0x23, 0x04, 0x08, 0x00, 0x06, 0x04, 0x04, 0x00, 'M',  'i',  'l',  'k'};
  const uint32_t number = model.with([&](P5Sim::RegisterState& s) {
    P5Sim::FnDocument document;
    document.type = 3;
    document.tlv = body;
    return s.fiscalStorage.storeDocument(document).number;
  });
  const std::wstring answer = task(L"{\"type\":\"getFnDocument\",\"withRawData\":true,\"fiscalDocumentNumber\":" +
                                   std::to_wstring(number) + L"}");
  // The records as read give the stored document back.
  EXPECT_NE(
      answer.find(L"\"rawData\":\"9AMEAL9qQGAQBAQABwAAABEEEAA5OTk5MDc4OTAwMDAxMjM0NQQGADEE5BeaFR4EAQAB/AMCAMo6IwQIAAYE"
                  L"BABNaWxr\""),
      std::wstring::npos)
      << answer;
  for (const wchar_t* member :
       {L"\"1012\":\"2021-03-04T05:06:07",
        L"\"1020\":150.5,\"1040\":7,\"1041\":\"9999078900001234\",\"1054\":1,"
        L"\"1059\":[{\"1030\":\"Milk\"}],\"1077\":\"3104E4179A15\",\"fiscalDocumentType\":\"receipt\","
        L"\"qr\":\"t=20210304T0506&s=150.50&fn=9999078900001234&i=7&fp=3826752021&n=1\",\"short\":false}"})
    EXPECT_NE(answer.find(member), std::wstring::npos) << answer;
}

TEST_F(BuiltInTasksThroughCInterface, AChangeOfRegistrationParametersMakesItsDocument) {
  // A DNS server is a setting this register does not have, and no settings
  // script serves it here: the registration goes on without it, and the log
  // says which setting was left out.
  const std::string dnsLeftOut = "Настройка ККТ 275 (ofd.dns) не записана";
  auto dnsWarnings = [&] {
    const std::string log = PlixTests::everythingWritten();
    size_t count = 0;
    for (size_t at = log.find(dnsLeftOut); at != std::string::npos; at = log.find(dnsLeftOut, at + 1)) ++count;
    return count;
  };
  for (const wchar_t* dns : {L"", L",\"dns\":\"8.8.8.8\""}) {
    SCOPED_TRACE(dns);
    const size_t warningsBefore = dnsWarnings();
    const uint32_t before = model.state().fiscalStorage.status.lastDocumentNumber;
    const std::wstring answer = task(
        L"{\"type\":\"changeRegistrationParameters\",\"changeInfoReasons\":[2],"
        L"\"organization\":{\"name\":\"ООО Ромашка\",\"taxationTypes\":[\"osn\"]},"
        L"\"device\":{\"ffdVersion\":\"1.2\",\"defaultTaxationType\":\"osn\"},"
        L"\"ofd\":{\"host\":\"ofd.example.ru\",\"port\":7777,\"vatin\":\"7704211201\"" +
        std::wstring(dns) + L"}}");
    const P5Sim::RegisterState state = model.state();
    ASSERT_EQ(state.fiscalStorage.status.lastDocumentNumber, before + 1) << answer;
    EXPECT_EQ(state.fiscalStorage.documents.back().type, 11);
    EXPECT_EQ(answer.rfind(L"{\"fiscalParams\":{", 0), 0u) << answer;
    EXPECT_NE(answer.find(L"\"fiscalDocumentNumber\":" + std::to_wstring(before + 1)), std::wstring::npos) << answer;
    EXPECT_EQ(dnsWarnings(), warningsBefore + (*dns ? 1 : 0));
  }
}

}  // namespace
