/*
 * Checks the setting codec on hand-made descriptors, without a device. The main table decodes a
 * register text, compares type and content, and encodes the decoded value again; the other tests
 * cover empty texts, bit fields, value lists and secret settings.
 */
#include "driver/protocol5/settings/setting_value_codec.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using QueryTest::errorOf;

KKTParameter descriptorOf(int type, int firstBit = 0, int lastBit = 0) {
  KKTParameter descriptor{};
  descriptor.number = 1;
  descriptor.type = type;
  descriptor.firstBit = firstBit;
  descriptor.lastBit = lastBit;
  // The first entry already ends the list and has no text, so a descriptor made here maps nothing
  // until a test fills in its values.
  descriptor.values[0] = {-1, 0, nullptr};
  return descriptor;
}

std::string bytesText(const Utils::CmdBuf& bytes) {
  // The buffer is held in one local so that both iterators below surely belong to the same vector.
  const std::vector<uint8_t> raw = bytes.buffer();
  return std::string(raw.begin(), raw.end());
}

TEST(SettingValueCodec, EveryTypeBothWays) {
  struct Case {
    int type;
    std::wstring deviceText;
    int valueType;  // of the decoded value
    std::wstring decoded;
    std::string sentBack;  // the decoded value encoded again
  };
  // The bytes sent back may differ from the text read: outer spaces are trimmed for types 4, 10
  // and 18, and "abc" returns as "0". For type 22, 255 is 0x0000FF, which swaps to 0xFF0000 and
  // back to 255.
  const Case cases[] = {
      {0, L"5", Utils::Property::TypeInteger, L"5", "5"},
      {0, L"abc", Utils::Property::TypeInteger, L"0", "0"},
      {4, L"  Касса  ", Utils::Property::TypeString, L"Касса", "\x8a\xa0\xe1\xe1\xa0"},  // CP866
      {10, L"10.0.0.1 ", Utils::Property::TypeString, L"10.0.0.1", "10.0.0.1"},
      {15, L" line ", Utils::Property::TypeString, L" line ", " line "},
      {18, L" Касса ", Utils::Property::TypeString, L"Касса", "\xd0\x9a\xd0\xb0\xd1\x81\xd1\x81\xd0\xb0"},
      // The register's 0xBBGGRR is the caller's 0xRRGGBB.
      {22, L"255", Utils::Property::TypeInteger, std::to_wstring(0xFF0000), "255"},
      {23, L"0905", Utils::Property::TypeString, L"09:05", "0905"},
  };
  for (const Case& c : cases) {
    const KKTParameter descriptor = descriptorOf(c.type);
    const auto value = decodeSettingValue(descriptor, c.deviceText);
    EXPECT_EQ(value->id(), LIBPLIX_PARAM_SETTING_VALUE);
    EXPECT_EQ(value->type(), c.valueType) << c.type;
    EXPECT_EQ(value->asString(), c.decoded) << c.type;
    EXPECT_EQ(bytesText(encodeSettingValue(descriptor, *value, 0)), c.sentBack) << c.type;
  }
  // A negative number is a double; the register's colour bytes cross both ways.
  const auto negative = decodeSettingValue(descriptorOf(0), L"-5");
  EXPECT_EQ(negative->type(), Utils::Property::TypeDouble);
  EXPECT_EQ(negative->asDouble(), -5.0);
  // Green is the middle byte and does not move, so 0x00FF00 stays 65280.
  EXPECT_EQ(bytesText(encodeSettingValue(descriptorOf(22), Utils::IntegerProperty(0, 0x00FF00), 0)), "65280");
  // All three bytes differ here: 0x123456 is sent as 0x563412, which is 5649426.
  EXPECT_EQ(bytesText(encodeSettingValue(descriptorOf(22), Utils::IntegerProperty(0, 0x123456), 0)), "5649426");
  EXPECT_EQ(bytesText(encodeSettingValue(descriptorOf(23), Utils::StringProperty(0, L"9:05"), 0)), "0905");
}

TEST(SettingValueCodec, EmptyTextsAndTypesWithoutARule) {
  const Utils::StringProperty empty(0, L"");
  // An empty text of these types is sent as a single NUL byte, while the cliche line of type 15
  // below is sent with no bytes at all.
  EXPECT_EQ(encodeSettingValue(descriptorOf(4), empty, 0).buffer(), std::vector<uint8_t>{0});
  EXPECT_EQ(encodeSettingValue(descriptorOf(18), empty, 0).buffer(), std::vector<uint8_t>{0});
  EXPECT_TRUE(encodeSettingValue(descriptorOf(15), empty, 0).buffer().empty());
  // Numbers between and beyond the known types must be refused both when reading and when writing.
  for (int type : {1, 2, 6, 24}) {
    EXPECT_EQ(errorOf([&] { decodeSettingValue(descriptorOf(type), L"1"); }), LIBPLIX_ERROR_NOT_SUPPORTED) << type;
    EXPECT_EQ(errorOf([&] { encodeSettingValue(descriptorOf(type), empty, 0); }), LIBPLIX_ERROR_NOT_SUPPORTED) << type;
  }
}

TEST(SettingValueCodec, BitFieldsKeepTheOtherBitsAndRefuseWhatDoesNotFit) {
  const KKTParameter bit1 = descriptorOf(3, 1, 1);
  // Bit 1 is worth 2: setting it in 0xF0 (240) gives 242, and clearing it in 0xF2 gives 240 again.
  // The upper bits stay in both cases.
  EXPECT_EQ(bytesText(encodeSettingValue(bit1, Utils::IntegerProperty(0, 1), 0xF0)), "242");
  EXPECT_EQ(bytesText(encodeSettingValue(bit1, Utils::IntegerProperty(0, 0), 0xF2)), "240");
  // The value 2 needs two bits and the field has one, so it is refused instead of spilling into
  // bit 2.
  EXPECT_EQ(errorOf([&] { encodeSettingValue(bit1, Utils::IntegerProperty(0, 2), 0); }),
            LIBPLIX_ERROR_INVALID_SETTING_VALUE);
  const KKTParameter field = descriptorOf(3, 4, 6);
  EXPECT_EQ(decodeSettingValue(field, L"112")->asInteger(), 7u);  // 0b1110000
}

TEST(SettingValueCodec, ValueListsBothWays) {
  KKTParameter channel = descriptorOf(0);
  // Each entry is the caller's key, the register's value and the text. Key and register value
  // differ here, so a mix-up of the two would show.
  channel.values[0] = {5, 0, L"через драйвер"};
  channel.values[1] = {1, 1, L"Ethernet"};
  channel.values[2] = {-1, 0, nullptr};
  EXPECT_EQ(decodeSettingValue(channel, L"0")->asInteger(), 5u);
  EXPECT_EQ(decodeSettingValue(channel, L"7")->asInteger(), 7u);  // not in the list: as read
  // The reverse of the reads above: key 5 becomes the register's 0, and 9, which has no entry,
  // passes unchanged.
  EXPECT_EQ(mapToDeviceValue(channel, Utils::IntegerProperty(LIBPLIX_PARAM_SETTING_VALUE, 5))->asInteger(), 0u);
  EXPECT_EQ(mapToDeviceValue(channel, Utils::IntegerProperty(LIBPLIX_PARAM_SETTING_VALUE, 9))->asInteger(), 9u);
}

TEST(SettingValueCodec, SecretValuesAreNotPrintable) {
  KKTParameter password = descriptorOf(4);
  // The same descriptor is decoded before and after the flag is set, so the flag alone accounts
  // for the difference.
  EXPECT_TRUE(decodeSettingValue(password, L"x")->isPrintable());
  password.secret = true;
  EXPECT_FALSE(decodeSettingValue(password, L"x")->isPrintable());
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
