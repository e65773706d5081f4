// Byte-array parameter values (type 4). The sub-type tells how the bytes read
// as a number or as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/params/property.h"

namespace Plix10::Utils {

class BaseArrayProperty : public Property {
 public:
  // Copies `length` bytes; a length below 1 (or no data) gives an empty value.
  BaseArrayProperty(int32_t id, const uint8_t* data, int32_t length, bool printable, bool user);
  BaseArrayProperty(int32_t id, const CmdBuf& bytes, bool printable, bool user);

  int type() const override { return TypeArray; }
  // The first four bytes, little-endian; no bytes give 0.
  uint32_t asInteger() const override;
  time_t asTime_t() const override { return asInteger(); }
  // FVLN: byte 0 the decimal places, the rest the little-endian digits.
  double asDouble() const override;
  bool asBool() const override { return asInteger() != 0; }
  // "01 A2 FF"
  std::wstring asString() const override;
  int32_t asArray(uint8_t* buffer, int32_t size) const override;
  using Property::asArray;
  // The hexadecimal text of at most 128 bytes, then " ..." when there are more.
  std::wstring printableText() const override;
  virtual int32_t size() const { return static_cast<int32_t>(bytes_.size()); }

  std::vector<uint8_t> getArray() const { return bytes_; }

 protected:
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::wstring hexText(size_t limit) const;

 private:
  std::vector<uint8_t> bytes_;
};

#define PLIX_ARRAY_PROPERTY_CONSTRUCTORS(Class, Base)                                              \
  Class(int32_t id, const uint8_t* data, int32_t length, bool printable = true, bool user = false) \
      : Base(id, data, length, printable, user) {}                                                 \
  Class(int32_t id, const CmdBuf& bytes, bool printable = true, bool user = false) : Base(id, bytes, printable, user) {}

class ArrayProperty : public BaseArrayProperty {
 public:
  PLIX_ARRAY_PROPERTY_CONSTRUCTORS(ArrayProperty, BaseArrayProperty)
  int subType() const override { return 0; }
  Property* copy() const override;
};

// A fiscal-storage text field in CP866.
class FNArrayProperty : public BaseArrayProperty {
 public:
  PLIX_ARRAY_PROPERTY_CONSTRUCTORS(FNArrayProperty, BaseArrayProperty)
  int subType() const override { return 1; }
  std::wstring asString() const override;
  Property* copy() const override;
};

// Text in the device code page; logged whole.
class Quen2FNArrayProperty : public FNArrayProperty {
 public:
  PLIX_ARRAY_PROPERTY_CONSTRUCTORS(Quen2FNArrayProperty, FNArrayProperty)
  int subType() const override { return 2; }
  std::wstring asString() const override;
  std::wstring printableText() const override;
  Property* copy() const override;
};

// A fiscal-storage VLN sum in kopecks, little-endian of any length.
class VLNProperty : public FNArrayProperty {
 public:
  PLIX_ARRAY_PROPERTY_CONSTRUCTORS(VLNProperty, FNArrayProperty)
  int subType() const override { return 3; }
  double asDouble() const override;  // in roubles
  Property* copy() const override;
};

class MACProperty : public BaseArrayProperty {
 public:
  PLIX_ARRAY_PROPERTY_CONSTRUCTORS(MACProperty, BaseArrayProperty)
  int subType() const override { return 4; }
  // "00:1A:2B:3C:4D:5E"; a shorter value shows the bytes it has.
  std::wstring asString() const override;
  Property* copy() const override;
};

// The result of a device script, CP866 text.
class ScriptResultProperty : public BaseArrayProperty {
 public:
  PLIX_ARRAY_PROPERTY_CONSTRUCTORS(ScriptResultProperty, BaseArrayProperty)
  int subType() const override { return 5; }
  std::wstring asString() const override;
  Property* copy() const override;
};

// The answer of a raw device command, CP866 text that reads as a number.
class CommandResultProperty : public BaseArrayProperty {
 public:
  PLIX_ARRAY_PROPERTY_CONSTRUCTORS(CommandResultProperty, BaseArrayProperty)
  int subType() const override { return 6; }
  uint32_t asInteger() const override;
  time_t asTime_t() const override;
  double asDouble() const override;
  bool asBool() const override { return asInteger() != 0; }
  std::wstring asString() const override;
  std::wstring printableText() const override { return asString(); }
  Property* copy() const override;
};

#undef PLIX_ARRAY_PROPERTY_CONSTRUCTORS

}  // namespace Plix10::Utils
