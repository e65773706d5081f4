/*
 * Tests the container reader with files built block by block, whose checksums are right until a
 * test damages them. ContainerBuilder makes the bytes, the fixture writes them to a folder of its
 * own and runs utilContainerVersions on the path, and tables of cases compare the appended
 * parameters or the error. The cases of one table share a file name, each overwriting the file of
 * the case before. The expected error texts are spelled out here, so a message changed in the
 * reader has to be changed here too.
 */
#include "driver/frame/container_versions.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/frame/operation_test_support.h"
#include "driver/params/param_ids.h"
#include "driver/utils/crc.h"

namespace Plix10::FiscalPrinter {
namespace {

using namespace Plix10::Params;
using Testing::OwnedProperties;

// Builds container files block by block, the way the firmware packer lays
// them out: 25 header bytes with the header CRC over the first 22, the data,
// then the data CRC.
class ContainerBuilder {
 public:
  // The order of the chained calls is the order of the blocks in the file. Without data the result
  // is the smallest block, 27 bytes.
  ContainerBuilder& block(uint8_t type, uint32_t version, const std::string& data = "") {
    std::vector<uint8_t> header(25, 0xAA);  // the uninterpreted bytes stay noise
    header[0] = type;
    put32(header, 4, version);
    put32(header, 14, static_cast<uint32_t>(data.size()));
    // Has to follow the writes at 0, 4 and 14, which all lie inside the checksummed bytes.
    put16(header, 22, Utils::crc16_ccitt(header.data(), 22, 0));
    bytes_.insert(bytes_.end(), header.begin(), header.end());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    std::vector<uint8_t> crc(2);
    put16(crc, 0, Utils::crc16_ccitt(reinterpret_cast<const uint8_t*>(data.data()), data.size(), 0));
    bytes_.insert(bytes_.end(), crc.begin(), crc.end());
    return *this;
  }
  // The version is a filler, as the reader makes no use of it for a description.
  ContainerBuilder& description(const std::string& json) { return block(0, 0, json); }
  // Adds bytes with no framing or checksum of their own, to imitate stray data after the last
  // block.
  ContainerBuilder& raw(const std::vector<uint8_t>& extra) {
    bytes_.insert(bytes_.end(), extra.begin(), extra.end());
    return *this;
  }
  // Writable, so that a test can damage a finished block; the checksums are not renewed
  // afterwards.
  std::vector<uint8_t>& bytes() { return bytes_; }
  Utils::CmdBuf buffer() const { return Utils::CmdBuf(bytes_); }

 private:
  // Low byte first, as the reader expects: 0x05000A01 is stored as 01 0A 00 05.
  static void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  static void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  std::vector<uint8_t> bytes_;
};

class ContainerVersionsTest : public ::testing::Test {
 protected:
  // The process id and the test name in the folder name keep tests that run side by side in
  // several processes from sharing files.
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("plix_container_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // `name` in UTF-8; the result is the path as the caller's wide text.
  std::wstring write(const std::vector<uint8_t>& bytes, const std::string& name = "fw.bin") {
    const std::string path = folder_.string() + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return Utils::Encodings::utf8_to_wstr(path);
  }

  // Runs the operation on the file; returns the (id, text) pairs appended.
  std::vector<std::pair<int32_t, std::wstring>> versionsOf(const std::vector<uint8_t>& bytes) {
    OwnedProperties input, output;
    input.text(LIBPLIX_PARAM_FILENAME, write(bytes));
    utilContainerVersions(input, output);
    std::vector<std::pair<int32_t, std::wstring>> found;
    // The order of the parameters is kept, so comparing with a Found list checks the output order
    // as well.
    for (const Utils::Property* p : output) {
      EXPECT_EQ(p->type(), Utils::Property::TypeString);
      EXPECT_TRUE(p->isPrintable());
      found.emplace_back(p->id(), p->asString());
    }
    return found;
  }

  std::filesystem::path folder_;
};

using Found = std::vector<std::pair<int32_t, std::wstring>>;
constexpr int32_t kFirmware = LIBPLIX_PARAM_CONTAINER_FIRMWARE_VERSION;
constexpr int32_t kConfiguration = LIBPLIX_PARAM_CONTAINER_CONFIGURATION_VERSION;
constexpr int32_t kBootloader = LIBPLIX_PARAM_CONTAINER_BOOTLOADER_VERSION;
constexpr int32_t kScripts = LIBPLIX_PARAM_CONTAINER_SCRIPTS_VERSION;
constexpr int32_t kDirectBoot = LIBPLIX_PARAM_CONTAINER_DIRECT_BOOT_VERSION;

// 0x31C3 is the well-known check value of CRC-16/XMODEM for these nine digits. With length 0 the
// start value comes back unchanged, and the null pointer is not read.
TEST(ContainerCrc, IsXmodem) {
  const char* digits = "123456789";
  EXPECT_EQ(Utils::crc16_ccitt(reinterpret_cast<const uint8_t*>(digits), 9, 0), 0x31C3);
  EXPECT_EQ(Utils::crc16_ccitt(nullptr, 0, 0), 0x0000);
}

// 0x05000A01 splits into 05, 000A and 01. The last line shows that full fields stay positive.
TEST(ContainerVersionText, Forms) {
  EXPECT_EQ(numberToVersionP5(0x05000A01), L"5.10.1");
  EXPECT_EQ(numberToVersionP5(0x05000000), L"5.0.0");
  EXPECT_EQ(numberToVersionP5(0xFFFFFFFF), L"255.65535.255");
}

// Each row holds a container and the complete list expected from it, so an extra parameter fails
// just as a missing one does.
TEST_F(ContainerVersionsTest, VersionsOfEveryPart) {
  struct Case {
    const char* name;
    ContainerBuilder container;
    Found expected;
  };
  std::vector<Case> cases;
  // With no bytes the walk never starts: a valid container without parts.
  cases.push_back({"empty file", ContainerBuilder(), {}});
  cases.push_back({"description only", ContainerBuilder().description(R"({"Header":[]})"), {}});
  cases.push_back({"firmware dotted", ContainerBuilder().block(5, 0x05000A01), {{kFirmware, L"5.10.1"}}});
  // This row and the next stand on the two sides of the limit between decimal and dotted numbers.
  cases.push_back({"firmware decimal", ContainerBuilder().block(5, 0x04FFFFFF), {{kFirmware, L"83886079"}}});
  cases.push_back({"firmware lowest dotted", ContainerBuilder().block(5, 0x05000000), {{kFirmware, L"5.0.0"}}});
  cases.push_back({"configuration plain", ContainerBuilder().block(2, 3), {{kConfiguration, L"3"}}});
  // The description follows the block it belongs to, and its suffix still applies.
  cases.push_back({"configuration with suffix",
                   ContainerBuilder().block(2, 3).description(R"({"Header":[{"Application":{"suffix":"-ru"}}]})"),
                   {{kConfiguration, L"0.0.3-ru"}}});
  cases.push_back({"direct boot always dotted", ContainerBuilder().block(7, 1), {{kDirectBoot, L"0.0.1"}}});
  // Here the description comes before its block, the reverse of the configuration row above.
  cases.push_back(
      {"scripts named",
       ContainerBuilder().description(R"({"Header":[{"Pawn_header":{"07_Name":"Скрипты 2"}}]})").block(6, 12),
       {{kScripts, L"Скрипты 2"}}});
  // Above the limit that makes firmware dotted, yet scripts stay decimal: 6 * 16777216 =
  // 100663296.
  cases.push_back(
      {"scripts unnamed, never dotted", ContainerBuilder().block(6, 0x06000000), {{kScripts, L"100663296"}}});
  cases.push_back({"later firmware block wins",
                   ContainerBuilder().block(5, 0x05000001).block(5, 0x05000002),
                   {{kFirmware, L"5.0.2"}}});
  // The suffix is joined without a separator: 5.258.3 and b give 5.258.3b.
  cases.push_back({"bootloader object suffix",
                   ContainerBuilder().block(1, 0x05010203).description(R"({"Header":[{"Bootloader":{"suffix":"b"}}]})"),
                   {{kBootloader, L"5.258.3b"}}});
  // The first header element sets x; the array in the second ends in an element without a suffix,
  // which resets the text, so 4 stays plain.
  cases.push_back({"bootloader array, last element without suffix clears it",
                   ContainerBuilder().block(1, 4).description(
                       R"({"Header":[{"Bootloader":{"suffix":"x"}},{"Bootloader":[{"suffix":"y"},{}]}]})"),
                   {{kBootloader, L"4"}}});
  // Only z is read from the array, and it forces the dotted form of 4.
  cases.push_back(
      {"bootloader array, last suffix counts",
       ContainerBuilder().block(1, 4).description(R"({"Header":[{"Bootloader":[{"suffix":"y"},{"suffix":"z"}]}]})"),
       {{kBootloader, L"0.0.4z"}}});
  // Reads as 0.0.1 followed by the text 7, not as a version ending in 17.
  cases.push_back({"number suffix is its text",
                   ContainerBuilder().block(2, 1).description(R"({"Header":[{"Application":{"suffix":7}}]})"),
                   {{kConfiguration, L"0.0.17"}}});
  // Text that does not parse is no error. The truncated object does contain a suffix, which must
  // not be used, and the brackets are too few to count as nested too deeply.
  for (const char* notJson : {"not json {", "", R"({"Header":[{"Application":{"suffix":"s"}})", "[[[[[[[[["}) {
    cases.push_back(
        {"not JSON is no description", ContainerBuilder().block(2, 1).description(notJson), {{kConfiguration, L"1"}}});
  }
  // Application stands directly under Header and not in an array element, so its suffix is passed
  // over without an error.
  cases.push_back({"Header not an array",
                   ContainerBuilder().block(2, 1).description(R"({"Header":{"Application":{"suffix":"s"}}})"),
                   {{kConfiguration, L"1"}}});
  cases.push_back(
      {"null members read as empty",
       ContainerBuilder().block(2, 1).description(R"({"Header":[null,{"Application":null,"Pawn_header":null}]})"),
       {{kConfiguration, L"1"}}});
  // Type 3 carries data and type 200 carries none; the walk has to step over both to reach the
  // end.
  cases.push_back({"unknown types only checked", ContainerBuilder().block(3, 9, "abc").block(200, 9), {}});
  // The blocks stand in another order than the output, and the 3000 data bytes make the file
  // longer than one 1024-byte read.
  cases.push_back(
      {"every part in output order",
       ContainerBuilder().block(7, 2).block(6, 3).block(1, 4).block(2, 5).block(5, 6, std::string(3000, 'x')),
       {{kFirmware, L"6"}, {kConfiguration, L"5"}, {kBootloader, L"4"}, {kScripts, L"3"}, {kDirectBoot, L"0.0.2"}}});
  for (Case& c : cases) EXPECT_EQ(versionsOf(c.container.bytes()), c.expected) << c.name;
}

// The text expected in each row also pins the order of the checks within a block: bounds, header
// checksum, description shape, data checksum.
TEST_F(ContainerVersionsTest, BrokenContainers) {
  const std::wstring kEnd = L"При разборе контейнера достигнут конец файла";
  const std::wstring kHeaderCrc = L"Некорректная контрольная сумма заголовка контейнера";
  const std::wstring kDataCrc = L"Некорректная контрольная сумма блока контейнера";
  const std::wstring kShape = L"Некорректное описание контейнера";
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::wstring description;
  };
  std::vector<Case> cases;
  // 1 and 24 bytes are too short for a header. 25 and 26 zero bytes hold one with length 0, but
  // leave 0 or 1 byte where the data checksum needs 2.
  for (size_t stray : {1, 24, 25, 26}) {
    cases.push_back({"stray " + std::to_string(stray),
                     ContainerBuilder().block(5, 1).raw(std::vector<uint8_t>(stray, 0)).bytes(), kEnd});
  }
  // The length field reads 0x11111111, so the bounds test fails before a checksum is compared.
  cases.push_back({"27 stray bytes with a long length field",
                   ContainerBuilder().block(5, 1).raw(std::vector<uint8_t>(27, 0x11)).bytes(), kEnd});
  {
    // Length 0 fits the 27 bytes exactly, so the bounds test passes and the header checksum is
    // what differs from the stored zeros.
    std::vector<uint8_t> stray(27, 0x00);
    stray[1] = 0x01;  // inside the header checksum
    cases.push_back(
        {"27 stray bytes with a wrong header checksum", ContainerBuilder().block(5, 1).raw(stray).bytes(), kHeaderCrc});
  }
  {
    ContainerBuilder huge;
    huge.block(5, 1, "abcd");
    // In 32 bits 0xFFFFFFFF + 2 would wrap to 1 and seem to fit the 6 bytes after the header; the
    // 64-bit sum does not.
    for (int i = 0; i < 4; ++i) huge.bytes()[14 + i] = 0xFF;  // length 0xFFFFFFFF
    cases.push_back({"length near 4 GiB", huge.bytes(), kEnd});
  }
  {
    ContainerBuilder longer;
    longer.block(5, 1, "abcd");
    // 5 data bytes and 2 for the checksum make 7, while 6 bytes follow the header.
    longer.bytes()[14] = 5;  // one byte more than the file holds
    cases.push_back({"length one past the end", longer.bytes(), kEnd});
  }
  {
    ContainerBuilder header;
    header.block(5, 1);
    // Byte 4 is the low byte of the version, so the bounds still hold and only the header checksum
    // fails.
    header.bytes()[4] ^= 1;
    cases.push_back({"header checksum", header.bytes(), kHeaderCrc});
  }
  {
    ContainerBuilder data;
    data.block(5, 0x05000001).block(2, 1, "data");
    // Hits the stored checksum of the second block. The firmware found in the first, intact block
    // must not be reported either.
    data.bytes().back() ^= 0xFF;
    cases.push_back({"data checksum of the last block", data.bytes(), kDataCrc});
  }
  {
    ContainerBuilder description;
    description.block(2, 1).description(R"({"Header":[]})");
    // The JSON itself is well-formed and of the right shape, so the refusal comes from the
    // checksum after it.
    description.bytes().back() ^= 0x01;
    cases.push_back({"description data checksum", description.bytes(), kDataCrc});
  }
  // From here on the checksums are right and the description is at fault. Valid JSON of a wrong
  // shape is an error, unlike text that is no JSON.
  cases.push_back({"root an array", ContainerBuilder().block(2, 1).description(R"([{"Header":[]}])").bytes(), kShape});
  cases.push_back({"root a number", ContainerBuilder().block(2, 1).description("42").bytes(), kShape});
  cases.push_back({"element a text", ContainerBuilder().description(R"({"Header":["x"]})").bytes(), kShape});
  cases.push_back(
      {"Application an array", ContainerBuilder().description(R"({"Header":[{"Application":[]}]})").bytes(), kShape});
  cases.push_back(
      {"Pawn_header a text", ContainerBuilder().description(R"({"Header":[{"Pawn_header":"x"}]})").bytes(), kShape});
  cases.push_back({"suffix an object",
                   ContainerBuilder().description(R"({"Header":[{"Application":{"suffix":{}}}]})").bytes(), kShape});
  cases.push_back({"07_Name an array",
                   ContainerBuilder().description(R"({"Header":[{"Pawn_header":{"07_Name":[1]}}]})").bytes(), kShape});
  // Only the last array element is examined, so it is the 3 that fails.
  cases.push_back({"last Bootloader element a number",
                   ContainerBuilder().description(R"({"Header":[{"Bootloader":[{},3]}]})").bytes(), kShape});
  // No description nests this deep; the JSON library would throw on it.
  const std::string deep(100000, '[');
  // The brackets are never closed, yet the result is the shape error and not "no description": the
  // depth limit is met before the missing end.
  cases.push_back({"root nested deeply", ContainerBuilder().block(2, 1).description(deep).bytes(), kShape});
  cases.push_back({"Header nested deeply",
                   ContainerBuilder().block(2, 1).description(R"({"Header":[{"Application":)" + deep).bytes(), kShape});
  // Well-formed this time. An array as root would be refused with the same text, so the row does
  // not tell which of the two checks stopped it.
  cases.push_back({"deep but closed",
                   ContainerBuilder().description(std::string(200, '[') + std::string(200, ']')).bytes(), kShape});

  for (const Case& c : cases) {
    // Adds the row's name to failure messages, which otherwise point to the same lines for each
    // row.
    SCOPED_TRACE(c.name);
    OwnedProperties input, output;
    input.text(LIBPLIX_PARAM_FILENAME, write(c.bytes));
    EXPECT_DRIVER_ERROR(utilContainerVersions(input, output), 223, c.description);
    EXPECT_TRUE(output.empty());
  }
}

// Error 155 covers a path that does not open as well as one that is no regular file; a parameter
// that was not given is error 8.
TEST_F(ContainerVersionsTest, MissingFileAndParameter) {
  {
    OwnedProperties input, output;
    input.text(LIBPLIX_PARAM_FILENAME, (folder_ / "missing.bin").wstring());
    EXPECT_DRIVER_ERROR(utilContainerVersions(input, output), 155, L"");
  }
  {
    OwnedProperties input, output;
    input.text(LIBPLIX_PARAM_FILENAME, folder_.wstring());  // a folder is no container
    EXPECT_DRIVER_ERROR(utilContainerVersions(input, output), 155, L"");
  }
  {
    OwnedProperties input, output;
    EXPECT_DRIVER_ERROR(utilContainerVersions(input, output), 8, Testing::missingParamText(L"LIBPLIX_PARAM_FILENAME"));
  }
}

// The first path does not exist, so success shows that the last one is used. The Cyrillic name
// tests the way from UTF-8 to wide text and back.
TEST_F(ContainerVersionsTest, LastFileNameCountsAndNamesMayBeCyrillic) {
  OwnedProperties input, output;
  input.text(LIBPLIX_PARAM_FILENAME, (folder_ / "missing.bin").wstring());
  input.text(LIBPLIX_PARAM_FILENAME, write(ContainerBuilder().block(5, 7).bytes(), "прошивка.bin"));
  utilContainerVersions(input, output);
  // ASSERT ends the test on a wrong size, because the next line indexes into the values.
  ASSERT_EQ(output.size(), 1u);
  EXPECT_EQ(output.values[0]->asString(), L"7");
}

// The zeros read as type 0 with length 0, and the CRC of zeros from start value 0 is 0, so both
// stored checksums match. A block without data holds no JSON and changes nothing.
TEST_F(ContainerVersionsTest, TwentySevenZeroBytesAreAnEmptyDescriptionBlock) {
  EXPECT_EQ(versionsOf(ContainerBuilder().block(5, 1).raw(std::vector<uint8_t>(27, 0)).bytes()),
            (Found{{kFirmware, L"1"}}));
}

// 25 header bytes and 2 checksum bytes. This test hands the bytes to readContainerVersions
// directly, without a file.
TEST(ContainerBlocks, EmptyDataBlockIsTwentySevenBytes) {
  ContainerBuilder builder;
  builder.block(5, 1);
  EXPECT_EQ(builder.bytes().size(), 27u);
  EXPECT_EQ(builder.bytes()[25], 0x00);
  EXPECT_EQ(builder.bytes()[26], 0x00);
  EXPECT_TRUE(readContainerVersions(builder.buffer()).firmware.present);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
