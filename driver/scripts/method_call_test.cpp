/*
 * Runs methodCall JSON tasks through a handle and checks both ends: the parameters the device
 * recorder saw and the JSON that comes back. A scenario given to the recorder supplies the outputs
 * or the error of a call. The later tests concern the exchange file, one path that tasks on
 * different handles share, so a task holds it from parsing to its end. Whether it is held is asked
 * from another thread, because the holding thread may enter it again through a nested task.
 */
#include "driver/scripts/method_call.h"

#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/platform/os_files.h"
#include "driver/scripts/exchange_file.h"
#include "driver/scripts/json_task_test_support.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {
namespace {

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// the same to the caller.
std::string exchangeFileText() {
  std::ifstream file(Utils::Encodings::wstr_to_utf8(exchangeFilePath()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void setExchangeFileText(const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the text is written out before
  // the caller runs its next task.
  std::ofstream(Utils::Encodings::wstr_to_utf8(exchangeFilePath()), std::ios::binary | std::ios::trunc) << text;
}

// Whether another thread finds the exchange file taken, asked from a thread
// of its own.
bool heldAsSeenFromAnotherThread() { return std::async(std::launch::async, exchangeFileHeldElsewhere).get(); }

// A JSON string literal holding `task` (quotes escaped).
std::wstring quoted(const std::wstring& task) {
  std::wstring text = L"\"";
  for (wchar_t c : task) {
    // Quotes and backslashes are the only characters escaped, so the task must hold no raw line
    // breaks or other control characters. For example {"id":1} becomes "{\"id\":1}".
    if (c == L'"' || c == L'\\') text += L'\\';
    text += c;
  }
  return text + L"\"";
}

// One input as the device should see it: its value is compared in text form, which lets a single
// table cover numbers, flags, strings and bytes.
struct PropertyValueText {
  int id;
  int type;
  std::wstring value;
};

class MethodCallTest : public JsonTaskTest {
 protected:
  void SetUp() override {
    JsonTaskTest::SetUp();
    Utils::OSUtils::makeFolders(Utils::OSUtils::homeDirectory().text());
  }
};

// Seven parameters go in and six arrive: the one of type 7 is dropped without an error. The value
// 4000000000 lies above the signed 32-bit limit of 2147483647 and must arrive unchanged.
TEST_F(MethodCallTest, ParametersOfEveryTypeAreSetInTaskOrder) {
  ASSERT_EQ(handle.process(methodCall(L"libplix_open_shift",
                                      LR"([
      {"id": 65601, "type": 0, "value": 4000000000},
      {"id": 65602, "type": 1, "value": 12.25},
      {"id": 65603, "type": 2, "value": true},
      {"id": 65604, "type": 3, "value": "Кассир Иванов"},
      {"id": 65605, "type": 4, "value": [1, 258, 255]},
      {"id": 65606, "type": 5, "value": 1700000000},
      {"id": 65607, "type": 7, "value": "skipped"}])")),
            0)
      << handle.description();
  const std::vector<RecordedCall> calls = deviceCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].operation, "openShift");
  // Expected values differ from the task in two places: byte 258 keeps its low eight bits and
  // becomes 02, and the type 5 date arrives as type 0 with the same number of seconds.
  const std::vector<PropertyValueText> expected = {
      {65601, 0, L"4000000000"},    {65602, 1, L"12.25"},    {65603, 2, L"1"},
      {65604, 3, L"Кассир Иванов"}, {65605, 4, L"01 02 FF"}, {65606, 0, L"1700000000"},
  };
  // A fatal check, because the loop below indexes the recorded inputs by the length of the
  // expected list.
  ASSERT_EQ(calls[0].input.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[0].input[i]->id(), expected[i].id);
    EXPECT_EQ(calls[0].input[i]->type(), expected[i].type);
    EXPECT_EQ(calls[0].input[i]->asString(), expected[i].value);
    EXPECT_TRUE(calls[0].input[i]->isPrintable());
    EXPECT_FALSE(calls[0].input[i]->isUser());
  }
  // A call without outputs still yields one result, the JSON null.
  EXPECT_EQ(handle.results(), (std::vector<std::wstring>{L"null"}));
}

// An empty byte array (id 7) loses its value key altogether, a subType appears just where the
// output has one, and a type 5 output keeps its type, unlike a type 5 input.
TEST_F(MethodCallTest, OutputsOfEveryKindBecomeResultElements) {
  device.recorder.setScenario(Scenario::fromJson(R"({"answers": [{"operation": "queryDeviceData", "outputs": [
      {"id": 1, "type": 0, "value": 4000000000},
      {"id": 2, "type": 1, "value": 0.5},
      {"id": 3, "type": 2, "value": false},
      {"id": 4, "type": 3, "value": "Смена"},
      {"id": 5, "type": 5, "value": 1700000000},
      {"id": 6, "type": 4, "value": [0, 255]},
      {"id": 7, "type": 4, "value": []},
      {"id": 8, "type": 4, "value": [1], "subType": "fnQuen2Array"},
      {"id": 9, "type": 4, "value": [1], "subType": "vln"},
      {"id": 10, "type": 4, "value": [1], "subType": "fnArray"},
      {"id": 11, "type": 4, "value": [1], "subType": "macArray"},
      {"id": 12, "type": 4, "value": [1], "subType": "scriptResult"},
      {"id": 13, "type": 4, "value": [49], "subType": "commandResult"}]}]})"));
  ASSERT_EQ(handle.process(methodCall(L"libplix_query_data")), 0) << handle.description();
  const std::vector<std::wstring> elements = {
      LR"({"id":1,"type":0,"value":4000000000})",
      LR"({"id":2,"type":1,"value":0.5})",
      LR"({"id":3,"type":2,"value":false})",
      LR"({"id":4,"type":3,"value":"Смена"})",
      LR"({"id":5,"type":5,"value":1700000000})",
      LR"({"id":6,"type":4,"value":[0,255]})",
      LR"({"id":7,"type":4})",
      LR"({"id":8,"subType":"fnQuen2Array","type":4,"value":[1]})",
      LR"({"id":9,"subType":"vln","type":4,"value":[1]})",
      LR"({"id":10,"subType":"fnArray","type":4,"value":[1]})",
      LR"({"id":11,"subType":"macArray","type":4,"value":[1]})",
      LR"({"id":12,"subType":"scriptResult","type":4,"value":[1]})",
      LR"({"id":13,"subType":"commandResult","type":4,"value":[49]})",
  };
  // The elements are joined in output order into one object; keys inside an element stand in
  // alphabetical order, which the text comparison depends on.
  std::wstring expected = L"{\"params\":[";
  for (size_t i = 0; i < elements.size(); ++i) expected += (i ? L"," : L"") + elements[i];
  EXPECT_EQ(handle.results(), (std::vector<std::wstring>{expected + L"]}"}));
}

TEST_F(MethodCallTest, AnInputFileIsDecodedIntoTheExchangeFileAndNamedByItsPath) {
  ASSERT_EQ(
      handle.process(methodCall(L"libplix_upload_picture_from_file",
                                LR"([{"id": 65585, "value": "AQID/w=="}, {"id": 65601, "type": 0, "value": 2}])")),
      0);
  // The base64 text AQID/w== decodes to the four bytes 01 02 03 FF. The content is still there
  // after the task: ending it releases the file but does not empty it.
  EXPECT_EQ(exchangeFileText(), std::string("\x01\x02\x03\xff", 4));
  const std::vector<RecordedCall> calls = deviceCalls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_NE(calls[0].inputValue(65585), nullptr);
  EXPECT_EQ(calls[0].inputValue(65585)->asString(), exchangeFilePath());
  // The task gave no type for this parameter; the function receives it as a string (type 3)
  // holding the path.
  EXPECT_EQ(calls[0].inputValue(65585)->type(), 3);
  EXPECT_TRUE(exchangeFilePath().ends_with(L"/tmp.out"));
  EXPECT_FALSE(heldAsSeenFromAnotherThread());
}

TEST_F(MethodCallTest, AnOutputFileComesBackInBase64AfterTheOutputs) {
  // The function that writes the file here is a nested request whose task
  // passes an input file: it runs on the same thread while the outer task
  // holds the exchange file.
  const std::wstring inner = methodCall(L"libplix_upload_picture_from_file", LR"([{"id": 65585, "value": "AQID"}])");
  ASSERT_EQ(handle.process(methodCall(L"libplix_process_json",
                                      L"[{\"id\": 65585, \"write\": true}, "
                                      L"{\"id\": 65645, \"type\": 3, \"value\": " +
                                          quoted(inner) + L"}]")),
            0)
      << handle.description();
  // The file parameter stands first in the task but last in the result. The value "null" of 65645
  // is the nested task's own result, and AQID is the content that the nested task wrote.
  EXPECT_EQ(handle.results(),
            (std::vector<std::wstring>{
                LR"({"params":[{"id":65645,"type":3,"value":"null"},{"id":65585,"type":3,"value":"AQID"}]})"}));
}

TEST_F(MethodCallTest, AnOutputFileThatTheCallDoesNotWriteReturnsNoEarlierContent) {
  // Leaves foreign content in the file first; the recorder writes no file, so an earlier text
  // could show up in the result if it were not kept out.
  setExchangeFileText("another handle's picture");
  ASSERT_EQ(handle.process(methodCall(L"libplix_download_picture", LR"([{"id": 65585, "write": true}])")), 0);
  EXPECT_EQ(handle.results(), (std::vector<std::wstring>{L"null"}));
}

TEST_F(MethodCallTest, TheExchangeFileIsHeldFromParsingToTheEndOfTheTaskAlsoOnFailure) {
  std::vector<bool> heldDuringCall;
  device.recorder.onCall = [&](const RecordedCall& call) {
    // The callback runs while the call is in progress. The processJson operation is left out so
    // that the list holds one entry for each function called by name.
    if (call.operation != "processJson") heldDuringCall.push_back(heldAsSeenFromAnotherThread());
  };
  device.recorder.setScenario(Scenario::fromJson(R"({"answers": [{"operation": "downloadPicture", "error": 11}]})"));

  ASSERT_EQ(handle.process(methodCall(L"libplix_upload_picture_from_file", LR"([{"id": 65585, "value": "AQID"}])")), 0);
  EXPECT_FALSE(heldAsSeenFromAnotherThread());
  ASSERT_EQ(handle.process(methodCall(L"libplix_download_picture", LR"([{"id": 65585, "write": true}])")), -1);
  EXPECT_EQ(handle.errorCode(), 11);
  EXPECT_FALSE(heldAsSeenFromAnotherThread());
  // A call without a file parameter leaves the file to others.
  ASSERT_EQ(handle.process(methodCall(L"libplix_beep")), 0);
  // In order: the upload, the download that fails with error 11, and the beep, which has no file
  // parameter.
  EXPECT_EQ(heldDuringCall, (std::vector<bool>{true, true, false}));
}

TEST_F(MethodCallTest, TwoHandlesOnTwoThreadsEachGetTheirOwnFileBack) {
  OpenHandle second;
  ASSERT_TRUE(second.opened());
  // Each request writes its own content through a nested input file and
  // reads the exchange file back as its output.
  const auto request = [](const std::wstring& base64) {
    const std::wstring inner =
        methodCall(L"libplix_upload_picture_from_file", L"[{\"id\": 65585, \"value\": \"" + base64 + L"\"}]");
    return methodCall(L"libplix_process_json",
                      L"[{\"id\": 65585, \"write\": true}, "
                      L"{\"id\": 65645, \"type\": 3, \"value\": " +
                          quoted(inner) + L"}]");
  };
  // Returns -1 as soon as a request fails, otherwise the number of rounds whose result was not
  // this thread's own content, so 0 means full success.
  const auto run = [&](const OpenHandle& on, const std::wstring& base64) {
    int mixedUp = 0;
    for (int i = 0; i < 200; ++i) {
      if (on.process(request(base64)) != 0) return -1;
      const std::vector<std::wstring> results = on.results();
      // The nested result in the same answer is "null", so this match can come only from the file
      // element.
      if (results.size() != 1 || results[0].find(L"\"value\":\"" + base64 + L"\"}") == std::wstring::npos) ++mixedUp;
    }
    return mixedUp;
  };
  // The handle goes by reference because std::async would otherwise copy its arguments. The two
  // contents differ, AQID being 01 02 03 and BAUG 04 05 06, so a mix-up shows.
  auto other = std::async(std::launch::async, run, std::cref(second), std::wstring(L"AQID"));
  EXPECT_EQ(run(handle, L"BAUG"), 0);
  EXPECT_EQ(other.get(), 0);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Tasks::Testing
