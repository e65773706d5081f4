// The fiscal document rebuilt from a journal image against the simulated
// register's registration data. The golden documents under testdata/ are
// checked in with the image each is built from (hex, one per line).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/protocol5/queries/electronic_journal.h"
#include "driver/protocol5/queries/journal_test_support.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "driver/utils/exception.h"
#include "tools/p5sim/journal_builder.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using P5Sim::JournalBuilder;
using P5Sim::JournalRecordBytes;

using JournalTest::hex;

// Unwraps the outer record and lists the tags inside it in order. A document that decodes to
// nothing gives an empty list.
std::vector<uint16_t> tagsOf(const Utils::CmdBuf& document) {
  std::vector<uint16_t> tags;
  const std::vector<Utils::TLV> outer = Utils::TLV::decode(document);
  if (outer.empty()) return tags;
  for (const Utils::TLV& record : Utils::TLV::decode(outer[0].value)) tags.push_back(record.tag);
  return tags;
}

// An FN TLV record (type 7) carrying the given encoded records.
JournalRecordBytes fnTlvRecord(const std::vector<Utils::TLV>& records) {
  const Utils::CmdBuf encoded = Utils::TLV::fromTLVs(records);
  // The encoded records start at offset 11, so the record is 11 bytes longer than they are.
  JournalRecordBytes record(7, 11 + encoded.size());
  record.bytes(11, P5Sim::Bytes(encoded.data(), encoded.data() + encoded.size()));
  return record;
}

Utils::CmdBuf text(const std::string& value) { return Utils::CmdBuf::fromString(value); }

// The name is both the file name under testdata and the label printed when a comparison fails.
struct Golden {
  const char* name;
  P5Sim::Bytes image;
};

// The images are stored in the golden files too, so a change to any value here, or to the builders
// used, makes the test fail until the files are written anew.
std::vector<Golden> goldenImages() {
  return {
      {"sale_receipt",
       JournalBuilder(1)
           .add(fnTlvRecord({{1048, text("Journal user")}, {1008, text("buyer@example.ru")}}))
           .add(P5Sim::journalMarkingCode(1, 0, 15, "04600000000001ABCDEFG"))
           .add(P5Sim::journalItem("Milk", 890000, 2000000, 1780000))
           .add(P5Sim::journalItem("Bread", 450000, 1000000, 450000))
           .add(JournalRecordBytes(15, 19).u64(11, 2230000))
           .add(P5Sim::journalReceiptClosing(3, 17, 2230000, 0x01020304).dateTime(13, 10, 5, 0, 26, 1, 15))
           .image()},
      {"correction_receipt",
       JournalBuilder(12)
           .add(P5Sim::journalItem("Fix", 100000, 1000000, 100000))
           .add(P5Sim::journalReceiptClosing(4, 18, 100000, 0x0A0B0C0D).dateTime(13, 11, 0, 0, 26, 1, 15))
           .image()},
      {"shift_opening", JournalBuilder(5)
                            .add(JournalRecordBytes(9, 105).u16(103, 12).u8(13, 1).text(17, "Cashier"))
                            .add(P5Sim::journalDocumentClosing(19, 0x11223344).dateTime(11, 9, 0, 0, 26, 1, 15))
                            .image()},
      {"shift_closing", JournalBuilder(6)
                            .add(JournalRecordBytes(19, 51)
                                     .u16(17, 3)
                                     .u32(19, 5)
                                     .u32(23, 1)
                                     .dateTime(27, 9, 1, 0, 26, 1, 15)
                                     .u32(37, 20)
                                     .u16(47, 300)
                                     .u32(41, 0x55667788)
                                     .dateTime(11, 21, 0, 0, 26, 1, 15))
                            .add(JournalRecordBytes(34, 469).u32(13, 3).u32(17, 3).u64(21, 2230000))
                            .image()},
      {"registration_report",
       JournalBuilder(7)
           .add(fnTlvRecord({{1062, Utils::CmdBuf(std::vector<uint8_t>{0x01})}}))
           .add(JournalRecordBytes(20, 27).u32(17, 1).u16(25, 400).u32(21, 0x99AABBCC).dateTime(11, 8, 0, 0, 26, 1, 14))
           .image()},
  };
}

class JournalAssembly : public QueryTest::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    // The golden documents come from a registration that stored no
    // address, place or machine number.
    model.with([](P5Sim::RegisterState& state) {
      for (const uint16_t tag : {1009, 1036, 1187}) state.fiscalStorage.parameters.erase({1, tag});
    });
    // Comes after the change to the model, so that the device is started against the reduced
    // registration.
    start(57);
  }
  // The fixed answer replaces the setting that item records would otherwise read from the device.
  // Each call gives a new converter, so no document type or version carries over from an earlier
  // conversion.
  ElectronicJournal journal() {
    ElectronicJournal converter(device.get());
    converter.setSettingReader([](int) { return false; });
    return converter;
  }
  static std::filesystem::path goldenFile(const std::string& name) {
    // The source folder from the test's environment; the compiler's file name
    // may be relative to the build folder (a compiler cache rewrites it).
    const char* source = std::getenv("PLIX_SOURCE_DIR");
    // An unset and an empty variable are treated alike: both fall back to the folder of this
    // source file.
    const std::filesystem::path here = source && *source ? std::filesystem::path(source) / "driver/protocol5/queries"
                                                         : std::filesystem::path(__FILE__).parent_path();
    return here / "testdata" / "journal" / (name + ".hex");
  }
};

// Each golden file holds two lines: the image and the document.
TEST_F(JournalAssembly, GoldenDocuments) {
  // Only the presence of the variable counts, so even a value of 0 turns regeneration on.
  const bool regenerate = std::getenv("PLIX_REGENERATE_GOLDEN") != nullptr;
  for (const Golden& golden : goldenImages()) {
    const std::string image = hex(Utils::CmdBuf(golden.image));
    const std::string document = hex(journal().toTLV(Utils::CmdBuf(golden.image)));
    if (regenerate) {
      std::filesystem::create_directories(goldenFile(golden.name).parent_path());
      std::ofstream(goldenFile(golden.name)) << image << "\n" << document << "\n";
      // In this mode the files are written and nothing is compared, so the test passes whatever
      // the converter produced. The differences in the files have to be read by hand.
      continue;
    }
    std::ifstream file(goldenFile(golden.name));
    // A missing file ends the whole test here, whereas a mismatch below still lets the remaining
    // documents be compared.
    ASSERT_TRUE(file) << golden.name;
    std::string wantImage, wantDocument;
    std::getline(file, wantImage);
    std::getline(file, wantDocument);
    // The image is compared before the document, which tells a change in the image builders apart
    // from a change in the conversion.
    EXPECT_EQ(image, wantImage) << golden.name;
    EXPECT_EQ(document, wantDocument) << golden.name;
  }
}

// The image holds two items and two closings, so it shows both sides of the rule in toTLV: 1059 is
// repeated, while 1040 is taken from the first closing only.
TEST_F(JournalAssembly, TagOrderAndWhichRecordWins) {
  const P5Sim::Bytes image = JournalBuilder(1)
                                 .add(fnTlvRecord({{1048, text("From journal")}}))
                                 .add(P5Sim::journalItem("A", 10000, 1000000, 10000))
                                 .add(P5Sim::journalItem("B", 10000, 1000000, 10000))
                                 .add(P5Sim::journalReceiptClosing(1, 30, 0, 1))
                                 .add(P5Sim::journalReceiptClosing(2, 31, 0, 2))
                                 .image();
  ElectronicJournal converter = journal();
  const Utils::CmdBuf document = converter.toTLV(Utils::CmdBuf(image));
  const std::vector<Utils::TLV> outer = Utils::TLV::decode(document);
  ASSERT_EQ(outer.size(), 1u);
  // Document type 1 is wrapped in an outer record with tag 3; the type number itself is not the
  // tag.
  EXPECT_EQ(outer[0].tag, 3);
  const std::vector<Utils::TLV> body = Utils::TLV::decode(outer[0].value);
  int items = 0, numbers = 0;
  for (const Utils::TLV& record : body) {
    if (record.tag == 1059) ++items;
    if (record.tag == 1040) {
      ++numbers;
      // 30 is 0x1E, stored in four bytes with the low byte first. The second closing would have
      // given 1F.
      EXPECT_EQ(hex(record.value), "1E 00 00 00");  // the first closing's
    }
    if (record.tag == 1048) {
      // A 1048 from the registration would stand behind this one in the search and lose to it.
      EXPECT_EQ(std::string(record.value.data(), record.value.data() + record.value.size()), "From journal");
    }
  }
  EXPECT_EQ(items, 2);
  EXPECT_EQ(numbers, 1);
  const std::vector<uint16_t> tags = tagsOf(document);
  ASSERT_FALSE(tags.empty());
  // 1048 heads the receipt list, so it comes first in the document although the journal conversion
  // puts 1054 before it.
  EXPECT_EQ(tags.front(), 1048);
}

TEST_F(JournalAssembly, TailsByFfdVersionAndTheEmptyDocument) {
  ElectronicJournal converter = journal();
  // Setting the version by hand lets the lists be checked without a conversion, which would
  // replace it with the registered one.
  converter.setFfdVersionNumber(120);
  const std::vector<uint16_t> sale = converter.getTLVDocuments(1);
  EXPECT_EQ(std::vector<uint16_t>(sale.end() - 4, sale.end()), (std::vector<uint16_t>{1256, 2107, 1261, 1270}));
  const std::vector<uint16_t> correction = converter.getTLVDocuments(13);
  EXPECT_EQ(std::vector<uint16_t>(correction.end() - 6, correction.end()),
            (std::vector<uint16_t>{1256, 2107, 1261, 1173, 1174, 1270}));
  converter.setFfdVersionNumber(105);
  // 105 stands for every version other than 120: the comparison is with 120 alone, and the older
  // tail ends in 1057.
  EXPECT_EQ(converter.getTLVDocuments(1).back(), 1057);
  // Type 16 does not look at the version, so the 105 set above has no effect on it.
  EXPECT_EQ(converter.getTLVDocuments(16).back(), 1205);
  EXPECT_TRUE(converter.getTLVDocuments(9).empty());
  const struct {
    uint32_t version;
    uint8_t code;
  } codes[] = {{100, 1}, {105, 2}, {110, 3}, {120, 4}, {115, 0}, {0, 0}};
  // 115 lies between two known versions: its difference of 15 matches no case, so the code is 0
  // and not that of a neighbour.
  for (const auto& c : codes) EXPECT_EQ(ElectronicJournal::ffdVersionCode(c.version), c.code) << c.version;
  // Type 9 has no tag list and gets outer tag 0. Two bytes of tag and two of length, all zero, are
  // the whole document.
  EXPECT_EQ(hex(journal().toTLV(Utils::CmdBuf(JournalBuilder(9).image()))), "00 00 00 00");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
