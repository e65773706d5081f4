// The register's settings pattern: a JSON document the register publishes
// that describes settings, registers and fiscal tags beyond the model's own
// table. Read once per start of the device, merged into the parameter map
// and the settings form, and printed in parts by the register queries.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "driver/frame/kkt_parameter.h"
#include "driver/protocol5/settings/pattern_types.h"

namespace Plix10::FiscalPrinter::Quen {

// What every record of a pattern carries: a name and a description.
class PatternNamedRecord {
 public:
  std::wstring getName() const { return name_; }
  void setName(const std::wstring& name) { name_ = name; }
  std::wstring getDescription() const { return description_; }
  void setDescription(const std::wstring& description) { description_ = description; }

 protected:
  std::wstring name_;
  std::wstring description_;
};

class PatternRegister : public PatternNamedRecord {
 public:
  static constexpr int kSubAddressSlots = 3;

  uint32_t getNumber() const { return number_; }
  uint32_t getAddress() const { return address_; }
  int getType() const { return type_; }
  std::string typeAsString() const { return ppTypes::regTypeToStr(type_); }
  // The kind of a sub-address slot; 0 for a slot the register does not have.
  int getSubAddress(int slot) const { return slot >= 0 && slot < kSubAddressSlots ? subAddress_[slot] : 0; }

 private:
  friend class PatternParameters;
  uint32_t address_ = 0;
  uint32_t number_ = 0;
  int type_ = PR_UNKNOWN;
  std::array<int, kSubAddressSlots> subAddress_{};
};

class PatternTag : public PatternNamedRecord {
 public:
  uint32_t getNumber() const { return number_; }

 private:
  friend class PatternParameters;
  uint32_t number_ = 0;
};

class PatternSettings : public PatternNamedRecord {
 public:
  uint32_t getNumber() const { return number_; }
  uint32_t getGroupNum() const { return groupNum_; }
  uint32_t getAddress() const { return address_; }
  int getType() const { return type_; }
  int getTypeUI() const { return typeUI_; }
  std::string typeAsString() const { return ppTypes::settingsTypeToStr(type_); }
  const std::vector<uint32_t>& getBits() const { return bits_; }
  void setVarParam(std::unique_ptr<VarParam> param) { varParams_.push_back(std::move(param)); }
  size_t varParamsCount() const { return varParams_.size(); }
  const VarParam* getVarParam(size_t index) const {
    return index < varParams_.size() ? varParams_[index].get() : nullptr;
  }
  // The first parameter of a kind, or null.
  const VarParam* findVarParam(int kind) const;

  // The setting's object in the settings form.
  Json::Value toGUISection() const;
  // Fills a descriptor the caller allocated zero-filled; the texts it
  // points at are allocated with malloc and belong to the descriptor.
  void toKKTParam(KKTParameter& descriptor) const;
  // "user:<address>", allocated with malloc.
  char* addrToChar() const;
  // A zero-terminated copy allocated with malloc; the caller frees it.
  static wchar_t* wStrToChar(const std::wstring& text);

 private:
  friend class PatternParameters;
  uint32_t number_ = 0;
  uint32_t address_ = 0;
  uint32_t groupNum_ = 0;
  int type_ = PP_UNKNOWN;
  int typeUI_ = UI_UNKNOWN;
  std::vector<uint32_t> bits_;
  std::vector<std::unique_ptr<VarParam>> varParams_;
};

class PatternParameters {
 public:
  PatternParameters() = default;
  PatternParameters(const PatternParameters&) = delete;
  PatternParameters& operator=(const PatternParameters&) = delete;
  virtual ~PatternParameters();

  // Replaces the model with the document's content. A member of the wrong
  // JSON type stops the reading with the JSON library's exception; what was
  // read before it stays.
  void unmarshal(const Json::Value& document);
  void clear();

  // True when the file was read, parsed and unmarshalled; never throws.
  bool loadFromFile(const std::wstring& path);
  // Takes whatever the tolerant reader built, even from a cut-off text;
  // false only when the unmarshalling failed. Never throws.
  bool loadFromString(const std::wstring& text);

  // The settings form with the pattern's settings put in their groups'
  // sections, as UTF-8 JSON text followed by one zero byte. Without pattern
  // settings the input comes back byte for byte.
  std::vector<unsigned char> mergeGUISettings(const unsigned char* form,
                                              const std::map<int, const KKTParameter*>& parameters) const;

  size_t registersCount() const { return registers_.size(); }
  size_t settingsCount() const { return settings_.size(); }
  size_t tagsCount() const { return tags_.size(); }
  bool getRegister(size_t index, PatternRegister& out) const;
  bool getTag(size_t index, PatternTag& out) const;
  bool getRegisterByNumber(uint32_t number, PatternRegister& out) const;
  const PatternSettings* getSettigs(size_t index) const;
  // True for every number when the pattern names no tags at all.
  bool hasTag(uint32_t number) const;
  std::wstring getDateTime() const { return dateTime_; }
  uint32_t getId() const { return id_; }

  // Compact JSON arrays for the register and settings queries.
  std::wstring registersAsStr() const;
  std::wstring registersDescriptionAsStr() const;
  std::wstring tagsDescriptionAsStr() const;
  std::wstring settingsDescriptionAsStr() const;

 private:
  std::wstring dateTime_;
  uint32_t id_ = 0;
  std::vector<std::unique_ptr<PatternRegister>> registers_;
  std::vector<std::unique_ptr<PatternSettings>> settings_;
  std::vector<std::unique_ptr<PatternTag>> tags_;
};

}  // namespace Plix10::FiscalPrinter::Quen
