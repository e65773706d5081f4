// Test support for the device-independent operations: parameter lists that
// clean up after themselves and a check of the driver error thrown.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "driver/params/array_property.h"
#include "driver/params/properties.h"
#include "driver/params/property_names.h"
#include "driver/utils/cmd_buf_test_bytes.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Testing {

// Error 8 names the parameter once the name table is filled, which a handle
// does when it is made; tests have no handle, so they fill it here.
inline const bool kPropertyNamesReady = (initPropertyNames(), true);

// An owning list, emptied when it goes.
struct OwnedProperties : Utils::Properties {
  OwnedProperties() = default;
  OwnedProperties(const OwnedProperties&) = delete;
  ~OwnedProperties() { reset(); }

  OwnedProperties& add(Utils::Property* value) {
    append(std::unique_ptr<Utils::Property>(value));
    return *this;
  }
  OwnedProperties& integer(int32_t id, uint32_t value) { return add(new Utils::IntegerProperty(id, value)); }
  OwnedProperties& text(int32_t id, const std::wstring& value) { return add(new Utils::StringProperty(id, value)); }
  OwnedProperties& boolean(int32_t id, bool value) { return add(new Utils::BoolProperty(id, value)); }
  OwnedProperties& real(int32_t id, double value) { return add(new Utils::DoubleProperty(id, value)); }
  OwnedProperties& bytes(int32_t id, const std::string& hexText) {
    return add(new Utils::ArrayProperty(id, Utils::TestBytes::bytes(hexText)));
  }
};

struct ThrownError {
  bool thrown = false;
  int code = 0;
  std::wstring description;
};

inline ThrownError errorOf(const std::function<void()>& call) {
  ThrownError error;
  try {
    call();
  } catch (const Utils::Exception& e) {
    error.thrown = true;
    error.code = e.code();
    error.description = e.description();
  }
  return error;
}

#define EXPECT_DRIVER_ERROR(call, expectedCode, expectedDescription)                 \
  do {                                                                               \
    const auto plixError = ::Plix10::FiscalPrinter::Testing::errorOf([&] { call; }); \
    EXPECT_TRUE(plixError.thrown) << #call;                                          \
    EXPECT_EQ(plixError.code, expectedCode) << #call;                                \
    EXPECT_EQ(plixError.description, std::wstring(expectedDescription)) << #call;    \
  } while (0)

inline std::wstring missingParamText(const wchar_t* name) {
  return std::wstring(L"Не найден обязательный параметр (") + name + L")";
}

}  // namespace Plix10::FiscalPrinter::Testing
