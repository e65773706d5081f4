// Test helper: a parameter value that notes its id whenever code takes its
// value, so a test can see which inputs an operation looked at. Its log text
// notes nothing: the call frame writes every input to the log.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "driver/params/property.h"

namespace Plix10::Utils::Testing {

// A zero that notes its id in `seen`; `seen` must outlive every copy.
class NotingValue : public IntegerProperty {
 public:
  NotingValue(int32_t id, std::set<int32_t>& seen) : IntegerProperty(id, 0), seen_(seen) {}
  uint32_t asInteger() const override { return note(IntegerProperty::asInteger()); }
  time_t asTime_t() const override { return note(IntegerProperty::asTime_t()); }
  double asDouble() const override { return note(IntegerProperty::asDouble()); }
  bool asBool() const override { return note(IntegerProperty::asBool()); }
  std::wstring asString() const override { return note(IntegerProperty::asString()); }
  int32_t asArray(uint8_t* buffer, int32_t size) const override { return note(IntegerProperty::asArray(buffer, size)); }
  CmdBuf asArray() const override { return note(IntegerProperty::asArray()); }
  CmdBuf asArrayWithEncoding(Encodings::Encoding encoding) const override {
    return note(IntegerProperty::asArrayWithEncoding(encoding));
  }
  Number asNumber() const override { return note(IntegerProperty::asNumber()); }
  Number asMoney() const override { return note(IntegerProperty::asMoney()); }
  std::wstring printableText() const override { return L"0"; }
  // A copy is no reading; the copy notes when its value is taken.
  Property* copy() const override { return new NotingValue(id(), seen_); }

 private:
  template <class T>
  T note(T value) const {
    seen_.insert(id());
    return value;
  }
  std::set<int32_t>& seen_;
};

}  // namespace Plix10::Utils::Testing
