/*
 * Pins the behaviour of CmdBuf at its edges: null data, zero lengths, positions outside the
 * buffer, counts that could wrap, and buffers used as their own source. Contents are compared as
 * hex text through the EXPECT_BYTES helper. The index tests use a fixture that listens to the
 * logger, because a bad index must produce both a log line and an exception.
 */
#include "driver/utils/cmd_buf.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "driver/logging/logger.h"
#include "driver/utils/cmd_buf_test_bytes.h"
#include "driver/utils/exception.h"

namespace Plix10::Utils {
namespace {

using TestBytes::bytes;

TEST(CmdBufTest, ConstructionAndEmptyBufferHasNoDataPointer) {
  CmdBuf empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(empty.constData(), nullptr);
  EXPECT_TRUE(CmdBuf(0).empty());
  EXPECT_TRUE(CmdBuf(-3).empty());
  // A null pointer wins over the stated length: nothing is read and the buffer stays empty.
  EXPECT_EQ(CmdBuf(nullptr, 5).constData(), nullptr);

  EXPECT_BYTES(CmdBuf(4), "00 00 00 00");
  const uint8_t raw[] = {0x01, 0x02, 0x03};
  EXPECT_BYTES(CmdBuf(raw, 3), "01 02 03");
  EXPECT_TRUE(CmdBuf(raw, 0).empty());
  EXPECT_BYTES(CmdBuf(std::vector<uint8_t>{0xAA, 0xBB}), "AA BB");
  EXPECT_EQ(CmdBuf(raw, 3).buffer(), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(CmdBufTest, CopiesAreIndependentValues) {
  CmdBuf original = bytes("01 02");
  CmdBuf copy(original);
  // Each copy is changed after it is made, one by a write and one by growth, so storage shared
  // with the original would show up in the checks below.
  copy[0] = 0x7F;
  CmdBuf assigned;
  assigned = original;
  assigned.push_back(0x03);
  EXPECT_BYTES(original, "01 02");
  EXPECT_BYTES(copy, "7F 02");
  EXPECT_BYTES(assigned, "01 02 03");
  assigned = std::vector<uint8_t>{0x09};
  EXPECT_BYTES(assigned, "09");
}

TEST(CmdBufTest, AssignIgnoresNothingToAssign) {
  CmdBuf buffer = bytes("01 02");
  const uint8_t other[] = {0x05, 0x06, 0x07};
  // Assigning nothing is not a way to empty a buffer; the old bytes stay, and clear() is the call
  // that drops them.
  buffer.assign(other, 0);
  EXPECT_BYTES(buffer, "01 02");
  buffer.assign(nullptr, 3);
  EXPECT_BYTES(buffer, "01 02");
  buffer.assign(other, 3);
  EXPECT_BYTES(buffer, "05 06 07");
  EXPECT_TRUE(buffer.clear().empty());
}

TEST(CmdBufTest, ResizeGrowsWithFillAndShrinksFromTheEnd) {
  CmdBuf buffer(4);
  buffer.resize(6, 0x20);
  EXPECT_BYTES(buffer, "00 00 00 00 20 20");
  // The fill byte matters only for growth. Shrinking from 6 to 2 cuts the tail, and the 20 passed
  // here appears nowhere.
  buffer.resize(2, 0x20);
  EXPECT_BYTES(buffer, "00 00");
}

TEST(CmdBufTest, AppendAndConcatenate) {
  CmdBuf buffer = bytes("01");
  const uint8_t raw[] = {0x02, 0x03};
  // append returns the buffer itself, so calls can be chained; the null and zero-length links add
  // nothing and do not break the chain.
  buffer.append(raw, 2).append(nullptr, 4).append(raw, 0);
  EXPECT_BYTES(buffer, "01 02 03");
  buffer += CmdBuf();
  buffer += bytes("04");
  EXPECT_BYTES(buffer, "01 02 03 04");
  EXPECT_BYTES(bytes("0A") + bytes("0B 0C"), "0A 0B 0C");
  // Growth may move the storage while its own bytes are the source, so this checks that the result
  // is exactly the content twice.
  buffer.append(buffer);
  EXPECT_BYTES(buffer, "01 02 03 04 01 02 03 04");
}

TEST(CmdBufTest, InsertOnlyBeforeAnExistingByte) {
  struct Case {
    const char* start;
    int position;
    const char* want;
  };
  const Case kCases[] = {
      {"01 02", 2, "01 02"},                                              // at the end: insert never appends
      {"01 02", 7, "01 02"},                                              // past the end
      {"01 02", -1, "01 02"},                                             // negative position
      {"01 02", 1, "01 41 02"}, {"01 02", 0, "41 01 02"}, {"", 0, "41"},  // an empty buffer takes the bytes at 0
  };
  for (const auto& c : kCases) {
    CmdBuf buffer = bytes(c.start);
    // The uint8_t type selects the single-byte overload, which shares its position rules with the
    // pointer form.
    buffer.insert(c.position, uint8_t{0x41});
    EXPECT_BYTES(buffer, c.want) << c.start << " @" << c.position;
  }

  CmdBuf buffer = bytes("01 04");
  buffer.insert(1, bytes("02 03"));
  EXPECT_BYTES(buffer, "01 02 03 04");
  // The next three calls cover an empty buffer, a null pointer and a zero length; each must leave
  // the content alone although position 1 is valid.
  buffer.insert(1, CmdBuf());
  const uint8_t raw[] = {0x09};
  buffer.insert(1, nullptr, 1);
  buffer.insert(1, raw, 0);
  EXPECT_BYTES(buffer, "01 02 03 04");
  // Inserting a slice of itself must not read moved storage.
  buffer.insert(0, buffer.constData() + 2, 2);
  // The slice at offset 2 was 03 04, and it must arrive with those values even though the
  // insertion shifts them to offset 4.
  EXPECT_BYTES(buffer, "03 04 01 02 03 04");
}

TEST(CmdBufTest, RemoveOnlyARangeInsideTheBuffer) {
  struct Case {
    int position;
    size_t count;
    const char* want;
  };
  // Position 1 plus SIZE_MAX would wrap to 0 and look like a range inside the buffer, so that case
  // fails if the bounds check adds the two. Position 0 with count 3 is the largest range allowed
  // and empties the buffer.
  const Case kCases[] = {
      {1, 5, "01 02 03"},                                                  // runs past the end: nothing
      {-1, 1, "01 02 03"}, {1, 0, "01 02 03"}, {1, SIZE_MAX, "01 02 03"},  // must not wrap around
      {1, 2, "01"},        {0, 1, "02 03"},    {0, 3, ""},
  };
  for (const auto& c : kCases) {
    CmdBuf buffer = bytes("01 02 03");
    buffer.remove(c.position, c.count);
    EXPECT_BYTES(buffer, c.want) << c.position << "+" << c.count;
  }
}

TEST(CmdBufTest, SlicesClampToTheBuffer) {
  const CmdBuf source = bytes("01 02 03 04");
  // Only two bytes remain from position 2, so the request for ten is cut to those instead of
  // failing.
  EXPECT_BYTES(source.mid(2, 10), "03 04");
  EXPECT_TRUE(source.mid(4, 1).empty());
  EXPECT_TRUE(source.mid(99, 1).empty());
  EXPECT_BYTES(source.mid(1, 2), "02 03");
  // Position plus count would wrap around here; the result must still be everything from position
  // 1 on.
  EXPECT_BYTES(source.mid(1, SIZE_MAX), "02 03 04");
  EXPECT_BYTES(source.left(10), "01 02 03 04");
  EXPECT_BYTES(source.left(1), "01");
  EXPECT_TRUE(source.left(0).empty());
  EXPECT_BYTES(source.right(10), "01 02 03 04");
  EXPECT_BYTES(source.right(3), "02 03 04");
  // Slices are new buffers, so the source has to be unchanged after all the calls above.
  EXPECT_BYTES(source, "01 02 03 04");
  EXPECT_TRUE(CmdBuf().mid(0, 1).empty());
}

TEST(CmdBufTest, FindAndCompare) {
  const CmdBuf buffer = bytes("10 3B 20 3B");
  EXPECT_EQ(buffer.find(0x3B), 1);
  EXPECT_EQ(bytes("10 20").find(0x3B), -1);
  EXPECT_EQ(CmdBuf().find(0x00), -1);

  EXPECT_TRUE(CmdBuf() == CmdBuf());
  EXPECT_TRUE(CmdBuf() == CmdBuf(0));
  EXPECT_TRUE(bytes("01 02") == bytes("01 02"));
  EXPECT_TRUE(bytes("01 02") != bytes("01 03"));
  // Length is part of equality, so a trailing zero byte makes two buffers differ.
  EXPECT_TRUE(bytes("01 02") != bytes("01 02 00"));
  EXPECT_TRUE(CmdBuf() != CmdBuf(1));
}

// Collects the logger's "CmdBuf" lines while a test runs, so that tests can count them as well as
// check the exception.
class CmdBufIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The observer holds a pointer to this fixture and the logger is shared, so TearDown has to
    // remove it before the fixture is destroyed.
    Logger::instance().setLineObserver([this](const Logger::Line& line) {
      if (line.category == "CmdBuf") lines_.push_back(line);
    });
  }
  void TearDown() override { Logger::instance().setLineObserver(nullptr); }

  // Runs `access`, expects error 6 with an empty description and exactly
  // one "CmdBuf" error line.
  template <typename Access>
  void expectIndexError(Access access) {
    // Starting from an empty list lets one test call this helper several times and still expect
    // exactly one line per access.
    lines_.clear();
    try {
      access();
      // Reached only when the access did not throw. The failure is recorded without leaving the
      // function, so the log checks below still run.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.code(), 6);
      EXPECT_TRUE(e.description().empty());
      EXPECT_EQ(e.extendedCode(), 0);
    }
    // A fatal check, because lines_[0] below must not be read when nothing was logged. It leaves
    // only this helper, not the calling test.
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0].level, Logger::Error);
    EXPECT_EQ(lines_[0].message, L"Ошибка работы с буфером команд");
  }

  std::vector<Logger::Line> lines_;
};

TEST_F(CmdBufIndexTest, IndexOutsideTheBufferLogsAndThrowsError6) {
  CmdBuf empty;
  expectIndexError([&] { (void)empty[0]; });
  CmdBuf buffer = bytes("01 02");
  // Index 2 is the first one past a two-byte buffer, the boundary where an off-by-one check would
  // let the write through.
  expectIndexError([&] { buffer[2] = 0; });
  expectIndexError([&] { (void)buffer[-1]; });
  // The const operator has a bounds check of its own, so it needs a separate case.
  const CmdBuf constBuffer = buffer;
  expectIndexError([&] { (void)constBuffer[2]; });
}

TEST_F(CmdBufIndexTest, IndexInsideTheBufferReadsAndWritesWithoutLogging) {
  CmdBuf buffer = bytes("01 02 03");
  buffer[1] = 0x7F;
  const CmdBuf& view = buffer;
  EXPECT_EQ(view[1], 0x7F);
  // The address of a byte gives the bytes from there on.
  EXPECT_EQ(std::memcmp(&buffer[1], "\x7F\x03", 2), 0);
  EXPECT_TRUE(lines_.empty());
}

TEST(CmdBufTest, TextConversions) {
  const std::string withZero = bytes("41 00 42").asCString();
  EXPECT_EQ(withZero.size(), 3u);
  // The length argument is needed: built from the literal alone, the string would end at the zero
  // byte and hold just "A".
  EXPECT_EQ(withZero, std::string("A\0B", 3));
  EXPECT_TRUE(CmdBuf().asCString().empty());
  EXPECT_TRUE(CmdBuf().asString(Encodings::Utf8).empty());

  EXPECT_BYTES(CmdBuf::fromString(std::string("A\0B", 3)), "41 00 42");
  const CmdBuf utf8 = CmdBuf::fromString(std::wstring(L"Чек"), Encodings::Utf8);
  // Each of the three Cyrillic letters takes two bytes in UTF-8, so three characters become six
  // bytes.
  EXPECT_BYTES(utf8, "D0 A7 D0 B5 D0 BA");
  EXPECT_EQ(utf8.asString(Encodings::Utf8), L"Чек");

  // 2^64 - 1 is the largest value the parameter can take; its twenty digits must come out
  // unsigned.
  EXPECT_EQ(CmdBuf::fromNumberString(18446744073709551615ull).asCString(), "18446744073709551615");
  EXPECT_EQ(CmdBuf::fromNumberString(0).asCString(), "0");
  EXPECT_EQ(CmdBuf::fromNumberString(1203).asCString(), "1203");
}

}  // namespace
}  // namespace Plix10::Utils
