/*
 * Pins texts that other code depends on by exact spelling or position: the settings pattern lists
 * and the category names of the log, the ports and the thread class. The short lists are compared
 * whole, so a changed order fails as well as a changed word. The long group list is checked by its
 * size, three sample entries and the number at the start of its texts.
 */
#include "driver/frame/pp_types.h"

#include <string>

#include <gtest/gtest.h>

#include "driver/frame/log_categories.h"
#include "driver/ports/bluetooth_port.h"
#include "driver/ports/icmp_port.h"
#include "driver/ports/serial_port.h"
#include "driver/ports/tcp_port.h"
#include "driver/ports/usb_port.h"
#include "driver/utils/threading/thread.h"

namespace Plix10::FiscalPrinter {
namespace {

TEST(LoadTimeConstants, SettingsPatternVocabulary) {
  // One unknown entry and the groups 1 to 28.
  EXPECT_EQ(ppTypes::group_str.size(), 29u);
  EXPECT_EQ(ppTypes::group_str.front(), "неизвестно");
  EXPECT_EQ(ppTypes::group_str[15], "15 ОФД");
  EXPECT_EQ(ppTypes::group_str.back(), "28 Денежный ящик");
  // Every group text but the first starts with its own index.
  for (size_t i = 1; i < ppTypes::group_str.size(); ++i)
    EXPECT_EQ(ppTypes::group_str[i].rfind(std::to_string(i) + " ", 0), 0u) << i;
  EXPECT_EQ(ppTypes::type_str, (std::vector<std::string>{"unknown", "int", "string", "date", "color", "bit"}));
  EXPECT_EQ(ppTypes::UI_type_str,
            (std::vector<std::string>{"unknown", "spinbox", "color", "list", "text", "checkbox", "ip"}));
  EXPECT_EQ(ppTypes::reg_type_str, (std::vector<std::string>{"unknown", "int", "string", "double"}));
  EXPECT_EQ(ppTypes::settings_type_str, (std::vector<std::string>{"unknown", "int", "string", "data", "color", "bit"}));
  EXPECT_EQ(ppTypes::UI_sub_addr_str, (std::vector<std::string>{"unknown", "receipt", "payment", "department"}));
}

TEST(LoadTimeConstants, Categories) {
  struct Case {
    const char* constant;
    const char* want;
  };
  // A new category is covered by adding a row; the loop below needs no change.
  const Case kCases[] = {
      {LogCategories::FiscalPrinter, "FiscalPrinter"},
      {LogCategories::Transport, "Transport"},
      {LogCategories::EthernetOverTransport, "EthernetOverTransport"},
      {LogCategories::DeviceDebug, "DeviceDebug"},
      {LogCategories::Printer, "Printer"},
      {LogCategories::Assistant, "Assistant"},
      {Utils::Threading::Thread::TAG, "Thread"},
      {Ports::SerialPort::TAG, "COM"},
      {Ports::TcpPort::TAG, "TCP"},
      {Ports::IcmpPort::TAG, "ICMP"},
      {Ports::BluetoothPort::TAG, "Bluetooth"},
      {Ports::UsbPort::TAG, "USB"},
  };
  // Compares characters, not addresses, since equal literals in different units may be stored
  // apart. A mismatch does not stop the loop, so one run shows all the wrong names.
  for (const Case& c : kCases) EXPECT_STREQ(c.constant, c.want);
  EXPECT_STREQ(AssistantNames::ProtocolVersion, "1.0");
  // The same text is also checked through LogCategories::Assistant above, so the two constants
  // cannot drift apart unnoticed.
  EXPECT_STREQ(AssistantNames::Category, "Assistant");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
