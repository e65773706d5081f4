// A value described for masking. The masking functions render records by
// their field names, which C++ cannot read from a type; a record describes
// itself as a MaskValue (type name, fields in declaration order).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Nox::Helpers {

class MaskValue {
 public:
  struct Field;

  // No value, or a null reference: "<nil>".
  static MaskValue nil();
  // A number, text, boolean or map: its plain text form as "%v" prints it.
  static MaskValue plain(std::string text);
  static MaskValue list(std::vector<MaskValue> items);
  static MaskValue record(std::string typeName, std::vector<Field> fields);
  // A reference to a value (the value itself is given).
  static MaskValue reference(MaskValue target);

  // The rendering with sensitive fields masked.
  std::string masked() const;
  // "%v" (Go's plain form: "{x y}", "[a b]", "&{x}"), with the fields
  // named in keepHidden masked all the same.
  std::string plainText(const std::vector<std::string>& keepHidden = {}) const;

 private:
  enum class Kind { Nil, Plain, List, Record, Reference };
  Kind kind_ = Kind::Nil;
  std::string text_;  // plain text, or the record's type name
  std::vector<MaskValue> items_;
  std::shared_ptr<const std::vector<Field>> fields_;
  std::string plainText(const std::vector<std::string>& keepHidden, bool top) const;
};

struct MaskValue::Field {
  std::string name;
  MaskValue value;
  // Unexported fields are left out of the masked rendering.
  bool exported = true;
  // A field of an interface type is printed plain whatever it holds.
  bool interfaceTyped = false;
};

}  // namespace Nox::Helpers
