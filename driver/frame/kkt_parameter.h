// One device setting descriptor. Every model carries a constant table of
// them, and the device object makes more from the settings patterns that the
// register publishes; the settings operations find a setting's place and
// encoding here, and the settings report lists the table.
//
// Plain data, so that the model tables stay constant arrays; a zero-filled
// descriptor (value-initialised) is a valid start for one made from a pattern.
#pragma once

#include <cstdint>
#include <type_traits>

namespace Plix10::FiscalPrinter::Quen {

struct KKTParameter {
  // Entries of the value list.
  static constexpr int kMaxValues = 32;

  // One allowed value: what the caller passes, what the register stores, and
  // the text a front end shows. The list ends at the first entry whose key
  // is -1 (its text null); a descriptor without a list has a null text in its
  // first entry.
  struct Value {
    int32_t key = 0;
    int32_t deviceValue = 0;
    const wchar_t* text = nullptr;
  };

  // The setting's number, as callers pass it in LIBPLIX_PARAM_SETTING_ID. A
  // table ends with a record whose number is negative (written as -1).
  int32_t number = 0;
  const wchar_t* name = nullptr;  // display name
  // Where the value lives: "0:code1:readCode2:writeCode2:field" (system
  // group), "minipos:..." (mini-POS group), "user:n", "cliche:n" or "file".
  const char* address = nullptr;
  int32_t type = 0;      // value encoding
  int32_t firstBit = 0;  // bit field of encoding 3, both ends inclusive
  int32_t lastBit = 0;
  // Editor kind for front ends ("int", "list", "string", "bool", "color";
  // cliché lines are "string"), or null.
  const char* uiType = nullptr;
  int64_t minValue = 0;
  int64_t maxValue = 0;  // for texts: the maximum length
  bool hidden = false;   // left out of the all-settings report
  Value values[kMaxValues] = {};
  // The value is a password or the like: it never reaches a log.
  bool secret = false;
};

static_assert(std::is_aggregate_v<KKTParameter> && std::is_trivially_copyable_v<KKTParameter>,
              "model tables are constant arrays of descriptors");

}  // namespace Plix10::FiscalPrinter::Quen
