// An input list for device calls in tests that owns its values: a list
// frees nothing itself, its owner resets it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/params/array_property.h"
#include "driver/params/properties.h"
#include "driver/params/property.h"

namespace Plix10::FiscalPrinter::Quen::Testing {

class OwnedValues {
 public:
  OwnedValues() = default;
  OwnedValues(OwnedValues&& other) noexcept : list(other.list) { other.list.values.clear(); }
  OwnedValues(const OwnedValues&) = delete;
  OwnedValues& operator=(const OwnedValues&) = delete;
  ~OwnedValues() { list.reset(); }

  OwnedValues& text(int id, const std::wstring& value) {
    return add(std::make_unique<Utils::StringProperty>(id, value));
  }
  OwnedValues& number(int id, double value) { return add(std::make_unique<Utils::DoubleProperty>(id, value)); }
  OwnedValues& integer(int id, uint32_t value) { return add(std::make_unique<Utils::IntegerProperty>(id, value)); }
  OwnedValues& bytes(int id, const std::vector<uint8_t>& value) {
    return add(std::make_unique<Utils::ArrayProperty>(id, Utils::CmdBuf(value)));
  }
  OwnedValues& bytes(int id, const std::string& value) {
    return add(std::make_unique<Utils::ArrayProperty>(id, Utils::CmdBuf::fromString(value)));
  }
  OwnedValues& add(std::unique_ptr<Utils::Property> value) {
    list.append(std::move(value));
    return *this;
  }
  // Empties an output list the device filled.
  void clear() { list.reset(); }

  Utils::Properties list;
};

}  // namespace Plix10::FiscalPrinter::Quen::Testing
