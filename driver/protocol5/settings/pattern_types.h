// The words a settings pattern uses for setting types, editor kinds,
// register types and register sub-addresses, and the limits and choices of
// one pattern setting (the VarParam family).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>

// The converters over the word tables of the frame (driver/frame/pp_types.h).
namespace Plix10::FiscalPrinter::ppTypes {

// Exact, case-sensitive matches; 0 when the word is not in the table.
int strToType(const std::string& text);
int strToTypeUI(const std::string& text);
int strToRegType(const std::string& text);
int strToSubAddr(const std::string& text);
// The text forms the queries print; an empty text for 0 and any value
// outside the table. A date setting prints as "data".
std::string regTypeToStr(int type);
std::string settingsTypeToStr(int type);

}  // namespace Plix10::FiscalPrinter::ppTypes

namespace Plix10::FiscalPrinter::Quen {

// Every table starts with "unknown" at 0, which is also what any word the
// table does not hold reads as.
enum pp_type { PP_UNKNOWN = 0, PP_INT = 1, PP_STRING = 2, PP_DATE = 3, PP_COLOR = 4, PP_BIT = 5 };
enum ui_type { UI_UNKNOWN = 0, UI_SPINBOX = 1, UI_COLOR = 2, UI_LIST = 3, UI_TEXT = 4, UI_CHECKBOX = 5, UI_IP = 6 };
enum pr_type { PR_UNKNOWN = 0, PR_INT = 1, PR_STRING = 2, PR_DOUBLE = 3 };
enum sub_addr_type { SA_UNKNOWN = 0, SA_RECEIPT = 1, SA_PAYMENT = 2, SA_DEPARTMENT = 3 };

// One limit or choice of a setting; getName gives its kind.
class VarParam {
 public:
  enum Kind { kMaxLength = 0, kMax = 1, kMin = 2, kDecPlaces = 3, kMask = 4, kValues = 5 };
  explicit VarParam(int kind) : kind_(kind) {}
  virtual ~VarParam() = default;
  int getName() const { return kind_; }

 private:
  int kind_;
};

template <int ParamKind>
class VarParamNumber : public VarParam {
 public:
  explicit VarParamNumber(uint32_t value) : VarParam(ParamKind), value_(value) {}
  uint32_t getVal() const { return value_; }

 private:
  uint32_t value_;
};

using varParamMaxLength = VarParamNumber<VarParam::kMaxLength>;
using varParamMax = VarParamNumber<VarParam::kMax>;
using varParamMin = VarParamNumber<VarParam::kMin>;
using varParamDecPlaces = VarParamNumber<VarParam::kDecPlaces>;

class varParamMask : public VarParam {
 public:
  explicit varParamMask(std::wstring mask) : VarParam(kMask), mask_(std::move(mask)) {}
  std::wstring getVal() const { return mask_; }

 private:
  std::wstring mask_;
};

// The allowed values, by ascending key; the first entry of a key wins.
class varParamValues : public VarParam {
 public:
  varParamValues() : VarParam(kValues) {}
  void addValue(uint32_t key, int32_t value, const std::wstring& description) {
    entries_.emplace(key, std::make_pair(value, description));
  }
  bool getValue(uint32_t key, int32_t& value, std::wstring& description) const;
  bool getKeys(std::list<uint32_t>& keys) const;
  size_t count() const { return entries_.size(); }

 private:
  std::map<uint32_t, std::pair<int32_t, std::wstring>> entries_;
};

}  // namespace Plix10::FiscalPrinter::Quen
