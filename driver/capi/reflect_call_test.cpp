#include "driver/capi/reflect_call.h"

#include <sys/stat.h>

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "driver/capi/bson_utils.h"
#include "driver/capi/capi_test_support.h"
#include "driver/params/array_property.h"
#include "driver/params/property.h"
#include "driver/utils/encodings.h"

namespace Plix10::CApi::Testing {
namespace {

constexpr int kFileName = 65585;
constexpr int kMethodData = 65833;
constexpr int kMethodResult = 65834;

// A request body: "m", "w", "p" with the given values, "f" when not empty.
std::vector<uint8_t> request(const char* method, const Utils::Properties& params, bool wantFile = false,
                             const std::vector<uint8_t>& file = {}) {
  bson_t document;
  bson_init(&document);
  BSON_APPEND_UTF8(&document, "m", method);
  BSON_APPEND_BOOL(&document, "w", wantFile);
  Utils::Reflect::serializeMethodProperties(&document, params, true, true);
  if (!file.empty()) bson_append_binary(&document, "f", 1, BSON_SUBTYPE_BINARY, file.data(), file.size());
  std::vector<uint8_t> bytes(bson_get_data(&document), bson_get_data(&document) + document.len);
  bson_destroy(&document);
  return bytes;
}

class ReflectCallTest : public CApiTest {
 protected:
  void SetUp() override {
    CApiTest::SetUp();
    ASSERT_EQ(libplix_open(handle), 0);
  }
  ~ReflectCallTest() override { params.reset(); }

  int reflect(const std::vector<uint8_t>& body) {
    libplix_set_param_bytearray(handle, kMethodData, body.data(), static_cast<int>(body.size()));
    return libplix_reflection_call(handle);
  }
  std::vector<uint8_t> answer() {
    const int size = libplix_get_param_bytearray(handle, kMethodResult, nullptr, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    libplix_get_param_bytearray(handle, kMethodResult, bytes.data(), size);
    return bytes;
  }
  // The answer's parameters, read back with the body reader.
  Utils::Properties answerParams(bool* hasFile = nullptr, std::vector<uint8_t>* file = nullptr) {
    const std::vector<uint8_t> bytes = answer();
    Utils::Properties list;
    bson_t document;
    EXPECT_TRUE(bson_init_static(&document, bytes.data(), bytes.size()));
    bson_iter_t top;
    bson_iter_init(&top, &document);
    if (hasFile) *hasFile = false;
    while (bson_iter_next(&top)) {
      const std::string key = bson_iter_key(&top);
      if (key == "p") {
        bson_iter_t elements;
        bson_iter_recurse(&top, &elements);
        Utils::Reflect::parseMethodProperties(&elements, list);
      } else if (key == "f" && hasFile) {
        *hasFile = true;
        bson_subtype_t type;
        uint32_t length = 0;
        const uint8_t* data = nullptr;
        bson_iter_binary(&top, &type, &length, &data);
        file->assign(data, data + length);
      }
    }
    return list;
  }

  Utils::Properties params;
};

TEST_F(ReflectCallTest, RunsTheNamedMethodWithTheRequestsParametersAndAFileThatOnlyTheCallSees) {
  std::wstring seenPath;
  std::string seenContent;
  unsigned seenMode = 0;
  bool seenNonPrintable = false;
  device.script.printText = [&](Utils::Properties& out) {
    for (const Utils::Property* value : live()->inputProperties()) {
      if (value->id() == kFileName) seenPath = value->asString();
      if (value->id() == 65536) seenNonPrintable = !value->isPrintable();
    }
    const std::string path = Utils::Encodings::to_char(seenPath, Utils::Encodings::Utf8);
    std::ifstream in(path, std::ios::binary);
    seenContent.assign(std::istreambuf_iterator<char>(in), {});
    struct stat status {};
    stat(path.c_str(), &status);
    seenMode = status.st_mode & 0777;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "written";
    out.append(std::make_unique<Utils::IntegerProperty>(65600, 77u));
    out.append(std::make_unique<Utils::StringProperty>(65601, L"ответ"));
  };
  params.append(std::make_unique<Utils::IntegerProperty>(65536, 5u, false, false));
  // Whatever its type, the file parameter becomes the transfer file's path.
  params.append(std::make_unique<Utils::IntegerProperty>(kFileName, 1u));
  EXPECT_EQ(reflect(request("libplix_print_text", params, true, {1, 2, 3})), 0) << description();

  EXPECT_TRUE(seenNonPrintable);
  EXPECT_NE(seenPath.find(L"/remote-files/remote-file-"), std::wstring::npos) << seenPath;
  EXPECT_EQ(seenContent, std::string("\x01\x02\x03"));
  EXPECT_EQ(seenMode, 0600u);
  struct stat status {};
  EXPECT_NE(stat(Utils::Encodings::to_char(seenPath, Utils::Encodings::Utf8).c_str(), &status), 0);  // removed

  bool hasFile = false;
  std::vector<uint8_t> file;
  Utils::Properties outputs = answerParams(&hasFile, &file);
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs.values[0]->asInteger(), 77u);
  EXPECT_EQ(outputs.values[1]->asString(), L"ответ");
  EXPECT_TRUE(hasFile);
  EXPECT_EQ(std::string(file.begin(), file.end()), "written");
  outputs.reset();
}

TEST_F(ReflectCallTest, AFailingMethodStillAnswersWithItsOutputs) {
  device.script.printText = [](Utils::Properties& out) {
    out.append(std::make_unique<Utils::IntegerProperty>(65600, 3u));
    throw Utils::Exception(42, L"бумага кончилась");
  };
  EXPECT_EQ(reflect(request("libplix_print_text", params)), -1);
  EXPECT_EQ(libplix_error_code(handle), 42);
  EXPECT_EQ(description(), L"бумага кончилась");
  Utils::Properties outputs = answerParams();
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs.values[0]->asInteger(), 3u);
  outputs.reset();
}

TEST_F(ReflectCallTest, RefusedRequestsLeaveAnEmptyAnswer) {
  struct Case {
    std::vector<uint8_t> body;
    int code;
  };
  const Case cases[] = {
      {request("libplix_reflection_call", params), 11},  // a call inside a call
      {request("libplix_set_settings", params), 11},
      {request("libplix_Open", params), 11},
      {{1, 2, 3}, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reflect(c.body), -1);
    EXPECT_EQ(libplix_error_code(handle), c.code);
    if (c.code == 11) EXPECT_EQ(description(), L"Неизвестный метод");
    EXPECT_TRUE(answer().empty());
  }
}

TEST(BsonUtils, LogRenderingBlanksThePassword) {
  Utils::Properties list;
  list.append(std::make_unique<Utils::StringProperty>(65573, L"tajna"));
  list.append(std::make_unique<Utils::IntegerProperty>(65536, 9u));
  bson_t document;
  bson_init(&document);
  BSON_APPEND_UTF8(&document, "m", "libplix_open_shift");
  Utils::Reflect::serializeMethodProperties(&document, list, false, false);
  const std::string text = Utils::BsonUtils::bsonToCString(&document);
  bson_destroy(&document);
  list.reset();
  EXPECT_EQ(text.find("tajna"), std::string::npos) << text;
  EXPECT_NE(text.find("\"n\" : 65573"), std::string::npos) << text;
  EXPECT_NE(text.find("\"v\" : 9"), std::string::npos) << text;
  EXPECT_EQ(Utils::BsonUtils::bsonToCString(Utils::CmdBuf()), "<invalid bson>");
}

}  // namespace
}  // namespace Plix10::CApi::Testing
