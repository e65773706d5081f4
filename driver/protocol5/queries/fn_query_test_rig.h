// Test rig for the fiscal-storage query: runs one data type on the device
// over the simulated register and describes every output, in order, as
// "id kind value", so a table can name the exact outputs it wants.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/params/array_property.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {

// Owns the values appended to it.
struct OwnedList : Utils::Properties {
  OwnedList() = default;
  OwnedList(const OwnedList&) = delete;
  ~OwnedList() { reset(); }
  OwnedList& add(int id, uint32_t value) {
    append(std::make_unique<Utils::IntegerProperty>(id, value));
    return *this;
  }
  OwnedList& addTime(int id, time_t value) {
    append(std::make_unique<Utils::DateTimeProperty>(id, value));
    return *this;
  }
};

// "65598 int 5", "65626 str 0000012345", "1020 dbl 123.45", "65842 arr 01 02",
// "65590 time 1768473000", "1056 bool 1".
inline std::wstring describe(const Utils::Property& value) {
  std::wstring kind, text;
  switch (value.type()) {
    case Utils::Property::TypeInteger:
      kind = L"int";
      text = std::to_wstring(value.asInteger());
      break;
    case Utils::Property::TypeBool:
      kind = L"bool";
      text = value.asBool() ? L"1" : L"0";
      break;
    case Utils::Property::TypeDouble:
      kind = L"dbl";
      text = value.asString();
      break;
    case Utils::Property::TypeString:
      kind = L"str";
      text = value.asString();
      break;
    case Utils::Property::TypeDateTime:
      kind = L"time";
      text = std::to_wstring(value.asTime_t());
      break;
    default: {
      kind = value.subType() == 1 ? L"fnarr" : L"arr";
      const auto* array = dynamic_cast<const Utils::BaseArrayProperty*>(&value);
      for (uint8_t byte : array ? array->getArray() : std::vector<uint8_t>{}) {
        wchar_t hex[4];
        std::swprintf(hex, 4, L"%02X", byte);
        text += (text.empty() ? L"" : L" ") + std::wstring(hex);
      }
    }
  }
  return std::to_wstring(value.id()) + L" " + kind + L" " + text;
}

class FnQueryRig : public Rig {
 protected:
  // Runs the data type with the extra inputs; the outputs as described,
  // and the error code (0 on success) in `error`.
  std::vector<std::wstring> run(uint32_t dataType, OwnedList& in, int* error = nullptr) {
    in.add(LIBPLIX_PARAM_FN_DATA_TYPE, dataType);
    OwnedList out, user;
    const int code = errorOf([&] { device->queryFNData(in, out, user); });
    if (error) {
      *error = code;
    } else {
      EXPECT_EQ(code, 0) << "data type " << dataType;
    }
    std::vector<std::wstring> lines;
    for (const Utils::Property* value : out) {
      EXPECT_TRUE(value->isPrintable());
      EXPECT_FALSE(value->isUser());
      lines.push_back(describe(*value));
    }
    return lines;
  }
  // Nothing reached the register but the no-storage emulator's status
  // read, which comes before every query.
  bool sentOnlyStatusReads() const {
    const std::vector<std::string> codes = layer.codes(kFiscal);
    return std::all_of(codes.begin(), codes.end(), [](const std::string& code) { return code == "01"; });
  }
  std::vector<std::wstring> run(uint32_t dataType, int* error = nullptr) {
    OwnedList in;
    return run(dataType, in, error);
  }
  // The code and description the data type fails with, given only the
  // data type; {0, ""} when it succeeds.
  std::pair<int, std::wstring> failure(uint32_t dataType) {
    OwnedList in, out;
    in.add(LIBPLIX_PARAM_FN_DATA_TYPE, dataType);
    try {
      device->queryFNData(in, out, OwnedList());
    } catch (const Utils::Exception& error) {
      return {error.code(), error.description()};
    }
    return {0, L""};
  }

 public:
  // Stores a document in the storage's memory; answers its number.
  uint32_t store(P5Sim::FnDocument document) {
    return model.with([&](P5Sim::RegisterState& state) { return state.fiscalStorage.storeDocument(document).number; });
  }
  template <class Change>
  void storage(Change&& change) {
    model.with([&](P5Sim::RegisterState& state) { change(state.fiscalStorage); });
  }
  template <class Change>
  void reports(Change&& change) {
    model.with([&](P5Sim::RegisterState& state) { change(state.fnReports); });
  }
};

using Lines = std::vector<std::wstring>;

// Expected output lines in the form of describe().
inline std::wstring line(int paramId, const std::wstring& rest) { return std::to_wstring(paramId) + L" " + rest; }
inline std::wstring num(int paramId, uint32_t value) { return line(paramId, L"int " + std::to_wstring(value)); }
inline std::wstring flag(int paramId, bool value) { return line(paramId, value ? L"bool 1" : L"bool 0"); }
inline std::wstring text(int paramId, const std::wstring& value) { return line(paramId, L"str " + value); }
inline std::wstring at(int paramId, time_t value) { return line(paramId, L"time " + std::to_wstring(value)); }
inline std::wstring money(int paramId, const std::wstring& value) { return line(paramId, L"dbl " + value); }
inline std::wstring missing(int paramId) { return Utils::NoRequiredParamException(paramId).description(); }

}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
