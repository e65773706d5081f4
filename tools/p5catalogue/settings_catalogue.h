// The protocol-5 settings catalogue as data: every setting a model table can
// hold, where it lives, how it is encoded, which models carry it, its value
// list and its place in the settings form. The build turns it into the
// constant model tables and form texts the driver points at, so that the
// catalogue is written once and the 30 tables never drift apart by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace P5Catalogue {

// Which of the model codes something belongs to.
struct ModelRule {
  enum class Kind { All, Only, AllBut };
  Kind kind = Kind::All;
  std::vector<int> models;

  bool includes(int model) const;
};
ModelRule all();
ModelRule only(std::vector<int> models);
ModelRule allBut(std::vector<int> models);

struct CatalogueValue {
  int32_t key;
  int32_t deviceValue;
  std::string text;
  ModelRule models = all();  // most entries are offered by every model
};

// Editor kinds a setting can be marked with; Derived takes it from the shape.
enum class Mark { Derived, Bool, List };

// Extra members of a setting's object in the settings form.
enum FormExtra : unsigned {
  kNoExtra = 0,
  kIpv4Validator = 1u << 0,
  kTimeMask = 1u << 1,
  kMinMaxInForm = 1u << 2,
  kOnChangeWarning = 1u << 3,
};

struct CatalogueSetting {
  int32_t number;
  std::string name;
  std::string address;
  int32_t type = 0;
  int32_t firstBit = 0;
  int32_t lastBit = 0;
  Mark mark = Mark::Derived;
  int64_t minValue = 0;
  int64_t maxValue = 0;
  bool hidden = false;
  bool secret = false;
  std::vector<CatalogueValue> values;
  // Both the group's rule and the setting's own exception must hold.
  ModelRule groupModels = all();
  ModelRule ownModels = all();
  unsigned formExtras = kNoExtra;

  bool inModel(int model) const { return groupModels.includes(model) && ownModels.includes(model); }
};

struct FormSection {
  std::string title;
  std::vector<int32_t> numbers;  // in the order the form shows them
};

// The model codes that carry a table, ascending.
const std::vector<int>& modelCodes();
// Every catalogue entry. A setting that lives elsewhere in some models has
// one entry per place, with disjoint model rules.
const std::vector<CatalogueSetting>& settings();
// The 28 sections of the settings form, in order.
const std::vector<FormSection>& formSections();

// The editor kind: an explicit mark wins; otherwise a one-bit field with a
// two-entry list is "bool", another field with a list "list", a number
// without one "int", the text types "string", the colour type "color".
std::string uiTypeOf(const CatalogueSetting& setting);
// The entries a model offers, in list order.
std::vector<CatalogueValue> valuesFor(const CatalogueSetting& setting, int model);
// The setting's range in a model: a list runs from the smallest key the
// model offers to the largest.
struct Range {
  int64_t min;
  int64_t max;
};
Range rangeFor(const CatalogueSetting& setting, int model);

}  // namespace P5Catalogue
