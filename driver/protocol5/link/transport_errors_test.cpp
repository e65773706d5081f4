/*
 * Pins down the exact exception messages, the IDs an exception carries and the texts of the device
 * transport codes. It also covers the transport base class through a stub that has no port. The
 * message tests compare whole strings, so any change of wording or padding in the sources shows up
 * here.
 */
#include "driver/protocol5/link/transport_errors.h"

#include <string>

#include <gtest/gtest.h>

#include "driver/protocol5/link/transport.h"

namespace Plix10::FiscalPrinter {
namespace {

TEST(TransportErrorsTest, FixedMessages) {
  EXPECT_STREQ(NoAnswerException().what(), "Нет связи");
  EXPECT_STREQ(ReopenPortException().what(), "Не удалось переподключиться к устройству");
  EXPECT_STREQ(NeedReadExtraInfoException().what(), "Требуется чтение расширенной ошибки");
  EXPECT_STREQ(InvalidVersionException().what(), "Неверная версия протокола");
  EXPECT_STREQ(InvalidReceiverException().what(), "Нет получателя для команды");
  EXPECT_STREQ(ConnectionLostException().what(), "Соединение потеряно");
}

// Covers both message forms that depend on an argument: a negative maximum drops the comparison,
// so 600 with -1 gives "(600)" and 600 with 512 gives "(600 > 512)".
TEST(TransportErrorsTest, MessagesBuiltFromCodesAndSizes) {
  struct Case {
    // A std::string copies the text; a bare pointer from what() would dangle once the temporary
    // exception is destroyed at the end of the table's initializer.
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      // The result characters "24" arrive as 0x3432.
      {ProtocolException(0x3432).what(), "Ошибка ФР - 3432h"},
      // The code is right-aligned in four places.
      {ProtocolException(0x41).what(), "Ошибка ФР -   41h"},
      {ProtocolException(0xABCD).what(), "Ошибка ФР - abcdh"},
      {TransportException(9).what(), "Ошибка транспортного уровня - 9"},
      {TransportException(0).what(), "Ошибка транспортного уровня - 0"},
      {TransportException(9, -1).what(), ""},
      {TransportException(8, 0x21, 0x20).what(), ""},
      {PacketOverflowException(600, 512).what(), "Размер пакета превышен (600 > 512)"},
      {PacketOverflowException(600, -1).what(), "Размер пакета превышен (600)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(ProtocolException(0x3432).errorCode(), 0x3432);
}

// The one-argument form leaves both IDs at 0, so a packet ID of 0 cannot be told from one that was
// not given.
TEST(TransportErrorsTest, TransportExceptionCarriesItsIds) {
  const TransportException alone(9);
  EXPECT_EQ(alone.errorCode(), 9);
  EXPECT_EQ(alone.packetID(), 0);
  EXPECT_EQ(alone.expectedPacketID(), 0);
  const TransportException order(8, 0x21, 0x33);
  EXPECT_EQ(order.errorCode(), 8);
  EXPECT_EQ(order.packetID(), 0x21);
  EXPECT_EQ(order.expectedPacketID(), 0x33);
}

TEST(TransportErrorsTest, TextsOfTheRegisterTransportCodes) {
  struct Case {
    int code;
    const wchar_t* text;
  };
  // 0x4130 and 0x4139 sit just outside the table on either side, so the pair catches a lookup that
  // reaches beyond its eight rows.
  const Case cases[] = {
      {0, L"Ошибок нет"},
      {0x4130, L"Неизвестная ошибка"},
      {0x4131, L"Неизвестная версия протокола"},
      {0x4132, L"Переполнение буфера физического уровня"},
      {0x4133, L"Переполнение буфера транспорта"},
      {0x4134, L"Ошибка CRC пакета"},
      {0x4135, L"Неверный идентификатор получателя"},
      {0x4136, L"Не хватает места в буфере получателя"},
      {0x4137, L"Получатель занят другим отправителем"},
      {0x4138, L"ID пакета с ПК не совпадает с ожидаемым"},
      {0x4139, L"Неизвестная ошибка"},
      {-1, L"Неизвестная ошибка"},
  };
  // The returned wstring is compared with the literal by content, not by address.
  for (const auto& c : cases) EXPECT_EQ(Quen::transportErrorText_50(c.code), c.text) << std::hex << c.code;
  EXPECT_EQ(std::size(Quen::kTransportErrorRows), 8u);
  EXPECT_EQ(Quen::kTransportErrorRows[0].deviceCode, 0x4131);
  EXPECT_EQ(Quen::kTransportErrorRows[7].deviceCode, 0x4138);
}

// The smallest concrete Transport: it overrides just the pure virtual methods, so open, close and
// the password handling under test are the base class's own.
class NoPortTransport : public Transport {
 public:
  Bytes query(const Bytes&, int, int) override { return {}; }
  int lastError() const override { return 0; }
  void reset() override {}
};

TEST(TransportBaseTest, EmptyAccessPasswordIsStoredAsZero) {
  NoPortTransport transport;
  // The "0" is put in by the setter, so a transport whose password was never set still reports an
  // empty one.
  EXPECT_EQ(transport.accessPassword(), "");
  transport.setAccessPassword("");
  EXPECT_EQ(transport.accessPassword(), "0");
  transport.setAccessPassword("30");
  EXPECT_EQ(transport.accessPassword(), "30");
  // isOpened() tests the port pointer first, so a missing port reads as closed.
  EXPECT_FALSE(transport.isOpened());
  transport.open();  // no port of its own: nothing to open
  transport.close();
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
