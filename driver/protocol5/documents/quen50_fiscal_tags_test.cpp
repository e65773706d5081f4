/*
 * Checks the tag writing of the driver by what a simulated register stored and what the command
 * log shows. The device sends its commands through the layer to the model, whose tag logs are
 * turned into "kind|bytes" strings for comparison. Refusals are placed in the layer, so a refused
 * record never reaches those logs. The register side belongs to the fixture and outlives a device,
 * so a test that starts several devices has to clear the logs itself.
 */
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/frame/operation_test_support.h"
#include "driver/params/properties.h"
#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/cmd_buf_test_bytes.h"
#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/register_model.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

// The receipt state with only the marked-items flag and the time zone set.
ReceiptState receiptWith(bool markedItems, int timeZone) {
  ReceiptState state;
  state.markedItems = markedItems;
  state.timeZone = timeZone;
  return state;
}

using ::Plix10::FiscalPrinter::Testing::OwnedProperties;
using Utils::CmdBuf;
using Utils::TestBytes::hex;

CmdBuf raw(const std::string& s) { return CmdBuf::fromString(s); }

// "kind|TLV bytes" of every record of one tag log.
std::vector<std::string> records(const std::vector<P5Sim::TagRecord>& log) {
  std::vector<std::string> out;
  for (const auto& r : log) out.push_back(std::string(r.kind.begin(), r.kind.end()) + "|" + hex(r.tlv));
  return out;
}

// The tag number of an "aA" or "bS" command's record.
int tagOf(const P5Sim::Command& command) {
  // The number lies in the first two bytes, low byte first: F0 03 is 0x03F0 = 1008. A shorter
  // record gives -1, which matches no tag in the refusal table.
  const P5Sim::Bytes tlv = command.field(1);
  return tlv.size() < 2 ? -1 : tlv[0] | tlv[1] << 8;
}

class FiscalTagsTest : public ::testing::Test {
 protected:
  // The model is attached before a device starts, because the start already needs answers.
  void SetUp() override { model.attach(layer); }
  void start(const Settings& settings = Settings()) {
    device = std::make_unique<Quen50FiscalPrinter>(nullptr, settings, MarkingTable());
    auto port = std::make_unique<P5Sim::SimPort>(reg, true);
    port->open();
    // The timings are set before init(), which already talks to the register with them.
    device->transport()->setTimings(Quen50Timings::scaled(50));
    device->setStartupTimings(StartupTimings::scaled(100));
    // The automatic model stops after the link's start and the model round.
    try {
      // release() hands the open port over to the device, so the test no longer owns it.
      device->init(500, port.release(), nullptr, nullptr);
    } catch (const Utils::NeedRecreateDriver&) {
    }
  }
  void TearDown() override {
    // There is no device when a test has already closed and reset its own.
    if (device) device->close();
  }
  std::vector<std::string> document() { return records(model.state().tags.document); }
  std::vector<std::string> salesNotice() { return records(model.state().tags.salesNotice); }
  // "aA" refused with the wire code given for the tag its record carries.
  void refuseTags(std::map<int, uint16_t> refusals) {
    // The table is captured by value because the handler runs long after this call has returned.
    // Tags not in it go on to the model, so they are stored as usual.
    layer.onCommand(P5Sim::kFiscalChannel, "aA", [this, refusals](const P5Sim::Command& command) {
      const auto refusal = refusals.find(tagOf(command));
      if (refusal != refusals.end()) return P5Sim::Reply::refused(refusal->second);
      return *model.answer(P5Sim::kFiscalChannel, command);
    });
  }

  // The order of the members matters: the layer is built on the register, and the device, declared
  // last, is destroyed first, while the objects it talks to still exist.
  P5Sim::Register reg;
  P5Sim::RegisterModel model;
  P5Sim::CommandLayer layer{reg};
  std::unique_ptr<Quen50FiscalPrinter> device;
};

TEST_F(FiscalTagsTest, TagValuesArePaddedAndSentWithTheirKind) {
  start();
  device->writeTagValue(1037, raw("123"), true);
  device->writeTagValue(1018, raw("1234567890"), false);
  device->writeTagValue(1037, raw("12345678901234567"), true);  // longer than 16: kept, blank-padded
  device->writeUserTagValue(4, uint8_t{0x05}, true);
  device->writeUserTagValue(7, uint8_t{0x05}, false);
  device->writeUserTagValue(3, raw("abcde"), true);
  // Empty values send nothing and succeed.
  device->writeTagValue(1008, CmdBuf(), true);
  device->writeUserTagValue(4, CmdBuf(), true);
  // 0D 04 is tag 1037 and 14 00 a length of 20: thirteen zeros and "123" make the 16 characters of
  // the padding, and the record's encoding adds four blanks. The 17 digits get just three. User
  // tag 4 is filled to four bytes, tag 7 stays at one, and the five bytes of tag 3 are not cut.
  EXPECT_EQ(document(), (std::vector<std::string>{
                            "0|0D 04 14 00 30 30 30 30 30 30 30 30 30 30 30 30 30 31 32 33 20 20 20 20",
                            "2|FA 03 0C 00 31 32 33 34 35 36 37 38 39 30 20 20",
                            "0|0D 04 14 00 31 32 33 34 35 36 37 38 39 30 31 32 33 34 35 36 37 20 20 20",
                            "1|04 00 04 00 05 00 00 00",
                            "3|07 00 01 00 05",
                            "1|03 00 05 00 61 62 63 64 65",
                        }));
}

TEST_F(FiscalTagsTest, InputTagsAreCheckedAndWrittenButTheFormatVersionIsNot) {
  start();
  OwnedProperties in;
  OwnedProperties out;
  // 65631 is a driver parameter and must leave no record, just as the format version must not.
  in.text(1209, L"\x01").text(1021, L"Ив").integer(1055, 2).add(new Utils::IntegerProperty(65631, 1));
  // The format version is still checked (it is no text tag, so it passes).
  device->writeFNAttributes(in, out, OwnedProperties());
  EXPECT_EQ(document(), (std::vector<std::string>{"0|FD 03 02 00 88 A2", "0|1F 04 01 00 02"}));
  EXPECT_TRUE(out.empty());

  OwnedProperties bad;
  // The position in the error counts from 1: the line feed is the third character.
  bad.text(1008, L"ab\n").text(1021, L"ab\n").text(1009, L"never");
  EXPECT_DRIVER_ERROR(device->writeFNAttributes(bad, out, OwnedProperties()), 271,
                      L"Непечатаемые символы в реквизите 1021 (позиция 3)");
  // 1008 is no text tag and went out before 1021 stopped the list.
  EXPECT_EQ(document().size(), 3u);
  EXPECT_EQ(document().back(), "0|F0 03 03 00 61 62 0A");
}

TEST_F(FiscalTagsTest, RefusedTagsAreNamedInTheOutputAndTheError) {
  start();
  // 0x4453 is 148 "Превышение длины реквизита", 0x4232 is 26.
  refuseTags({{1008, 0x4453}, {1205, 0x4232}, {1101, 0x4232}, {1192, 0x4232}});
  const struct {
    int tag;
    int code;
    const wchar_t* description;
  } cases[] = {
      {1008, 148, L"Ошибка программирования реквизита 1008 (Превышение длины реквизита)"},
      {1205, 148, L"Ошибка программирования реквизита 1205 (Неверный формат команды)"},
      {1101, 148, L"Ошибка программирования реквизита 1101 (Неверный формат команды)"},
      // Error 26 is reworded only for the two tags that registers refuse
      // that way.
      {1192, 26, L""},
  };
  // The tag after the refused one shows that the list ends there, since its record would otherwise
  // appear in the document.
  for (const auto& c : cases) {
    OwnedProperties in;
    OwnedProperties out;
    in.add(new Utils::ArrayProperty(c.tag, raw("1234"))).text(1009, L"after");
    const auto error =
        ::Plix10::FiscalPrinter::Testing::errorOf([&] { device->writeFNAttributes(in, out, OwnedProperties()); });
    EXPECT_EQ(error.code, c.code) << c.tag;
    if (c.code == 148) {
      EXPECT_EQ(error.description, c.description);
      ASSERT_EQ(out.size(), 1u);
      // 65617 is the id under which the driver reports the number of the refused tag.
      EXPECT_EQ(out.get(65617)->asInteger(), static_cast<uint32_t>(c.tag));
      EXPECT_TRUE(out.get(65617)->isPrintable());
    } else {
      EXPECT_TRUE(out.empty());
    }
  }
  // Holds for all four rounds together: refused records are not stored, and "after" was never
  // sent.
  EXPECT_TRUE(document().empty());
}

TEST_F(FiscalTagsTest, RefusedBooleanNoIsIgnoredButARefusedYesIsNot) {
  start();
  refuseTags({{1193, 0x4232}, {1207, 0x4232}, {1126, 0x4232}});
  OwnedProperties in;
  OwnedProperties out;
  // All three tags are refused, yet tag 1009 behind them still goes out.
  in.boolean(1193, false).boolean(1207, false).boolean(1126, false).text(1009, L"x");
  device->writeFNAttributes(in, out, OwnedProperties());
  EXPECT_EQ(document(), std::vector<std::string>{"0|F1 03 01 00 78"});

  OwnedProperties yes;
  yes.boolean(1193, true).text(1009, L"y");
  // A refused "yes" is a real failure. It keeps its code 26, because 1193 is not among the tags
  // for which 26 is reworded.
  EXPECT_DRIVER_ERROR(device->writeFNAttributes(yes, out, OwnedProperties()), 26, L"");
  EXPECT_EQ(document().size(), 1u);
}

TEST_F(FiscalTagsTest, UserAttributesTurnGuidTextsIntoBytes) {
  start();
  OwnedProperties user;
  user.text(100, L"{01020304-0506-0708-090a-0B0C0D0E0F10}").text(5, L"Ив").integer(101, 300);
  // Pushed directly, since this value has to be not printable: it comes out with kind 3 while the
  // others have kind 1.
  user.values.push_back(new Utils::StringProperty(102, L"x", false));
  device->writeUserAttributes(user);
  // The GUID loses its braces and hyphens and keeps its bytes in the order of the text. The two
  // letters of tag 5 are filled to four bytes, and 300 is 0x012C, sent low byte first as 2C 01.
  EXPECT_EQ(document(), (std::vector<std::string>{
                            "1|64 00 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10",
                            "1|05 00 04 00 88 A2 00 00",
                            "1|65 00 02 00 2C 01",
                            "3|66 00 01 00 78",
                        }));

  // An incomplete GUID, text that is not hexadecimal, and a wrong second digit in a pair all end
  // in the same error.
  for (const wchar_t* guid : {L"{0102-0}", L"zz", L"01 0G"}) {
    OwnedProperties invalid;
    invalid.text(7, L"before").text(100, guid);
    EXPECT_DRIVER_ERROR(device->writeUserAttributes(invalid), 13,
                        L"Нeкорректное значение параметра LIBPLIX_PARAM_GUID");
  }
  // What came before the failing value stays written.
  EXPECT_EQ(document().size(), 7u);
}

TEST_F(FiscalTagsTest, PersonalDataTagsShowOnlyLengthsInTheCommandLog) {
  start();
  // Created after the start, so the commands of the start are not among the lines counted below.
  LinkTest::LogLines log;
  OwnedProperties in;
  OwnedProperties out;
  in.text(1008, L"buyer@example.org").text(1009, L"street");
  device->writeFNAttributes(in, out, OwnedProperties());
  OwnedProperties notice;
  notice.text(1256, L"secret").text(1262, L"030");
  device->writeSalesNotice(notice, out, OwnedProperties());
  const auto sent = log.find("FiscalPrinter", L"output > ");
  ASSERT_EQ(sent.size(), 4u);
  // The number is the length of the whole record: 4 bytes of tag and length plus the 17 of the
  // address make 21. In the same way "secret" gives 4 + 6 = 10 below.
  EXPECT_EQ(sent[0], L"600|output > aA[1];[21];");
  EXPECT_NE(sent[1].find(L"street"), std::wstring::npos);  // ordinary tags stay readable
  EXPECT_EQ(sent[2], L"600|output > bS[1];[10];");
  EXPECT_NE(sent[3].find(L"030"), std::wstring::npos);
  // Looks through all lines logged under this name, as a value could also appear outside the
  // "output" lines.
  for (const auto& line : log.find("FiscalPrinter", L"")) {
    EXPECT_EQ(line.find(L"buyer"), std::wstring::npos) << line;
    EXPECT_EQ(line.find(L"secret"), std::wstring::npos) << line;
  }
  // The register received the values unchanged.
  EXPECT_EQ(document().front(), "0|F0 03 11 00 62 75 79 65 72 40 65 78 61 6D 70 6C 65 2E 6F 72 67");
  EXPECT_EQ(salesNotice().front(), "0|E8 04 06 00 73 65 63 72 65 74");
}

TEST_F(FiscalTagsTest, SalesNoticeGetsItsTagsAndAGivenZoneStopsTheAddedOne) {
  start();
  // The generation and the flag would by themselves make the driver add a zone, so its absence
  // below is due to the zone given in the list.
  device->setFirmwareGeneration(2);
  device->receiptState().markedItems = true;
  OwnedProperties in;
  OwnedProperties out;
  in.integer(1011, 4).text(1262, L"030").add(new Utils::IntegerProperty(65631, 1));
  // The operation is reached as any device operation is.
  FiscalPrinter& asDevice = *device;
  asDevice.writeSalesNotice(in, out, OwnedProperties());
  device->addTimeZoneToSalesNoticeIfNeeded();
  // A single record of tag 1011 with the caller's 4: the call to add a zone found the flag already
  // cleared.
  EXPECT_EQ(salesNotice(), (std::vector<std::string>{"0|F3 03 01 00 04", "0|EE 04 03 00 30 33 30"}));

  layer.refuse(P5Sim::kFiscalChannel, "bS", P5Sim::WireCode::of(0x4453), P5Sim::Times::once());
  // A refused sales notice tag keeps the register's plain message; the wording that names the tag
  // belongs to the document tags.
  EXPECT_DRIVER_ERROR(asDevice.writeSalesNotice(in, out, OwnedProperties()), 148, L"Превышение длины реквизита");
  EXPECT_EQ(salesNotice().size(), 2u);  // the first refusal ends the list
}

// Fixed offsets in seconds, so that the results do not depend on the clock settings of the machine
// running the test.
long moscowOffset() { return 3 * 3600; }
long utcOffset() { return 0; }
long samaraOffset() { return 4 * 3600; }
long kamchatkaOffset() { return 12 * 3600; }
long beyondOffset() { return 13 * 3600; }

TEST_F(FiscalTagsTest, AddedTimeZoneComesFromReceiptSettingOrLocalOffset) {
  const struct {
    int generation;
    bool marked;
    int receiptZone;
    int settingZone;
    Quen50FiscalPrinter::UtcOffsetSource offset;
    int expected;  // -1: nothing sent
  } cases[] = {
      {2, true, 5, 7, moscowOffset, 5},      {2, true, -1, 7, moscowOffset, 7},
      {2, true, 0, 0, moscowOffset, 2},      {2, true, -1, 0, samaraOffset, 3},
      {3, true, -1, 0, kamchatkaOffset, 11}, {2, true, -1, 0, utcOffset, 2},      // zone -1 is out of range
      {2, true, -1, 0, beyondOffset, 2},     {0, true, 5, 7, moscowOffset, -1},   // a firmware without the need
      {1, true, 5, 7, moscowOffset, -1},     {2, false, 5, 7, moscowOffset, -1},  // no marked item
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.TimeZone = c.settingZone;
    // A new device for each case, because the settings are handed over when it is created.
    start(settings);
    device->setFirmwareGeneration(c.generation);
    device->setUtcOffsetSource(c.offset);
    device->receiptState() = receiptWith(c.marked, c.receiptZone);
    // The model is shared by the cases, so the record of the previous one would still be there.
    model.with([](P5Sim::RegisterState& s) { s.tags.salesNotice.clear(); });
    device->addTimeZoneToSalesNoticeIfNeeded();
    device->addTimeZoneToSalesNoticeIfNeeded();  // once per receipt
    const std::vector<std::string> expected =
        c.expected < 0 ? std::vector<std::string>{}
                       : std::vector<std::string>{"0|F3 03 01 00 " + hex(std::vector<uint8_t>{uint8_t(c.expected)})};
    EXPECT_EQ(salesNotice(), expected) << c.generation << " " << c.receiptZone << " " << c.settingZone;
    device->close();
    // Leaves no device behind, so TearDown() does not close the last one a second time.
    device.reset();
  }
}

TEST_F(FiscalTagsTest, AddedTimeZoneSaysWhereItCameFrom) {
  Settings settings;
  settings.TimeZone = 0;
  start(settings);
  device->setFirmwareGeneration(2);
  // The offset is 14400 seconds, and 14400 / 3600 - 1 = 3 is the zone in the second line.
  device->setUtcOffsetSource(samaraOffset);
  LinkTest::LogLines log;
  device->receiptState() = receiptWith(true, 6);
  device->addTimeZoneToSalesNoticeIfNeeded();
  // Sets the flag again, which the first call has cleared, and takes the zone away, so that the
  // local offset is used.
  device->receiptState() = receiptWith(true, -1);
  device->addTimeZoneToSalesNoticeIfNeeded();
  EXPECT_EQ(log.find("FiscalPrinter", L"Часовая зона"),
            (std::vector<std::wstring>{L"600|Часовая зона 6 берется из реквизитов чека!",
                                       L"600|Часовая зона считана из устройства (смещение 14400, часовая зона 3)"}));
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
