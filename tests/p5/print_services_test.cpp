// Text, the cliché, the header and footer lines, the drawer, the beeper,
// the user memory and the register's scripts through the shared library's C
// interface against the register model on 127.0.0.1.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/p5/model_register_fixture.h"

namespace {

// The tests set parameters on the handle, make a driver call, and then check its return and error
// codes against what the register model received or kept. The fixture configures model 57 and
// opens the handle before each test, then empties the command record, so command checks see only
// the test's own traffic. Commands are read from the fiscal channel, while printed lines, beeps
// and cliché parts come from the model's state. Parameters go in before the call that uses them,
// and a refused call returns -1 with its reason in the handle's error code.
class PrintServicesThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    // A fatal assertion only returns from the function it stands in, so a failed base setup or
    // configure would otherwise run on into the open.
    if (HasFatalFailure()) return;
    configure(57);
    if (HasFatalFailure()) return;
    ASSERT_EQ(libplix_open(handle), 0) << libplix_error_code(handle);
    layer.clearCommands();
  }
  std::vector<P5Sim::Command> sent(const std::string& code) {
    std::vector<P5Sim::Command> found;
    for (const auto& command : layer.commands(P5Sim::kFiscalChannel)) {
      if (command.code == code) found.push_back(command);
    }
    return found;
  }
  std::vector<P5Sim::PrintedLine> lines() { return model.state().print.lines; }
  static std::string text(const P5Sim::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
};

TEST_F(PrintServicesThroughCInterface, PrintTextAndLineFeedSendTheirLines) {
  libplix_set_param_str(handle, LIBPLIX_PARAM_TEXT, L"Итого: 100.00");
  libplix_set_param_int(handle, LIBPLIX_PARAM_ALIGNMENT, LIBPLIX_ALIGNMENT_CENTER);
  libplix_set_param_int(handle, LIBPLIX_PARAM_FONT, 1);
  libplix_set_param_bool(handle, LIBPLIX_PARAM_FONT_DOUBLE_HEIGHT, 1);
  ASSERT_EQ(libplix_print_text(handle), 0) << errorText();
  ASSERT_EQ(libplix_line_feed(handle), 0) << errorText();
  // Font 1 is 16 dots wide on the 576-dot line: 36 characters.
  EXPECT_EQ(layer.codes(P5Sim::kFiscalChannel), (std::vector<std::string>{"P1", "P2", "PA", "PA"}));
  const auto printed = lines();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0].attribute, 0x41);
  // The text has 13 characters, which leaves 36 - 13 = 23; half of that rounded down is 11, and 11
  // + 13 = 24.
  EXPECT_EQ(printed[0].text.size(), 24u);  // 11 spaces of centring, trailing ones dropped
  EXPECT_FALSE(printed[0].journal);
  // The line feed reaches the register as a line holding one space, not as an empty text.
  EXPECT_EQ(text(printed[1].text), " ");

  // The doubled backslashes are C++ escapes; the driver receives single ones. The model keeps such
  // a text in formattedTexts.
  libplix_set_param_str(handle, LIBPLIX_PARAM_TEXT, L"\\acВ\\sx05");
  libplix_set_param_bool(handle, LIBPLIX_PARAM_FORMAT_TEXT, 1);
  ASSERT_EQ(libplix_print_text(handle), 0) << errorText();
  ASSERT_EQ(model.state().print.formattedTexts.size(), 1u);

  libplix_set_param_int(handle, LIBPLIX_PARAM_ALIGNMENT, 7);
  EXPECT_EQ(libplix_print_text(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_ALIGNMENT);
}

TEST_F(PrintServicesThroughCInterface, ClicheAndHeaderLines) {
  ASSERT_EQ(libplix_print_cliche(handle), 0) << errorText();
  EXPECT_EQ(model.state().clichePartsPrinted, (std::vector<int>{1, 2}));

  libplix_set_param_str(handle, LIBPLIX_PARAM_TEXT, L"⇌Добро пожаловать\nКасса 2");
  ASSERT_EQ(libplix_set_header_lines(handle), 0) << errorText();
  // The text is not set again here: the one given for the header does not carry over to the next
  // call, so the footer call lacks its parameter.
  EXPECT_EQ(libplix_set_footer_lines(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  // Kept in the register's cache file of the driver home.
  const char* home = std::getenv("VKD10_HOME");
  ASSERT_NE(home, nullptr);
  std::ifstream cache(std::filesystem::path(home) / "cache" / "00106100000123.json");
  std::stringstream content;
  // If the file could not be opened, nothing is copied and both searches below fail.
  content << cache.rdbuf();
  EXPECT_NE(content.str().find("additionalHeader"), std::string::npos) << content.str();
  EXPECT_NE(content.str().find("Касса 2"), std::string::npos) << content.str();
}

TEST_F(PrintServicesThroughCInterface, DrawerAndBeeperOnTheRegister) {
  libplix_set_param_int(handle, LIBPLIX_PARAM_DRAWER_ON_TIMEOUT, 200);
  ASSERT_EQ(libplix_open_drawer(handle), 0) << errorText();
  // This must be fatal, because the next lines index the first element.
  ASSERT_EQ(sent("q2").size(), 1u);
  EXPECT_EQ(sent("q2")[0].text(0), "0");
  EXPECT_EQ(sent("q2")[0].text(1), "200");
  libplix_set_param_int(handle, LIBPLIX_PARAM_DURATION, 20);
  ASSERT_EQ(libplix_beep(handle), 0) << errorText();
  // Only the duration was given, so the 440 in the pair is a value the test did not set.
  EXPECT_EQ(model.state().print.beeps, (std::vector<std::pair<int, int>>{{440, 20}}));
}

TEST_F(PrintServicesThroughCInterface, UserMemoryAndScripts) {
  libplix_set_param_int(handle, LIBPLIX_PARAM_USER_MEMORY_OPERATION, LIBPLIX_UMO_WRITE_STRING);
  libplix_set_param_int(handle, LIBPLIX_PARAM_USER_MEMORY_ADDRESS, 8);
  libplix_set_param_str(handle, LIBPLIX_PARAM_USER_MEMORY_STRING, L"Смена");
  ASSERT_EQ(libplix_user_memory_operation(handle), 0) << errorText();
  libplix_set_param_int(handle, LIBPLIX_PARAM_USER_MEMORY_OPERATION, LIBPLIX_UMO_READ_STRING);
  libplix_set_param_int(handle, LIBPLIX_PARAM_USER_MEMORY_ADDRESS, 8);
  ASSERT_EQ(libplix_user_memory_operation(handle), 0) << errorText();
  // Zero-filled and longer than the five-character string, so building a wstring from the pointer
  // stops at a terminator.
  std::vector<wchar_t> value(64);
  libplix_get_param_str(handle, LIBPLIX_PARAM_USER_MEMORY_STRING, value.data(), static_cast<int>(value.size()));
  EXPECT_EQ(std::wstring(value.data()), L"Смена");
  libplix_set_param_int(handle, LIBPLIX_PARAM_USER_MEMORY_OPERATION, LIBPLIX_UMO_READ_STRING);
  libplix_set_param_int(handle, LIBPLIX_PARAM_USER_MEMORY_ADDRESS, 100000);
  EXPECT_EQ(libplix_user_memory_operation(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_USER_MEMORY_INDEX);

  // The scripted answer must be in place before the call; its single field comes back as the first
  // script result.
  model.with([](P5Sim::RegisterState& s) { s.scripts.answers["9"] = P5Sim::Reply::ok({P5Sim::bytesOf("ok")}); });
  libplix_set_param_str(handle, LIBPLIX_PARAM_USER_SCRIPT_ID, L"9");
  const unsigned char parameter[] = {1, 2};
  libplix_set_param_bytearray(handle, LIBPLIX_PARAM_USER_SCRIPT_PARAMETER, parameter, 2);
  ASSERT_EQ(libplix_call_script(handle), 0) << errorText();
  unsigned char result[8] = {};
  // The call returns the number of bytes, 2 for "ok", and the string below is built with that
  // length instead of relying on a terminator.
  EXPECT_EQ(libplix_get_param_bytearray(handle, LIBPLIX_PARAM_USER_SCRIPT_RESULT_1, result, 8), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(result), 2), "ok");
}

}  // namespace
