// The simulator's program as the main job and a till meet it: a process of
// its own on a free port of 127.0.0.1, fresh for every test, reached through
// the shared library. What it printed is read from its standard error once
// it has ended.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "driver/capi/libplix10.h"
#include "driver/utils/encodings.h"
#include "tools/p5sim/program_process.h"

namespace {

namespace fs = std::filesystem;
using Plix10::Utils::Encodings;

// Runs the simulator as a separate process and talks to it as a client would, by JSON tasks
// through the shared library. SetUp makes a private folder, starts the program with its output
// going to a file there, and opens a handle on the port it reports. A test then calls run for its
// tasks and reads the parsed answers. Calling printed ends the program, so it must follow the last
// task of a test.
class SimulatorProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("VKD10_HOME");
    ASSERT_NE(home, nullptr);
    // The process number keeps test programs running side by side out of each other's folders.
    // Numbers get reused, so a folder left by an earlier process is deleted first.
    folder = fs::path(home) / ("program-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    process.emplace(P5SIM_PROGRAM, (folder / "printed.txt").string());
    ASSERT_GT(process->port(), 0) << "the simulator program did not start";
    ASSERT_EQ(libplix_create(&handle), 0);
    const std::wstring settings =
        L"{\"Model\":500,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" + std::to_wstring(process->port()) + L"}";
    ASSERT_EQ(libplix_set_settings(handle, settings.c_str()), 0);
    ASSERT_EQ(libplix_open(handle), 0) << errorText();
  }
  // Runs even when SetUp stopped early, hence the null check. The handle is closed while the
  // program still runs, and the program ends before the folder holding its output file is deleted.
  void TearDown() override {
    if (handle != nullptr) {
      libplix_close(handle);
      libplix_destroy(&handle);
    }
    process.reset();
    fs::remove_all(folder);
  }

  std::wstring errorText() {
    std::vector<wchar_t> text(256);
    libplix_error_description(handle, text.data(), static_cast<int>(text.size()));
    return text.data();
  }
  // The task's answer; a failure fails the test with its code and text.
  Json::Value run(const std::string& task) {
    const std::wstring wide = Encodings::to_wchar(task, Encodings::Utf8);
    libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, wide.c_str());
    if (libplix_process_json(handle) < 0) {
      ADD_FAILURE() << task << ": " << libplix_error_code(handle) << " " << Encodings::wstr_to_utf8(errorText());
      return Json::Value();
    }
    std::vector<wchar_t> answer(65536);
    libplix_get_param_str(handle, LIBPLIX_PARAM_JSON_DATA, answer.data(), static_cast<int>(answer.size()));
    Json::Value parsed;
    std::string errors;
    const std::string text = Encodings::wstr_to_utf8(answer.data());
    if (text.empty()) return parsed;  // a task that answers nothing
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) << text;
    return parsed;
  }
  // Ends the program and answers what it wrote to its standard error.
  std::string printed() {
    libplix_close(handle);
    EXPECT_EQ(process->finish(), 0);
    std::ifstream file(folder / "printed.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  fs::path folder;
  // Optional because the program cannot be started until SetUp knows the folder.
  std::optional<P5Sim::ProgramProcess> process;
  libplix_handle handle = nullptr;
};

TEST_F(SimulatorProgram, LoadsFirmwareThroughItsBootLoader) {
  std::vector<char> image(1000);
  // Gives 5, 18, 31 and so on. As 13 is odd, the bytes run through all 256 values before
  // repeating, so neighbouring parts of the image differ.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 13 + 5);
  const fs::path file = folder / "fw.bin";
  // The temporary stream is closed at the end of this statement, so the whole image is on disk
  // before the task names the file.
  std::ofstream(file, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
  run("{\"type\":\"flashFirmware\",\"firmwareFile\":\"" + file.string() + "\"}");
  // The register answers after the start of its new firmware.
  EXPECT_EQ(libplix_beep(handle), 0) << Encodings::wstr_to_utf8(errorText());
}

// Finds one receipt's sign in three places, the QR text, tag 1077 and the printed output, and
// requires them to agree as decimal text.
TEST_F(SimulatorProgram, TheFiscalSignReadBackIsTheOnePrinted) {
  const Json::Value sold =
      run("{\"type\":\"sell\",\"taxationType\":\"osn\",\"items\":[{\"type\":\"position\",\"name\":\"Молоко\","
          "\"price\":80.5,\"quantity\":2,\"amount\":161,\"tax\":{\"type\":\"vat10\"}}],"
          "\"payments\":[{\"type\":\"cash\",\"sum\":200}]}");
  const Json::Value number = sold["fiscalParams"]["fiscalDocumentNumber"];
  ASSERT_TRUE(number.isIntegral()) << sold;
  const Json::Value document =
      run("{\"type\":\"getFnDocument\",\"fiscalDocumentNumber\":" + std::to_string(number.asInt()) + "}");
  const std::string qr = document["documentTLV"]["qr"].asString();
  const size_t at = qr.find("&fp=");
  ASSERT_NE(at, std::string::npos) << document;
  // Takes the text between "&fp=" and the next ampersand. If the sign is the last field, find
  // gives npos and the count becomes huge, which substr cuts at the end of the string.
  const std::string qrSign = qr.substr(at + 4, qr.find('&', at + 4) - (at + 4));
  // Tag 1077 in full: the receipt's kind, 0x04, the sign most significant
  // byte first.
  const std::string tag = document["documentTLV"]["1077"].asString();
  // Twelve hex digits are six bytes: two for 31 04 and four for the sign. A tag of 3104000001F4,
  // for example, leaves 000001F4, which is 500 in decimal and must equal the QR text.
  ASSERT_EQ(tag.size(), 12u) << document;
  EXPECT_EQ(tag.substr(0, 4), "3104");
  EXPECT_EQ(std::to_string(std::stoul(tag.substr(4), nullptr, 16)), qrSign);

  const std::string text = printed();
  // The comma ends the number, so document 3 does not match a line for document 30.
  const size_t receipt = text.find("ФД № " + std::to_string(number.asInt()) + ",");
  ASSERT_NE(receipt, std::string::npos) << text;
  // Starts at the receipt's own line, so the sign of a document printed earlier is not taken.
  const size_t signLine = text.find("  ФП ", receipt);
  ASSERT_NE(signLine, std::string::npos) << text;
  // The length is in bytes, as the positions are; the Cyrillic letters take two bytes each in
  // UTF-8.
  const size_t from = signLine + std::string("  ФП ").size();
  EXPECT_EQ(text.substr(from, text.find('\n', from) - from), qrSign) << text;
}

// Nothing is registered beforehand, so the expected values are those the simulator starts with;
// changing its defaults means changing them here.
TEST_F(SimulatorProgram, AFreshRegisterAnswersItsRegistration) {
  const Json::Value info = run("{\"type\":\"getRegistrationInfo\"}");
  EXPECT_EQ(info["organization"]["name"].asString(), "OOO Test") << info;
  EXPECT_EQ(info["organization"]["vatin"].asString(), "770000000001");
  ASSERT_EQ(info["organization"]["taxationTypes"].size(), 1u);
  EXPECT_EQ(info["organization"]["taxationTypes"][0].asString(), "osn");
  EXPECT_EQ(info["organization"]["paymentsAddress"].asString(), "g. Moskva, ul. Testovaya, d. 1");
  EXPECT_EQ(info["device"]["registrationNumber"].asString(), "0000000001012345");
  EXPECT_EQ(info["device"]["ffdVersion"].asString(), "1.2");
  EXPECT_EQ(info["device"]["machineNumber"].asString(), "KASSA-1");
  EXPECT_EQ(info["device"]["paymentsPlace"].asString(), "Magazin");
  // Format 1.2: the conditions of use from tag 1290, none of them set.
  for (const char* flag : {"machineInstallation", "bso", "internet", "excise", "service", "gambling", "lottery"}) {
    // A missing flag would read as false through asBool, so its presence as a boolean is required
    // first.
    ASSERT_TRUE(info["device"][flag].isBool()) << flag << " " << info;
    EXPECT_FALSE(info["device"][flag].asBool()) << flag;
  }
  EXPECT_TRUE(info["ofd"].isObject());
  EXPECT_TRUE(info["ism"].isObject());
}

}  // namespace
