/*
 * Checks how journal images become TLV records, for the most part without a register.
 * JournalBuilder puts an image together, a converter with a fixed setting reader turns it into
 * records, and these are compared as hex text, as lists of tags or by decoding nested values.
 * Images that must be refused go through expectDamaged, which wants one error code and an exact
 * text. The value encoders and the integrity check work on plain values and bytes and are called
 * directly. The last test alone uses the rig's device, to show what happens when the setting has
 * to come from it.
 */
#include "driver/protocol5/queries/electronic_journal.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/protocol5/queries/journal_test_support.h"
#include "driver/protocol5/queries/journal_value_encoders.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "driver/utils/exception.h"
#include "tools/p5sim/journal_builder.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using P5Sim::JournalBuilder;
using P5Sim::JournalRecordBytes;

using JournalTest::hex;

Utils::CmdBuf buf(const P5Sim::Bytes& bytes) { return Utils::CmdBuf(bytes); }

// A converter whose setting 372 reads as `vatSums`, without a register.
ElectronicJournal converter(bool vatSums = false) {
  // The null printer is enough for journalToTLV once a setting reader is in place. toTLV could not
  // be tested this way, since it queries the printer.
  ElectronicJournal journal(nullptr);
  journal.setSettingReader([vatSums](int number) {
    // A request for any other setting fails the test that made it.
    EXPECT_EQ(number, 372);
    return vatSums;
  });
  return journal;
}

// Wants code 410 and the exact text, because an open document and a damaged one share the code and
// differ only in the text.
void expectDamaged(const P5Sim::Bytes& image, const std::wstring& text, const char* what) {
  ElectronicJournal journal = converter();
  try {
    journal.journalToTLV(buf(image));
    // Reached only when nothing was thrown. ADD_FAILURE records the failure without throwing, so
    // the handler below is not entered.
    ADD_FAILURE() << what << " converted";
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 410) << what;
    EXPECT_EQ(e.description(), text) << what;
  }
}

TEST(JournalValueEncoders, WriteTheFiscalForms) {
  // The value is divided by 10000 first: 1000000 becomes 100, which is 0x64 and fits in one byte.
  EXPECT_EQ(hex(toBuffByDouble(1000000)), "64");
  // Zero still takes one byte; the value is not left empty.
  EXPECT_EQ(hex(toBuffByDouble(0)), "00");
  // The leading 06 is the number of decimal places and the rest is 1500000, or 0x16E360, with the
  // low byte first: 1.5 in all.
  EXPECT_EQ(hex(toBuffByFVLN(1500000)), "06 60 E3 16");
  // The fields run hour, minute, second, year, month, day. The result is 0x63B2CE48, or
  // 1672662600, which is 12:30:00 UTC: the 59 seconds are dropped.
  EXPECT_EQ(hex(toBuffByTime(TDateTime{12, 30, 59, 23, 1, 2})), "48 CE B2 63");
  EXPECT_EQ(hex(toBuffByInt<uint16_t>(0x1234)), "34 12");
  // 305419896 is 0x12345678. The sign is written with the high byte first, unlike the tag and
  // length before it.
  EXPECT_EQ(hex(ElectronicJournal::createTag1077(1, 305419896).encode()), "35 04 06 00 31 04 12 34 56 78");
  // A document type without a prefix of its own gets 00 04 in front of the sign instead of
  // failing.
  EXPECT_EQ(hex(ElectronicJournal::createTag1077(99, 1).value), "00 04 00 00 00 01");
}

TEST(JournalIntegrityCheck, SumLengthAndBounds) {
  // One byte longer than the greatest accepted length, so that 8193 is refused for its size and
  // not for running past the buffer.
  std::vector<uint8_t> record(8193, 0);
  // The length sits in bytes 2 and 3, low byte first, and counts towards the sum, so byte 4 has to
  // be worked out again after each change.
  auto withLength = [&](uint16_t length) {
    record[2] = static_cast<uint8_t>(length);
    record[3] = static_cast<uint8_t>(length >> 8);
  };
  // Bytes summing to 0xCB pass: 0xCB + 0x35 = 0x100.
  withLength(8);
  // The length adds 8, so byte 4 is 0xC3 and the total is 0xCB.
  record[4] = static_cast<uint8_t>(0xCB - 8);
  EXPECT_TRUE(ElectronicJournal::StructBaseCrcCalc(record.data(), record.size()));
  record[4] = static_cast<uint8_t>(0xCC - 8);
  EXPECT_FALSE(ElectronicJournal::StructBaseCrcCalc(record.data(), record.size()));
  // Lengths 0 and 8193 fail whatever the sum; 8192 is accepted.
  record[4] = 0;
  withLength(0);
  EXPECT_FALSE(ElectronicJournal::StructBaseCrcCalc(record.data(), record.size()));
  withLength(8193);
  // 8193 is 0x2001, so its two bytes add 0x01 and 0x20. Taking them off keeps the sum right, which
  // leaves the length as the only reason to refuse.
  record[4] = static_cast<uint8_t>(0xCB - 0x01 - 0x20);
  EXPECT_FALSE(ElectronicJournal::StructBaseCrcCalc(record.data(), record.size()));
  withLength(8192);
  record[4] = static_cast<uint8_t>(0xCB - 0x20);
  EXPECT_TRUE(ElectronicJournal::StructBaseCrcCalc(record.data(), record.size()));
  // A length beyond the bytes received fails instead of being read past.
  EXPECT_FALSE(ElectronicJournal::StructBaseCrcCalc(record.data(), 100));
}

TEST(JournalToTLV, HeaderRules) {
  ElectronicJournal journal = converter();
  // A receipt without records still gives tag 1054 (0x041E) with the value 1, taken from the
  // header alone.
  EXPECT_EQ(hex(journal.journalToTLV(buf(JournalBuilder(1).image()))), "1E 04 01 00 01");
  EXPECT_EQ(journal.journalDocumentType(), 1);
  ElectronicJournal shift = converter();
  // A shift document gets nothing from its header, so an image without records gives an empty
  // list.
  EXPECT_TRUE(shift.journalToTLV(buf(JournalBuilder(5).image())).empty());
  // The count 0xFFFF marks a document that was never closed. It is reported with its own text and
  // not taken as a number of records.
  expectDamaged(JournalBuilder(1).count(0xFFFF).image(), L"Электронный журнал испорчен - последний документ не закрыт",
                "not closed");
}

TEST(JournalToTLV, SaleReceiptGolden) {
  // The code has 14 digits and then eight characters. The expected 1163 holds 01, the 14 digits,
  // 21 and only the first seven characters, 25 bytes (0x19) in all, so the H is gone.
  const P5Sim::Bytes image =
      JournalBuilder(1)
          .add(P5Sim::journalMarkingCode(1, 0, 15, "04600000000001ABCDEFGH"))
          .add(P5Sim::journalItem("A", 1000000, 1000000, 1000000))
          .add(P5Sim::journalReceiptClosing(7, 42, 1000000, 0x12345678).dateTime(13, 12, 30, 59, 23, 1, 2))
          .image();
  ElectronicJournal journal = converter();
  // Each record is a two-byte tag, a two-byte length and the value, low bytes first: 23 04 51 00
  // opens tag 1059 with 81 bytes of nested records.
  EXPECT_EQ(hex(journal.journalToTLV(buf(image))),
            "1E 04 01 00 01 "
            // 1059: the marking record's 2106 and 2102, the item, its 1163 with 1306
            "23 04 51 00 3A 08 01 00 0F 36 08 01 00 00 06 04 01 00 41 37 04 01 00 64 FF 03 04 00 06 40 42 0F "
            "13 04 01 00 64 AF 04 01 00 01 BE 04 01 00 00 BC 04 01 00 00 8B 04 1D 00 1A 05 19 00 "
            "30 31 30 34 36 30 30 30 30 30 30 30 30 30 30 31 32 31 41 42 43 44 45 46 47 "
            // the closing record
            "12 04 04 00 07 00 00 00 10 04 04 00 2A 00 00 00 07 04 01 00 64 39 04 01 00 00 BF 04 01 00 00 "
            "C0 04 01 00 00 C1 04 01 00 00 35 04 06 00 31 04 12 34 56 78 F4 03 04 00 48 CE B2 63 "
            // 2107: every code checked with result 15
            "3B 08 01 00 00");
}

TEST(JournalToTLV, ItemContentIsEmptiedAfterEachItem) {
  const P5Sim::Bytes image = JournalBuilder(1)
                                 .add(P5Sim::journalMarkingCode(0, 1, 7, "RAW"))
                                 .add(P5Sim::journalItem("", 10000, 1000000, 10000))
                                 .add(P5Sim::journalItem("B", 10000, 1000000, 10000))
                                 .image();
  // With the setting on, both items carry 1200 at the end, a tag that the items of
  // SaleReceiptGolden lack.
  ElectronicJournal journal = converter(true);
  const std::vector<Utils::TLV> records = journal.journalToTLV(buf(image));
  ASSERT_EQ(records.size(), 3u);  // 1054 and two items; kind 0 gives no 2107
  EXPECT_EQ(records[1].tag, 1059);
  const std::vector<Utils::TLV> first = Utils::TLV::decode(records[1].value);
  const std::vector<Utils::TLV> second = Utils::TLV::decode(records[2].value);
  std::vector<uint16_t> firstTags, secondTags;
  for (const auto& r : first) firstTags.push_back(r.tag);
  for (const auto& r : second) secondTags.push_back(r.tag);
  // The empty name leaves out 1030, and the marking record that came before the item supplies
  // 2106, 2102 and 1163.
  EXPECT_EQ(firstTags, (std::vector<uint16_t>{2106, 2102, 1079, 1023, 1043, 1199, 1214, 1212, 1163, 1200}));
  // The second item has a name and no marking tags: what the marking record left behind was used
  // up by the first item.
  EXPECT_EQ(secondTags, (std::vector<uint16_t>{1030, 1079, 1023, 1043, 1199, 1214, 1212, 1200}));
}

TEST(JournalToTLV, CorrectionReceiptKeepsZeroVatSums) {
  // The same closing, with a sum of zero, goes into both documents, so the document type is the
  // only cause of a difference.
  const auto closing = P5Sim::journalReceiptClosing(1, 2, 0, 3);
  std::vector<uint16_t> correctionTags, saleTags;
  for (const auto& r : converter().journalToTLV(buf(JournalBuilder(12).add(closing).image()))) {
    correctionTags.push_back(r.tag);
  }
  for (const auto& r : converter().journalToTLV(buf(JournalBuilder(1).add(closing).image()))) {
    saleTags.push_back(r.tag);
  }
  // Type 12 writes the six tags 1102 to 1107 even when their sums are zero. 1106 and 1107 come
  // before 1104 and 1105 here; the final order is set later by toTLV.
  EXPECT_EQ(correctionTags, (std::vector<uint16_t>{1054, 1042, 1040, 1031, 1081, 1215, 1216, 1217, 1077, 1012, 1102,
                                                   1103, 1106, 1107, 1104, 1105}));
  EXPECT_EQ(saleTags, (std::vector<uint16_t>{1054, 1042, 1040, 1031, 1081, 1215, 1216, 1217, 1077, 1012}));
}

TEST(JournalToTLV, MarkingSummaryAndFractionalQuantity) {
  JournalRecordBytes full(13, 100);
  // Bit 1 of the word at 49 announces the fraction, whose text is at 66. The word at 92 is the
  // length of the name, here none.
  full.u64(19, 500000).u16(49, 0x0003).u8(51, 0x02).u8(53, 0x05).u16(54, 0x0102).text(66, "1/2").u16(92, 0);
  const P5Sim::Bytes image =
      JournalBuilder(1).add(P5Sim::journalMarkingCode(1, 0, 7, "04600000000001")).add(full).image();
  const std::vector<Utils::TLV> records = converter().journalToTLV(buf(image));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].tag, 2107);
  EXPECT_EQ(hex(records[2].value), "01");  // result 7 is neither 15 nor 19
  const std::vector<Utils::TLV> content = Utils::TLV::decode(records[1].value);
  ASSERT_GE(content.size(), 3u);
  EXPECT_EQ(content[content.size() - 3].tag, 2115);
  // The word 0x0102 from offset 54, with its low byte first.
  EXPECT_EQ(hex(content[content.size() - 3].value), "02 01");
  EXPECT_EQ(content[content.size() - 2].tag, 2106);
  // The text 1/2 is split at the slash into two records inside 1291: 1293 holds 1 and 1294 holds
  // 2.
  EXPECT_EQ(hex(content.back().encode()), "0B 05 0A 00 0D 05 01 00 01 0E 05 01 00 02");
  // The code of kind 1 with exactly 14 characters ends with "21".
  const Utils::TLV codes = content[content.size() - 4];
  EXPECT_EQ(codes.tag, 1163);
  EXPECT_EQ(hex(codes.value), "1A 05 12 00 30 31 30 34 36 30 30 30 30 30 30 30 30 30 30 31 32 31");
}

TEST(JournalToTLV, CountersBlocksAtTheirOffsets) {
  JournalRecordBytes counters(34, 469);
  counters.u32(13, 9).u32(417, 1);
  // The four blocks start at 421, 433, 445 and 457, and the last ends with the record at 469. The
  // different values 10 to 13 would show a block read from the wrong place.
  for (int k = 0; k < 4; ++k) counters.u32(421 + 12 * k, 10 + k);
  JournalRecordBytes unsent(37, 63);
  unsent.u32(11, 1);
  // Here the blocks start at 15 and are again 12 bytes apart; the last one ends at 63, the length
  // of the record.
  for (int k = 0; k < 4; ++k) unsent.u32(15 + 12 * k, 20 + k);
  const auto records = converter().journalToTLV(buf(JournalBuilder(6).add(counters).add(unsent).image()));
  // Both records come from the counters, as a type 6 header adds none of its own.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].tag, 1194);
  const auto totals = Utils::TLV::decode(records[0].value);
  ASSERT_EQ(totals.size(), 6u);
  EXPECT_EQ(hex(totals[1].encode()), "69 04 08 00 6F 04 04 00 00 00 00 00");  // 1129 with a zero count alone
  const auto correctionBlocks = Utils::TLV::decode(totals[5].value);
  ASSERT_EQ(correctionBlocks.size(), 5u);
  for (int k = 0; k < 4; ++k) {
    // One record stands before the four blocks, so block k is found at index k + 1.
    EXPECT_EQ(Utils::TLV::decode(correctionBlocks[k + 1].value)[0].value[0], 10 + k);
  }
  const auto unsentBlocks = Utils::TLV::decode(records[1].value);
  ASSERT_EQ(unsentBlocks.size(), 5u);
  EXPECT_EQ(unsentBlocks[4].tag, 1233);
  EXPECT_EQ(Utils::TLV::decode(unsentBlocks[4].value)[0].value[0], 23);
}

TEST(JournalToTLV, DamagedImagesAreRefused) {
  const std::wstring damaged = L"Электронный журнал испорчен";
  P5Sim::Bytes wrongSum = JournalBuilder(1).add(P5Sim::journalItem("A", 1, 1, 1)).image();
  // Changed after the image was built, so the sum no longer fits the bytes.
  wrongSum.back() ^= 0x01;
  P5Sim::Bytes shortRecord = JournalBuilder(1).add(P5Sim::journalItem("ABC", 1, 1, 1)).image();
  // The record still states its full length, which now reaches two bytes past the end of the
  // image.
  shortRecord.resize(shortRecord.size() - 2);
  JournalRecordBytes longText = P5Sim::journalItem("A", 1, 1, 1);
  // The name is one character long but its length field says 40, more than the record holds.
  longText.u16(92, 40);
  // One character short of the 14 that a code of kind 1 needs.
  JournalRecordBytes shortCode = P5Sim::journalMarkingCode(1, 0, 15, "0460000000000");
  JournalRecordBytes noSlash(13, 100);
  // The fraction bit is set, so the text must have a slash with a number on each side. This one
  // has no slash, and the next has a letter after it.
  noSlash.u16(49, 0x0002).u8(51, 0x02).text(66, "12");
  JournalRecordBytes notNumber(13, 100);
  notNumber.u16(49, 0x0002).u8(51, 0x02).text(66, "1/x");
  // Too short for the fields that the conversion of a closing record reads.
  JournalRecordBytes shortClosing(12, 60);
  const struct {
    const char* what;
    P5Sim::Bytes image;
  } cases[] = {
      {"header cut", P5Sim::Bytes{1, 0, 21, 0}},
      {"wrong sum", wrongSum},
      {"record past the image", shortRecord},
      {"more records announced", JournalBuilder(1).count(1).image()},
      {"text past the record", JournalBuilder(1).add(longText).image()},
      {"short kind-1 code", JournalBuilder(1).add(shortCode).image()},
      {"fraction without slash", JournalBuilder(1).add(noSlash).image()},
      {"fraction not a number", JournalBuilder(1).add(notNumber).image()},
      {"field past the record", JournalBuilder(1).add(shortClosing).image()},
  };
  for (const auto& c : cases) expectDamaged(c.image, damaged, c.what);
}

using JournalOnDevice = QueryTest::Rig;

// Setting 372 is read from the register for every item record; a device
// object without its model's settings table cannot read it, and an item
// record then ends the conversion with that error.
TEST_F(JournalOnDevice, ItemRecordsNeedTheVatSumSetting) {
  start(57);
  // No setting reader is given, so the converter has to ask the device.
  ElectronicJournal journal(device.get());
  // A closing record does not need the setting, so this conversion succeeds with 1054 and nine
  // records from the closing.
  EXPECT_EQ(journal.journalToTLV(buf(JournalBuilder(1).add(P5Sim::journalReceiptClosing(1, 2, 3, 4)).image())).size(),
            10u);
  try {
    journal.journalToTLV(buf(JournalBuilder(1).add(P5Sim::journalItem("A", 1, 1, 1)).image()));
    ADD_FAILURE() << "converted";
  } catch (const Utils::Exception& e) {
    // The device's own error reaches the caller unchanged and is not turned into 410, since the
    // image itself is sound.
    EXPECT_EQ(e.code(), 11);
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
