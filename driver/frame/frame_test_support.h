// Test support: a host platform whose product-device property the test
// chooses, restored to the plain Linux platform afterwards.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "driver/frame/host_terminals.h"
#include "driver/platform/host_platform.h"

namespace Plix10::FiscalPrinter::Testing {

class ProductDeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setHostTerminalNames({{{"term-a1", "term-a2", "term-a3", "term-a4"},
                           {"term-b1", "term-b2"},
                           {"term-c1", "term-c2"},
                           {"term-d"},
                           {"term-e"},
                           {"term-f1", "term-f2"}}});
    setProductDevice(std::nullopt);
  }
  void TearDown() override {
    Utils::setHostPlatform(std::make_shared<Utils::LinuxHostPlatform>());
    resetHostTerminalNames();
  }

  // nullopt: the property cannot be read, as on a desktop.
  void setProductDevice(std::optional<std::string> device) {
    Utils::setHostPlatform(
        std::make_shared<Utils::LinuxHostPlatform>([device](const std::string& name) -> std::optional<std::string> {
          if (name == "ro.product.device") return device;
          return std::nullopt;
        }));
  }
};

}  // namespace Plix10::FiscalPrinter::Testing
