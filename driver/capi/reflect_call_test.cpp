/*
 * Checks the reflection call from the outside and the BSON body format on its own. The
 * ReflectCallTest cases build a request, send it through the exported C functions on an open
 * handle and read the answer back, with a scripted device hook observing the call while it runs.
 * The ReflectBody cases compare serialised bytes and parse hand-built elements, and the BsonUtils
 * cases check that passwords are missing from the log text. Parsed lists are released with an
 * explicit reset().
 */
#include "driver/capi/reflect_call.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "driver/capi/bson_utils.h"
#include "driver/capi/capi_test_support.h"
#include "driver/params/array_property.h"
#include "driver/params/property.h"
#include "driver/utils/encodings.h"

namespace Plix10::CApi::Testing {
namespace {

// A request body: "m", "w", "p" with the given values, "f" when not empty.
std::vector<uint8_t> request(const char* method, const Utils::Properties& params, bool wantFile = false,
                             const std::vector<uint8_t>& file = {}) {
  bson_t document;
  bson_init(&document);
  BSON_APPEND_UTF8(&document, "m", method);
  BSON_APPEND_BOOL(&document, "w", wantFile);
  // Both flags are written, as the request needs them to choose a setter; the answer is serialised
  // without them.
  Utils::Reflect::serializeMethodProperties(&document, params, true, true);
  if (!file.empty()) bson_append_binary(&document, "f", 1, BSON_SUBTYPE_BINARY, file.data(), file.size());
  // Copies the bytes out while the document still owns them, since bson_destroy frees the buffer.
  std::vector<uint8_t> bytes(bson_get_data(&document), bson_get_data(&document) + document.len);
  bson_destroy(&document);
  return bytes;
}

class ReflectCallTest : public CApiTest {
 protected:
  // The handle is opened first, because the method under test prints through the scripted device.
  void SetUp() override {
    CApiTest::SetUp();
    ASSERT_EQ(libplix_open(handle), 0);
  }
  // Releases the request's values in the destructor, so they go even when a fatal assertion ends
  // the test early.
  ~ReflectCallTest() override { params.reset(); }

  // Passes the body as an ordinary byte-array parameter and then makes the call, the way a C
  // caller would. Returns 0 on success and -1 on failure.
  int reflect(const std::vector<uint8_t>& body) {
    libplix_set_param_bytearray(handle, LIBPLIX_PARAM_METHOD_DATA, body.data(), static_cast<int>(body.size()));
    return libplix_reflection_call(handle);
  }
  std::vector<uint8_t> answer() {
    // The first read has no buffer and only yields the length; the second fetches that many bytes.
    // An answer that was never written has length 0.
    const int size = libplix_get_param_bytearray(handle, LIBPLIX_PARAM_METHOD_RESULT, nullptr, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    libplix_get_param_bytearray(handle, LIBPLIX_PARAM_METHOD_RESULT, bytes.data(), size);
    return bytes;
  }
  // The answer's parameters, read back with the body reader.
  Utils::Properties answerParams(bool* hasFile = nullptr, std::vector<uint8_t>* file = nullptr) {
    // The document is only a view of these bytes, so the vector has to stay alive until the walk
    // is over.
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
        // The parsed values pass to the test that asked for them, which must call reset() on the
        // returned list.
        Utils::Reflect::parseMethodProperties(&elements, list);
      } else if (key == "f" && hasFile) {
        *hasFile = true;
        bson_subtype_t type;
        uint32_t length = 0;
        const uint8_t* data = nullptr;
        bson_iter_binary(&top, &type, &length, &data);
        // `file` is written without a check, so a test that passes hasFile has to pass file as
        // well.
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
  // The hook runs in the middle of the call, the only time at which the transfer file and the
  // handle's replayed inputs can both be seen. What it finds is kept in locals and checked
  // afterwards.
  device.script.printText = [&](Utils::Properties& out) {
    for (const Utils::Property* value : live()->inputProperties()) {
      if (value->id() == LIBPLIX_PARAM_FILENAME) seenPath = value->asString();
      if (value->id() == 65536) seenNonPrintable = !value->isPrintable();
    }
    const std::string path = Utils::Encodings::to_char(seenPath, Utils::Encodings::Utf8);
    std::ifstream in(path, std::ios::binary);
    seenContent.assign(std::istreambuf_iterator<char>(in), {});
    struct stat status {};
    stat(path.c_str(), &status);
    seenMode = status.st_mode & 0777;
    // The old content was read above, before this truncates it. The temporary stream is closed at
    // the end of the statement, so "written" is on disk before the call reads the file back.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "written";
    out.append(std::make_unique<Utils::IntegerProperty>(65600, 77u));
    out.append(std::make_unique<Utils::StringProperty>(65601, L"ответ"));
  };
  // The third argument makes the value non-printable; the hook confirms that the flag survives the
  // request and the setter.
  params.append(std::make_unique<Utils::IntegerProperty>(65536, 5u, false, false));
  // Whatever its type, the file parameter becomes the transfer file's path.
  params.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_FILENAME, 1u));
  EXPECT_EQ(reflect(request("libplix_print_text", params, true, {1, 2, 3})), 0) << description();

  EXPECT_TRUE(seenNonPrintable);
  EXPECT_NE(seenPath.find(L"/remote-files/remote-file-"), std::wstring::npos) << seenPath;
  EXPECT_EQ(seenContent, std::string("\x01\x02\x03"));
  EXPECT_EQ(seenMode, 0600u);
  struct stat status {};
  // The path was valid inside the hook, so a failing stat now shows that the end of the call
  // removed the file.
  EXPECT_NE(stat(Utils::Encodings::to_char(seenPath, Utils::Encodings::Utf8).c_str(), &status), 0);  // removed

  bool hasFile = false;
  std::vector<uint8_t> file;
  Utils::Properties outputs = answerParams(&hasFile, &file);
  // The two values come back in the order in which the hook appended them.
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs.values[0]->asInteger(), 77u);
  EXPECT_EQ(outputs.values[1]->asString(), L"ответ");
  EXPECT_TRUE(hasFile);
  EXPECT_EQ(std::string(file.begin(), file.end()), "written");
  outputs.reset();
}

TEST_F(ReflectCallTest, AFailingMethodStillAnswersWithItsOutputs) {
  device.script.printText = [](Utils::Properties& out) {
    // The output is appended before the throw, so it can be in the answer only if the answer is
    // written before the error is raised.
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
  // The first name is refused for itself and the next two because the method table does not have
  // them, the capital O included. The last body is shorter than the five bytes of the smallest
  // BSON document, so it fails as bytes with code 5.
  const Case cases[] = {
      {request("libplix_reflection_call", params), 11},  // a call inside a call
      {request("libplix_set_settings", params), 11},
      {request("libplix_Open", params), 11},
      {{1, 2, 3}, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reflect(c.body), -1);
    EXPECT_EQ(libplix_error_code(handle), c.code);
    if (c.code == 11) {
      EXPECT_EQ(description(), L"Неизвестный метод");
    }
    // Refusal comes before anything is serialised, so there is no answer at all, not even an empty
    // "p".
    EXPECT_TRUE(answer().empty());
  }
}

// Bytes are compared as text so that a mismatch prints readably. Each cell needs two digits, a
// space and the terminator, exactly the four characters of the buffer.
std::string hexOf(const std::vector<uint8_t>& bytes) {
  std::string text;
  char cell[4];
  for (uint8_t b : bytes) {
    std::snprintf(cell, sizeof cell, "%02X ", b);
    text += cell;
  }
  return text;
}

// One switch drives both flags, since the body has just two forms: requests with "np" and "u", and
// answers without them.
std::vector<uint8_t> serialized(const Utils::Properties& list, bool withFlags) {
  bson_t document;
  bson_init(&document);
  Utils::Reflect::serializeMethodProperties(&document, list, withFlags, withFlags);
  std::vector<uint8_t> bytes(bson_get_data(&document), bson_get_data(&document) + document.len);
  bson_destroy(&document);
  return bytes;
}

TEST(ReflectBody, ParameterArrayBytes) {
  Utils::Properties list;
  // The id 65536 is 0x00010000, which BSON's little-endian order writes as 00 00 01 00.
  list.append(std::make_unique<Utils::IntegerProperty>(65536, 5u));
  // "p": one element with an empty key; members t, s, n, np, u, v.
  const std::vector<uint8_t> withFlags = {
      0x39, 0x00, 0x00, 0x00, 0x04, 'p',  0x00, 0x31, 0x00, 0x00, 0x00, 0x03, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x10, 't',
      0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 's',  0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 'n',  0x00, 0x00, 0x00, 0x01, 0x00,
      0x08, 'n',  'p',  0x00, 0x00, 0x08, 'u',  0x00, 0x00, 0x10, 'v',  0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // The lengths nest: the element takes 42 bytes (0x2A), the array around it 49 (0x31) and the
  // whole document 57 (0x39).
  EXPECT_EQ(hexOf(serialized(list, true)), hexOf(withFlags));
  // The answer's form: no "np" and no "u".
  const std::vector<uint8_t> plain = {0x30, 0x00, 0x00, 0x00, 0x04, 'p',  0x00, 0x28, 0x00, 0x00, 0x00, 0x03,
                                      0x00, 0x21, 0x00, 0x00, 0x00, 0x10, 't',  0x00, 0x00, 0x00, 0x00, 0x00,
                                      0x10, 's',  0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 'n',  0x00, 0x00, 0x00,
                                      0x01, 0x00, 0x10, 'v',  0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // Without "np" (5 bytes) and "u" (4 bytes) each of the three lengths drops by 9: 0x21, 0x28 and
  // 0x30.
  EXPECT_EQ(hexOf(serialized(list, false)), hexOf(plain));
  list.reset();
  // An empty list is an empty array "p".
  const std::vector<uint8_t> empty = {0x0D, 0x00, 0x00, 0x00, 0x04, 'p', 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(hexOf(serialized(list, true)), hexOf(empty));
}

TEST(ReflectBody, ValuesByTypeAndDateTimeInSeconds) {
  Utils::Properties list;
  list.append(std::make_unique<Utils::DateTimeProperty>(65590, static_cast<time_t>(1490054400)));
  list.append(std::make_unique<Utils::StringProperty>(65536, L"Чек", false, true));
  const std::vector<uint8_t> bytes = serialized(list, true);
  // The list can go now because `bytes` holds the serialised form by itself.
  list.reset();
  bson_t document;
  ASSERT_TRUE(bson_init_static(&document, bytes.data(), bytes.size()));
  bson_iter_t it;
  ASSERT_TRUE(bson_iter_init_find(&it, &document, "p"));
  bson_iter_t element;
  ASSERT_TRUE(bson_iter_recurse(&it, &element));
  ASSERT_TRUE(bson_iter_next(&element));
  bson_iter_t member;
  ASSERT_TRUE(bson_iter_recurse(&element, &member));
  ASSERT_TRUE(bson_iter_find(&member, "v"));
  ASSERT_TRUE(BSON_ITER_HOLDS_DATE_TIME(&member));
  EXPECT_EQ(bson_iter_date_time(&member), 1490054400);  // seconds, not milliseconds
  ASSERT_TRUE(bson_iter_next(&element));
  ASSERT_TRUE(bson_iter_recurse(&element, &member));
  // bson_iter_find only searches forward from where the iterator stands, so the members have to be
  // asked for in the order they were written: t, np, u, v.
  ASSERT_TRUE(bson_iter_find(&member, "t"));
  EXPECT_EQ(bson_iter_int32(&member), 3);
  ASSERT_TRUE(bson_iter_find(&member, "np"));
  EXPECT_TRUE(bson_iter_bool(&member));
  ASSERT_TRUE(bson_iter_find(&member, "u"));
  EXPECT_TRUE(bson_iter_bool(&member));
  ASSERT_TRUE(bson_iter_find(&member, "v"));
  EXPECT_STREQ(bson_iter_utf8(&member, nullptr), "Чек");
}

// One element of "p" built member by member.
struct Element {
  // The defaults describe a valid integer element with id 65536; a test changes just the member it
  // is about.
  int t = 0, n = 65536, s = 0;
  bool hasT = true, hasN = true, hasV = true;
  int64_t dateValue = 0;
  bool np = false, u = false;
};

// Builds an array from the elements and parses it into `into`, or into a new list when that is
// null. With `into` given, the returned list is empty.
Utils::Properties parsed(const std::vector<Element>& elements, Utils::Properties* into = nullptr) {
  bson_t array;
  bson_init(&array);
  bson_append_int32(&array, "", 0, 7);  // not a document: skipped
  for (const Element& e : elements) {
    bson_t doc;
    bson_append_document_begin(&array, "", 0, &doc);
    if (e.hasT) BSON_APPEND_INT32(&doc, "t", e.t);
    BSON_APPEND_INT32(&doc, "s", e.s);
    if (e.hasN) BSON_APPEND_INT32(&doc, "n", e.n);
    BSON_APPEND_BOOL(&doc, "np", e.np);
    BSON_APPEND_BOOL(&doc, "u", e.u);
    if (e.hasV) {
      // The value's BSON type follows "t". Any other number, the unknown type 6 included, gets the
      // integer 5, so such an element can be refused only for its type.
      if (e.t == 5) {
        BSON_APPEND_DATE_TIME(&doc, "v", e.dateValue);
      } else if (e.t == 4) {
        const uint8_t data[] = {1, 2};
        bson_append_binary(&doc, "v", 1, BSON_SUBTYPE_BINARY, data, 2);
      } else {
        BSON_APPEND_INT32(&doc, "v", 5);
      }
    }
    bson_append_document_end(&array, &doc);
  }
  Utils::Properties list;
  Utils::Properties& target = into ? *into : list;
  bson_iter_t it;
  bson_iter_init(&it, &array);
  try {
    Utils::Reflect::parseMethodProperties(&it, target);
  } catch (...) {
    // A bson_t is not freed by unwinding, so it is destroyed by hand before the error goes on to
    // the test.
    bson_destroy(&array);
    throw;
  }
  bson_destroy(&array);
  return list;
}

TEST(ReflectBody, ReadingElements) {
  Utils::Properties list = parsed({Element{}});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.values[0]->type(), Utils::Property::TypeInteger);
  EXPECT_EQ(list.values[0]->id(), 65536);
  EXPECT_EQ(list.values[0]->asInteger(), 5u);
  EXPECT_TRUE(list.values[0]->isPrintable());
  EXPECT_FALSE(list.values[0]->isUser());
  list.reset();

  Element noN, negative, noV, noT, badType;
  noN.hasN = false;
  negative.n = -1;
  noV.hasV = false;
  noT.hasT = false;
  badType.t = 6;
  // Each element breaks a different requirement, and none may throw or stop the walk; the list has
  // to come out empty.
  EXPECT_TRUE(parsed({noN, negative, noV, noT, badType}).empty());

  Element late, early, flagged;
  late.t = early.t = 5;
  // This is above 2147483647, the largest 32-bit time, and is expected to be held at that limit.
  // The earlier time must pass unchanged.
  late.dateValue = 3000000000LL;
  early.dateValue = 1490054400;
  // This element keeps type 0. The parser preserves both flags together; only handing the value to
  // the handle lets non-printable win.
  flagged.np = flagged.u = true;
  // A list of its own: assigning would copy the values and leave the parsed
  // ones without an owner.
  Utils::Properties dated = parsed({late, early, flagged});
  ASSERT_EQ(dated.size(), 3u);
  EXPECT_EQ(dated.values[0]->asTime_t(), 2147483647);
  EXPECT_EQ(dated.values[1]->asTime_t(), 1490054400);
  EXPECT_FALSE(dated.values[2]->isPrintable());
  EXPECT_TRUE(dated.values[2]->isUser());
  dated.reset();
}

TEST(ReflectBody, UnknownArraySubType) {
  Element unknown;
  unknown.t = 4;
  // Sub-types run from 0 to 6, so 7 is the first unknown one.
  unknown.s = 7;
  try {
    parsed({unknown});
    ADD_FAILURE() << "no error";
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 11);
    EXPECT_EQ(e.description(), L"Неподдерживаемый тип параметра в ответе");
  }
  // Skipped when the list already holds the id.
  Utils::Properties list;
  // The same id as the element's default, so the unknown sub-type is now skipped. The size staying
  // at 1 shows that the element was not added.
  list.append(std::make_unique<Utils::IntegerProperty>(65536, 1u));
  parsed({unknown}, &list);
  EXPECT_EQ(list.size(), 1u);
  list.reset();
}

TEST_F(ReflectCallTest, EmptyParametersNoFileAndMissingName) {
  bool ran = false;
  // Starts at a value the hook would not store, so the later 0 must come from the handle's empty
  // input list.
  size_t inputs = 99;
  device.script.printText = [&](Utils::Properties&) {
    ran = true;
    inputs = live()->inputProperties().size();
  };
  EXPECT_EQ(reflect(request("libplix_print_text", params, true)), 0) << description();
  EXPECT_TRUE(ran);
  EXPECT_EQ(inputs, 0u);
  // Starts as true, so the false below has to come from reading the answer.
  bool hasFile = true;
  std::vector<uint8_t> file;
  Utils::Properties outputs = answerParams(&hasFile, &file);
  EXPECT_FALSE(hasFile);  // "w" without a file parameter
  EXPECT_TRUE(outputs.empty());

  bson_t document;
  bson_init(&document);
  // The body is a valid document without "m", so the name stays empty and the failure is the
  // unknown method, not error 5.
  BSON_APPEND_BOOL(&document, "w", false);
  const std::vector<uint8_t> noName(bson_get_data(&document), bson_get_data(&document) + document.len);
  bson_destroy(&document);
  EXPECT_EQ(reflect(noName), -1);
  EXPECT_EQ(libplix_error_code(handle), 11);
  EXPECT_EQ(description(), L"Неизвестный метод");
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
  // Only the value of the password parameter disappears; its id and the other parameter's value
  // must stay in the log text.
  EXPECT_EQ(text.find("tajna"), std::string::npos) << text;
  EXPECT_NE(text.find("\"n\" : 65573"), std::string::npos) << text;
  EXPECT_NE(text.find("\"v\" : 9"), std::string::npos) << text;
  // An empty buffer gives a fixed text and no exception, so a log call can be made with any body.
  EXPECT_EQ(Utils::BsonUtils::bsonToCString(Utils::CmdBuf()), "<invalid bson>");
}

// Settings and tasks travel inside texts and documents of the body; their
// password members are emptied however the key is spelled.
TEST(BsonUtils, LogRenderingBlanksPasswordMembersInTextsAndDocuments) {
  Utils::Properties list;
  list.append(std::make_unique<Utils::StringProperty>(
      LIBPLIX_PARAM_JSON_DATA, LR"({"type":"openShift","operator":{"\u0041ccessPassword":"tajna-1"}})"));
  // Ordinary text that merely mentions the name; it is no JSON object and must come through
  // unchanged.
  list.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_TEXT, L"Чек \"AccessPassword\" 1"));
  bson_t document;
  bson_init(&document);
  BSON_APPEND_UTF8(&document, "m", "connect");
  BSON_APPEND_UTF8(&document, "s", R"({"Model": 93, "UserPass\u0077ord": "tajna-2"})");
  bson_t settings;
  BSON_APPEND_DOCUMENT_BEGIN(&document, "d", &settings);
  BSON_APPEND_UTF8(&settings, "AccessPassword", "tajna-3");
  // A lower-case key with a number as its value: neither the letter case nor the value's type may
  // let it through.
  BSON_APPEND_INT32(&settings, "userpassword", 4444);
  BSON_APPEND_INT32(&settings, "Model", 93);
  bson_append_document_end(&document, &settings);
  Utils::Reflect::serializeMethodProperties(&document, list, false, false);
  const std::string text = Utils::BsonUtils::bsonToCString(&document);
  bson_destroy(&document);
  list.reset();
  // All three text passwords begin with "tajna", so one search covers them; the number is looked
  // for separately.
  for (const char* secret : {"tajna", "4444"}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
  // The members beside the passwords must survive, in the embedded JSON texts as well as in the
  // BSON document.
  EXPECT_NE(text.find(R"(\"type\":\"openShift\")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(\"Model\": 93)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("Model" : 93)"), std::string::npos) << text;
  EXPECT_NE(text.find("Чек \\\"AccessPassword\\\" 1"), std::string::npos) << text;
}

TEST(BsonUtils, DeepBodiesAreCutInTheLogForm) {
  // 300 documents, one inside the other, the innermost with a password text.
  constexpr int kDepth = 300;
  // Each open level needs its own bson_t until it is closed, plus one for the root, hence kDepth +
  // 1.
  bson_t levels[kDepth + 1];
  bson_init(&levels[0]);
  for (int i = 0; i < kDepth; ++i) bson_append_document_begin(&levels[i], "d", 1, &levels[i + 1]);
  BSON_APPEND_UTF8(&levels[kDepth], "s", R"({"\u0041ccessPassword":"tajna"})");
  // Levels are closed from the innermost outwards, because a parent cannot be finished while its
  // child is still open.
  for (int i = kDepth; i > 0; --i) bson_append_document_end(&levels[i - 1], &levels[i]);
  const std::string text = Utils::BsonUtils::bsonToCString(&levels[0]);
  bson_destroy(&levels[0]);
  EXPECT_EQ(text.find("tajna"), std::string::npos);
  // Searching backwards from position 0 matches only at the very start, so this checks that the
  // outer levels are still rendered and the cut falls deeper down.
  EXPECT_EQ(text.rfind("{ \"d\" : ", 0), 0u) << text.substr(0, 40);
}

}  // namespace
}  // namespace Plix10::CApi::Testing
