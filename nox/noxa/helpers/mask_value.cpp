/*
 * Builds a tree describing a value and renders it as text in one of two ways. The factories set
 * the kind and only the members that kind uses, and both renderers switch on the kind and recurse
 * into list items, record fields or a reference's target. The masked form labels fields and hides
 * the sensitive ones; the plain form prints bare values and hides only the names its caller
 * passes.
 */
#include "nox/noxa/helpers/mask_value.h"

#include <algorithm>

#include "nox/noxa/helpers/masking.h"

namespace Nox::Helpers {
namespace {

// Takes both the constant array of C strings and a vector of strings; since name is a std::string,
// text is compared, not pointers. The match is exact and case-sensitive.
bool contains(const auto& names, const std::string& name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

MaskValue MaskValue::nil() { return {}; }

MaskValue MaskValue::plain(std::string text) {
  MaskValue value;
  value.kind_ = Kind::Plain;
  value.text_ = std::move(text);
  return value;
}

MaskValue MaskValue::list(std::vector<MaskValue> items) {
  MaskValue value;
  value.kind_ = Kind::List;
  value.items_ = std::move(items);
  return value;
}

MaskValue MaskValue::record(std::string typeName, std::vector<Field> fields) {
  MaskValue value;
  value.kind_ = Kind::Record;
  value.text_ = std::move(typeName);
  // Copies of a record share this one immutable field list. It stays null for the other kinds, so
  // only the Record branches may dereference it.
  value.fields_ = std::make_shared<const std::vector<Field>>(std::move(fields));
  return value;
}

MaskValue MaskValue::reference(MaskValue target) {
  MaskValue value;
  value.kind_ = Kind::Reference;
  // A reference keeps its target as the sole item, which is why the renderers can call front()
  // without a check.
  value.items_.push_back(std::move(target));
  return value;
}

std::string MaskValue::masked() const {
  switch (kind_) {
    case Kind::Nil:
      return "<nil>";
    case Kind::Plain:
      return text_;
    case Kind::Reference:
      return items_.front().masked();
    case Kind::List: {
      std::string out = "[";
      for (size_t i = 0; i < items_.size(); ++i) out += (i ? ", " : "") + items_[i].masked();
      return out + "]";
    }
    case Kind::Record: {
      std::string out = text_ + "{";
      // A flag rather than the index decides the comma, because a skipped first field would
      // otherwise leave a leading ", ".
      bool first = true;
      for (const auto& field : *fields_) {
        if (!field.exported) continue;
        out += first ? "" : ", ";
        first = false;
        out += field.name + ": ";
        // Tested before the value is looked at, so a sensitive field holding a whole record is
        // hidden entirely.
        if (contains(kSensitiveFieldNames, field.name))
          out += "*****";
        else if (field.interfaceTyped)
          out += field.value.plainText({}, true);
        else
          out += field.value.masked();
      }
      return out + "}";
    }
  }
  return {};
}

std::string MaskValue::plainText(const std::vector<std::string>& keepHidden) const {
  return plainText(keepHidden, true);
}

// top is true only for the outermost value, and the recursive calls pass false. A reference to a
// record thus prints "&{x y}" on its own but "{x y}" inside a list.
std::string MaskValue::plainText(const std::vector<std::string>& keepHidden, bool top) const {
  switch (kind_) {
    case Kind::Nil:
      return "<nil>";
    case Kind::Plain:
      return text_;
    case Kind::Reference: {
      const auto& target = items_.front();
      // Go prints "&{...}" for a reference to a record or list at the top.
      if (target.kind_ == Kind::Record || target.kind_ == Kind::List)
        return (top ? "&" : "") + target.plainText(keepHidden, false);
      return target.plainText(keepHidden, false);
    }
    case Kind::List: {
      std::string out = "[";
      for (size_t i = 0; i < items_.size(); ++i) out += (i ? " " : "") + items_[i].plainText(keepHidden, false);
      return out + "]";
    }
    case Kind::Record: {
      std::string out = "{";
      for (size_t i = 0; i < fields_->size(); ++i) {
        const auto& field = (*fields_)[i];
        out += i ? " " : "";
        out += contains(keepHidden, field.name) ? "*****" : field.value.plainText(keepHidden, false);
      }
      return out + "}";
    }
  }
  return {};
}

}  // namespace Nox::Helpers
