/*
 * Pins down the exact bytes that TLV encoding produces and what decoding makes of them, intact or
 * cut short. Inputs and expected results are written as hex text; bytes() turns that text into a
 * buffer and EXPECT_BYTES compares against it. The first tests cover single records and their
 * width rules, the middle ones the failures of encode, and the last ones whole lists, where the
 * output of fromTLVs is fed back into decode. Expected strings start with the four header bytes,
 * low byte first, so tag 1203 (0x04B3) reads B3 04.
 */
#include "driver/utils/tlv.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/logging/logger.h"
#include "driver/utils/cmd_buf_test_bytes.h"
#include "driver/utils/exception.h"

namespace Plix10::Utils {
namespace {

using TestBytes::bytes;
using TestBytes::repeat;

TEST(TlvTest, EncodesFixedWidthTagsByteExactly) {
  struct Case {
    uint16_t tag;
    std::string value;
    std::string want;
  };
  const std::string ten = "31 32 33 34 35 36 37 38 39 30";
  // Tag 1037 is filled twice: three bytes get 13 zeros in front to reach 16, then four spaces
  // behind to reach 20 (0x14). At 18 bytes the front fill is skipped and two spaces remain to add;
  // at 21 neither applies.
  const Case kCases[] = {
      {1203, ten, "B3 04 0C 00 " + ten + " 20 20"},
      {1016, "31", "F8 03 0C 00 31 " + repeat("20", 11)},
      {1228, "", "CC 04 0C 00 " + repeat("20", 12)},
      {1037, "31 32 33", "0D 04 14 00 " + repeat("30", 13) + "31 32 33 " + repeat("20", 4)},
      {1037, repeat("41", 18), "0D 04 14 00 " + repeat("41", 18) + "20 20"},
      {1037, repeat("41", 21), "0D 04 15 00 " + repeat("41", 21)},
      {1205, "01", "B5 04 04 00 01 00 00 00"},
      {1290, "01 02 03 04 05", "0A 05 05 00 01 02 03 04 05"},
      {1230, "36 34", "CE 04 03 00 36 34 20"},
      {1244, "31 32 33 34", "DC 04 04 00 31 32 33 34"},
      {1203, repeat("41", 13), "B3 04 0D 00 " + repeat("41", 13)},  // never cut
      {1008, "", "F0 03 00 00"},
      {1008, "61 40 62", "F0 03 03 00 61 40 62"},
  };
  for (const auto& c : kCases) {
    EXPECT_BYTES(TLV(c.tag, bytes(c.value)).encode(), c.want) << c.tag << " [" << c.value << "]";
  }
}

TEST(TlvTest, Tag1029BecomesItsOneByteCode) {
  struct Case {
    const char* value;
    const char* want;
  };
  // A number without a code leaves the value and its length untouched, which the rows for 101 and
  // 256 check.
  const Case kCases[] = {
      {"64", "05 04 01 00 01"},              // 100
      {"69 00", "05 04 01 00 02"},           // 105
      {"6E", "05 04 01 00 03"},              // 110
      {"78 00 00 00", "05 04 01 00 04"},     // 120
      {"65", "05 04 01 00 65"},              // 101 stays as it is
      {"00 01", "05 04 02 00 00 01"},        // 256 stays as it is
      {"64 00 00 00 01", "05 04 01 00 01"},  // only 32 bits count
  };
  for (const auto& c : kCases) EXPECT_BYTES(TLV(1029, bytes(c.value)).encode(), c.want) << c.value;
}

// The fill bytes go into a copy, so a record can be encoded repeatedly or inspected afterwards.
TEST(TlvTest, EncodingKeepsTheRecordsValueAsSet) {
  const TLV record(1203, bytes("31"));
  (void)record.encode();
  EXPECT_BYTES(record.value, "31");
}

TEST(TlvTest, EmptyTag1029FailsWithTheBufferIndexError) {
  int bufferErrorLines = 0;
  Logger::instance().setLineObserver([&](const Logger::Line& line) {
    if (line.category == "CmdBuf" && line.level == Logger::Error) ++bufferErrorLines;
  });
  try {
    (void)TLV(1029, CmdBuf()).encode();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.code(), 6);
    EXPECT_TRUE(e.description().empty());
  }
  // The observer refers to a local counter and must be detached before the function returns.
  Logger::instance().setLineObserver(nullptr);
  // Error 6 is also what an over-long value raises, so the code alone would not show that the
  // buffer's index check failed; this log line does.
  EXPECT_EQ(bufferErrorLines, 1);
}

TEST(TlvTest, ValueBeyondTheSixteenBitLengthIsRefusedNotTruncated) {
  CmdBuf largest;
  largest.resize(0xFFFF, 0x41);
  const CmdBuf encoded = TLV(1008, largest).encode();
  ASSERT_EQ(encoded.size(), 4u + 0xFFFF);
  EXPECT_BYTES(encoded.left(4), "F0 03 FF FF");

  // One byte more needs 17 bits: the low 16 bits of 0x10000 are zero, so a truncated header would
  // announce an empty value.
  CmdBuf tooLong;
  tooLong.resize(0x10000, 0x41);
  try {
    (void)TLV(1008, tooLong).encode();
    ADD_FAILURE() << "a 65536-byte value was encoded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.code(), 6);
  }
  // A list holding such a record is refused as a whole.
  EXPECT_THROW((void)TLV::fromTLVs({TLV(1008, bytes("01")), TLV(1008, tooLong)}), Exception);
}

TEST(TlvTest, FromTLVsConcatenatesInListOrder) {
  EXPECT_TRUE(TLV::fromTLVs({}).empty());
  EXPECT_BYTES(TLV::fromTLVs({TLV(1008, bytes("41 42")), TLV(1205, bytes("01"))}),
               "F0 03 02 00 41 42 B5 04 04 00 01 00 00 00");
}

TEST(TlvTest, DecodeStopsAtTheFirstRecordThatDoesNotFit) {
  // The first record takes 6 of the 11 bytes; the second announces 5 value bytes but only 1 is
  // left.
  std::vector<TLV> records = TLV::decode(bytes("F0 03 02 00 41 42 B3 04 05 00 31"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].tag, 1008);
  EXPECT_BYTES(records[0].value, "41 42");

  // The last input has a full header and lacks only its single value byte; the shorter ones fail
  // before a length is read.
  const char* kNothing[] = {"", "F0", "F0 03", "F0 03 01", "F0 03 01 00"};
  for (const char* input : kNothing) EXPECT_TRUE(TLV::decode(bytes(input)).empty()) << input;

  // A complete record followed by a stray header byte keeps the record.
  EXPECT_EQ(TLV::decode(bytes("F0 03 00 00 B3")).size(), 1u);
}

TEST(TlvTest, DecodeReadsBackEncodedListsWithFillBytesKept) {
  const std::vector<TLV> original = {TLV(1203, bytes("31 32")), TLV(1008, CmdBuf()),
                                     TLV(1059, TLV(1030, bytes("41")).encode())};
  const std::vector<TLV> decoded = TLV::decode(TLV::fromTLVs(original));
  ASSERT_EQ(decoded.size(), 3u);
  EXPECT_EQ(decoded[0].tag, 1203);
  EXPECT_BYTES(decoded[0].value, "31 32 " + repeat("20", 10));
  EXPECT_EQ(decoded[1].tag, 1008);
  EXPECT_TRUE(decoded[1].value.empty());
  // A structured tag's value is a record list of its own.
  const std::vector<TLV> inner = TLV::decode(decoded[2].value);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0].tag, 1030);
  EXPECT_BYTES(inner[0].value, "41");

  // The record spans 65539 bytes, so the decoder's position has to be wider than the 16-bit
  // length.
  CmdBuf largest;
  largest.resize(0xFFFF, 0x5A);
  const std::vector<TLV> big = TLV::decode(TLV(0xFFFF, largest).encode());
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].tag, 0xFFFF);
  EXPECT_TRUE(big[0].value == largest);
}

}  // namespace
}  // namespace Plix10::Utils
