// One typed parameter value: the id, the printable and user flags, and a value
// of one kind that reads as every other kind. Values never change after
// construction; a parameter list owns the values put into it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <json/json.h>

#include "driver/utils/cmd_buf.h"
#include "driver/utils/encodings.h"
#include "driver/utils/number.h"

namespace Plix10::Utils {

class Property {
 public:
  // Type codes; they travel in remote-call bodies, so they are fixed.
  enum Type { TypeInteger = 0, TypeDouble = 1, TypeBool = 2, TypeString = 3, TypeArray = 4, TypeDateTime = 5 };

  Property(int32_t id, bool printable, bool user) : id_(id), printable_(printable), user_(user) {}
  virtual ~Property() = default;
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  virtual int type() const = 0;
  virtual int subType() const = 0;
  virtual uint32_t asInteger() const = 0;
  virtual time_t asTime_t() const = 0;
  virtual double asDouble() const = 0;
  virtual bool asBool() const = 0;
  virtual std::wstring asString() const = 0;
  // Copies at most `size` bytes of the value's byte form into `buffer` and
  // returns how many bytes the whole form has.
  virtual int32_t asArray(uint8_t* buffer, int32_t size) const = 0;
  virtual CmdBuf asArray() const;
  virtual CmdBuf asArrayWithEncoding(Encodings::Encoding encoding) const;
  // The text of asString() read as a decimal number; NaN when it is none.
  virtual Number asNumber() const;
  virtual Number asMoney() const;  // asNumber() rounded half up to 2 places
  virtual std::wstring printableText() const;
  // A new value of the same kind; the caller owns it.
  virtual Property* copy() const = 0;

  int32_t id() const { return id_; }
  bool isPrintable() const { return printable_; }
  bool isUser() const { return user_; }

  // The fiscal-storage number bytes of a non-negative number: VLN (the whole
  // value, little-endian) when it is whole and `forceFraction` is false, else
  // FVLN (one byte of decimal places, then the scaled value); high zero bytes
  // dropped, a lone 0x00 when nothing is left.
  static std::vector<uint8_t> numberToArray(const Number& number, bool forceFraction);

 protected:
  // The buffer contract of asArray for a value whose bytes are `bytes`.
  static int32_t copyOut(const std::vector<uint8_t>& bytes, uint8_t* buffer, int32_t size);

 private:
  int32_t id_;
  bool printable_;
  bool user_;
};

class IntegerProperty : public Property {
 public:
  IntegerProperty(int32_t id, uint32_t value, bool printable = true, bool user = false)
      : Property(id, printable, user), value_(value) {}
  int type() const override { return TypeInteger; }
  int subType() const override { return 0; }
  uint32_t asInteger() const override { return value_; }
  time_t asTime_t() const override { return value_; }
  double asDouble() const override { return value_; }
  bool asBool() const override { return value_ != 0; }
  std::wstring asString() const override;
  int32_t asArray(uint8_t* buffer, int32_t size) const override;
  using Property::asArray;
  Property* copy() const override;

 private:
  uint32_t value_;
};

class DoubleProperty : public Property {
 public:
  DoubleProperty(int32_t id, double value, bool printable = true, bool user = false)
      : Property(id, printable, user), value_(value) {}
  int type() const override { return TypeDouble; }
  int subType() const override { return 0; }
  uint32_t asInteger() const override;
  time_t asTime_t() const override;
  double asDouble() const override { return value_; }
  bool asBool() const override;
  std::wstring asString() const override;
  int32_t asArray(uint8_t* buffer, int32_t size) const override;
  using Property::asArray;
  Property* copy() const override;

 private:
  double value_;
};

class BoolProperty : public Property {
 public:
  BoolProperty(int32_t id, bool value, bool printable = true, bool user = false)
      : Property(id, printable, user), value_(value) {}
  int type() const override { return TypeBool; }
  int subType() const override { return 0; }
  uint32_t asInteger() const override { return value_ ? 1 : 0; }
  time_t asTime_t() const override { return value_ ? 1 : 0; }
  double asDouble() const override { return value_ ? 1.0 : 0.0; }
  bool asBool() const override { return value_; }
  std::wstring asString() const override { return value_ ? L"1" : L"0"; }
  int32_t asArray(uint8_t* buffer, int32_t size) const override;
  using Property::asArray;
  std::wstring printableText() const override { return value_ ? L"true" : L"false"; }
  Property* copy() const override;

 private:
  bool value_;
};

// Seconds since 1970 of a date and time taken as UTC; no zone shift anywhere.
class DateTimeProperty : public Property {
 public:
  DateTimeProperty(int32_t id, time_t value, bool printable = true, bool user = false)
      : Property(id, printable, user), value_(value) {}
  int type() const override { return TypeDateTime; }
  int subType() const override { return 0; }
  uint32_t asInteger() const override { return static_cast<uint32_t>(value_); }
  time_t asTime_t() const override { return value_; }
  double asDouble() const override { return static_cast<double>(value_); }
  bool asBool() const override { return value_ != 0; }
  std::wstring asString() const override;  // "%Y.%m.%d %H:%M:%S"
  int32_t asArray(uint8_t* buffer, int32_t size) const override;
  using Property::asArray;
  Property* copy() const override;

 private:
  time_t value_;
};

class StringProperty : public Property {
 public:
  StringProperty(int32_t id, const std::wstring& value, bool printable = true, bool user = false)
      : Property(id, printable, user), value_(value) {}
  int type() const override { return TypeString; }
  int subType() const override { return 0; }
  uint32_t asInteger() const override;
  time_t asTime_t() const override;
  double asDouble() const override;
  bool asBool() const override;
  std::wstring asString() const override { return value_; }
  // The text read as hexadecimal bytes separated by spaces ("01 A2 ff").
  int32_t asArray(uint8_t* buffer, int32_t size) const override;
  using Property::asArray;
  // The text itself in `encoding` (0 CP866, 1 CP1251, 2 UTF-8, 3 device page).
  CmdBuf asArrayWithEncoding(Encodings::Encoding encoding) const override;
  std::wstring printableText() const override { return L"\"" + value_ + L"\""; }
  Property* copy() const override;

  const std::wstring& str() const { return value_; }

 private:
  Number number() const;
  std::wstring value_;
};

// A string holding JSON text; shown re-indented in the log.
class JsonProperty : public StringProperty {
 public:
  JsonProperty(int32_t id, const std::wstring& json, bool printable = true, bool user = false)
      : StringProperty(id, json, printable, user) {}
  // A literal is text, never a JSON value made from a pointer.
  JsonProperty(int32_t id, const wchar_t* json, bool printable = true, bool user = false)
      : StringProperty(id, json, printable, user) {}
  // The compact text of `value`; a null value gives the empty text.
  JsonProperty(int32_t id, const Json::Value& value, bool printable = true, bool user = false);
  std::wstring printableText() const override;
  // A plain StringProperty with the same text.
  Property* copy() const override;
};

}  // namespace Plix10::Utils
