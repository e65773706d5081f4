// The built-in registration, re-registration and archive-closing tasks and
// the registration data, through the C interface on the recording register:
// the order of the register's calls, the tags and settings they pass, the
// reason codes, the failure rules, and the checks that end a bad task before
// the register hears of it.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>

#include "driver/scripts/keyed_register_test_util.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {
namespace {

// A complete registration document of the given format.
Json::Value registrationTask(const char* type, const char* ffdVersion) {
  // Writing through Json's operator[] creates members as needed, so the references below are
  // shorthand for parts of the same tree. The document deliberately has no offlineMode, reason,
  // changeInfoReasons or additionalAttribute. Tests that need one of these add it, and the index
  // or "undefined" in a fault text follows from that.
  Json::Value task;
  task["type"] = type;
  task["operator"]["name"] = "Иванов";
  task["operator"]["vatin"] = "500100732259";
  Json::Value& organization = task["organization"];
  organization["name"] = "ООО Ромашка";
  organization["vatin"] = "7700000000";
  organization["email"] = "shop@example.ru";
  organization["paymentsAddress"] = "Москва";
  // The two names become one mask in tag 1062: osn is 1 and patent is 32, so the operation carries
  // 33.
  organization["taxationTypes"].append("osn");
  organization["taxationTypes"].append("patent");
  // Before format 1.2 this single agent goes out as the mask 16 in tag 1057.
  organization["agents"].append("attorney");
  Json::Value& device = task["device"];
  device["registrationNumber"] = "0000000001012345";
  device["ffdVersion"] = ffdVersion;
  device["paymentsPlace"] = "Магазин";
  // The number is given although autoMode is false, so the tests can see that tag 1036 is then not
  // sent.
  device["machineNumber"] = "A1";
  device["autoMode"] = false;
  device["encryption"] = true;
  device["marking"] = true;
  // The value has to be one of the organization's taxationTypes above. A test that shortens or
  // removes that list gets a fault on this field. It is written to setting 50 with the same bit as
  // in the mask, 32.
  device["defaultTaxationType"] = "patent";
  device["ofdChannel"] = "ethernet";
  Json::Value& ofd = task["ofd"];
  ofd["name"] = "ОФД";
  ofd["vatin"] = "7704211201";
  ofd["host"] = "ofd.example.ru";
  ofd["port"] = 7777;
  ofd["dns"] = "8.8.8.8";
  task["ism"]["host"] = "ism.example.ru";
  task["ism"]["port"] = 8888;
  return task;
}

std::wstring textOf(const Json::Value& task) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Utils::Encodings::utf8_to_wstr(Json::writeString(builder, task));
}

// Fixture for a register on which each of these tasks can succeed. A test changes just the answers
// it is about and then looks at the recorded calls. Since those calls add up over several runs, a
// test that inspects one run clears the recorder before it.
class RegistrationTasks : public KeyedRegisterTest {
 protected:
  void SetUp() override {
    KeyedRegisterTest::SetUp();
    registerState(true, LIBPLIX_SS_CLOSED);
    // The last document is number 1, and the next answer describes a document of that number with
    // its fiscal sign. Its type stays a registration whatever task runs, which is enough because
    // the tests look only at the start of fiscalParams.
    answers[fn(LIBPLIX_FNDT_LAST_DOCUMENT)] = {outputs({integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, 1)})};
    answers[fn(LIBPLIX_FNDT_DOCUMENT_BY_NUMBER)] = {
        outputs({integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, 1),
                 integer(LIBPLIX_PARAM_FN_DOCUMENT_TYPE, LIBPLIX_FN_DOC_REGISTRATION),
                 text(LIBPLIX_PARAM_FISCAL_SIGN, L"3826540917")})};
    documentState(true, true);
  }
  // Replaces the status answer as a whole, so both values have to be given even when a test cares
  // about one.
  void registerState(bool fiscal, int shiftState) {
    answers[deviceData(LIBPLIX_DT_STATUS)] = {
        outputs({flag(LIBPLIX_PARAM_FISCAL, fiscal), integer(LIBPLIX_PARAM_SHIFT_STATE, shiftState)})};
  }
  // Sets what the register says about its last document when it is asked after an operation.
  // Closed decides whether a failed operation may count as done, and printed decides whether the
  // answer carries notPrinted.
  void documentState(bool closed, bool printed) {
    answers["checkDocumentClosed"] = {
        outputs({flag(LIBPLIX_PARAM_DOCUMENT_CLOSED, closed), flag(LIBPLIX_PARAM_DOCUMENT_PRINTED, printed)})};
  }

  std::wstring run(const Json::Value& task) { return runTask(textOf(task)); }

  // The one fiscal-storage operation the task ran.
  RecordedCall fnOperationCall() const {
    // Expects exactly one operation since the recorder was last cleared. If there is none, the
    // count check fails and an empty call is returned, so front() is not called on an empty vector
    // and the test can go on.
    const std::vector<RecordedCall> calls = callsOf("fnOperation");
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? RecordedCall{} : calls.front();
  }
  // "<setting>=<value>" of every settings write, in order.
  std::vector<std::wstring> settingsWritten() const {
    // Each settings write must carry both the id and the value, as the pointers are used without a
    // check. Values are read as text, so a port and a host compare in the same form, such as
    // "274=7777" and "273=ofd.example.ru".
    std::vector<std::wstring> written;
    for (const RecordedCall& call : callsOf("writeDeviceSetting"))
      written.push_back(std::to_wstring(call.inputValue(LIBPLIX_PARAM_SETTING_ID)->asInteger()) + L"=" +
                        call.inputValue(LIBPLIX_PARAM_SETTING_VALUE)->asString());
    return written;
  }
  static std::wstring inputText(const RecordedCall& call, int id) {
    const Utils::Property* value = call.inputValue(id);
    return value ? value->asString() : L"<none>";
  }
};

TEST_F(RegistrationTasks, RegistrationOnFormat12FromSettingsToTheDocument) {
  const std::wstring answer = run(registrationTask("registration", "1.2"));
  // rfind with position 0 can match only at the start, so this is a prefix test. An answer is the
  // result code, a colon and then the JSON or the error text.
  EXPECT_EQ(answer.rfind(L"0: {\"fiscalParams\":{", 0), 0u) << answer;
  const std::vector<std::string> calls = operations();
  // Thirteen calls are four before the settings, seven settings writes, the commit and the
  // operation itself. What follows, such as reading the document back, is left out of the
  // comparison.
  const std::vector<std::string> head(calls.begin(), calls.begin() + 13);
  EXPECT_EQ(head, (std::vector<std::string>{"continuePrint", "cancelReceipt", "queryDeviceData", "operatorLogin",
                                            "writeDeviceSetting", "writeDeviceSetting", "writeDeviceSetting",
                                            "writeDeviceSetting", "writeDeviceSetting", "writeDeviceSetting",
                                            "writeDeviceSetting", "commitSettings", "fnOperation"}));
  // The order is the four OFD settings, the two ISM settings and last the default taxation. The
  // channel "ethernet" is written as 2 and "patent" as 32. The test of forgiven refusals relies on
  // setting 50 being the seventh write.
  EXPECT_EQ(settingsWritten(), (std::vector<std::wstring>{L"273=ofd.example.ru", L"274=7777", L"275=8.8.8.8", L"276=2",
                                                          L"1000=ism.example.ru", L"1001=8888", L"50=32"}));
  const RecordedCall login = callsOf("operatorLogin").front();
  EXPECT_EQ(inputText(login, 1021), L"Иванов");
  EXPECT_EQ(inputText(login, 1203), L"500100732259");

  const RecordedCall operation = fnOperationCall();
  // Inputs are compared as text, so flags read "1" or "0" and numbers are in decimal. Format "1.2"
  // goes out as 120, and the taxation mask is 1 + 32 = 33.
  const struct {
    int id;
    const wchar_t* value;
  } kInputs[] = {
      {LIBPLIX_PARAM_FN_OPERATION_TYPE, L"0"},
      {1205, L"0"},
      {1209, L"120"},
      {1062, L"33"},
      {1037, L"0000000001012345"},
      {1018, L"7700000000"},
      {1017, L"7704211201"},
      {1046, L"ОФД"},
      {1048, L"ООО Ромашка"},
      {1009, L"Москва"},
      {1117, L"shop@example.ru"},
      {1187, L"Магазин"},
      {1056, L"1"},
      {1001, L"0"},
      {LIBPLIX_PARAM_TRADE_MARKED_PRODUCTS, L"1"},
      // Missing or not for this format or mode.
      {1036, L"<none>"},
      {1057, L"<none>"},
      {1101, L"<none>"},
      {1002, L"<none>"},
      {LIBPLIX_PARAM_PAWN_SHOP_ACTIVITY, L"<none>"},
      {LIBPLIX_PARAM_REPORT_ELECTRONICALLY, L"<none>"},
      {LIBPLIX_PARAM_ADDITIONAL_DATA, L"<none>"},
  };
  // The id is printed on failure because the loop would otherwise not show which tag differed.
  for (const auto& input : kInputs) EXPECT_EQ(inputText(operation, input.id), input.value) << input.id;
}

TEST_F(RegistrationTasks, ReasonCodesByTaskAndFormat) {
  // tag is the reason tag expected for the format, 1205 or 1101, and value is its content as text.
  // change edits the complete document just before the run.
  struct Case {
    const char* type;
    const char* ffdVersion;
    std::function<void(Json::Value&)> change;
    int tag;
    const wchar_t* value;
  };
  auto reasons = [](Json::Value& task) {
    task["changeInfoReasons"].append(2);
    task["changeInfoReasons"].append(3);
  };
  // Each reason number sets the bit of that number. Reasons 2 and 3 give 4 + 8 = 12, and a change
  // of storage adds bit 0, making 13. Reason 31 gives 2147483648, so the mask must be unsigned,
  // and 34 lands on bit 2 and gives 4. A first registration sends 0 even when reasons are listed.
  // Format 1.05 sends a single code in 1101 instead, with settingsChange as 4.
  const Case kCases[] = {
      {"fnChange", "1.1", reasons, 1205, L"13"},
      {"changeRegistrationParameters", "1.1", reasons, 1205, L"12"},
      {"changeRegistrationParameters", "1.2", [](Json::Value& task) { task["changeInfoReasons"].append(34); }, 1205,
       L"4"},
      {"changeRegistrationParameters", "1.2", [](Json::Value& task) { task["changeInfoReasons"].append(31); }, 1205,
       L"2147483648"},
      {"fnChange", "1.2", [](Json::Value&) {}, 1205, L"1"},
      {"registration", "1.1", reasons, 1205, L"0"},
      {"registration", "1.05", [](Json::Value&) {}, 1101, L"0"},
      {"fnChange", "1.05", [](Json::Value&) {}, 1101, L"1"},
      {"changeRegistrationParameters", "1.05", [](Json::Value& task) { task["reason"] = "settingsChange"; }, 1101,
       L"4"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.ffdVersion);
    // fnOperationCall() accepts only one operation, so the calls of the previous case must go
    // first.
    device.recorder.clear();
    Json::Value task = registrationTask(c.type, c.ffdVersion);
    c.change(task);
    const std::wstring answer = run(task);
    EXPECT_EQ(answer.rfind(L"0: ", 0), 0u) << answer;
    const RecordedCall operation = fnOperationCall();
    EXPECT_EQ(inputText(operation, c.tag), c.value);
    // The two reason tags exclude each other: the one that does not belong to the format must be
    // absent, not zero.
    EXPECT_EQ(inputText(operation, c.tag == 1205 ? 1101 : 1205), L"<none>");
    // Before format 1.2 the agents go as one mask; the activities do not go.
    const bool ffd12 = std::string(c.ffdVersion) == "1.2";
    EXPECT_EQ(inputText(operation, 1057), ffd12 ? L"<none>" : L"16");
    EXPECT_EQ(inputText(operation, LIBPLIX_PARAM_TRADE_MARKED_PRODUCTS), ffd12 ? L"1" : L"<none>");
    // The operator's and the storage's identity stay out of a change of parameters.
    const bool change = std::string(c.type) == "changeRegistrationParameters";
    EXPECT_EQ(inputText(operation, 1018), change ? L"<none>" : L"7700000000");
    EXPECT_EQ(inputText(operation, 1037), change ? L"<none>" : L"0000000001012345");
  }
}

// The faults are of three kinds: a missing field, a wrong JSON type and a value that is not
// allowed. Each has its own wording and names the full path of the field.
TEST_F(RegistrationTasks, FieldFaultsEndTheTaskBeforeTheRegisterHearsOfIt) {
  struct Case {
    const char* type;
    const char* ffdVersion;
    std::function<void(Json::Value&)> change;
    const wchar_t* want;
  };
  // Indexes in the paths count from the complete document. It already has two taxation types, so
  // an appended one is [2]; it has one agent, so the next is [1]; and it has no changeInfoReasons,
  // so the first is [0]. An empty "ofd" object is reported as absent, and a missing reason in
  // format 1.05 is reported as the value "undefined".
  const Case kCases[] = {
      {"registration", "1.2", [](Json::Value& t) { t["device"].removeMember("ffdVersion"); },
       L"Поле \"device.ffdVersion\" отсутствует"},
      {"registration", "1.0", [](Json::Value&) {}, L"Некорректное значение поля \"device.ffdVersion\" (1.0)"},
      {"registration", "1.2",
       [](Json::Value& t) {
         // The list is cut down to osn, so the default chosen below is not in it.
         t["organization"]["taxationTypes"] = Json::Value(Json::arrayValue);
         t["organization"]["taxationTypes"].append("osn");
         t["device"]["defaultTaxationType"] = "esn";
       },
       L"Некорректное значение поля \"device.defaultTaxationType\" (esn)"},
      // Without the organisation's list there is nothing to choose from.
      {"fnChange", "1.2", [](Json::Value& t) { t["organization"].removeMember("taxationTypes"); },
       L"Некорректное значение поля \"device.defaultTaxationType\" (patent)"},
      {"registration", "1.2", [](Json::Value& t) { t["ofd"]["host"] = 5; },
       L"Поле \"ofd.host\" имеет неверный тип (ожидается \"string|undefined\")"},
      {"fnChange", "1.2", [](Json::Value& t) { t["ofd"]["host"] = 5; },
       L"Поле \"ofd.host\" имеет неверный тип (ожидается \"string|undefined\")"},
      {"changeRegistrationParameters", "1.2", [](Json::Value& t) { t["ofd"]["host"] = 5; },
       L"Поле \"ofd.host\" имеет неверный тип (ожидается \"string|undefined\")"},
      {"registration", "1.2", [](Json::Value& t) { t["operator"].removeMember("name"); },
       L"Поле \"operator.name\" отсутствует"},
      {"fnChange", "1.2", [](Json::Value& t) { t["changeInfoReasons"].append("x"); },
       L"Поле \"changeInfoReasons[0]\" имеет неверный тип (ожидается \"number\")"},
      {"registration", "1.2", [](Json::Value& t) { t["organization"]["taxationTypes"].append("envd"); },
       L"Некорректное значение поля \"organization.taxationTypes[2]\" (envd)"},
      {"registration", "1.2", [](Json::Value& t) { t["organization"]["agents"].append(7); },
       L"Поле \"organization.agents[1]\" имеет неверный тип (ожидается \"string\")"},
      {"registration", "1.2", [](Json::Value& t) { t["device"]["ofdChannel"] = "modem"; },
       L"Некорректное значение поля \"device.ofdChannel\" (modem)"},
      {"registration", "1.2", [](Json::Value& t) { t["device"]["lottery"] = "yes"; },
       L"Поле \"device.lottery\" имеет неверный тип (ожидается \"boolean|undefined\")"},
      {"registration", "1.2", [](Json::Value& t) { t.removeMember("organization"); },
       L"Поле \"organization\" отсутствует"},
      {"registration", "1.2", [](Json::Value& t) { t["ofd"] = Json::Value(Json::objectValue); },
       L"Поле \"ofd\" отсутствует"},
      {"registration", "1.2", [](Json::Value& t) { t["additionalAttribute"]["value"] = 1; },
       L"Поле \"additionalAttribute.value\" имеет неверный тип (ожидается \"string|undefined\")"},
      // A reason of format 1.05 is checked before any setting is written.
      {"changeRegistrationParameters", "1.05", [](Json::Value& t) { t["reason"] = "other"; },
       L"Некорректное значение поля \"reason\" (other)"},
      {"changeRegistrationParameters", "1.05", [](Json::Value&) {},
       L"Некорректное значение поля \"reason\" (undefined)"},
      {"closeArchive", "1.2", [](Json::Value& t) { t["paymentAddress"] = 1; },
       L"Поле \"paymentAddress\" имеет неверный тип (ожидается \"string|undefined\")"},
  };
  for (const Case& c : kCases) {
    Json::Value task = registrationTask(c.type, c.ffdVersion);
    c.change(task);
    // The field faults share code 501, so only the text after it tells the cases apart.
    expectRefused(textOf(task), std::wstring(L"501: ") + c.want);
  }
  // The loop does not clear the recorder, so one check here covers its cases together.
  EXPECT_TRUE(operations().empty());
  // The reason of another format is not looked at.
  Json::Value task = registrationTask("changeRegistrationParameters", "1.1");
  // The same value is refused in format 1.05 above. In 1.1 the reasons come from
  // changeInfoReasons, so validation succeeds.
  task["reason"] = "other";
  EXPECT_EQ(handle.validate(textOf(task)), 0);
}

TEST_F(RegistrationTasks, RegisterStatesThatRefuseTheOperation) {
  // An open shift ends the registration with 83. A register that is not yet fiscal ends the other
  // two tasks with 89, as there is no registration to change.
  registerState(true, LIBPLIX_SS_OPENED);
  EXPECT_EQ(run(registrationTask("registration", "1.2")).rfind(L"83: ", 0), 0u);
  registerState(false, LIBPLIX_SS_CLOSED);
  EXPECT_EQ(run(registrationTask("fnChange", "1.2")).rfind(L"89: ", 0), 0u);
  EXPECT_EQ(run(registrationTask("changeRegistrationParameters", "1.2")).rfind(L"89: ", 0), 0u);
  // The sum covers the three refused runs, since nothing was cleared between them. The state is
  // therefore checked before the login and before any setting is changed.
  EXPECT_EQ(count("writeDeviceSetting") + count("operatorLogin") + count("fnOperation"), 0u);
  // A document the register cannot cancel for a real reason stops it too.
  registerState(true, LIBPLIX_SS_CLOSED);
  answers["cancelReceipt"] = {failure(LIBPLIX_ERROR_NO_CONNECTION)};
  EXPECT_EQ(run(registrationTask("registration", "1.2")).rfind(std::to_wstring(LIBPLIX_ERROR_NO_CONNECTION) + L": ", 0),
            0u);
  // This refusal means there was no open receipt to cancel, which is the state the task wants, so
  // it carries on.
  answers["cancelReceipt"] = {failure(LIBPLIX_ERROR_DENIED_IN_CLOSED_RECEIPT)};
  EXPECT_EQ(run(registrationTask("registration", "1.2")).rfind(L"0: ", 0), 0u);
}

TEST_F(RegistrationTasks, SettingsWritesAndWhichRefusalsTheyForgive) {
  // Online, a refused host ends the task before the commit.
  answers["writeDeviceSetting"] = {failure(LIBPLIX_ERROR_INVALID_SETTING_VALUE)};
  EXPECT_EQ(run(registrationTask("registration", "1.2")).rfind(std::to_wstring(LIBPLIX_ERROR_INVALID_SETTING_VALUE), 0),
            0u);
  EXPECT_EQ(count("writeDeviceSetting"), 1u);
  EXPECT_EQ(count("commitSettings") + count("fnOperation"), 0u);

  // Offline the same refusal is forgiven, and the operator's VATIN is zeros.
  device.recorder.clear();
  Json::Value offline = registrationTask("registration", "1.2");
  offline["device"]["offlineMode"] = true;
  // The stubbed refusal also applies to setting 50, and there this code is not forgiven even
  // offline. Without the field that write is not made, and the run can reach the operation.
  offline["device"].removeMember("defaultTaxationType");
  EXPECT_EQ(run(offline).rfind(L"0: ", 0), 0u);
  EXPECT_EQ(inputText(fnOperationCall(), 1017), L"000000000000");
  EXPECT_EQ(inputText(fnOperationCall(), 1002), L"1");

  // The taxation setting is forgiven without scripts, whatever the mode.
  for (int code : {LIBPLIX_ERROR_NOT_SUPPORTED, LIBPLIX_ERROR_INVALID_SCRIPT_NUMBER, LIBPLIX_ERROR_SCRIPTS_FAULT,
                   LIBPLIX_ERROR_INVALID_SETTING_VALUE}) {
    SCOPED_TRACE(code);
    device.recorder.clear();
    // The answers below are matched to the writes by position. Each round has to begin at the
    // first one, or the failure would not fall on the seventh write.
    restartTurns();
    // Six writes succeed and the seventh, setting 50, fails with the code under test.
    answers["writeDeviceSetting"] = {outputs({}), outputs({}), outputs({}),  outputs({}),
                                     outputs({}), outputs({}), failure(code)};
    const std::wstring answer = run(registrationTask("registration", "1.2"));
    // The first three codes are forgiven and the registration succeeds. A refused value is a real
    // fault and comes back as the answer's code.
    EXPECT_EQ(answer.rfind(code == LIBPLIX_ERROR_INVALID_SETTING_VALUE ? std::to_wstring(code) : L"0", 0), 0u)
        << answer;
  }
}

TEST_F(RegistrationTasks, ChangeOfParametersReadsTheOfflineFlagFromTheStorage) {
  // The document has no offlineMode, so the flag stored in tag 1002 decides. It says offline, and
  // the refused OFD and ISM settings below are forgiven.
  answers[tag(1002)] = {outputs({flag(LIBPLIX_PARAM_TAG_VALUE, true)})};
  answers["writeDeviceSetting"] = {failure(LIBPLIX_ERROR_INVALID_SETTING_VALUE)};
  Json::Value task = registrationTask("changeRegistrationParameters", "1.2");
  // Removed for the same reason as in the settings test: a refused taxation value would end the
  // task even offline.
  task["device"].removeMember("defaultTaxationType");
  EXPECT_EQ(run(task).rfind(L"0: ", 0), 0u);
  // The task's own flag wins.
  task["device"]["offlineMode"] = false;
  EXPECT_EQ(run(task).rfind(std::to_wstring(LIBPLIX_ERROR_INVALID_SETTING_VALUE), 0), 0u);
  // The document still has its own flag here, yet the task ends with 11. The tag is therefore read
  // in any case, and a failed read is not ignored.
  answers[tag(1002)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  EXPECT_EQ(run(task).rfind(L"11: ", 0), 0u);
}

TEST_F(RegistrationTasks, AdditionalAttributeAsBytesOrText) {
  struct Case {
    const char* value;
    const wchar_t* data;
  };
  // An empty value is not sent at all. "AQID" is valid Base64 for the bytes 1, 2 and 3, which the
  // recorded input shows as "01 02 03". Text that cannot be decoded is sent as it stands.
  const Case kCases[] = {{"", L"<none>"}, {"AQID", L"01 02 03"}, {"не Base64!", L"не Base64!"}};
  for (const Case& c : kCases) {
    device.recorder.clear();
    Json::Value task = registrationTask("registration", "1.2");
    task["additionalAttribute"]["name"] = "";
    task["additionalAttribute"]["value"] = c.value;
    EXPECT_EQ(run(task).rfind(L"0: ", 0), 0u) << c.value;
    EXPECT_EQ(inputText(fnOperationCall(), LIBPLIX_PARAM_ADDITIONAL_DATA), c.data) << c.value;
    // The name was given but empty, and an empty name does not become an input.
    EXPECT_EQ(inputText(fnOperationCall(), LIBPLIX_PARAM_ADDITIONAL_ATTRIBUTE), L"<none>");
  }
}

// An operation can fail, for example for lack of paper, after the storage has already closed its
// document. Repeating it would then be wrong, so the task asks about the document before it
// reports the error.
TEST_F(RegistrationTasks, AFailedOperationCountsAsDoneOnceItsDocumentIsClosed) {
  struct Case {
    const char* type;
    int error;
    bool closed;
    bool fiscalAfter;
    bool done;
  };
  // A refusal for the closed shift is final, whatever the document's state. After a paper fault
  // the document must be closed, and a registration also needs the register to be fiscal
  // afterwards: with a closed document and fiscalAfter false the error stands.
  const Case kCases[] = {
      {"fnChange", LIBPLIX_ERROR_DENIED_IN_CLOSED_SHIFT, true, true, false},
      {"fnChange", LIBPLIX_ERROR_NO_PAPER, false, true, false},
      {"fnChange", LIBPLIX_ERROR_NO_PAPER, true, true, true},
      {"registration", LIBPLIX_ERROR_NO_PAPER, true, false, false},
      {"registration", LIBPLIX_ERROR_NO_PAPER, true, true, true},
      {"closeArchive", LIBPLIX_ERROR_NO_PAPER, false, true, false},
      {"closeArchive", LIBPLIX_ERROR_NO_PAPER, true, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.error) + (c.closed ? " closed" : " open"));
    device.recorder.clear();
    answers["fnOperation"] = {failure(c.error)};
    // Printed stays false in each case, so the cases that count as done must also report
    // notPrinted.
    documentState(c.closed, false);
    // The registration's status query before the operation finds the register not yet fiscal.
    answers[deviceData(LIBPLIX_DT_STATUS)] = {
        outputs({flag(LIBPLIX_PARAM_FISCAL, std::string(c.type) != "registration"),
                 integer(LIBPLIX_PARAM_SHIFT_STATE, LIBPLIX_SS_CLOSED)}),
        outputs({flag(LIBPLIX_PARAM_FISCAL, c.fiscalAfter), integer(LIBPLIX_PARAM_SHIFT_STATE, LIBPLIX_SS_CLOSED)})};
    // closeArchive gets the full registration document too; the members it does not use do no
    // harm.
    const std::wstring answer = run(registrationTask(c.type, "1.2"));
    if (c.done) {
      // Not printed: the answer says so beside the document's parameters.
      EXPECT_EQ(answer.rfind(L"0: {\"fiscalParams\":{", 0), 0u) << answer;
      EXPECT_NE(answer.find(L"\"notPrinted\":true"), std::wstring::npos) << answer;
    } else {
      EXPECT_EQ(answer.rfind(std::to_wstring(c.error) + L": ", 0), 0u) << answer;
    }
    // For the final refusal the register must not be asked about the document at all. For the
    // paper fault it must be asked, whether or not the task then counts as done.
    EXPECT_EQ(count("checkDocumentClosed") > 0, c.error != LIBPLIX_ERROR_DENIED_IN_CLOSED_SHIFT);
  }
}

TEST_F(RegistrationTasks, ClosingTheArchive) {
  // Built by hand, because closing the archive needs only the operator and a few members of its
  // own. The VATIN is left out as well.
  Json::Value task;
  task["type"] = "closeArchive";
  task["operator"]["name"] = "Иванов";
  task["electronically"] = true;
  task["address"] = "";
  task["paymentAddress"] = "Склад";
  EXPECT_EQ(run(task).rfind(L"0: {\"fiscalParams\":{", 0), 0u);
  const std::vector<std::string> calls = operations();
  // The run starts with the cancel and goes straight to the login. The continuePrint and the
  // status query that open a registration are not made.
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
            (std::vector<std::string>{"cancelReceipt", "operatorLogin", "fnOperation"}));
  const RecordedCall operation = fnOperationCall();
  EXPECT_EQ(inputText(operation, LIBPLIX_PARAM_FN_OPERATION_TYPE), L"3");
  EXPECT_EQ(inputText(operation, LIBPLIX_PARAM_REPORT_ELECTRONICALLY), L"1");
  // An empty address is set as empty; the place as given.
  EXPECT_EQ(inputText(operation, 1009), L"");
  EXPECT_EQ(inputText(operation, 1187), L"Склад");
  EXPECT_EQ(count("writeDeviceSetting") + count("commitSettings") + count("continuePrint"), 0u);
}

TEST_F(RegistrationTasks, RegistrationDataOfBothFormatFamilies) {
  // The masks are split back into names: 1 + 8 + 32 gives osn, envd and patent, and 16 + 64 gives
  // attorney and another. So envd can be read here although a registration in format 1.2 refuses
  // it. Tag 1221 is set on purpose: in this format it must not reach machineInstallation.
  answers[fn(LIBPLIX_FNDT_REG_INFO)] = {
      outputs({text(1048, L"ООО Ромашка"), text(1018, L"7700000000"), integer(1062, 1 | 8 | 32), integer(1057, 16 | 64),
               text(1009, L"Москва"), text(1187, L"Магазин"), text(1037, L"0000000001012345"), flag(1002, false),
               flag(1001, true), text(1036, L"A1"), integer(1209, 120), flag(LIBPLIX_PARAM_TRADE_MARKED_PRODUCTS, true),
               flag(1221, true), text(1046, L"ОФД"), text(1017, L"7704211201")})};
  // The count of registrations, 3, is used as the number of the latest one when tag 1290 is
  // requested.
  answers[fn(LIBPLIX_FNDT_LAST_REGISTRATION)] = {outputs({integer(LIBPLIX_PARAM_REGISTRATIONS_COUNT, 3)})};
  // In format 1.2 the usage flags come as one mask. The two bits set here yield bso and lottery as
  // true; marking comes from its own parameter above.
  answers[fn(LIBPLIX_FNDT_REGISTRATION_TLV)] = {outputs({integer(LIBPLIX_PARAM_TAG_VALUE, (1u << 2) | (1u << 11))})};
  // Answers are used in reading order: host, port, DNS, default taxation, channel, then the ISM
  // host and port. So 8 becomes envd and 6 becomes tcpipOsStack.
  answers["readDeviceSetting"] = {
      outputs({text(LIBPLIX_PARAM_SETTING_VALUE, L"ofd.example.ru")}),
      outputs({integer(LIBPLIX_PARAM_SETTING_VALUE, 7777)}), outputs({text(LIBPLIX_PARAM_SETTING_VALUE, L"8.8.8.8")}),
      outputs({integer(LIBPLIX_PARAM_SETTING_VALUE, 8)}), outputs({integer(LIBPLIX_PARAM_SETTING_VALUE, 6)}),
      outputs({text(LIBPLIX_PARAM_SETTING_VALUE, L"ism.example.ru")}),
      outputs({integer(LIBPLIX_PARAM_SETTING_VALUE, 8888)}),
      // The same settings for the second run, which reads no ISM settings.
      outputs({text(LIBPLIX_PARAM_SETTING_VALUE, L"")}), outputs({integer(LIBPLIX_PARAM_SETTING_VALUE, 0)}),
      outputs({text(LIBPLIX_PARAM_SETTING_VALUE, L"")}), outputs({integer(LIBPLIX_PARAM_SETTING_VALUE, 0)}),
      failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  // The whole answer is compared, with members in alphabetical order as Json writes them. Tag 1009
  // fills both address and paymentsAddress of the organization, and tag 1187 fills both
  // paymentsAddress and paymentsPlace of the device. Texts the storage did not return, such as
  // email and fnsUrl, appear as empty strings.
  EXPECT_EQ(runTask(L"{\"type\":\"getRegistrationInfo\"}"),
            L"0: {\"device\":{\"autoMode\":true,\"bso\":true,\"catering\":false,\"defaultTaxationType\":\"envd\","
            L"\"encryption\":false,\"excise\":false,\"ffdVersion\":\"1.2\",\"fnsUrl\":\"\",\"gambling\":false,"
            L"\"insurance\":false,\"internet\":false,\"lottery\":true,\"machineInstallation\":false,"
            L"\"machineNumber\":\"A1\",\"marking\":true,\"ofdChannel\":\"tcpipOsStack\",\"offlineMode\":false,"
            L"\"pawnShop\":false,\"paymentsAddress\":\"Магазин\",\"paymentsPlace\":\"Магазин\","
            L"\"registrationNumber\":\"0000000001012345\",\"service\":false,\"vending\":false,\"wholesale\":false},"
            L"\"ism\":{\"host\":\"ism.example.ru\",\"port\":8888},"
            L"\"ofd\":{\"dns\":\"8.8.8.8\",\"host\":\"ofd.example.ru\",\"name\":\"ОФД\",\"port\":7777,"
            L"\"vatin\":\"7704211201\"},\"organization\":{\"address\":\"Москва\",\"agents\":[\"attorney\","
            L"\"another\"],\"email\":\"\",\"name\":\"ООО Ромашка\",\"paymentsAddress\":\"Москва\","
            L"\"taxationTypes\":[\"osn\",\"envd\",\"patent\"],\"vatin\":\"7700000000\"}}");
  // The task queries the storage several times, so only the request for the registration's tag is
  // picked out here.
  for (const RecordedCall& call : callsOf("queryFNData")) {
    if (call.inputValue(LIBPLIX_PARAM_FN_DATA_TYPE)->asInteger() == LIBPLIX_FNDT_REGISTRATION_TLV) {
      EXPECT_EQ(call.inputValue(LIBPLIX_PARAM_REGISTRATION_NUMBER)->asInteger(), 3u);
      EXPECT_EQ(call.inputValue(LIBPLIX_PARAM_TAG_NUMBER)->asInteger(), 1290u);
    }
  }

  // Before format 1.2 the usage flags are tags of their own, and unknown
  // setting values leave their members out.
  answers[fn(LIBPLIX_FNDT_REG_INFO)] = {
      outputs({integer(1209, 105), flag(1221, true), flag(1110, false), flag(1193, true)})};
  // Only the recorded calls are dropped, for the counts below. The setting answers go on from the
  // eighth, which is where the second run's values begin.
  device.recorder.clear();
  const std::wstring earlier = runTask(L"{\"type\":\"getRegistrationInfo\"}");
  // 105 is shown as "1.05" and tag 1193 gives gambling. Tag 1221, ignored in the first run, now
  // gives machineInstallation.
  EXPECT_NE(earlier.find(L"\"ffdVersion\":\"1.05\",\"fnsUrl\":\"\",\"gambling\":true,"), std::wstring::npos) << earlier;
  EXPECT_NE(earlier.find(L"\"machineInstallation\":true,"), std::wstring::npos) << earlier;
  EXPECT_EQ(earlier.find(L"defaultTaxationType"), std::wstring::npos) << earlier;
  // The read of the channel failed with "not supported", yet the task still answered; only this
  // member is missing.
  EXPECT_EQ(earlier.find(L"ofdChannel"), std::wstring::npos) << earlier;
  EXPECT_EQ(earlier.find(L"\"ism\""), std::wstring::npos) << earlier;
  EXPECT_EQ(earlier.find(L"\"marking\""), std::wstring::npos) << earlier;
  // Five reads are the seven of the first run without the two ISM settings.
  EXPECT_EQ(count("readDeviceSetting"), 5u);
  // The registration data alone is enough here: neither the number of the last registration nor
  // tag 1290 is requested.
  EXPECT_EQ(count("queryFNData"), 1u);

  // Unlike a failed read of a setting, a failure here leaves nothing to report, so the register's
  // error becomes the answer.
  answers[fn(LIBPLIX_FNDT_REG_INFO)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  EXPECT_EQ(runTask(L"{\"type\":\"getRegistrationInfo\"}"), L"11: Не поддерживается в данной версии");
  // The type can be run but not validated: validate() returns -1 and leaves 504 as the error code.
  EXPECT_EQ(handle.validate(L"{\"type\":\"getRegistrationInfo\"}"), -1);
  EXPECT_EQ(handle.errorCode(), 504);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Tasks::Testing
